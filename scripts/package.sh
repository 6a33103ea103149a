#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package command: installs what is missing, builds the programs optimised into
# build-release/ and makes the Debian packages there: vorenta_<version>_<arch>.deb (the
# server with the unit simulator) and tellamo_<version>_<arch>.deb (the clerk terminal).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
"$root/scripts/install-deps.sh"
[ -n "${DEBEMAIL:-}" ] || echo "Note: DEBEMAIL (and DEBFULLNAME) are not set: the packages" \
    "name a placeholder maintainer. Set them, e.g. export DEBFULLNAME=\"Your Name\"" \
    "DEBEMAIL=you@example.org, and run this again." >&2
# The man pages need the three programs, so this builds them and nothing else.
BUILD_TARGETS="man_pages" "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
cd "$build"
# Debian's hardening (the build takes dpkg-buildflags): relocations bound at start and
# fortified functions, checked in the programs themselves.
for program in server/Vorenta terminal/Tellamo; do
    readelf -d "$program" | grep -q 'BIND_NOW\|FLAGS.*NOW' ||
        { echo "$program is not linked with -z now" >&2; exit 1; }
    nm -D "$program" | grep -q '__[a-z_]*_chk' ||
        { echo "$program calls no fortified functions" >&2; exit 1; }
done
cpack -G DEB
ls -1 "$build"/*.deb
