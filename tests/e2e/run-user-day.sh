#!/bin/sh
# A user's day with the real program on a fresh copy of the shipped
# database, under the X server named by DISPLAY (run-under-xvfb gives a
# private one, with no window manager): Saturday 1402/01/05 in Tehran.
# First start, a few seconds before the noon call's reminder minute:
#   1. the gadget docks with the day's dates; the call window shows the
#      reminder at its minute, and nothing is played; the tray icon's menu
#      finds no coming occasions;
#   2. the gadget opens the main window on today; its date picker steps to
#      1 Farvardin 1403, whose occasions page shows that day's occasions and
#      whose Quran page is the first; in the picker Esfand 1403 has 30 days;
#   3. a contact is added, given a photo on its card, found by a search
#      typed with the Arabic yeh, edited and deleted (its photo with it).
# Second start, a few seconds before the call's minute:
#   1. the call window shows at the call's second and the sound plays once;
#   4. a daily reminder is added for half an hour after the call;
#   5. the settings change the city to Mashhad: the prayer panel shows
#      Mashhad's times.
# Third start, a few seconds before the reminder's minute:
#   6. the reminder alarms at its minute; the main window, opened from the
#      tray icon's menu, shows the city, the reminder and the deleted
#      contact as they were left; the tray menu's exit ends the program.
# After each run the database file opens as consistent and holds what the
# user left in it.
#
# The program is driven as a user drives it, with the mouse and keyboard
# (xdotool); what it shows is read from its window log (KOVENAL_WINDOW_LOG:
# one control a line, with its place on the screen). The clock is fixed
# through KOVENAL_CLOCK, the sound counted through KOVENAL_AUDIO_LOG. A
# small tray host (trayer) gives the screen its notification area, where
# the program's tray icon docks. Every wait has a limit; the program and
# the tray host are ended at the end whatever happened.
# Usage: run-user-day.sh <kovenal executable> <e2e helpers' folder> [screenshot folder]
set -u

program=$1
helpers=$2
shots=${3:-}
folder=$(dirname "$program")
. "$(dirname "$0")/program-home.sh"
noon_call=$helpers/e2e_noon_call
check=$helpers/e2e_database_check
close_window=$helpers/e2e_close_window
tray_host=$helpers/e2e_tray_host

