#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The board in a real browser, alone: builds the server and the unit simulator and runs
# tests/browser/run.sh (headless Chromium from Debian's chromium package, driven by
# playwright-core from npm). Screenshots go to the folder given (default
# build/browser-test/shots/); the full office at 1920x1080 becomes docs/board.png, the
# README's picture. `scripts/test.sh` runs the same test as the CTest test `browser`. It
# takes about two minutes: three printed tickets pause the bus for 10 s each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
shots=${1:-$build/browser-test/shots}

BUILD_TARGETS="Vorenta unit-simulator history_day" "$root/scripts/build.sh" "$build"
"$root/tests/browser/run.sh" "$build/server/Vorenta" "$build/tools/unitsim/unit-simulator" \
    "$build/bench/history_day" "$build/browser-test" "$shots"
cp "$shots/board-office-1920x1080.png" "$root/docs/board.png"
