#!/usr/bin/env bash
# xvfb_focus.sh BIN DATA
#
# The window's focus is the game's lifecycle: the real binary in a window under Xvfb
# loses and regains the keyboard focus (xdotool), on the menu and on a board. Losing it
# stops every sound and lets the device sleep; regaining it keeps the device awake and
# starts the music again on the menu only. (Minimising needs a window manager, which
# Xvfb has not: the platform's tests map those window events.)
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../support/xvfb.sh"
xvfb_begin focus "" "$@"
trace=$WORK/trace.jsonl
fail() { echo "FAIL $*"; echo "-- trace:"; cat "$trace"; echo "-- stderr:"; tail -n 20 "$WORK/err"; exit 1; }
count() { local n; n=$(grep -c "$1" "$trace" 2> /dev/null); echo "${n:-0}"; }
# Waits until the trace holds N records matching the pattern.
wait_count() {
  for ((i = 0; i < WAIT_LIMIT * 10; i++)); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    kill -0 "$pid" 2> /dev/null || fail "the game ended while waiting for $2 x $1"
    sleep 0.1
  done
  fail "no $2 x $1 within ${WAIT_LIMIT}s"
}

LITTLE_PUZZLES_DATA=$DATA "$BIN" --window 1024x768 --trace "$trace" --data-dir "$WORK/store" --seed 1 \
  > "$WORK/out" 2> "$WORK/err" < /dev/null &
pid=$!
wait_count '"ev":"firstframe"' 1
wid=$(game_window)
root=$(xdotool search --maxdepth 0 --name "" | head -n 1)
[ -n "$wid" ] && [ -n "$root" ] || fail "no window ($wid) or root ($root)"
xdotool windowfocus --sync "$wid"

# On the menu: away and back.
xdotool windowfocus "$root"
wait_count '"mode":"normal"' 1
[ "$(count '"ev":"stopall"')" -ge 1 ] || fail "focus lost on the menu stopped no sound"
xdotool windowfocus --sync "$wid"
wait_count '"mode":"keepAwake"' 1
wait_count '"action":"play"' 2       # the music again, from the start

# On board 001 (the first tile): away and back; the music stays off.
# A click that X hands over while the window is still settling can be lost: click again
# until the board opens (the first tile's tap is accepted only once it has).
for ((try = 0; try < 5; try++)); do
  xdotool mousemove --window "$wid" 71 492 click 1
  for ((i = 0; i < 20; i++)); do
    [ "$(count '"position":2')" -ge 1 ] && break 2
    sleep 0.1
  done
done
wait_count '"position":2' 1
xdotool windowfocus "$root"
wait_count '"mode":"normal"' 2
xdotool windowfocus --sync "$wid"
wait_count '"mode":"keepAwake"' 2

kill -TERM "$pid"
wait "$pid"
code=$?
pid=
[ "$code" -eq 0 ] || fail "exit status $code after SIGTERM"
[ "$(count '"action":"play"')" -eq 2 ] || fail "the music started on the board"
echo "PASS focus lost and regained on the menu and on a board: $(count '"ev":"stopall"') stops, music only on the menu"
