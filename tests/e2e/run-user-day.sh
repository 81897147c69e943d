#!/bin/sh
# A user's day with the real program on a fresh copy of the shipped
# database, under the X server named by DISPLAY (run-under-xvfb gives a
# private one): Saturday 1402/01/05 in Tehran, the noon call.
#   1. started a few seconds before the noon call's reminder minute: the
#      gadget docks, the call window shows the reminder at its minute, and
#      nothing is played yet;
#   2. closed and started again a few seconds before the call's minute (so
#      the database, written by the first run, must open again): the call
#      window shows at the call's second and the call's sound plays once.
# The clock is fixed through the program's KOVENAL_CLOCK setting, the sound
# counted through KOVENAL_AUDIO_LOG. Every wait has a limit; the program is
# killed at the end whatever happened.
# Usage: run-user-day.sh <kovenal executable> <e2e_noon_call helper> [screenshot folder]
set -u

program=$1
noon_call=$2
shots=${3:-}
folder=$(dirname "$program")

fail() { echo "run-user-day: $*" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY (run it under run-under-xvfb)"
[ -f "$folder/Database/LumbraxDB.VOZ" ] || fail "the shipped database is missing in $folder/Database"

home=$(mktemp -d) || exit 1
pid=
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
cleanup() { stop_program; [ -n "${KOVENAL_E2E_KEEP:-}" ] && cp "$home"/*.log "$KOVENAL_E2E_KEEP"/ 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# The program's folder without the executable: the database and its files.
for entry in "$folder"/*; do
  case $(basename "$entry") in
    kovenal|CMakeFiles|*.cmake|*_autogen) ;;
    *) cp -R "$entry" "$home/" ;;
  esac
done

# The settings row of the shipped database names Tehran at 35.7 N, 51.42 E
# with the reminder 10 minutes before the call (the generator's tests hold
# it to that).
times=$("$noon_call" 35.7 51.42 10) || fail "the noon call cannot be computed"
call=${times% *}
reminder=${times#* }
echo "run-user-day: noon call $call, reminder $reminder"

# Seconds of the day of HH:MM[:SS], and back.
seconds() { echo "$1" | awk -F: '{ print $1 * 3600 + $2 * 60 + ($3 == "" ? 0 : $3) }'; }
clock_text() { printf '2023-03-25 %02d:%02d:%02d' $(($1 / 3600)) $(($1 % 3600 / 60)) $(($1 % 60)); }

# The program's start-up takes a few seconds under the sanitizers; the clock
# starts this much before the minute whose first tick must be seen.
lead=${KOVENAL_E2E_LEAD:-12}

export KOVENAL_HOME="$home"
export KOVENAL_AUDIO_LOG="$home/audio.log"
# No server: the network checks fail at once on a closed local port.
export KOVENAL_SERVER_HOST=127.0.0.1
export KOVENAL_SERVER_PORT=9

start_program() {
  KOVENAL_CLOCK="$1" "$program" >"$home/program.log" 2>&1 &
  pid=$!
}

# Waits up to $2 tenths of a second for a visible window named exactly $1.
wait_window() {
  i=0
  while [ $i -lt "$2" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$home/program.log" >&2; fail "the program ended while waiting for '$1'"; }
    if xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# The players' log exists only once something was opened: no file is no play.
plays() { n=$(grep -c '^play$' "$KOVENAL_AUDIO_LOG" 2>/dev/null); echo "${n:-0}"; }

# 1. The reminder.
start=$(( $(seconds "$reminder") - lead ))
start_program "$(clock_text $start)"
wait_window Toravelin 100 || fail "the gadget did not show within 10 s"
gadget=$(xdotool search --onlyvisible --name '^Toravelin$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$gadget")"
echo "run-user-day: gadget at x $X y $Y, $WIDTH x $HEIGHT"
[ "$WIDTH" -gt 0 ] && [ "$HEIGHT" -gt 0 ] || fail "the gadget has no size"
xdotool search --onlyvisible --name '^اذان$' >/dev/null 2>&1 && fail "the call window showed before the reminder's minute"
wait_window 'اذان' $(( (lead + 8) * 10 )) || fail "the reminder did not show at $reminder"
[ "$(plays)" = 0 ] || fail "a sound played at the reminder"
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  import -window root "$shots/reminder.png" 2>/dev/null || echo "run-user-day: no screenshot (import failed)" >&2
fi
stop_program

# 2. Started again: the call.
call_s=$(seconds "$call")
start=$(( call_s - call_s % 60 - lead ))
start_program "$(clock_text $start)"
wait_window Toravelin 100 || fail "the gadget did not show on the second start"
xdotool search --onlyvisible --name '^اذان$' >/dev/null 2>&1 && fail "the call window showed before the call"
wait_window 'اذان' $(( (lead + call_s % 60 + 8) * 10 )) || fail "the call did not show at $call"
i=0
while [ "$(plays)" = 0 ] && [ $i -lt 30 ]; do sleep 0.1; i=$((i + 1)); done
[ "$(plays)" = 1 ] || fail "the call's sound played $(plays) times, not once"
if [ -n "$shots" ]; then import -window root "$shots/call.png" 2>/dev/null || true; fi
stop_program
echo "run-user-day: passed"
