# xvfb.sh: what the window tests share; sourced by them, never run.
#
#   . "$(dirname "$0")/../support/xvfb.sh"
#   xvfb_begin NAME "EXTRA TOOLS" "$@"
#
# xvfb_begin takes the script's own arguments, BIN DATA: it checks them, makes
# both absolute, checks that xvfb-run, xdotool, python3 and the extra tools are
# installed, and runs the script again inside xvfb-run on a 1024x768 screen
# (XVFB_SCREEN, e.g. 1280x800x24, for another; with a third argument, --inside).
# xvfb-run starts no window manager. Inside, it points LeakSanitizer at the
# suppressions for what the system libraries keep, and makes WORK, a scratch
# folder. At exit the game whose process id the script keeps in `pid` is
# killed and WORK removed.
#
# game_window        prints the id of the game's window once it shows; fails
#                    (non-zero, nothing printed) after WAIT_LIMIT seconds.
#
# wait_for JSON...   waits until the trace $trace holds a record matching each
#                    JSON, in order (check_trace.py's #expect); gives up after
#                    WAIT_LIMIT seconds or when the game ends, through the
#                    script's own `fail MESSAGE`.

LP_SUPPORT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
LP_E2E_DIR=$(cd "$LP_SUPPORT_DIR/../e2e" && pwd)
WAIT_LIMIT=60   # seconds to wait for a record before giving up (a hang guard, not a timing check)

xvfb_begin() {
  local name=$1 tools=$2 tool
  shift 2
  if [ $# -lt 2 ]; then
    echo "usage: $(basename "$0") BIN DATA" >&2
    exit 2
  fi
  BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  DATA=$(cd "$2" 2> /dev/null && pwd) || { echo "FAIL no data folder at $2"; exit 1; }
  if [ "${3:-}" != "--inside" ]; then
    for tool in xvfb-run xdotool python3 $tools; do
      command -v "$tool" > /dev/null || { echo "FAIL $tool is missing (scripts/deps installs it)"; exit 1; }
    done
    exec xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-1024x768x24}" bash "$0" "$BIN" "$DATA" --inside
  fi
  # These tests drive a real X window: an offscreen video driver from the caller's
  # environment would open none, and the search for it would wait for ever.
  unset SDL_VIDEODRIVER
  export LSAN_OPTIONS="suppressions=$LP_E2E_DIR/lsan-system-libs.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/lp-$name.XXXXXX")
  pid=
  trap xvfb_cleanup EXIT
}

xvfb_cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null
  rm -rf "$WORK"
}

wait_for() {
  local i
  for ((i = 0; i < WAIT_LIMIT * 10; i++)); do
    printf '#expect %s\n' "$@" > "$WORK/want.lps"
    python3 "$LP_E2E_DIR/check_trace.py" "$WORK/want.lps" "$trace" > "$WORK/check.out" 2>&1 && return 0
    kill -0 "$pid" 2> /dev/null || fail "the game ended while waiting for $*"
    sleep 0.1
  done
  cat "$WORK/check.out"
  fail "no record $* within ${WAIT_LIMIT}s"
}

game_window() {
  local wid
  wid=$(timeout "$WAIT_LIMIT" xdotool search --sync --onlyvisible --name "Little Puzzles" | head -n 1)
  [ -n "$wid" ] && echo "$wid"
}
