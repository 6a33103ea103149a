#!/usr/bin/env bash
# Builds the ticket history write benchmark optimised, in its own folder (default
# build-bench/), and runs it: the median, 99th percentile and longest time the calling
# thread spends on one recorded event, against the floor of a one-row durable
# transaction on the same file. Further arguments: the number of events of each kind
# (default 3000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel 2 --target history_write_bench
"$dir/bench/history_write_bench" "$@"