home=
wlog=
pid=
say() { echo "run-user-day: $*"; }
fail() {
  echo "run-user-day: FAILED: $*" >&2
  if [ -n "$wlog" ] && [ -f "$wlog" ]; then
    echo "run-user-day: the windows as last shown (cells left out):" >&2
    awk -F'\t' '$2 != "cell"' "$wlog" | cut -c1-300 >&2
  fi
  if [ -n "$home" ] && [ -s "$home/program.log" ]; then
    echo "run-user-day: the program's output:" >&2
    tail -n 30 "$home/program.log" >&2
  fi
  exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY (run it under run-under-xvfb)"
[ -f "$folder/Database/LumbraxDB.VOZ" ] || fail "the shipped database is missing in $folder/Database"
for helper in "$noon_call" "$check" "$close_window" "$tray_host"; do
  [ -x "$helper" ] || fail "the helper $helper is missing"
done

command -v trayer >/dev/null 2>&1 || fail "trayer is missing (scripts/setup installs it)"

# The program's folder is named in Persian (Persian yeh and kaf, a ZWNJ),
# as a user's folder often is: every file the run reads or writes lies
# under such a name.
home=$(mktemp -d "${TMPDIR:-/tmp}/مهدی کاظمی‌ها-XXXXXX") || exit 1
wlog=$home/windows.log
tray_pid=
stop_program() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
  fi
}
cleanup() {
  stop_program
  if [ -n "$tray_pid" ]; then
    kill "$tray_pid" 2>/dev/null
    wait "$tray_pid" 2>/dev/null
  fi
  [ -n "${KOVENAL_E2E_KEEP:-}" ] && cp "$home"/*.log "$KOVENAL_E2E_KEEP"/ 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

prepare_home "$folder" "$home" "$wlog"
db=$home/Database/LumbraxDB.VOZ

# The notification area: a tray host in the screen's top left corner, away
# from the gadget and the centred windows. The program looks for it once,
# as it starts. With no session bus the icon docks there (the X11 tray
# protocol) rather than going to a desktop's status-notifier service.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-session-bus"
trayer --edge top --align left --widthtype request --height 24 --expand false \
  --SetDockType true --SetPartialStrut false >"$home/trayer.log" 2>&1 &
tray_pid=$!
"$tray_host" 600 || fail "the tray host gave no notification area within a minute"

# ---- the database, read by the check helper --------------------------------
# Checks the file (unless the first argument is --rows-only) and runs each
# SQL text given; its rows land in $rows as "q<N><tab>field<tab>...".
# Fails the run when the file is not consistent.
rows=
query() {
  "$check" "$@" >"$home/check.out" 2>"$home/check.err" ||
    { cat "$home/check.err" >&2; fail "the database file is not consistent, or a query failed"; }
  rows=$(awk -F'\t' '$1 ~ /^q[0-9]+$/' "$home/check.out")
}
# Fields $2.. (1 the first) of the first row of query $1 in $rows.
row() { printf '%s\n' "$rows" | awk -F'\t' -v q="q$1" -v f="$2" -v l="${3:-$2}" '$1 == q { s = $(f + 1); for (i = f + 1; i <= l; i++) s = s " " $(i + 1); print s; exit }'; }

# What the shipped database says the user will see.
query --rows-only "$db" \
  "SELECT E.ETitle FROM tbEvent E WHERE (E.Day = 1) AND (E.Month = 1) AND (E.CType = 's')" \
  "SELECT Q.Subject FROM tbQuran Q WHERE Q.QID = 1" \
  "SELECT C.CityID, C.Latitude, C.Longitude, T.TownName FROM tbCity C, tbTown T WHERE (C.TownID = T.TownID) AND (C.CityName = 'مشهد')"
occasion=$(row 1 1)
surah=$(row 2 1)
mashhad_id=$(row 3 1)
mashhad_lat=$(row 3 2)
mashhad_long=$(row 3 3)
mashhad_town=$(row 3 4)
[ -n "$occasion" ] || fail "the database has no occasion on 1 Farvardin"
[ -n "$surah" ] || fail "the database has no Quran page for day 1"
[ -n "$mashhad_id" ] && [ -n "$mashhad_town" ] || fail "the database has no city named Mashhad"

# The settings row of the shipped database names Tehran at 35.7 N, 51.42 E
# with the reminder 10 minutes before the call (the generator's tests hold
# it to that).
times=$("$noon_call" 35.7 51.42 10) || fail "the noon call cannot be computed"
call=${times% *}
reminder=${times#* }
mashhad_times=$("$noon_call" "$mashhad_lat" "$mashhad_long" 10) || fail "Mashhad's noon call cannot be computed"
mashhad_noon=${mashhad_times% *}
say "noon call $call, its reminder $reminder; in Mashhad the noon call is at $mashhad_noon"

# Seconds of the day of HH:MM[:SS], and back.
seconds() { echo "$1" | awk -F: '{ print $1 * 3600 + $2 * 60 + ($3 == "" ? 0 : $3) }'; }
clock_text() { printf '2023-03-25 %02d:%02d:%02d' $(($1 / 3600)) $(($1 % 3600 / 60)) $(($1 % 60)); }
hh_mm() { printf '%02d:%02d' $(($1 / 3600)) $(($1 % 3600 / 60)); }

# The program's start-up takes a few seconds under the sanitizers; the clock
# starts this much before the minute whose first tick must be seen (more
# when a start takes longer, see start_before).
lead=${KOVENAL_E2E_LEAD:-12}

start_program() {
  rm -f "$wlog"
  KOVENAL_CLOCK="$1" "$program" >>"$home/program.log" 2>&1 &
  pid=$!
}

# ---- reading the screen ---------------------------------------------------
# Field $3 of control $2 of window $1 in the window log (4 the place
# x,y,w,h, 6 the text, 7 the state).
field() { awk -F'\t' -v w="$1" -v n="$2" -v f="$3" '$1 == w && $3 == n { print $f; exit }' "$wlog" 2>/dev/null; }
text_of() { field "$1" "$2" 6; }
text_is() { [ "$(text_of "$1" "$2")" = "$3" ]; }
text_has() { case $(text_of "$1" "$2") in *"$3"*) return 0 ;; esac; return 1; }
shows() { [ -n "$(field "$1" "$2" 4)" ]; }
has_window() { awk -F'\t' -v w="$1" '$1 == w && $2 == "window" { f = 1 } END { exit !f }' "$wlog" 2>/dev/null; }
no_window() { ! has_window "$1"; }
# The name of the first control of window $1 whose name matches the
# pattern $2 and whose text is $3 (cells are named "row,column").
named_with_text() {
  awk -F'\t' -v w="$1" -v p="$2" -v t="$3" '$1 == w && $3 ~ p && $6 == t { print $3; exit }' "$wlog" 2>/dev/null
}
has_named() { [ -n "$(named_with_text "$@")" ]; }
# The window that holds a control named $1 (message boxes, lists).
window_of() { awk -F'\t' -v n="$1" '$3 == n && $2 != "window" { print $1; exit }' "$wlog" 2>/dev/null; }
has_control() { [ -n "$(window_of "$1")" ]; }
no_control() { ! has_control "$1"; }
# (A condition for wait_for is a command run anew at each try: a "$(...)"
# in its arguments would be read once, before the wait.)
# How many cells of window $1 show text.
filled_cells() { awk -F'\t' -v w="$1" '$1 == w && $2 == "cell" && $6 != "" { n++ } END { print n + 0 }' "$wlog"; }

# Runs "$@" every tenth of a second until it succeeds, at most $1 tenths;
# fails the run with the message $2 when the time is up or the program
# ended. The limits are for a machine busy with a parallel test run: a wait
# ends as soon as its condition holds.
wait_for() {
  limit=$1 what=$2
  shift 2
  n=0
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting: $what"
    [ $n -ge "$limit" ] && fail "$what (after $((limit / 10)) s)"
    sleep 0.1
    n=$((n + 1))
  done
}

# ---- the user's hands -----------------------------------------------------
# A Persian keyboard beside the Latin one, as an Iranian user has, so that
# xdotool finds the Persian letters on keys of their own.
setxkbmap -layout us,ir 2>/dev/null || say "no Persian keyboard map (setxkbmap failed)"
screen_w=$(xdotool getdisplaygeometry | cut -d' ' -f1)
screen_h=$(xdotool getdisplaygeometry | cut -d' ' -f2)
# The middle of the part on the screen of control $2 of window $1.
middle() {
  bounds=$(field "$1" "$2" 4)
  [ -n "$bounds" ] || fail "window $1 shows no control $2"
  middle_of "$bounds" || fail "control $2 of window $1 is off the screen ($bounds)"
}
# The middle of the part on the screen of the place x,y,w,h $1.
middle_of() {
  echo "$1" | awk -F, -v sw="$screen_w" -v sh="$screen_h" '{
    l = $1 < 0 ? 0 : $1; t = $2 < 0 ? 0 : $2
    r = $1 + $3 > sw ? sw : $1 + $3; b = $2 + $4 > sh ? sh : $2 + $4
    if (r <= l || b <= t) exit 1
    print int((l + r) / 2), int((t + b) / 2) }'
}
# (fail in a command substitution ends only that; its message is out, so
# the run ends with it here.)
click() { at=$(middle "$1" "$2") || exit 1; xdotool mousemove --sync $at click 1; }
double_click() { at=$(middle "$1" "$2") || exit 1; xdotool mousemove --sync $at click --repeat 2 --delay 100 1; }
# Types $1. xdotool types a letter the keyboard map lacks by mapping it to
# a spare key first; the program must see each new map before its key, so
# such letters go one at a time.
type_text() {
  case $1 in
    *[!\ -~]*)
      python3 -c 'import sys; print("\n".join(sys.argv[1]))' "$1" | while IFS= read -r letter; do
        xdotool type "$letter"
        sleep 0.15
      done ;;
    *) xdotool type --delay 30 "$1" ;;
  esac
}
# Types $3 into the edit $2 of window $1 over what it held. Letters beyond
# Latin go one at a time, each once the edit shows the ones before it: a
# letter that a busy program read under the keyboard map of another moment
# (see type_text) is missing or another letter, and is taken back and
# typed again.
type_into() {
  click "$1" "$2"
  wait_for 600 "$2 of $1 did not take the focus" focused "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace
  case $3 in
    *[!\ -~]*)
      letters=$(python3 -c 'import sys; print("\n".join(sys.argv[1]))' "$3")
      typed=
      old_ifs=$IFS
      IFS='
'
      for letter in $letters; do
        tries=0
        until text_is "$1" "$2" "$typed$letter"; do
          [ $tries -lt 5 ] || fail "$2 of $1 does not take '$letter' after '$typed'"
          text_is "$1" "$2" "$typed" || xdotool key BackSpace
          xdotool type "$letter"
          tries=$((tries + 1))
          n=0
          while [ $n -lt 50 ] && ! text_is "$1" "$2" "$typed$letter"; do sleep 0.1; n=$((n + 1)); done
        done
        typed=$typed$letter
      done
      IFS=$old_ifs ;;
    '') ;;
    *) type_text "$3" ;;
  esac
  wait_for 600 "$2 of $1 does not read '$3'" text_is "$1" "$2" "$3"
}
focused() { case $(field "$1" "$2" 7) in *focus*) return 0 ;; esac; return 1; }
# Drops down the list of combo box $2 of window $1 and chooses $3 in it:
# a click on the entry where the list shows it, else the keys that walk
# the list to its row. Typing the entry's letters into the list would
# search it, but the list forgets what was typed after a short pause, so
# on a busy machine each letter starts a new search and another entry is
# chosen; a walk of Home and Down keys lands on the row however slowly
# the keys are read.
choose() {
  click "$1" "$2"
  wait_for 600 "the list of $2 did not drop down" has_window QComboBoxPrivateContainer
  entry=$(named_with_text QComboBoxPrivateContainer '^[0-9]+,0$' "$3")
  [ -n "$entry" ] || fail "the list of $2 has no '$3'"
  if shows QComboBoxPrivateContainer "$entry"; then
    click QComboBoxPrivateContainer "$entry"
  else
    xdotool key Home
    row=${entry%%,*}
    [ "$row" -eq 0 ] || xdotool key --repeat "$row" --delay 20 Down
    xdotool key Return
  fi
  wait_for 600 "$2 of $1 did not take '$3'" text_is "$1" "$2" "$3"
  wait_for 600 "the list of $2 stayed open" no_window QComboBoxPrivateContainer
}
# The tray icon's menu: a right click on the icon, then a click on the
# entry $1 (the caller waits for what it does). The icon is a window of its
# own in the notification area; the menu, a window without a name, lists
# its entries as "item" lines.
tray_choose() {
  wait_for 600 "the tray icon did not dock" has_window QSystemTrayIconSys
  at=$(middle QSystemTrayIconSys QSystemTrayIconSys) || exit 1
  xdotool mousemove --sync $at click 3
  wait_for 600 "the tray menu did not open" has_window QMenu
  entry=$(awk -F'\t' -v t="$1" '$1 == "QMenu" && $2 == "item" && $6 == t { print $4; exit }' "$wlog")
  [ -n "$entry" ] || fail "the tray menu has no entry '$1'"
  shot tray-menu
  at=$(middle_of "$entry") || fail "the tray menu's entry '$1' is off the screen ($entry)"
  xdotool mousemove --sync $at click 1
}
shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  sleep 0.3
  import -window root "$shots/$1.png" 2>/dev/null || say "no screenshot $1 (import failed)"
}

# The players' log exists only once something was opened: no file is no play.
plays() { n=$(grep -c '^play$' "$KOVENAL_AUDIO_LOG" 2>/dev/null); echo "${n:-0}"; }
played() { [ "$(plays)" != 0 ]; }

# The user closes the main window and ends the program with the gadget's
# exit button, or with "tray" the tray menu's exit, whatever is open; the
# database must then open as consistent.
end_program() {
  if [ "${1:-}" = tray ]; then
    tray_choose "خروج"
  else
    if has_window fMain; then
      click fMain CloseImage
      wait_for 600 "the main window did not close" no_window fMain
    fi
    slide_out
    click fMenu Image4
  fi
  n=0
  while kill -0 "$pid" 2>/dev/null; do
    [ $n -ge 600 ] && fail "the program did not end within a minute of the exit"
    sleep 0.1
    n=$((n + 1))
  done
  wait "$pid"
  status=$?
  pid=
  [ $status -eq 0 ] || fail "the program ended with status $status"
}

# Opens the main window from the gadget: the docked gadget shows only its
# slide area; a click there slides it out, and its open area opens the main
# window (the gadget slides back in).
gadget_x() { field fMenu fMenu 4 | cut -d, -f1; }
gadget_at() { [ "$(gadget_x)" -eq "$1" ]; }
gadget_out() { [ "$(gadget_x)" -lt "$docked_x" ]; }
slide_out() {
  docked_x=$(gadget_x)
  click fMenu RzBorder2
  wait_for 600 "the gadget did not slide out" gadget_out
}
open_main_window() {
  slide_out
  click fMenu RzBorder1
  wait_for 600 "the main window did not open" has_window fMain
  wait_for 600 "the main window shows no date" text_is fMain YearLabel 1402
  wait_for 600 "the gadget did not slide back in" gadget_at "$docked_x"
}

# Starts the program with its clock $lead seconds before the second of the
# day $1 (the start of the minute to watch) and waits for the gadget ($2
# names the start). The program's clock runs from a moment after its
# launch, so a gadget up less than $lead - 2 s after the launch came up
# before that second, as the run needs: the first tick of the minute must
# be seen, and nothing may show before it. A start that took longer (a
# busy machine) proves nothing; it is ended and made again with twice the
# lead.
start_before() {
  while :; do
    launched=$(date +%s)
    start_program "$(clock_text $(( $1 - lead )))"
    wait_for 1800 "the gadget did not show on the $2 start" has_window fMenu
    took=$(( $(date +%s) - launched ))
    [ $(( took + 2 )) -lt "$lead" ] && return 0
    [ "$lead" -lt 200 ] || fail "the $2 start took $took s, the lead is $lead s"
    say "the $2 start took $took s, the lead is $lead s: started again with a lead of $(( lead * 2 )) s"
    stop_program
    lead=$(( lead * 2 ))
  done
}

# ==== First start: the reminder, the main window, the phone book ===========
call_s=$(seconds "$call")
start_before "$(seconds "$reminder")" first
wait_for 600 "the gadget shows no date" text_is fMenu YearLabel 1402
text_is fMenu DayNumLabel 5 || fail "the gadget shows day '$(text_of fMenu DayNumLabel)', not 5"
text_is fMenu MonthLabel "فروردین" || fail "the gadget shows month '$(text_of fMenu MonthLabel)'"
[ -n "$(text_of fMenu MiladiLabel)" ] && [ -n "$(text_of fMenu GhamariLabel)" ] ||
  fail "the gadget lacks the Gregorian or the lunar date"
say "gadget at $(field fMenu fMenu 4): $(text_of fMenu DayLabel) $(text_of fMenu DayNumLabel) $(text_of fMenu MonthLabel) $(text_of fMenu YearLabel), $(text_of fMenu MiladiLabel), $(text_of fMenu GhamariLabel)"
has_window fPray && fail "the call window showed before the reminder's minute"
wait_for $(( (lead + 60) * 10 )) "the reminder did not show at $reminder" has_window fPray
text_has fPray AzanLabel "10 دقیقه" || fail "the reminder reads '$(text_of fPray AzanLabel)'"
[ "$(plays)" = 0 ] || fail "a sound played at the reminder"
shot reminder
click fPray Image1
wait_for 600 "the reminder window did not close" no_window fPray

# The tray menu's coming occasions of the next five days: the shipped list
# of occasions with a suggested programme starts in 1403, so the program
# says there are none.
query --rows-only "$db" "SELECT COUNT(*) FROM tbPrEvent E WHERE (E.EDate >= '1402/01/05') AND (E.EDate <= '1402/01/10') AND (E.Day <> 0)"
[ "$(row 1 1)" = 0 ] || fail "the database has occasions with a programme on 1402/01/05 to 1402/01/10; the run expects none"
tray_choose "رویدادهای پیش رو"
wait_for 600 "the tray menu's coming occasions showed no message" has_control qt_msgbox_label
text_has "$(window_of qt_msgbox_label)" qt_msgbox_label "در پنج روز آینده رویدادی با برنامه پیشنهادی نیست." ||
  fail "the coming occasions' message reads '$(text_of "$(window_of qt_msgbox_label)" qt_msgbox_label)'"
click "$(window_of Ok)" Ok
wait_for 600 "the coming occasions' message did not close" no_control qt_msgbox_label

# 2. The main window, 1 Farvardin 1403, Esfand 1403.
open_main_window
text_is fMain DayLabel 5 || fail "the main window opened on day '$(text_of fMain DayLabel)', not today"
click fMain Image6
wait_for 600 "the date picker did not open" has_window fCalendar
type_into fCalendar YearSpinner 1403
text_is fCalendar MonthCmbBox "فروردین" || fail "the picker shows month '$(text_of fCalendar MonthCmbBox)', not Farvardin"
wait_for 600 "the picker shows no day 1" has_named fCalendar '^DayBtn' 1
click fCalendar "$(named_with_text fCalendar '^DayBtn' 1)"
wait_for 600 "the date picker did not close on a day" no_window fCalendar
wait_for 600 "the main window did not step to 1403" text_is fMain YearLabel 1403
text_is fMain DayLabel 1 && text_is fMain MonthLabel "فروردین" ||
  fail "the main window shows $(text_of fMain DayLabel) $(text_of fMain MonthLabel), not 1 Farvardin"
wait_for 600 "the occasions page of 1 Farvardin lacks '$occasion'" text_has fMain KovenalRichView "$occasion"
say "1 Farvardin 1403: $(text_of fMain DayNameLabel), $(text_of fMain GhDayLabel) $(text_of fMain GhMonthLabel) $(text_of fMain GhYearLabel), $(text_of fMain MDayLabel) $(text_of fMain MMonthLabel) $(text_of fMain MYearLabel)"
shot occasions
click fMain ImageQuran
wait_for 600 "the Quran page of day 1 lacks '$surah'" text_has fMain KovenalRichView "$surah"
shot quran
click fMain Image6
wait_for 600 "the date picker did not open again" has_window fCalendar
text_is fCalendar YearSpinner 1403 || fail "the picker opened on year '$(text_of fCalendar YearSpinner)'"
choose fCalendar MonthCmbBox "اسفند"
days=$(awk -F'\t' '$1 == "fCalendar" && $3 ~ /^DayBtn/ && $6 ~ /^[0-9]+$/ { n++; if ($6 + 0 > m) m = $6 + 0 } END { print n + 0, m + 0 }' "$wlog")
[ "$days" = "30 30" ] || fail "Esfand 1403 shows '$days' (days, last day), not 30 days"
shot esfand
click fCalendar RzToolbarButton1
wait_for 600 "the picker's today did not close it" no_window fCalendar
wait_for 600 "the main window did not return to today" text_is fMain YearLabel 1402
text_is fMain DayLabel 5 || fail "the main window returned to day '$(text_of fMain DayLabel)'"

# 3. A contact: added, given a photo, found with the Arabic yeh, edited,
# deleted. Its last name is written with the Persian yeh.
photos_before=$(ls "$home/Pic/PhoneBook" 2>/dev/null | grep -c '\.jpg$')
# The user's photo: a JPEG of a part of the screen.
mkdir -p "$home/photos"
import -window root -crop 160x160+880+200 "$home/photos/face.jpg" 2>/dev/null ||
  fail "no photo could be made (ImageMagick's import failed)"
click fMain ImagePhone
wait_for 600 "the phone page did not show" shows fMain SearchEdit
click fMain AdvGlowButton1
wait_for 600 "the contact editor did not open" has_window fPhoneIns
type_into fPhoneIns FName "علی"
type_into fPhoneIns LName "رضایی"
type_into fPhoneIns Mobile1 "09121234567"
shot contact-new
click fPhoneIns AdvGlowButton2
wait_for 600 "the contact editor did not close on saving" no_window fPhoneIns
type_into fMain SearchEdit "رضاي"
wait_for 600 "the search with the Arabic yeh did not find the contact" text_is fMain DBGrid1 "rows=1 current=0"
text_is fMain 0,1 "رضایی" || fail "the search found '$(text_of fMain 0,1)'"
double_click fMain 0,1
wait_for 600 "the contact's card did not open" has_window fPhoneView
click fPhoneView RzBackground1
wait_for 600 "the photo's file dialog did not open" has_window QFileDialog
# (the dialog moves into each folder as its path is typed, so its edit
# ends with the file's name alone)
click QFileDialog fileNameEdit
wait_for 600 "the file dialog's name edit did not take the focus" focused QFileDialog fileNameEdit
type_text "$home/photos/face.jpg"
wait_for 600 "the file dialog's name edit does not read the photo's name" text_has QFileDialog fileNameEdit face.jpg
xdotool key Return
wait_for 600 "the file dialog did not close" no_window QFileDialog
photos=$(ls "$home/Pic/PhoneBook" 2>/dev/null | grep -c '\.jpg$')
[ "$photos" -eq $((photos_before + 1)) ] || fail "the contact's photo was not stored ($photos photos, $photos_before before)"
shot contact-card
at=$(middle fPhoneView RzBackground1) || exit 1
"$close_window" $at || fail "the card could not be closed"
wait_for 600 "the contact's card did not close" no_window fPhoneView
click fMain AdvGlowButton2
wait_for 600 "the contact editor did not open to edit" has_window fPhoneIns
text_is fPhoneIns LName "رضایی" || fail "the editor shows '$(text_of fPhoneIns LName)', not the contact"
type_into fPhoneIns Mobile1 "09351112233"
click fPhoneIns AdvGlowButton2
wait_for 600 "the contact editor did not close on saving the edit" no_window fPhoneIns
wait_for 600 "the edited mobile number does not show" text_is fMain 0,4 "09351112233"
click fMain AdvGlowButton3
wait_for 600 "no question before deleting the contact" has_control Yes
click "$(window_of Yes)" Yes
wait_for 600 "the contact was not deleted" text_is fMain DBGrid1 "rows=0 current=-1"
photos=$(ls "$home/Pic/PhoneBook" 2>/dev/null | grep -c '\.jpg$')
[ "$photos" -eq "$photos_before" ] || fail "the deleted contact's photo stayed"
type_into fMain SearchEdit ""
end_program
query --rows-only "$db" "SELECT COUNT(*) FROM tbPhoneBook"
[ "$(row 1 1)" = 0 ] || fail "the deleted contact is still in the database ($(row 1 1) contacts)"
say "first start done: reminder, main window, picker, contact"

# ==== Second start: the call, a daily reminder, Mashhad ====================
start_before $(( call_s - call_s % 60 )) second
has_window fPray && fail "the call window showed before the call"
wait_for $(( (lead + call_s % 60 + 60) * 10 )) "the call did not show at $call" has_window fPray
text_has fPray AzanLabel "اذان ظهر" || fail "the call window reads '$(text_of fPray AzanLabel)'"
wait_for 600 "the call's sound did not play" played
[ "$(plays)" = 1 ] || fail "the call's sound played $(plays) times, not once"
shot call
click fPray Image1
wait_for 600 "the call window did not close" no_window fPray

# 4. A daily reminder half an hour after the call: far enough that the rest
# of this start, however slow the machine makes it, ends before it alarms
# (at two minutes, a loaded machine had it alarm over the settings window).
todo_s=$(( call_s + 1800 ))
todo_time=$(hh_mm $todo_s)
todo_title="تماس با مادر"
open_main_window
click fMain ImageTodo
wait_for 600 "the to-do page did not show" shows fMain DBGrid2
click fMain AdvGlowButton4
wait_for 600 "the reminder editor did not open" has_window fTodoIns
type_into fTodoIns TTitle "$todo_title"
choose fTodoIns TType "روزانه"
type_into fTodoIns WTime "$todo_time"
shot todo-new
click fTodoIns AdvGlowButton2
wait_for 600 "the reminder editor did not close on saving" no_window fTodoIns
wait_for 600 "the to-do list does not show the new reminder" has_named fMain '^[0-9]+,0$' "$todo_title"

# 5. Mashhad.
text_is fMain NPrayLabel "$call" || fail "the prayer panel shows noon at '$(text_of fMain NPrayLabel)', not $call"
tehran_dawn=$(text_of fMain MPrayLabel)
click fMain ToolsImage
wait_for 600 "the settings did not open" has_window fProperties
choose fProperties TownCmbBox "$mashhad_town"
choose fProperties CityCmbBox "مشهد"
wait_for 600 "the coordinates did not follow the city" text_is fProperties Lat "$mashhad_lat"
shot settings
click fProperties AdvGlowButton2
wait_for 600 "the settings did not close on saving" no_window fProperties
wait_for 600 "the prayer panel does not show Mashhad's noon $mashhad_noon" text_is fMain NPrayLabel "$mashhad_noon"
[ "$(text_of fMain MPrayLabel)" != "$tehran_dawn" ] || fail "the dawn time stayed Tehran's"
shot mashhad
end_program
query --rows-only "$db" "SELECT P.CityID FROM tbProperty P" \
  "SELECT T.TType, T.WTime, T.TState FROM tbToDo T WHERE T.TTitle = '$todo_title'"
[ "$(row 1 1)" = "$mashhad_id" ] || fail "the settings row holds city $(row 1 1), not Mashhad's $mashhad_id"
[ "$(row 2 1 3)" = "2 $todo_time 1" ] || fail "the reminder is not stored as a daily one at $todo_time: '$(row 2 1 3)'"
say "second start done: call, daily reminder at $todo_time, Mashhad"

# ==== Third start: everything as it was left; the reminder alarms ===========
start_before $(( todo_s - todo_s % 60 )) third
has_window fTodoView && fail "the reminder alarmed before its minute"
wait_for $(( (lead + 60) * 10 )) "the daily reminder did not alarm at $todo_time" has_window fTodoView
text_has fTodoView RzMemo1 "$todo_title" || fail "the reminder's window reads '$(text_of fTodoView RzMemo1)'"
shot todo-alarm
click fTodoView AdvGlowButton1
wait_for 600 "the reminder's window did not close" no_window fTodoView
# The main window from the tray icon's menu this time.
tray_choose "نمایش تقویم"
wait_for 600 "the tray menu did not open the main window" has_window fMain
wait_for 600 "the tray menu stayed open" no_window QMenu
wait_for 600 "the main window opened from the tray shows no date" text_is fMain YearLabel 1402
wait_for 600 "after the restart the prayer panel does not show Mashhad's noon $mashhad_noon" \
  text_is fMain NPrayLabel "$mashhad_noon"
shot tray-main
click fMain ToolsImage
wait_for 600 "the settings did not open after the restart" has_window fProperties
text_is fProperties CityCmbBox "مشهد" || fail "after the restart the settings name '$(text_of fProperties CityCmbBox)'"
click fProperties AdvGlowButton1
wait_for 600 "the settings did not close on cancelling" no_window fProperties
click fMain ImageTodo
wait_for 600 "after the restart the to-do list lacks the reminder" has_named fMain '^[0-9]+,0$' "$todo_title"
click fMain ImagePhone
wait_for 600 "the phone page did not show after the restart" shows fMain SearchEdit
[ -z "$(named_with_text fMain '^[0-9]+,1$' "رضایی")" ] || fail "after the restart the deleted contact is listed"
end_program tray
query "$db"
say "passed"
