#!/usr/bin/env bash
# xvfb_kiosk.sh BIN DATA
#
# --kiosk on a bare X session (Xvfb, no window manager) on a 1280x800 screen:
# the window must cover the screen by itself, and the settings gear must be
# wholly on screen in the top-right corner of the screen, pixel for pixel like the
# gear of a plain 1024x768 window. Ctrl+Alt+Q, typed to no window in
# particular, must still end the game (the keyboard is the game's).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export XVFB_SCREEN=1280x800x24
. "$HERE/../support/xvfb.sh"
xvfb_begin kiosk "import convert compare" "$@"

fail() {
  echo "FAIL $*"
  echo "-- standard error:"; grep -v '^sound missing: ' "$WORK/stderr" 2> /dev/null | tail -n 20
  exit 1
}

# The gear (Settings_btn) on the 1024x768 stage: its picture's box.
GEAR_X=904 GEAR_Y=24 GEAR_W=96 GEAR_H=96
SCREEN_W=1280 SCREEN_H=800

# The reference: a plain window at 1:1.
trace="$WORK/plain.jsonl"
LITTLE_PUZZLES_DATA=$DATA "$BIN" --window 1024x768 --renderer software --trace "$trace" --data-dir "$WORK/store1" --seed 1 \
  > "$WORK/stdout" 2> "$WORK/stderr" < /dev/null &
pid=$!
wait_for '{"ev":"firstframe"}'
wid=$(game_window) || fail "no plain window"
sleep 0.5
import -window "$wid" "$WORK/plain.png" || fail "no screenshot of the plain window"
convert "$WORK/plain.png" -crop "${GEAR_W}x${GEAR_H}+${GEAR_X}+${GEAR_Y}" +repage "$WORK/gear-plain.png"
kill -TERM "$pid"; wait "$pid"; pid=

trace="$WORK/kiosk.jsonl"
LITTLE_PUZZLES_DATA=$DATA "$BIN" --kiosk --renderer software --trace "$trace" --data-dir "$WORK/store2" --seed 1 \
  > "$WORK/stdout" 2> "$WORK/stderr" < /dev/null &
pid=$!
wait_for '{"ev":"firstframe"}'
wid=$(game_window) || fail "no kiosk window"
sleep 0.5
geometry=$(xdotool getwindowgeometry "$wid" | tr '\n' ' ')
echo "kiosk window: $geometry"
grep -q "Position: 0,0 " <<< "$geometry" && grep -q "Geometry: ${SCREEN_W}x${SCREEN_H}" <<< "$geometry" ||
  fail "the kiosk window does not cover the ${SCREEN_W}x${SCREEN_H} screen: $geometry"
import -window root "$WORK/kiosk.png" || fail "no screenshot of the screen"

# Show-all: scaled to fit, centred across, aligned to the top.
read -r gx gy gw gh < <(python3 -c '
import sys
W, H, x, y, w, h = map(float, sys.argv[1:])
s = min(W / 1024, H / 768)
# (it keeps to the top-right corner of the screen, as far in as on the stage)
print(round(W - (1024 - x) * s), round(y * s), round(w * s), round(h * s))' $SCREEN_W $SCREEN_H $GEAR_X $GEAR_Y $GEAR_W $GEAR_H)
echo "the gear should stand at ${gw}x${gh}+${gx}+${gy}"
[ $((gx + gw)) -le $SCREEN_W ] && [ $((gy + gh)) -le $SCREEN_H ] && [ "$gx" -ge 0 ] && [ "$gy" -ge 0 ] ||
  fail "the gear's place ${gw}x${gh}+${gx}+${gy} is off the screen"
convert "$WORK/kiosk.png" -crop "${gw}x${gh}+${gx}+${gy}" +repage "$WORK/gear-kiosk.png"
convert "$WORK/gear-plain.png" -resize "${gw}x${gh}!" "$WORK/gear-want.png"
# (the disc only: the scene behind its corners differs, past the stage on the wide screen)
for f in gear-want gear-kiosk; do
  convert "$WORK/$f.png" -gravity center -crop 64%x64%+0+0 +repage "$WORK/$f.png"
done
rmse=$(compare -metric RMSE "$WORK/gear-want.png" "$WORK/gear-kiosk.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
echo "the gear on screen against the plain window's, scaled: RMSE $rmse"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 0.08 else 1)" "${rmse:-1}" ||
  fail "the gear on screen is not the gear (RMSE $rmse)"

# Ctrl+Alt+Q to the display, not to the window: the grabbed keyboard brings it to the game.
xdotool key ctrl+alt+q
for ((i = 0; i < WAIT_LIMIT * 10; i++)); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && fail "Ctrl+Alt+Q did not end the kiosk"
wait "$pid"; code=$?; pid=
[ "$code" -eq 0 ] || fail "exit status $code after Ctrl+Alt+Q"
echo "PASS kiosk on a bare X session"
