#!/usr/bin/env bash
# Builds and runs every test: a Release build with warnings as errors, an
# address + undefined-behaviour sanitizer build, a thread-sanitizer build of
# the two-thread code, the fuzz targets for a bounded time, the WebAssembly
# build under Node and headless Chromium, the Debian
# package, the Windows build under Wine and the 64-bit ARM build under qemu
# (these two cross builds only on an x86-64 machine; an ARM machine runs the
# rest natively).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${VARDEL_FUZZ_SECONDS:-30}

echo "== Formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== Layers"
./scripts/check-layers.sh

echo "== Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDEL_WERROR=ON
ninja -C build
# Real games under xboard run one at a time after the rest, so that the
# engines' clocks are not starved by parallel tests on a small machine.
games='Client|MatchScript'
ctest --test-dir build --output-on-failure -j "$jobs" -E "$games"
ctest --test-dir build --output-on-failure -R "$games"

echo "== Address and undefined-behaviour sanitizers (Debug)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARDEL_WERROR=ON \
    -DVARDEL_SANITIZE=address,undefined -DVARDEL_BENCH=OFF
ninja -C build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== Thread sanitizer on the two-thread code and the conversation (Debug)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARDEL_WERROR=ON \
    -DVARDEL_SANITIZE=thread -DVARDEL_BENCH=OFF
ninja -C build-tsan platform_tests engine_tests frontend_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    -L '^(platform|engine|frontend)$'

echo "== Fuzz targets (${fuzz_seconds} s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVARDEL_FUZZ=ON -DVARDEL_TESTS=OFF -DVARDEL_BENCH=OFF -DVARDEL_SANITIZE=address,undefined
ninja -C build-fuzz
for target in build-fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    echo "-- $target"
    corpus=$(mktemp -d)
    "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=0 "$corpus" 2>&1 | tail -3
    rm -rf "$corpus"
done

echo "== WebAssembly (emscripten) under Node and Chromium"
./scripts/test-web.sh build-web

echo "== Debian package (install, run, xboard's engine list, remove)"
./scripts/test-package.sh build

echo "== Windows build (MinGW-w64) under Wine"
./scripts/test-windows.sh build-windows

echo "== 64-bit ARM Linux build (aarch64) under qemu"
./scripts/test-aarch64.sh build-aarch64 build
echo "All tests passed."
