#!/usr/bin/env bash
# xvfb_shapes.sh BIN DATA, with SHAPE_WINDOW=WxH (a 16:9 or a portrait window)
# Under Xvfb, with real X mouse input (xdotool), in a window of that shape: opens
# board 001 from its tile, drags the front piece from the tray onto its target,
# checks that it was placed, then taps the window's top-left corner, where Home
# stands whatever the shape, and checks the menu came back. Window pixels are
# worked out from the stage's by the show-all maths (the stage centred, as large
# as it fits; Home 64 px in from the corner, grown so it shows at least 72 px).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export XVFB_SCREEN=1920x1080x24
. "$HERE/../support/xvfb.sh"
xvfb_begin shapes "" "$@"
size=${SHAPE_WINDOW:?SHAPE_WINDOW=WxH}
W=${size%x*} H=${size#*x}

fail() {
  echo "FAIL ($size) $*"
  echo "-- standard error:"; grep -v 'missing: ' "$WORK/stderr" 2> /dev/null | tail -n 20
  echo "-- trace:"; grep -v '"ev":"dump"' "$WORK/trace.jsonl" 2> /dev/null | tail -n 20
  exit 1
}

# Stage point -> window pixel; with "corner", a point anchored to the top-left corner.
at() {
  python3 - "$W" "$H" "$@" <<'PY'
import sys
W, H = float(sys.argv[1]), float(sys.argv[2])
x, y = float(sys.argv[3]), float(sys.argv[4])
s = min(W / 1024, H / 768)
if len(sys.argv) > 5:  # anchored: from the window's corner, grown with the controls
    k = max(1.0, 72 / (96 * s))
    print(round(x * k * s), round(y * k * s))
else:
    print(round((W - 1024 * s) / 2 + x * s), round((H - 768 * s) / 2 + y * s))
PY
}

# 1. The front piece of board 001 for seed 1, and where its target stands (stage px).
printf 'wait 300\ntap @option1\ndump\nquit\n' > "$WORK/learn.lps"
env -u DISPLAY LITTLE_PUZZLES_DATA=$DATA "$BIN" --headless --window "$size" --replay "$WORK/learn.lps" \
  --trace "$WORK/learn.jsonl" --data-dir "$WORK/learn-store" --seed 1 > /dev/null 2>&1 || fail "the headless run failed"
read -r piece tx ty name < <(python3 - "$WORK/learn.jsonl" <<'PY'
import json, sys
names = ["Apple", "Orange", "Pineapple", "Watermelon", "Lemon", "Banana"]
dump = [json.loads(l) for l in open(sys.argv[1]) if '"dump"' in l][-1]
piece = dump["fields"]["shuffledDeck"][0]
t = next(c for c in dump["clips"] if c["path"] == piece.replace("drag", "drop"))
print(piece, t["x"], t["y"], names[int(piece.split("_")[1])])
PY
)
[ -n "${name:-}" ] || fail "could not learn the play order"

# 2. The real window and real mouse input.
trace="$WORK/trace.jsonl"
LITTLE_PUZZLES_DATA=$DATA "$BIN" --window "$size" --renderer software --trace "$trace" --data-dir "$WORK/store" \
  --seed 1 > /dev/null 2> "$WORK/stderr" < /dev/null &
pid=$!
wait_for '{"ev":"firstframe"}'
wid=$(game_window) || fail "no window named Little Puzzles within ${WAIT_LIMIT}s"
read -r gw gh < <(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -s -d ' ')
[ "$gw" = "$W" ] && [ "$gh" = "$H" ] || fail "the window is ${gw}x${gh}"
read -r x y < <(at 71 492)
xdotool mousemove --window "$wid" "$x" "$y" click 1
wait_for '{"ev":"position","position":2}'
sleep 0.3
read -r x0 y0 < <(at 512 652)
read -r x1 y1 < <(at "$tx" "$ty")
xdotool mousemove --window "$wid" "$x0" "$y0" mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove --window "$wid" $(( x0 + (x1 - x0) * i / 20 )) $(( y0 + (y1 - y0) * i / 20 ))
  sleep 0.02
done
xdotool mouseup 1
wait_for '{"ev":"position","position":2}' '{"ev":"sound","asset":"dragstart"}' "{\"ev\":\"sound\",\"asset\":\"$name\"}"
echo "placed: $piece on its target, the trace says $name"
# Home, in the window's corner (not where the stage's corner is drawn).
read -r hx hy < <(at 64 64 corner)
xdotool mousemove --window "$wid" "$hx" "$hy" click 1
wait_for "{\"ev\":\"sound\",\"asset\":\"$name\"}" '{"ev":"position","position":1}'
echo "Home reached by a tap at $hx,$hy"
kill -TERM "$pid"; wait "$pid"; code=$?; pid=
[ "$code" -eq 0 ] || fail "exit status $code after SIGTERM, expected 0"
echo "PASS xvfb_shapes $size"
