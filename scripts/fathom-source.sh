#!/usr/bin/env bash
# Unpacks Debian's source package of the Fathom Syzygy prober into DIR (made
# if missing) and prints the folder that holds tbprobe.c. For builds that
# cannot use the Debian library itself (Windows with MinGW-w64): they
# compile the same prober from its source. Adds a deb-src entry for the
# system's Debian archives when none is there.
#   scripts/fathom-source.sh DIR
set -euo pipefail
dir=${1:?usage: scripts/fathom-source.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
found=$(find "$dir" -name tbprobe.c -path '*/src/*' 2>/dev/null | head -1)
if [ -z "$found" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
        ! grep -qs '^deb-src' /etc/apt/sources.list; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                $SUDO tee /etc/apt/sources.list.d/vardel-deb-src.sources >/dev/null
        else
            grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                $SUDO tee /etc/apt/sources.list.d/vardel-deb-src.list >/dev/null
        fi
        $SUDO apt-get update -qq
    fi
    dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed" ||
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq dpkg-dev >&2
    (cd "$dir" && apt-get source -qq fathom >&2)
    found=$(find "$dir" -name tbprobe.c -path '*/src/*' | head -1)
fi
[ -n "$found" ] || { echo "no tbprobe.c in Debian's fathom source" >&2; exit 1; }
dirname "$found"
