#!/usr/bin/env bash
# Cross-builds the 64-bit ARM Linux executables with Debian's aarch64 cross
# compiler (Release, link-time optimisation, as the package has them) and
# tests them under qemu-aarch64: the unit tests, perft 5, the bench
# signature, searches node for node and line for line against the x86-64
# build, the UCI and XBoard conversations over pipes with one and two search
# threads, and the arm64 Debian package (contents, architecture, lintian).
# Only on an x86-64 machine; an ARM machine builds and tests natively.
#   scripts/test-aarch64.sh [BUILD_DIR [X86_64_BUILD_DIR]]   (default build-aarch64, build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-aarch64}
native=${2:-build}
jobs=$(nproc)

if [ "$(uname -m)" != x86_64 ]; then
    echo "skipped: the aarch64 cross build runs on an x86-64 machine (this is $(uname -m))"
    exit 0
fi

scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user googletest lintian
sysroot=/usr/aarch64-linux-gnu

# The endgame-table prober: Debian's libfathom1 and libfathom-dev for arm64,
# fetched through the arm64 architecture of this machine's package manager
# and unpacked into the build folder rather than installed. Installed, they
# would bring libc6:arm64, which must have the very version of the amd64
# libc6 and so upgrades the machine's C library whenever the archive holds
# a newer one. Fetched once; a second run finds them.
mkdir -p "$build"
fathom_debs=$(cd "$build" && pwd)/fathom-arm64
fathom_root=$fathom_debs/root
if ! ls "$fathom_debs"/libfathom1_*_arm64.deb "$fathom_debs"/libfathom-dev_*_arm64.deb >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        $SUDO dpkg --add-architecture arm64
        $SUDO apt-get update -qq
    fi
    mkdir -p "$fathom_debs"
    (cd "$fathom_debs" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" libfathom1:arm64 libfathom-dev:arm64) ||
        { $SUDO apt-get update -qq &&
            (cd "$fathom_debs" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" libfathom1:arm64 libfathom-dev:arm64); }
fi
rm -rf "$fathom_root"
for deb in "$fathom_debs"/*_arm64.deb; do dpkg-deb -x "$deb" "$fathom_root"; done
fathom_lib=$fathom_root/usr/lib/aarch64-linux-gnu
# The build's programs find the library through their run path; the
# packaged ones, which have none, through the loader's search path.
emulate=(qemu-aarch64 -L "$sysroot")

# Profile-guided optimisation is off for this build: its training run
# (the bench alone and with two threads, and a perft, by an instrumented
# copy under qemu) takes minutes where the x86-64 build's takes seconds.
cmake -S . -B "$build" -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVARDEL_WERROR=ON -DVARDEL_BENCH=OFF -DVARDEL_PGO=OFF \
    "-DVARDEL_CROSS_EXTRA_ROOTS=$fathom_root"
ninja -C "$build"
file "$build/vardel" | grep -q 'ARM aarch64' || { echo "vardel is not an aarch64 program" >&2; exit 1; }
grep -qx "VARDEL_FATHOM_LIBRARY:FILEPATH=$fathom_lib/libfathom.so" "$build/CMakeCache.txt" ||
    { echo "the build did not take the arm64 libfathom from $fathom_lib" >&2; exit 1; }

echo "-- Unit tests under qemu"
# The tests start the engine and the tools through the launchers in
# $build/emulated. Left out: the log replays (Replay), where the emulated
# tools start the ARM engine beside them as their own child, which the host
# cannot run without qemu registered with the kernel; and the games against
# fairymax under xboard and the match script (Client, MatchScript), whose
# clocks an emulated engine on a busy machine cannot be relied on to keep.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E 'Client|MatchScript|Replay' | tee "$build/ctest.out"
# The endgame-table tests skip without the tables; where the tables are
# (VARDEL_SYZYGY_TABLES, or the shared test data) they must have run.
tables=${VARDEL_SYZYGY_TABLES:-$(sed -n 's/^VARDEL_SHARED_DATA:PATH=//p' "$build/CMakeCache.txt")/syzygy}
if [ -f "$tables/KQvK.rtbw" ] &&
    sed -n '/tests did not run/,$p' "$build/ctest.out" | grep -E 'Tablebase|Syzygy|Egt'; then
    echo "endgame-table tests skipped although the tables are in $tables" >&2
    exit 1
fi

echo "-- perft 5 and the bench signature"
perft=$("${emulate[@]}" "$build/vardel-tools" perft 5 startpos)
[ "$perft" = 4865609 ] || { echo "perft 5 gave '$perft'" >&2; exit 1; }
bench=$("${emulate[@]}" "$build/vardel-tools" bench)
echo "$bench" | tail -2
echo "$bench" | grep -qx 'Nodes searched: 5126849' || { echo "bench signature differs" >&2; exit 1; }

echo "-- Searches node for node as on x86-64"
# Every info line of a few searches, time and speed aside, and the bench's
# moves and node counts position by position.
untimed() { sed -E 's/ (time|nps) [0-9]+//g; /^Nodes\/second/d'; }
if [ -x "$native/vardel-tools" ]; then
    positions=(
        "8 startpos"
        "8 r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
        "7 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
        "11 1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1"
    )
    for entry in "${positions[@]}"; do
        depth=${entry%% *}
        fen=${entry#* }
        arm=$("${emulate[@]}" "$build/vardel-tools" search "$depth" "$fen" | untimed)
        x86=$("$native/vardel-tools" search "$depth" "$fen" | untimed)
        if [ "$arm" != "$x86" ]; then
            echo "search $depth $fen differs:" >&2
            diff <(echo "$x86") <(echo "$arm") >&2 || true
            exit 1
        fi
        echo "same: search $depth $fen ($(echo "$arm" | grep -c '^info') info lines, $(echo "$arm" | tail -1))"
    done
    [ "$(echo "$bench" | untimed)" = "$("$native/vardel-tools" bench | untimed)" ] ||
        { echo "the bench differs from x86-64's position by position" >&2; exit 1; }
    echo "same: bench position by position"
else
    echo "skipped: no x86-64 build in $native to compare with"
fi

echo "-- Conversations over pipes"
# The table search, one thread, must answer as on every other build.
tables=$(realpath -m ../shared/syzygy)
table_option=()
[ -f "$tables/KQvK.rtbw" ] && table_option=(--tables "$tables")
scripts/engine_conversation.py --threads 1 "${table_option[@]}" "${emulate[@]}" "$build/vardel"
scripts/engine_conversation.py --threads 2 "${emulate[@]}" "$build/vardel"

echo "-- Debian package (arm64)"
rm -f "$build"/vardel_*.deb
cmake --build "$build" --target package
deb=$(ls "$build"/vardel_*_arm64.deb)
dpkg-deb -I "$deb" | sed -n '/Package:/,/Installed-Size:/p'
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "$deb is not for arm64" >&2; exit 1; }
scripts/check-package-contents.sh "$deb"
# The dependencies the cross build names are those the library scan finds
# in the cross compiler's libraries (whose packages carry the target's
# names with an architecture or "-arm64-cross").
scan=$(mktemp -d /tmp/vardel-shlibs.XXXXXX)
mkdir "$scan/debian" && touch "$scan/debian/control"
# libfathom1 is not installed: the scan reads its symbols from the package
# itself, unpacked as a package tree beside the programs.
dpkg-deb -R "$(ls "$fathom_debs"/libfathom1_*_arm64.deb)" "$scan/debian/libfathom1"
found=$(cd "$scan" && dpkg-shlibdeps -O -l"$sysroot/lib" -l"$scan/debian/libfathom1/usr/lib/aarch64-linux-gnu" \
    "$OLDPWD/$build/vardel" "$OLDPWD/$build/vardel-tools" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p' | sed -E 's/:arm64//g; s/-arm64-cross//g')
rm -rf "$scan"
[ "$(dpkg-deb -f "$deb" Depends)" = "$found" ] ||
    { echo "the package depends on '$(dpkg-deb -f "$deb" Depends)'; the scan finds '$found'" >&2; exit 1; }
unpacked=$(mktemp -d /tmp/vardel-arm64.XXXXXX)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in usr/games/vardel usr/games/vardel-tools; do
    file "$unpacked/$program" | grep 'ARM aarch64' | grep -q ', stripped' ||
        { echo "$program is not a stripped aarch64 program" >&2; exit 1; }
done
# The packaged engine itself plays.
echo -e "uci\nposition startpos\ngo depth 4\nquit" |
    "${emulate[@]}" -E LD_LIBRARY_PATH="$fathom_lib" "$unpacked/usr/games/vardel" |
    grep -q '^bestmove ' || { echo "the packaged engine gives no move" >&2; exit 1; }
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "aarch64 build passed."
