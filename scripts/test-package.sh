#!/usr/bin/env bash
# Builds the Debian package from a configured build directory, installs it,
# runs the engine from the search path, checks the installed files and that
# xboard takes the engine into its list, removes the package again, and has
# Debian's checker (lintian) look at it.
# Needs root (or sudo) for dpkg.
#   scripts/test-package.sh [BUILD_DIR]      (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

scripts/install-deps.sh lintian file
rm -f "$build"/vardel_*.deb
cmake --build "$build" --target package
deb=$(ls "$build"/vardel_*_*.deb)
dpkg-deb -I "$deb" | sed -n '/Package:/,/Installed-Size:/p'

# An engine linked with the endgame-table prober needs its library.
if ldd "$build/vardel" | grep -q libfathom; then
    dpkg-deb -f "$deb" Depends | grep -q libfathom1 ||
        { echo "the package does not depend on libfathom1" >&2; exit 1; }
fi

if dpkg-query -W -f='${Status}' vardel 2>/dev/null | grep -q "install ok installed"; then
    echo "a vardel package is installed already; not touching it" >&2
    exit 1
fi
work=$(mktemp -d /tmp/vardel-package.XXXXXX)
finish() {
    $SUDO dpkg -r vardel >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap finish EXIT
$SUDO dpkg -i "$deb"

scripts/check-package-contents.sh "$deb"
[ -x /usr/games/vardel ] && [ -x /usr/games/vardel-tools ] ||
    { echo "/usr/games/vardel or vardel-tools is not installed" >&2; exit 1; }
for program in /usr/games/vardel /usr/games/vardel-tools; do
    file "$program" | grep -q ', stripped' || { echo "$program is not stripped" >&2; exit 1; }
done

# From the search path a Debian user has (root's lacks /usr/games).
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
[ "$(PATH=$user_path command -v vardel)" = /usr/games/vardel ] ||
    { echo "vardel is not on the path" >&2; exit 1; }
# With the tables when the engine has the prober: every build must answer
# the table search alike.
tables=$(realpath -m ../shared/syzygy)
table_option=()
if ldd "$build/vardel" | grep -q libfathom && [ -f "$tables/KQvK.rtbw" ]; then
    table_option=(--tables "$tables")
fi
(cd "$work" && PATH=$user_path "$OLDPWD/scripts/engine_conversation.py" "${table_option[@]}" vardel)

# xboard reads the plugin files at start and adds their engines to its list,
# which it writes to its settings file when it is left with Ctrl-Q.
if PATH=$user_path command -v xboard >/dev/null && command -v xvfb-run >/dev/null &&
    command -v xdotool >/dev/null; then
    HOME=$work PATH=$user_path xvfb-run -a sh -c '
        xboard -settingsFile "$HOME/xboardrc" -saveSettingsFile "$HOME/xboardrc" \
            -saveSettingsOnExit true >/dev/null 2>&1 &
        sleep 4
        for w in $(xdotool search --name XBoard); do xdotool key --window "$w" ctrl+q 2>/dev/null; done
        sleep 2
        kill $! 2>/dev/null || true'
    sed -n '/^-firstChessProgramNames {/,/^}/p' "$work/xboardrc" | grep -qx '"vardel -xboard"' ||
        { echo "xboard's engine list lacks Vardel" >&2; exit 1; }
    echo "ok   xboard lists \"vardel -xboard\" among its engines"
else
    echo "skipped: xboard's engine list (needs xboard, xvfb, xdotool)"
fi

[ "$(PATH=$user_path vardel-tools perft 3 startpos 2>/dev/null)" = 8902 ] ||
    { echo "the installed vardel-tools does not count perft 3" >&2; exit 1; }
echo "ok   vardel-tools runs from the path, beside the engine"

$SUDO dpkg -r vardel >/dev/null
[ ! -e /usr/games/vardel ] && [ ! -e /usr/games/vardel-tools ] &&
    [ ! -e /usr/share/games/plugins/xboard/vardel.eng ] ||
    { echo "files left after removal" >&2; exit 1; }
echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "Debian package passed."
