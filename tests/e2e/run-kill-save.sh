#!/bin/sh
# The real program killed with SIGKILL while it saves a contact, on a fresh
# copy of the shipped database, under the X server named by DISPLAY
# (run-under-xvfb gives a private one).
#
# Each round starts the program, opens the phone page through the gadget
# and the main window (its grid must show every contact saved so far), adds
# a contact through the editor and clicks save. The program stops itself at
# the round's write step of the save (the KOVENAL_COMMIT_STOP seam,
# app/start/CommitStop.h) and is killed there with SIGKILL; the round
# "after" kills it once the save has ended. The default rounds cut the save
# before its commit writes anything, among its pages, and just before the
# header that ends it.
#
# After every kill the engine reads the file (e2e_contacts): either it asks
# for repair, or it holds every contact whose save had ended, each whole,
# plus at most the one killed in its save, whole; the shipped rows stay.
# The first file that asks for repair is the program's to repair: the next
# start answers its repair question (yes, then OK to its report), and the
# repaired file must hold the same; when the last round left it, one more
# start repairs it. The program's repair rebuilds the whole file (seconds
# under the sanitizers), so any later file that asks for repair is put back
# as it was before its round. KOVENAL_E2E_REPAIR=1 has the program repair
# every one, KOVENAL_E2E_REPAIR=0 none. A start that asks for repair of a
# file the engine read as consistent fails.
# Usage: run-kill-save.sh <kovenal executable> <e2e_contacts helper> [rounds]
set -u

program=$1
contacts=$2
# Where each round's save is cut, comma-separated: a write step of the
# engine (with its count among the save's steps of that name), or "after"
# for a kill once the save has ended.
steps=${3:-${KOVENAL_E2E_KILL_STEPS:-after,HeaderStarted,Page 3,HeaderFinished}}
folder=$(dirname "$program")
. "$(dirname "$0")/program-home.sh"

fail() { echo "run-kill-save: $*" >&2; [ -f "${home:-/nonexistent}/program.log" ] && tail -n 20 "$home/program.log" >&2; exit 1; }
began=$(date +%s.%N)
say() { echo "run-kill-save: $(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { printf "%5.1f", b - a }') s: $*"; }

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY (run it under run-under-xvfb)"
[ -f "$folder/Database/LumbraxDB.VOZ" ] || fail "the shipped database is missing in $folder/Database"

# The program's folder is named in Persian (Persian yeh and kaf, a ZWNJ),
# as a user's folder often is: every file the run reads or writes lies
# under such a name.
home=$(mktemp -d "${TMPDIR:-/tmp}/مهدی کاظمی‌ها-XXXXXX") || exit 1
pid=
kill_program() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
  fi
}
cleanup() { kill_program; [ -n "${KOVENAL_E2E_KEEP:-}" ] && cp -R "$home" "$KOVENAL_E2E_KEEP"/ 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

log="$home/windows.log"
prepare_home "$folder" "$home" "$log"
database="$home/Database/LumbraxDB.VOZ"
# Persian and Latin keys, so that xdotool types the Persian letters from
# the keyboard's own map (a key it maps on the fly can be read before the
# program has seen the new map).
setxkbmap -layout us,ir || fail "the keyboard layout cannot be set"
# How many files that ask for repair the program repairs.
case ${KOVENAL_E2E_REPAIR:-} in
  '') repairs=1 ;;
  0) repairs=0 ;;
  *) repairs=1000 ;;
esac
stop="$home/commit-stop"
export KOVENAL_COMMIT_STOP="$stop"
# Mid-morning, far from every call and reminder: no other window shows.
export KOVENAL_CLOCK='2023-03-25 09:00:00'

# ---- what the file holds ----

# The contacts of the file, one per line without PersonID, sorted, in $1;
# the count of every row in $1.rows. Returns 3 when the file asks for repair.
read_file() {
  "$contacts" "$database" >"$1.out" 2>"$1.err"
  rc=$?
  [ $rc = 3 ] && return 3
  [ $rc = 0 ] || { cat "$1.err" >&2; fail "the phone book cannot be read ($2)"; }
  sed -n '1s/^rows //p' "$1.out" >"$1.rows"
  sed '1d' "$1.out" | cut -f2- | LC_ALL=C sort >"$1"
}

saved="$home/saved"      # contacts whose save ended, sorted
pending="$home/pending"  # the contact killed in its save (one line or empty)
: >"$pending"

