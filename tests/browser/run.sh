#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the board's browser test (board.test.mjs) against built programs:
#   run.sh <Vorenta> <unit-simulator> <history_day> <folder for node_modules> <screenshot folder>
# playwright-core and axe-core are installed with npm into the modules folder when
# package.json changed;
# when that fails (no npm, no registry) the test fails and says why. The working folder is
# a fresh demo folder, removed afterwards; the programs' logs are printed on a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vorenta=$1 unitsim=$2 historyday=$3 modules=$4 shots=$5

for tool in node npm chromium zbarimg; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)." >&2; exit 1; }
done
mkdir -p "$modules"
if ! cmp -s "$here/package.json" "$modules/package.json" ||
    [ ! -d "$modules/node_modules/playwright-core" ]; then
    rm -f "$modules/package.json"
    cp "$here/package.json" "$modules/package.json.new"
    mv "$modules/package.json.new" "$modules/package.json"
    if ! (cd "$modules" && timeout 300 npm install --no-audit --no-fund --silent); then
        # The next run tries again rather than taking a half install for a whole one.
        rm -f "$modules/package.json"
        echo "FAIL: npm could not install playwright-core and axe-core into $modules;" \
            "is the npm registry ($(npm config get registry)) reachable?" >&2
        exit 1
    fi
fi

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
"$root/scripts/prepare-demo.sh" "$workdir"
node "$here/board.test.mjs" "$modules/node_modules" "$vorenta" "$unitsim" "$historyday" "$workdir" \
    "$shots" || {
    cat "$workdir"/server.log "$workdir"/units.log "$workdir"/full-office/*.log >&2 2>/dev/null
    exit 1
}
