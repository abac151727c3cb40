#!/usr/bin/env bash
# run_e2e.sh BIN SCRIPT DATA
#
# Replays SCRIPT (a .lps input script) with the real binary, headless:
#   BIN --headless --replay SCRIPT --trace T --data-dir D --seed S
# and checks the trace against the expectations written in SCRIPT's comment
# lines (check_trace.py; the format is in README.md beside this file):
#   #expect {JSON}          this record comes next (in order, others may come between)
#   #expect-not {JSON}      no such record in the run
#   #expect-count N {JSON}  exactly N such records in the run
#   #expect-exit N          the exit status (default 0)
#   #expect-stderr TEXT     standard error holds TEXT
#   #seed N                 the seed of this run and the later ones (default 1)
#   #relaunch               ends a run: the next lines are a new run of the game
#                           on the same --data-dir (stored settings carry over)
#   #args ARG...            more command-line options for this run (e.g. --puzzle 3,
#                           --voice ca); {here} stands for SCRIPT's folder
#   #config-system LINE     a line of this run's system settings file
#   #config-user LINE       a line of this run's user settings file
#   #data-dir DIR           the --data-dir starts as a copy of DIR (relative to
#                           SCRIPT's folder), e.g. with a voice pack in it
# No settings file of the machine is ever read: XDG_CONFIG_DIRS and
# XDG_CONFIG_HOME name the run's own folders, empty unless #config lines fill them.
# Each run is played twice from the same starting store: both traces must be
# identical (same binary, seed and script give the same run, tick for tick).
# DATA is the data folder (content/, art/); the binary finds it itself, so it is
# handed over as LITTLE_PUZZLES_DATA.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: run_e2e.sh BIN SCRIPT DATA" >&2
  exit 2
fi
BIN=$1 SCRIPT=$2 DATA=$3
HERE=$(cd "$(dirname "$0")" && pwd)
[ -x "$BIN" ] || { echo "FAIL no binary at $BIN"; exit 1; }
[ -f "$SCRIPT" ] || { echo "FAIL no script at $SCRIPT"; exit 1; }
# The runs happen in their own folders: make the paths absolute.
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
DATA=$(cd "$DATA" 2> /dev/null && pwd) || { echo "FAIL no data folder at $3"; exit 1; }
grep -Eq '^[[:space:]]*#expect' "$SCRIPT" || { echo "FAIL $SCRIPT has no #expect line: it would check nothing"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/lp-e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export LITTLE_PUZZLES_DATA=$DATA
unset DISPLAY WAYLAND_DISPLAY   # headless runs need no display server
# The game speaks the system's language when it has it: the replays speak English
# whatever the developer's locale (a script that wants another voice says --voice).
unset LC_ALL LC_MESSAGES
export LANG=C
name=$(basename "$SCRIPT")

# Run i keeps the lines of its own part and blanks the others, so that line
# numbers in messages are those of SCRIPT.
runs=$(awk '/^[[:space:]]*#relaunch[[:space:]]*$/ {n++} END {print n + 1}' "$SCRIPT")
store="$WORK/store"
mkdir -p "$store"
from=$(awk '/^[[:space:]]*#data-dir[[:space:]]+[^[:space:]]+[[:space:]]*$/ {v = $2} END {print v}' "$SCRIPT")
if [ -n "$from" ]; then
  src="$(cd "$(dirname "$SCRIPT")" && pwd)/$from"
  [ -d "$src" ] || { echo "FAIL $SCRIPT: no folder $from for #data-dir"; exit 1; }
  cp -a "$src/." "$store/"
fi
seed=1
args=()
status=0
for ((i = 1; i <= runs; i++)); do
  dir="$WORK/run$i"
  mkdir -p "$dir"
  awk -v want="$i" 'BEGIN {n = 1} /^[[:space:]]*#relaunch[[:space:]]*$/ {n++; print ""; next}
                    {print (n == want ? $0 : "")}' "$SCRIPT" > "$dir/$name"
  s=$(awk '/^[[:space:]]*#seed[[:space:]]+[0-9]+[[:space:]]*$/ {v = $2} END {print v}' "$dir/$name")
  [ -n "$s" ] && seed=$s
  label="$name run $i of $runs (seed $seed"

  # This run's settings files and options.
  mkdir -p "$dir/config/system/little-puzzles" "$dir/config/user/little-puzzles"
  for where in system user; do
    sed -n "s/^[[:space:]]*#config-$where[[:space:]]\{1,\}//p" "$dir/$name" > "$dir/conf-$where"
    [ -s "$dir/conf-$where" ] && cp "$dir/conf-$where" "$dir/config/$where/little-puzzles/little-puzzles.conf"
  done
  read -r -a args <<< "$(sed -n 's/^[[:space:]]*#args[[:space:]]\{1,\}//p' "$dir/$name" | tr '\n' ' ')"
  here=$(cd "$(dirname "$SCRIPT")" && pwd)
  for j in "${!args[@]}"; do args[$j]=${args[$j]//\{here\}/$here}; done
  export XDG_CONFIG_DIRS="$dir/config/system" XDG_CONFIG_HOME="$dir/config/user"
  [ ${#args[@]} -gt 0 ] && label="$label, ${args[*]}"
  label="$label)"

  rm -rf "$WORK/store-again" && cp -a "$store" "$WORK/store-again"
  (cd "$dir" && "$BIN" --headless --replay "$dir/$name" --trace "$dir/trace.jsonl" --data-dir "$store" \
                       --seed "$seed" "${args[@]}" > "$dir/stdout" 2> "$dir/stderr" < /dev/null)
  code=$?
  echo "== $label: exit $code"
  if ! python3 "$HERE/check_trace.py" "$dir/$name" "$dir/trace.jsonl" --exit "$code" --stderr "$dir/stderr" \
       --name "$SCRIPT"; then
    status=1
    echo "-- standard error (last 30 lines other than missing sounds):"
    grep -v '^sound missing: ' "$dir/stderr" | tail -n 30
    echo "-- trace: $(wc -l < "$dir/trace.jsonl" 2>/dev/null || echo 0) records; first lines:"
    head -n 10 "$dir/trace.jsonl" 2>/dev/null
    continue
  fi

  mkdir -p "$dir/again"
  (cd "$dir/again" && "$BIN" --headless --replay "$dir/$name" --trace "$dir/again/trace.jsonl" \
                             --data-dir "$WORK/store-again" --seed "$seed" "${args[@]}" > /dev/null 2>&1 < /dev/null)
  if ! cmp -s "$dir/trace.jsonl" "$dir/again/trace.jsonl"; then
    status=1
    echo "FAIL $label: a second run with the same seed and store gave another trace:"
    diff "$dir/trace.jsonl" "$dir/again/trace.jsonl" | head -n 20
  fi
done
[ $status -eq 0 ] && echo "PASS $name"
exit $status
