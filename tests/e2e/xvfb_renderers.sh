#!/usr/bin/env bash
# xvfb_renderers.sh BIN DATA
#
# The accelerated renderer draws what the software one draws: every screen of
# tools/art/screens.lps and screens-scene.lps is shot in a 1024x768 window under
# Xvfb with --renderer gpu (Mesa's llvmpipe here) and --renderer software, and
# each pair must match within a small tolerance (ImageMagick's RMSE, normalised).
# Where no OpenGL context can be made the game falls back to software and says
# so: the test is skipped (exit 77).
set -uo pipefail

TOLERANCE=0.015   # normalised RMSE; the two renderers differ by ~0.006, a missing label by ~0.05

if [ $# -lt 2 ]; then
  echo "usage: xvfb_renderers.sh BIN DATA" >&2
  exit 2
fi
BIN=$1 DATA=$2
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPTS="$HERE/../../tools/art"
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
DATA=$(cd "$DATA" && pwd)

if [ "${3:-}" != "--inside" ]; then
  for tool in xvfb-run compare python3; do
    command -v "$tool" > /dev/null || { echo "FAIL $tool is missing (scripts/deps installs it)"; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$BIN" "$DATA" --inside
fi
export LSAN_OPTIONS="suppressions=$HERE/lsan-system-libs.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/lp-renderers.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

shoot() {  # shoot RENDERER: every screen into $WORK/RENDERER
  local r=$1 asan=${ASAN_OPTIONS:-}
  # The GL driver that SDL loads for the GPU path and unloads at exit leaves a few
  # allocations behind with no library name left to suppress them by: in the
  # sanitized build that run checks memory errors but not leaks (the software run
  # still checks both).
  [ "$r" = gpu ] && [ -n "${LP_SANITIZED:-}" ] && asan="${asan:+$asan:}detect_leaks=0"
  mkdir -p "$WORK/$r"
  for s in screens.lps screens-scene.lps; do
    (cd "$WORK/$r" && ASAN_OPTIONS=$asan LITTLE_PUZZLES_DATA=$DATA "$BIN" --window 1024x768 --renderer "$r" --seed 7 \
      --data-dir "$WORK/store-$r-$s" --replay "$SCRIPTS/$s" > /dev/null 2>> "$WORK/$r.err" < /dev/null) ||
      { echo "FAIL --renderer $r: $s failed:"; grep -v '^ALSA\|^sound missing' "$WORK/$r.err" | tail -n 5; exit 1; }
  done
}

shoot gpu
if ! grep -q '^renderer: gpu' "$WORK/gpu.err"; then
  echo "SKIP no accelerated renderer here: $(grep '^renderer:' "$WORK/gpu.err" | head -n 1)"
  exit 77
fi
echo "$(grep '^renderer:' "$WORK/gpu.err" | head -n 1)"
shoot software
grep -q '^renderer: software (asked for)' "$WORK/software.err" || { echo "FAIL --renderer software did not say so"; exit 1; }

n=0 bad=0
for shot in "$WORK"/software/*.png; do
  name=$(basename "$shot")
  [ -f "$WORK/gpu/$name" ] || { echo "FAIL $name: no gpu screenshot"; bad=1; continue; }
  out=$(compare -metric RMSE "$WORK/gpu/$name" "$shot" null: 2>&1)
  rmse=$(sed -n 's/.*(\(.*\)).*/\1/p' <<< "$out")
  [ -n "$rmse" ] || { echo "FAIL $name: compare says: $out"; bad=1; continue; }
  n=$((n + 1))
  if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)" "$rmse" "$TOLERANCE"; then
    echo "ok   $name RMSE $rmse"
  else
    echo "FAIL $name RMSE $rmse > $TOLERANCE"
    bad=1
  fi
done
[ "$n" -ge 14 ] || { echo "FAIL only $n screens compared"; exit 1; }
[ "$bad" = 0 ] || exit 1
echo "PASS renderers.xvfb: $n screens match within $TOLERANCE"
