# Sourced by the browser tests (run-smoke, run-e2e) and bench/web: sets ROOT and
# CHROMIUM, exits 77 (skipped) when chromium, node or emcc is missing, and offers
#   web_build                 scripts/web, its log in build-web/web-build.log
#   web_playwright            installs the driver once; sets PW (its node_modules)
#   web_serve DIR             serves DIR on a free port of 127.0.0.1; sets PORT
#   web_test_site DIR [OUT]   makes DIR a site of the served folder's files (links; OUT,
#                             default build-web/out) and the test page (web/test.html,
#                             with page.js and page.css), whose address drives the game
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CHROMIUM=$(command -v chromium || true)
if [ -z "$CHROMIUM" ] || ! command -v node > /dev/null || ! command -v emcc > /dev/null; then
  echo "SKIP the browser test needs chromium, node and emcc (scripts/deps --web installs them)"
  exit 77
fi
mkdir -p "$ROOT/build-web"

# The tests' build has a review address, so that its settings panel has Review as the
# desktop's has (web.e2e compares every clip of their dumps).
web_build() {
  if ! LP_WEB_REVIEW_URL=${LP_WEB_REVIEW_URL-https://littlepuzzles.invalid/review} \
       "$ROOT/scripts/web" > "$ROOT/build-web/web-build.log" 2>&1; then
    tail -n 40 "$ROOT/build-web/web-build.log"
    echo "FAIL scripts/web failed (log: build-web/web-build.log)"
    exit 1
  fi
}

# The browser is driven with playwright-core from npm (the driver only: it
# runs Debian's chromium and downloads no browser). Installed once, pinned.
web_playwright() {
  local version=1.66.1 dir=$ROOT/build-web/node
  if [ ! -f "$dir/node_modules/playwright-core/package.json" ] ||
     ! grep -q "\"version\": \"$version\"" "$dir/node_modules/playwright-core/package.json"; then
    mkdir -p "$dir"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --silent --no-audit --no-fund --prefix "$dir" \
      "playwright-core@$version" > "$dir/npm.log" 2>&1 ||
      { cat "$dir/npm.log"; echo "FAIL could not install the npm package playwright-core@$version"; exit 1; }
  fi
  PW=$dir/node_modules
}

web_test_site() {
  local dir=$1 out=${2:-$ROOT/build-web/out}
  [ -f "$out/index.html" ] || { echo "FAIL no $out/index.html: run scripts/web first"; exit 1; }
  rm -rf "$dir" && mkdir -p "$dir"
  local f
  for f in "$out"/*; do ln -s "$f" "$dir/$(basename "$f")"; done
  for f in test.html page.js page.css; do [ -e "$dir/$f" ] || ln -s "$ROOT/web/$f" "$dir/$f"; done
}

# A server bound to 127.0.0.1 only, stopped when the script exits.
web_serve() {
  PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server --bind 127.0.0.1 --directory "$1" "$PORT" > "$ROOT/build-web/server-$PORT.log" 2>&1 &
  WEB_SERVER=$!
  trap 'kill $WEB_SERVER 2> /dev/null || true' EXIT
  local _
  for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT), 0.2)" 2> /dev/null && return 0
    sleep 0.1
  done
  echo "FAIL the server on 127.0.0.1:$PORT did not start"
  exit 1
}
