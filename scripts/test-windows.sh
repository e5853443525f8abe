#!/usr/bin/env bash
# Cross-builds the Windows executables with MinGW-w64 (Release, as the
# release archive has them) and tests them under Wine: the unit tests that
# need no Linux-only client, perft 5, the bench signature, and the UCI and
# XBoard conversations over pipes. Needs no display.
#   scripts/test-windows.sh [BUILD_DIR]      (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
jobs=$(nproc)

if [ "$(uname -m)" != x86_64 ]; then
    echo "skipped: the Windows build runs its tests under Wine, which needs an x86-64 machine (this is $(uname -m))"
    exit 0
fi

scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 googletest

# A fresh Wine prefix, booted once; the kept-alive server makes each later
# start of a Windows program cost about a tenth of a second.
export WINEDEBUG=-all WINEARCH=win64
WINEPREFIX=$(mktemp -d /tmp/vardel-wine.XXXXXX)
export WINEPREFIX
finish() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap finish EXIT
wineserver -p
wineboot -i >/dev/null 2>&1

# The endgame-table prober, compiled from Debian's source package of Fathom
# (Debian's library is for Linux only). VARDEL_WINDOWS_SYZYGY=OFF builds the
# engine without tables.
syzygy=(-DVARDEL_SYZYGY=OFF)
if [ "${VARDEL_WINDOWS_SYZYGY:-ON}" = ON ]; then
    fathom_source=$(scripts/fathom-source.sh "$build/fathom-source") || {
        echo "no Fathom source for the endgame tables (VARDEL_WINDOWS_SYZYGY=OFF builds without)" >&2
        exit 1
    }
    syzygy=(-DVARDEL_SYZYGY=ON "-DVARDEL_FATHOM_SOURCE=$fathom_source")
else
    echo "VARDEL_WINDOWS_SYZYGY=OFF: vardel.exe is built without endgame tables"
fi

cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVARDEL_WERROR=ON -DVARDEL_BENCH=OFF "${syzygy[@]}"
ninja -C "$build"
# Self-contained: no DLL beside Windows' own.
if x86_64-w64-mingw32-objdump -p "$build/vardel.exe" | grep 'DLL Name' |
    grep -viE 'kernel32|advapi32|msvcrt|user32|ws2_32|shell32'; then
    echo "vardel.exe needs a DLL that Windows does not have" >&2
    exit 1
fi

echo "-- Unit tests under Wine"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "-- perft 5 and the bench signature"
perft=$(wine "$build/vardel-tools.exe" perft 5 startpos 2>/dev/null)
[ "$perft" = 4865609 ] || { echo "perft 5 gave '$perft'" >&2; exit 1; }
bench=$(wine "$build/vardel-tools.exe" bench)
echo "$bench" | tail -2
echo "$bench" | grep -qx 'Nodes searched: 5126849' || { echo "bench signature differs" >&2; exit 1; }

echo "-- Conversations over pipes"
tables=$(realpath -m ../shared/syzygy)
if [ "${syzygy[0]}" = -DVARDEL_SYZYGY=ON ] && [ -f "$tables/KQvK.rtbw" ]; then
    # The tables by Windows paths: two folders separated by ';', one with a
    # drive letter and a blank in its name.
    spaced="$WINEPREFIX/drive_c/Endgame tables"
    mkdir -p "$spaced"
    cp "$tables"/KQvK.* "$tables"/KRvK.* "$spaced/"
    scripts/engine_conversation.py --tables "C:\\Endgame tables;Z:${tables//\//\\}" \
        wine "$build/vardel.exe"
else
    scripts/engine_conversation.py wine "$build/vardel.exe"
fi

echo "-- Log file beside the engine, by a Windows path, from another directory"
place=$(mktemp -d /tmp/vardel-place.XXXXXX)
mkdir "$place/Engines dir"
cp "$build/vardel.exe" "$place/Engines dir/"
windows_path="Z:${place//\//\\}\\Engines dir\\vardel.exe"
(cd / && printf 'uci\r\nquit\r\n' | wine "$windows_path" -log >/dev/null)
log="$place/Engines dir/vardel.exe.log"
grep -q $'^ in: uci\r$' "$log" || { echo "no log at $log" >&2; rm -rf "$place"; exit 1; }
rm -rf "$place"
echo "log written to <engine>.exe.log"

echo "-- Opening book read as raw bytes"
# The weight's bytes 1A 0D 0A would end or shorten the file read as text.
book_dir=$(mktemp -d /tmp/vardel-book.XXXXXX)
tools_exe=$(realpath "$build/vardel-tools.exe")
engine_exe=$(realpath "$build/vardel.exe")
(cd "$book_dir" &&
    echo "658714 rnbqkbnr/pppppppp/8/8/8/P7/1PPPPPPP/RNBQKBNR b KQkq - 0 1" |
    wine "$tools_exe" bookwrite vardel.book >/dev/null &&
    od -An -tx1 vardel.book | grep '1a 0d 0a 00' >/dev/null &&
    { printf 'uci\r\nposition startpos\r\ngo depth 1\r\n'; sleep 3; printf 'quit\r\n'; } |
    wine "$engine_exe" | grep -x 'bestmove a2a3' >/dev/null) ||
    { echo "the book move a2a3 was not played" >&2; rm -rf "$book_dir"; exit 1; }
rm -rf "$book_dir"
echo "book move played"

if [ "${syzygy[0]}" = -DVARDEL_SYZYGY=ON ] && [ -f "$tables/KQvK.rtbw" ]; then
    echo "-- A folder with a bad table: the good ones used, nothing left behind"
    # The usable tables of such a folder go to the prober through a folder
    # of the engine's own in the temporary folder, which must go with it.
    bad=$(mktemp -d /tmp/vardel-bad-tables.XXXXXX)
    cp "$tables"/KQvK.rtbw "$tables"/KRvK.rtbw "$bad/"
    head -c 1000 "$tables/KPvK.rtbw" >"$bad/KPvK.rtbw"
    temp="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
    answer=$({ printf 'uci\r\nsetoption name SyzygyPath value Z:%s\r\n' "${bad//\//\\}"
        printf 'position fen 8/8/8/4k3/8/8/8/4K2R w - - 0 1\r\ngo depth 5\r\n'
        sleep 3; printf 'quit\r\n'; } | wine "$engine_exe")
    [ -d "$temp" ] || { echo "no temporary folder at $temp" >&2; exit 1; }
    left=$(find "$temp" -maxdepth 1 -name 'vardel-syzygy-*')
    rm -rf "$bad"
    loaded='info string Syzygy: 2 tables found, largest 3 pieces, 1 files not usable (named in the log)'
    echo "$answer" | grep -xF "$loaded" >/dev/null &&
        echo "$answer" | grep ' tbhits ' >/dev/null ||
        { echo "the good tables were not loaded or used: $answer" >&2; exit 1; }
    [ -z "$left" ] || { echo "left in the temporary folder: $left" >&2; exit 1; }
    echo "2 of 3 tables used, the temporary folder empty after the session"
fi

echo "-- Release archive"
rm -f "$build"/vardel-*-windows-x64.zip
cmake --build "$build" --target package
python3 - "$build"/vardel-*-windows-x64.zip <<'PY'
import sys, zipfile
names = sorted(zipfile.ZipFile(sys.argv[1]).namelist())
print(sys.argv[1], names)
sys.exit(names != ["LICENSE", "README.md", "vardel.exe"])
PY
echo "Windows build passed."
