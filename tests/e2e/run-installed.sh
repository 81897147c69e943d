#!/bin/sh
# The program installed as a Linux user installs it (cmake --install into a
# prefix of our own), then started through its menu entry's Exec line, run
# as written, by a user who cannot write there: it must copy the shipped
# files into that user's data folder (~/.local/share/kovenal) and open the
# database there for writing, and leave the installed folder as it was.
# Root, who could write there, gets a data folder of its own all the same:
# the install marks the folder as installed.
#   run-installed.sh <build folder>
set -eu
build=$1
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "run-installed: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install failed"; }
lib=$tmp/prefix/lib/kovenal
for f in bin/kovenal lib/kovenal/kovenal lib/kovenal/Database/LumbraxDB.VOZ lib/kovenal/Files/Azan/01.mp3 \
         share/applications/kovenal.desktop share/icons/hicolor/128x128/apps/kovenal.png; do
  [ -e "$tmp/prefix/$f" ] || fail "the install left out $f"
done
[ -f "$lib/kovenal.installed" ] || fail "the install did not mark the folder as installed"
entry=$tmp/prefix/share/applications/kovenal.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$exec_line" = "$tmp/prefix/bin/kovenal" ] || fail "the menu entry's Exec is '$exec_line', not the installed program's full path"
[ "$icon" = "$tmp/prefix/share/icons/hicolor/128x128/apps/kovenal.png" ] || fail "the menu entry's Icon is '$icon'"
[ -f "$icon" ] || fail "the menu entry's icon $icon is not there"

# The users' homes are named in Persian (Persian yeh and kaf, a ZWNJ) and
# with an Arabic yeh, as many users' folders are: every file the program
# opens or copies lies under such a name.
home="$tmp/مهدی کاظمی"
mkdir -p "$home"
chmod 755 "$tmp"
# Root may write anywhere: the user is "nobody" then; anyone else finds the
# installed folder read-only, as a root-owned one would be.
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home"
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups --"
else
  chmod -R a-w "$tmp/prefix"
  as_user=
fi
find "$lib" -exec stat -c '%n %s %Y' {} + | sort >"$tmp/before"

# Starts the Exec line as a launcher would (a command line with the shell's
# quoting) for HOME=$1, as the user $2 (empty: whoever runs this), waits
# until the program has the database of that home's data folder open, and
# checks it is open for writing.
start() {
  eval "set -- \"\$1\" \"\$2\" $exec_line"
  home=$1 user=$2
  shift 2
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
      ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
      $user "$@" >"$tmp/program.log" 2>&1 &
  pid=$!
  data=$home/.local/share/kovenal
  db=$data/Database/LumbraxDB.VOZ
  opened=
  i=0
  while [ $i -lt 600 ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$tmp/program.log"; fail "the installed program ended at its start"; }
    for fd in /proc/"$pid"/fd/*; do
      if [ "$(readlink "$fd" 2>/dev/null)" = "$db" ]; then
        opened=$(awk '/^flags:/ {print $2}' /proc/"$pid"/fdinfo/"${fd##*/}")
        break 2
      fi
    done
    sleep 0.1
    i=$((i + 1))
  done
  [ -n "$opened" ] || { cat "$tmp/program.log"; fail "the program did not open $db within 60 s"; }
  # The access mode is the flags' last octal digit: 2 is read and write.
  [ $((0$opened & 3)) -eq 2 ] || fail "the database in the user's folder is open read-only (flags $opened)"
  for f in Files/Azan/01.mp3 Pic/shams.png; do
    cmp -s "$lib/$f" "$data/$f" || fail "$f was not copied to the user's folder"
  done
  [ ! -e "$data/kovenal" ] || fail "the executable was copied"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
}

start "$home" "$as_user"
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$tmp/پوشه‌ی علي"
  start "$tmp/پوشه‌ی علي" ""
fi
find "$lib" -exec stat -c '%n %s %Y' {} + | sort >"$tmp/after"
cmp -s "$tmp/before" "$tmp/after" || { diff "$tmp/before" "$tmp/after" >&2; fail "the installed folder changed"; }
echo "run-installed: the installed program, started by its menu entry, works on its copy in each user's data folder"
