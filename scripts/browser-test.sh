#!/usr/bin/env bash
# The board in a real browser (headless Chromium from Debian's chromium package, driven by
# playwright-core from npm): builds the server and the unit simulator, prepares a working
# folder, and runs tests/browser/board.test.mjs, which starts both, makes calls and checks
# the page. Screenshots go to the folder given (default build/browser-test/shots/).
# It takes up to two minutes (two printed tickets pause the bus for 10 s each), so it runs on
# its own rather than in every test run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
shots=${1:-$build/browser-test/shots}

BUILD_TARGETS="Vorenta unit-simulator" "$root/scripts/build.sh" "$build"
command -v npm >/dev/null || { echo "npm is missing (Debian package npm)." >&2; exit 1; }
modules=$build/browser-test
mkdir -p "$modules"
if ! cmp -s "$root/tests/browser/package.json" "$modules/package.json" ||
    [ ! -d "$modules/node_modules/playwright-core" ]; then
    cp "$root/tests/browser/package.json" "$modules/"
    (cd "$modules" && npm install --no-audit --no-fund --silent)
fi

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
"$root/scripts/prepare-demo.sh" "$workdir"
node "$root/tests/browser/board.test.mjs" "$modules/node_modules" "$build/server/Vorenta" \
    "$build/tools/unitsim/unit-simulator" "$workdir" "$shots" ||
    { cat "$workdir"/server.log "$workdir"/units.log >&2 2>/dev/null; exit 1; }
