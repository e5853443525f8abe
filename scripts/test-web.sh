#!/usr/bin/env bash
# The browser build's tests (CI stage "WebAssembly"): builds it into OUT
# (default build-web) with Debian's emscripten, then under Node: the bench
# signature and a perft of the WebAssembly tools; the command bin/vardel.js
# over pipes with the native engine's conversation checks (one and two
# threads) and the same search as the native engine, info line for info
# line; the package packed with npm, installed offline into an empty folder
# and driven through its API (both builds). Last, the page's tests in
# headless Chromium (scripts/test-web-page.sh) when they are there.
# The native engine to compare with: VARDEL_NATIVE (default build/vardel,
# skipped when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-web}" && cd "${1:-build-web}" && pwd)
native=${VARDEL_NATIVE:-$root/build/vardel}
cd "$root"

./scripts/build-web.sh "$out"

echo "-- bench and perft under Node"
bench=$(node "$out/tools/vardel-tools.js" bench)
echo "$bench" | tail -2
grep -qx "Nodes searched: 5126849" <<<"$bench"
perft=$(node "$out/tools/vardel-tools.js" perft 5 startpos)
echo "$perft" | tail -1
grep -q "4865609" <<<"$perft"

echo "-- the vardel command over pipes"
./scripts/engine_conversation.py node "$out/npm/bin/vardel.js"
./scripts/engine_conversation.py --threads 2 node "$out/npm/bin/vardel.js"

echo "-- the package: npm pack, installed offline into an empty folder, a session through its API"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$out/npm" && npm pack --silent --pack-destination "$work" >/dev/null)
tarball=$(ls "$work"/vardel-*.tgz)
mkdir "$work/user"
(cd "$work/user" && npm init -y >/dev/null &&
    npm install --offline --no-audit --no-fund "$tarball" >/dev/null)
cp scripts/web_package_session.mjs "$work/user/"
if [ -x "$native" ]; then
    # The same search from the native engine, for its info lines.
    coproc NATIVE { "$native"; }
    printf 'uci\nisready\nposition startpos moves e2e4 e7e5 g1f3 b8c6 f1c4\ngo depth 8\n' \
        >&"${NATIVE[1]}"
    while IFS= read -r line <&"${NATIVE[0]}"; do
        echo "$line" >>"$work/native.txt"
        [[ $line == bestmove* ]] && break
    done
    echo quit >&"${NATIVE[1]}"
    wait "$NATIVE_PID"
    export VARDEL_NATIVE_LINES="$work/native.txt"
fi
(cd "$work/user" && node web_package_session.mjs)
answer=$(cd "$work/user" && echo "uci" | npx --offline vardel)
grep -qx "uciok" <<<"$answer"
echo "ok   npx vardel answers uci"

if [ -x scripts/test-web-page.sh ]; then
    echo "-- the page in headless Chromium"
    ./scripts/test-web-page.sh "$out"
fi
echo "WebAssembly tests passed."
