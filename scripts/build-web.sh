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
# The two compiler runs go to OUT/cmake-threads and OUT/cmake-single, the
# training run of their profile to OUT/pgo-training.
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

# Profile-guided optimisation, as the native Release build has it: emscripten's
# own clang compiles the tools natively with counters (OUT/pgo-training), the
# bench and a perft run them, and the merged profile steers both WebAssembly
# compiles. VARDEL_WEB_PGO=OFF skips it.
profile_option=()
if [ "${VARDEL_WEB_PGO:-ON}" != OFF ]; then
    llvm_root=$(em-config LLVM_ROOT)
    training="$out/pgo-training"
    cmake -S "$root" -B "$training" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_C_COMPILER=$llvm_root/clang" "-DCMAKE_CXX_COMPILER=$llvm_root/clang++" \
        -DCMAKE_CXX_FLAGS=-fprofile-instr-generate -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
        -DVARDEL_TESTS=OFF -DVARDEL_BENCH=OFF -DVARDEL_PGO=OFF -DVARDEL_LTO=OFF -DVARDEL_SYZYGY=OFF \
        -DVARDEL_ARCH= >"$out/pgo-training.log"
    ninja -C "$training" -j "$jobs" vardel-tools
    profile="$out/vardel.profdata"
    # Trained again only when the tools have changed: a new profile compiles
    # both builds anew.
    if ! [ "$profile" -nt "$training/vardel-tools" ]; then
        rm -rf "$training/profiles"
        for run in "bench" "bench 7 2" "perft 5 startpos"; do
            # shellcheck disable=SC2086 # the run's words are its arguments
            LLVM_PROFILE_FILE="$training/profiles/%p.profraw" "$training/vardel-tools" $run >/dev/null
        done
        "$llvm_root/llvm-profdata" merge -o "$profile" "$training"/profiles/*.profraw
    fi
    profile_option=("-DVARDEL_WEB_PROFILE=$profile")
fi

for kind in threads single; do
    threads=ON
    [ "$kind" = single ] && threads=OFF
    emcmake cmake -S "$root" -B "$out/cmake-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVARDEL_WEB_THREADS=$threads -DVARDEL_TESTS=OFF -DVARDEL_BENCH=OFF -DVARDEL_PGO=OFF \
        -DVARDEL_WERROR=ON "${profile_option[@]}" >"$out/cmake-$kind.log"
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