# The file's contacts ($1) are the saved ones, plus the pending one when
# present; its row count is the shipped rows and the contacts.
check_file() {
  if LC_ALL=C comm -23 "$saved" "$1" | grep -q .; then
    LC_ALL=C comm -23 "$saved" "$1" | sed 's/^/  lost: /' >&2
    fail "saved contacts are missing ($2)"
  fi
  extra=$(LC_ALL=C comm -13 "$saved" "$1")
  if [ -n "$extra" ] && [ "$extra" != "$(cat "$pending")" ]; then
    printf '%s\n' "$extra" | sed 's/^/  unexpected: /' >&2
    fail "the phone book holds a contact nobody saved whole ($2)"
  fi
  [ "$(cat "$1.rows")" = $((shipped + $(wc -l <"$1"))) ] ||
    fail "the phone book counts $(cat "$1.rows") rows, not the $shipped shipped and $(wc -l <"$1") added ($2)"
}

read_file "$home/shipped" "the shipped file" || fail "the shipped file asks for repair"
shipped=$(( $(cat "$home/shipped.rows") - $(wc -l <"$home/shipped") ))
cp "$home/shipped" "$saved"
say "shipped phone book: $shipped rows"

# ---- the program's windows ----

# The centre "x y" of the first shown control whose name is $1, or (when $1
# is empty) whose text or hint is $2, in window $3 when given.
where() {
  awk -F'\t' -v n="$1" -v t="${2:-}" -v w="${3:-}" '
    (w == "" || $1 == w) && $2 != "window" && $4 != "" && ((n != "" && $3 == n) || (n == "" && ($6 == t || $5 == t))) {
      split($4, b, ","); print int(b[1] + b[3] / 2), int(b[2] + b[4] / 2); exit
    }' "$log" 2>/dev/null
}

# The text of the control named $1.
text_of() { awk -F'\t' -v n="$1" '$2 != "window" && $3 == n { print $6; exit }' "$log" 2>/dev/null; }

state() { cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null; }

alive() {
  kill -0 "$pid" 2>/dev/null || fail "the program ended ($1)"
  [ "$(state)" != T ] || fail "the program stopped outside a save ($1)"
}

# Waits up to $2 tenths of a second until the command $1 succeeds. The
# limits are for a machine busy with a parallel test run: a wait ends as
# soon as its condition holds.
wait_for() {
  i=0
  while [ $i -lt "$2" ]; do
    alive "$3"
    eval "$1" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  fail "timed out: $3"
}

click() { xdotool mousemove $1 $2 click 1; }

# Clicks the control named $1 (or with the text $2) once it shows. (The
# waits' conditions read globals: wait_for has positional values of its own.)
click_control() {
  c_name=$1
  c_text=${2:-}
  wait_for '[ -n "$(where "$c_name" "$c_text")" ]' 600 "no control ${1:-$c_text} to click"
  click $(where "$c_name" "$c_text")
}

# Types $2 into the editor's field $1 and waits until it shows it.
fill() {
  click_control "$1"
  xdotool type --delay 5 -- "$2"
  f_name=$1
  f_text=$2
  wait_for '[ "$(text_of "$f_name")" = "$f_text" ]' 600 "the field $1 does not show '$2'"
}

# The label text of the message box shown now.
message() { awk -F'\t' '$2 == "QLabel" && $6 != "" { print $6; exit }' "$log"; }

start_program() {
  : >"$log"
  "$program" >"$home/program.log" 2>&1 &
  pid=$!
  # The repair question comes before any window; a report of the repair may
  # follow it. Each is answered as a user would: yes, then OK.
  t=0
  until grep -q "^fMenu	window	" "$log" 2>/dev/null; do
    alive "starting"
    if [ -n "$(where Yes)" ]; then
      say "the program asks: $(message)"
      [ "$to_repair" = yes ] || fail "the program asks for repair of a file the engine opens as consistent"
      click $(where Yes)
      repaired=$((repaired + 1))
      # The window log stands still while the repair runs.
      wait_for '[ -z "$(where Yes)" ]' 3000 "the repair did not end within five minutes"
    elif [ -n "$(where Ok)" ]; then
      say "the program says: $(message)"
      click $(where Ok)
      wait_for '[ -z "$(where Ok)" ]' 600 "the message stays"
    fi
    sleep 0.1
    t=$((t + 1))
    [ $t -lt 1800 ] || fail "the gadget did not show within three minutes"
  done
}

