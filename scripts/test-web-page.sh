#!/bin/sh
# Tests the web page in Debian's headless Chromium: scripts/test-web-page.sh OUT
# OUT/site is the page built by scripts/build-web.sh. The tests serve it twice, cross-origin
# isolated (two threads) and without the headers (one thread), drive it with puppeteer-core,
# and write their screenshots to OUT/screenshots. Exits non-zero when a test fails.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 OUT" >&2
    exit 2
fi
out=$1
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$out/site/index.html" ] || [ ! -f "$out/site/engine/entry.js" ]; then
    echo "test-web-page: $out/site holds no built page with its engine" >&2
    exit 1
fi
if [ ! -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
    echo "test-web-page: no Chromium at ${CHROMIUM:-/usr/bin/chromium} (Debian's chromium package)" >&2
    exit 1
fi
(cd "$here/web/test" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
exec node "$here/web/test/run.mjs" "$out/site" "$out/screenshots"
