#!/bin/sh
# Assembles the web page: scripts/build-site.sh NPMDIR SITEDIR
# NPMDIR is the built npm package (scripts/build-web.sh makes it); SITEDIR receives the page,
# the library files it imports (chess.js, chessground) and the engine's files in engine/.
# Everything the page loads comes from SITEDIR: it makes no outside request.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 NPMDIR SITEDIR" >&2
    exit 2
fi
npm_dir=$1
site_dir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$here/web/site

if [ ! -f "$npm_dir/package.json" ]; then
    echo "build-site: $npm_dir holds no package.json (build the engine package first)" >&2
    exit 1
fi

# The page's libraries, pinned by package-lock.json; from the npm cache when it has them.
(cd "$source_dir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)

rm -rf "$site_dir"
mkdir -p "$site_dir/js" "$site_dir/vendor/chess.js" "$site_dir/vendor/chessground" "$site_dir/engine"
cp "$source_dir/index.html" "$source_dir/style.css" "$site_dir/"
cp "$source_dir"/js/*.js "$site_dir/js/"

modules=$source_dir/node_modules
cp "$modules/chess.js/dist/esm/chess.js" "$modules/chess.js/LICENSE" "$site_dir/vendor/chess.js/"
for file in "$modules"/chessground/dist/*.js; do
    case $file in *.min.js) ;; *) cp "$file" "$site_dir/vendor/chessground/" ;; esac
done
cp "$modules"/chessground/assets/chessground.base.css "$modules"/chessground/assets/chessground.brown.css \
   "$modules"/chessground/assets/chessground.cburnett.css "$modules/chessground/LICENSE" \
   "$site_dir/vendor/chessground/"

node "$source_dir/tools/copy-engine.mjs" "$npm_dir" "$site_dir/engine"
echo "build-site: page assembled in $site_dir"
