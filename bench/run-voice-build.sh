#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the voice PROM image benchmark optimised, in its own folder (default
# build-bench/), and runs it: the median time of an image build of 132 samples of
# 120,000 data bytes against the median time of `cat` copying the same files.
# Further arguments: the number of timed runs (default 15).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel 2 --target voice_build_bench
"$dir/bench/voice_build_bench" "$@"
