#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the voice download benchmark optimised, in its own folder (default
# build-bench/), and runs it: a download over the real serial adapter into the unit
# simulator playing the line at 38400 bit/s, against the line's own time for the bytes.
# Further arguments: the image's pages (default 60) and the units' turnaround in
# milliseconds (default 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel 2 --target download_bench unit-simulator
"$dir/bench/download_bench" "$@"