# The gadget starts docked at the screen's edge, mostly out of sight: its
# tab (RzBorder2) slides it in, then its face (RzBorder1) opens the main
# window.
open_main_window() {
  width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
  on_screen() { [ -n "$(awk -F'\t' -v w="$width" '$3 == "RzBorder1" { split($4, b, ","); if (b[1] >= 0 && b[1] + b[3] <= w) print }' "$log")" ]; }
  on_screen || click_control RzBorder2
  wait_for on_screen 600 "the gadget did not slide in"
  click_control RzBorder1
  wait_for '[ -n "$(where ImagePhone)" ]' 600 "the main window did not open"
}

# The grid's family-name cells (column 1) that show one of ours.
shown() { awk -F'\t' '$2 == "cell" && $3 ~ /,1$/ && $6 ~ /^کاظمی/' "$log" | wc -l; }

# From the gadget to the phone page, whose grid must show the saved
# contacts (the shipped phone book has none of ours), then to the editor of
# a new contact.
open_editor() {
  open_main_window
  click_control ImagePhone
  want=$(wc -l <"$saved")
  wait_for '[ "$(shown)" = "$want" ]' 600 "the phone page shows $(shown) of the $want saved contacts"
  click_control "" "درج"
  wait_for '[ -n "$(where LName)" ]' 600 "the contact editor did not open"
}

# ---- the rounds ----

# After a start that repaired the file, the file holds what it should.
check_repair() {
  read_file "$home/now" "after the repair in start $1" || fail "the program repaired the file and it still asks for repair"
  check_file "$home/now" "after the repair in start $1"
  cp "$home/now" "$saved"
  say "start $1: the repaired file holds $(wc -l <"$saved") contacts"
}

round=0
repaired=0
to_repair=no
old_ifs=$IFS
IFS=,
set -f
for step in $steps; do
  IFS=$old_ifs
  round=$((round + 1))
  before=$repaired
  start_program
  if [ $repaired -gt $before ]; then
    check_repair $round
  elif [ "$to_repair" = yes ]; then
    fail "the program did not ask for repair of a file that asks for it"
  fi
  to_repair=no
  cp "$database" "$home/before-round"
  : >"$pending"

  open_editor
  first="رضا"
  last="کاظمی$round"
  tel="021555$round$round"
  note="یادداشت $round: تماس بعد از ظهر"
  fill FName "$first"
  fill LName "$last"
  fill Tel1 "$tel"
  fill PDesc "$note"
  printf '%s\t%s\t%s\t\t%s\n' "$first" "$last" "$tel" "$note" >"$pending"

  [ "$step" = after ] || echo "$step" >"$stop"
  click_control "" "ذخیره"
  # Stopped at the step, or the save ended (the editor closed) first.
  i=0
  while [ "$(state)" != T ] && [ -n "$(where LName)" ] && [ $i -lt 1200 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while saving"
    sleep 0.05
    i=$((i + 1))
  done
  if [ "$(state)" = T ]; then
    at=$(cat "$stop")
  elif [ -z "$(where LName)" ]; then
    [ "$step" = after ] || fail "the save ended before its step $step"
    at="after the save"
    cat "$pending" >>"$saved"
    LC_ALL=C sort -o "$saved" "$saved"
    : >"$pending"
  else
    fail "the save neither ended nor reached step $step"
  fi
  kill_program
  rm -f "$stop"
  if read_file "$home/now" "after kill $round"; then
    check_file "$home/now" "after kill $round"
    # Whole in a file that opens as consistent: saved from now on.
    cp "$home/now" "$saved"
    say "round $round: killed at step $step ($at); the file opens with $(wc -l <"$saved") contacts"
  elif [ $repaired -lt $repairs ]; then
    to_repair=yes
    say "round $round: killed at step $step ($at); the file asks for repair"
  else
    # Enough repairs for one run: the round's file is put back as it was
    # before the save.
    cp "$home/before-round" "$database"
    : >"$pending"
    say "round $round: killed at step $step ($at); the file asks for repair (put back)"
  fi
  IFS=,
done
IFS=$old_ifs
set +f

# The last round's file, left for the program to repair.
if [ "$to_repair" = yes ]; then
  before=$repaired
  start_program
  [ $repaired -gt $before ] || fail "the program did not ask for repair of a file that asks for it"
  check_repair $((round + 1))
  kill_program
fi

say "passed: $round kills, $(wc -l <"$saved") contacts saved, $repaired repairs"
