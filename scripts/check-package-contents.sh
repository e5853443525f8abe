#!/usr/bin/env bash
# Checks the files of a Vardel Debian package (any architecture) without
# installing it: laid out as Debian's own engines are, the xboard plugin
# file as the source tree has it, the manual pages in section 6, Debian's
# changelog and a copyright file in Debian's format that points to the
# system's copy of the license.
#   scripts/check-package-contents.sh PACKAGE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$1
contents=$(dpkg-deb -c "$deb")
for f in /usr/games/vardel /usr/games/vardel-tools /usr/share/man/man6/vardel.6.gz \
    /usr/share/man/man6/vardel-tools.6.gz /usr/share/games/plugins/xboard/vardel.eng \
    /usr/share/doc/vardel/copyright /usr/share/doc/vardel/changelog.Debian.gz; do
    grep -q " \.$f\$" <<<"$contents" || { echo "the package lacks $f" >&2; exit 1; }
done
member() { dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$1"; }
# xboard's engine plugin file as the source tree has it (the format's header
# line, the command, the variant), installed unchanged.
member /usr/share/games/plugins/xboard/vardel.eng | cmp -s - packaging/vardel.eng ||
    { echo "vardel.eng is not the xboard plugin file" >&2; exit 1; }
[ "$(sed -n 2,3p packaging/vardel.eng)" = $'vardel -xboard\nchess' ] ||
    { echo "vardel.eng does not start vardel -xboard for chess" >&2; exit 1; }
for page in vardel vardel-tools; do
    member "/usr/share/man/man6/$page.6.gz" | gzip -dc | grep -q "^\.TH ${page^^} 6" ||
        { echo "the manual page of $page is not in section 6" >&2; exit 1; }
done
version=$(dpkg-deb -f "$deb" Version)
member /usr/share/doc/vardel/changelog.Debian.gz | gzip -dc | head -1 |
    grep -q "^vardel ($version) " || { echo "the changelog does not start with $version" >&2; exit 1; }
copyright=$(member /usr/share/doc/vardel/copyright)
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" &&
    grep -q '/usr/share/common-licenses/GPL-3' <<<"$copyright" ||
    { echo "the copyright file is not in Debian's format" >&2; exit 1; }
echo "ok   package contents of $(basename "$deb")"
