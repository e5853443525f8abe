#!/usr/bin/env bash
# Builds the Debian package from a configured build directory, installs it,
# runs the engine from the search path, checks the installed files and that
# xboard takes the engine into its list, and removes the package again.
# Needs root (or sudo) for dpkg.
#   scripts/test-package.sh [BUILD_DIR]      (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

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

# Laid out as Debian's own engines are. The manual page and the documents
# are read from the package: some machines are set to leave them out.
contents=$(dpkg-deb -c "$deb")
for f in /usr/games/vardel /usr/share/man/man6/vardel.6.gz \
    /usr/share/games/plugins/xboard/vardel.eng /usr/share/doc/vardel/copyright; do
    grep -q " \.$f\$" <<<"$contents" || { echo "the package lacks $f" >&2; exit 1; }
done
[ -x /usr/games/vardel ] || { echo "/usr/games/vardel is not installed" >&2; exit 1; }
# xboard's engine plugin file as the source tree has it (the format's header
# line, the command, the variant), installed unchanged.
cmp -s packaging/vardel.eng /usr/share/games/plugins/xboard/vardel.eng ||
    { echo "vardel.eng is not the xboard plugin file" >&2; exit 1; }
[ "$(sed -n 2,3p packaging/vardel.eng)" = $'vardel -xboard\nchess' ] ||
    { echo "vardel.eng does not start vardel -xboard for chess" >&2; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man6/vardel.6.gz | gzip -dc |
    grep '^\.TH VARDEL 6' >/dev/null || { echo "the manual page is not in section 6" >&2; exit 1; }

# From the search path a Debian user has (root's lacks /usr/games).
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
[ "$(PATH=$user_path command -v vardel)" = /usr/games/vardel ] ||
    { echo "vardel is not on the path" >&2; exit 1; }
(cd "$work" && PATH=$user_path "$OLDPWD/scripts/engine_conversation.py" vardel)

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

$SUDO dpkg -r vardel >/dev/null
[ ! -e /usr/games/vardel ] && [ ! -e /usr/share/games/plugins/xboard/vardel.eng ] ||
    { echo "files left after removal" >&2; exit 1; }
echo "Debian package passed."
