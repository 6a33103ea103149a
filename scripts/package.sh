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
cpack -G DEB
ls -1 "$build"/*.deb
