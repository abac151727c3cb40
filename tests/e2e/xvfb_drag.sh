#!/usr/bin/env bash
# xvfb_drag.sh BIN DATA
# Under Xvfb, with real X mouse input (xdotool): opens board 001 from its tile,
# drags the front piece from the tray onto its target and checks that it was
# placed (its name said, its target shown placed). The play order for the seed
# is learned first from a headless run of the same seed: the shuffle draws its
# numbers only when the board opens, so it is the same in both runs.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../support/xvfb.sh"
xvfb_begin drag "" "$@"

fail() {
  echo "FAIL $*"
  echo "-- standard error:"; grep -v 'missing: ' "$WORK/stderr" 2> /dev/null | tail -n 20
  echo "-- trace:"; grep -v '"ev":"dump"' "$WORK/trace.jsonl" 2> /dev/null | tail -n 20
  exit 1
}

# 1. The front piece of board 001 for seed 1, and where its target stands.
printf 'wait 300\ntap @option1\ndump\nquit\n' > "$WORK/learn.lps"
env -u DISPLAY LITTLE_PUZZLES_DATA=$DATA "$BIN" --headless --replay "$WORK/learn.lps" --trace "$WORK/learn.jsonl" \
  --data-dir "$WORK/learn-store" --seed 1 > /dev/null 2>&1 || fail "the headless run failed"
read -r piece target tx ty name < <(python3 - "$WORK/learn.jsonl" <<'PY'
import json, sys
names = ["Apple", "Orange", "Pineapple", "Watermelon", "Lemon", "Banana"]
dump = [json.loads(l) for l in open(sys.argv[1]) if '"dump"' in l][-1]
piece = dump["fields"]["shuffledDeck"][0]
target = piece.replace("drag", "drop")
t = next(c for c in dump["clips"] if c["path"] == target)
print(piece, target, round(t["x"]), round(t["y"]), names[int(piece.split("_")[1])])
PY
)
[ -n "${name:-}" ] || fail "could not learn the play order"
echo "front piece $piece belongs on $target at $tx,$ty and says $name"

# 2. The real window and real mouse input.
trace="$WORK/trace.jsonl"
LITTLE_PUZZLES_DATA=$DATA "$BIN" --window 1024x768 --trace "$trace" --data-dir "$WORK/store" --seed 1 \
  > /dev/null 2> "$WORK/stderr" < /dev/null &
pid=$!
wait_for '{"ev":"firstframe"}'
wid=$(game_window) || fail "no window named Little Puzzles within ${WAIT_LIMIT}s"
xdotool mousemove --window "$wid" 71 492 click 1
wait_for '{"ev":"position","position":2}'
sleep 0.3
# from the tray's centre to the target, in small steps as a hand would
xdotool mousemove --window "$wid" 512 652 mousedown 1
for i in $(seq 1 20); do
  x=$(( 512 + (tx - 512) * i / 20 )); y=$(( 652 + (ty - 652) * i / 20 ))
  xdotool mousemove --window "$wid" "$x" "$y"
  sleep 0.02
done
xdotool mouseup 1
wait_for '{"ev":"position","position":2}' '{"ev":"sound","asset":"dragstart"}' "{\"ev\":\"sound\",\"asset\":\"$name\"}"
echo "placed: the trace says $name after the drag"
kill -TERM "$pid"; wait "$pid"; code=$?; pid=
[ "$code" -eq 0 ] || fail "exit status $code after SIGTERM, expected 0"
echo "PASS xvfb_drag"
