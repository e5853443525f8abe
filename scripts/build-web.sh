#!/usr/bin/env bash
# Builds the browser build with Debian's emscripten into OUT (default
# build-web):
#   OUT/npm    the npm package "vardel": the engine's two WebAssembly builds
#              (vardel-threads.*: threads, for hosts with shared memory;
#              vardel-single.*: one processor), the factory for Node
#              (index.cjs for require, index.mjs for import) and for browsers
#              (vardel.mjs, an ES module a page imports from a static server
#              without a bundler; it runs the engine in a Web Worker,
#              vardel-worker.js), the command bin/vardel.js, README.md;
#   OUT/tools  vardel-tools.js (bench, perft under Node);
#   OUT/site   the page, when scripts/build-site.sh is there.
# The two compiler runs go to OUT/cmake-threads and OUT/cmake-single.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-web}" && cd "${1:-build-web}" && pwd)
jobs=${VARDEL_JOBS:-2}

# Debian's emscripten: its JavaScript optimizer needs Debian's acorn, and
# its cache of system libraries is written where the user may write.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ -z "${EM_CACHE:-}" ] && ! [ -w /usr/share/emscripten/cache ]; then
    export EM_CACHE="$out/emscripten-cache"
    if ! [ -d "$EM_CACHE" ]; then
        cp -r /usr/share/emscripten/cache "$EM_CACHE"
    fi
fi

version=$(sed -nE 's/^project\(vardel VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")

for kind in threads single; do
    threads=ON
    [ "$kind" = single ] && threads=OFF
    emcmake cmake -S "$root" -B "$out/cmake-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVARDEL_WEB_THREADS=$threads -DVARDEL_TESTS=OFF -DVARDEL_BENCH=OFF -DVARDEL_PGO=OFF \
        -DVARDEL_WERROR=ON >"$out/cmake-$kind.log"
    targets=vardel
    [ "$kind" = threads ] && targets="vardel vardel-tools"
    ninja -C "$out/cmake-$kind" -j "$jobs" $targets
done

rm -rf "$out/npm" "$out/tools"
mkdir -p "$out/npm/bin" "$out/tools"
cp "$out"/cmake-threads/vardel-threads.{js,wasm,worker.js} "$out/npm/"
cp "$out"/cmake-single/vardel-single.{js,wasm} "$out/npm/"
cp "$out/cmake-threads/vardel-tools.js" "$out/tools/"
cp "$out"/cmake-threads/vardel-tools.worker.js "$out/tools/" 2>/dev/null || true
package="$root/web/package"
cp "$package"/{index.cjs,index.mjs,vardel-host.js,vardel.mjs,vardel-worker.js,README.md} "$out/npm/"
cp "$package/bin/vardel.js" "$out/npm/bin/"
cp "$root/LICENSE" "$out/npm/"
sed "s/@VERSION@/$version/" "$package/package.json.in" >"$out/npm/package.json"

if [ -x "$root/scripts/build-site.sh" ]; then
    "$root/scripts/build-site.sh" "$out/npm" "$out/site"
fi
echo "Built $out/npm (vardel $version) and $out/tools"
