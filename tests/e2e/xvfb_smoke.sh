#!/usr/bin/env bash
# xvfb_smoke.sh BIN DATA
#
# The real binary in a real window under Xvfb: waits for its first frame,
# clicks into the window with xdotool and checks that the trace shows the
# click's effect, takes a screenshot of the screen and checks it is not blank,
# then sends SIGTERM and checks exit status 0 and a complete trace. The run is
# recorded (--record); replaying the recording headless must give the same trace.
set -uo pipefail

# What a click at (CLICK_X, CLICK_Y) in the 1024x768 window (stage pixels at
# 1:1) must cause: the first tile of the menu strip opens its board.
CLICK_X=71
CLICK_Y=492
EXPECT='{"ev":"position","position":2}'
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../support/xvfb.sh"
xvfb_begin smoke "import convert" "$@"

fail() {
  echo "FAIL $*"
  echo "-- standard error:"; grep -v '^sound missing: ' "$WORK/stderr" | tail -n 20
  echo "-- trace:"; head -c 3000 "$WORK/trace.jsonl" 2> /dev/null; echo
  exit 1
}
trace="$WORK/trace.jsonl"

# Holds when the trace has a record matching each #expect line given.
has() {
  printf '%s\n' "$@" > "$WORK/want.lps"
  python3 "$HERE/check_trace.py" "$WORK/want.lps" "$trace" > "$WORK/check.out" 2>&1
}

LITTLE_PUZZLES_DATA=$DATA "$BIN" --window 1024x768 --trace "$trace" --data-dir "$WORK/store" --seed 1 \
  --record "$WORK/recorded.lps" \
  > "$WORK/stdout" 2> "$WORK/stderr" < /dev/null &
pid=$!

wait_for '{"ev":"position","position":1}'
wait_for '{"ev":"firstframe"}'
wid=$(game_window) || fail "no window named Little Puzzles within ${WAIT_LIMIT}s"
echo "window $wid: $(xdotool getwindowgeometry "$wid" | tr '\n' ' ')"

xdotool mousemove --window "$wid" "$CLICK_X" "$CLICK_Y" click 1
wait_for "$EXPECT"
echo "the click at $CLICK_X,$CLICK_Y gave $EXPECT"

sleep 0.5   # let the new screen be drawn before the screenshot
import -window root "$WORK/shot.png" || fail "import could not take a screenshot"
sd=$(convert "$WORK/shot.png" -format '%[fx:standard_deviation]' info:)
echo "screenshot standard deviation: $sd"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)" "$sd" || fail "the screenshot is blank (standard deviation $sd)"

# The focus keys from the real keyboard: Tab, Tab, then Shift+Tab comes back to the first.
xdotool key --window "$wid" Tab Tab shift+Tab
for ((i = 0; i < WAIT_LIMIT * 10; i++)); do
  focus=$(python3 -c 'import json, sys
print(" ".join(json.loads(l)["clip"] for l in open(sys.argv[1]) if "\"ev\":\"focus\"" in l))' "$trace" 2> /dev/null)
  [ "$(wc -w <<< "$focus")" -ge 3 ] && break
  sleep 0.1
done
read -r f1 f2 f3 _ <<< "$focus"
[ -n "$f3" ] && [ "$f1" = "$f3" ] && [ "$f1" != "$f2" ] || fail "Tab, Tab, Shift+Tab moved the focus over: $focus"
echo "Tab, Tab, Shift+Tab: the focus went $f1, $f2, $f3"

kill -TERM "$pid"
wait "$pid"
code=$?
pid=
[ "$code" -eq 0 ] || fail "exit status $code after SIGTERM, expected 0"
python3 "$HERE/check_trace.py" --lines "$trace" || fail "the trace is not complete JSON lines"
has '#expect {"ev":"firstframe"}' "#expect $EXPECT" || { cat "$WORK/check.out"; fail "records missing after exit"; }

# The recording replays headless (no display) to the same records; only the
# window's own firstframe record is not in the headless trace.
grep -q '^down 0 ' "$WORK/recorded.lps" || fail "the recording has no mouse press: $(cat "$WORK/recorded.lps")"
env -u DISPLAY LITTLE_PUZZLES_DATA=$DATA "$BIN" --headless --replay "$WORK/recorded.lps" --trace "$WORK/replay.jsonl" \
  --data-dir "$WORK/store-replay" > /dev/null 2> "$WORK/replay.err" < /dev/null || fail "the replay of the recording failed: $(tail -n 3 "$WORK/replay.err")"
grep -v '"ev":"firstframe"' "$trace" > "$WORK/live.jsonl"
if ! cmp -s "$WORK/live.jsonl" "$WORK/replay.jsonl"; then
  echo "-- recording:"; cat "$WORK/recorded.lps"
  diff "$WORK/live.jsonl" "$WORK/replay.jsonl" | head -n 20
  fail "the replay of the recording gave another trace"
fi
echo "the recording ($(grep -c . "$WORK/recorded.lps") lines) replays to the same $(grep -c . "$WORK/replay.jsonl") records"
echo "PASS smoke.xvfb"
