#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the ticket history write benchmark optimised, in its own folder (default
# build-bench/), and runs it: the median, 99th percentile and longest time the calling
# thread spends on one recorded event, against the floor of a one-row durable
# transaction on the same file, and how long a print waits in the cycle for its issued
# event's commit. Arguments: [--slow-sync ms] to make every sync of the disk that much
# slower (a preloaded library, as the slow-disk test uses), then the number of events of
# each kind (default 3000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
preload=()
if [ "${1:-}" = --slow-sync ]; then
    cmake --build "$dir" --parallel 2 --target slowsync >/dev/null
    preload=(env "SLOWSYNC_MS=$2" "LD_PRELOAD=$dir/tests/libslowsync.so")
    echo "every sync slowed by $2 ms"
    shift 2
fi
cmake --build "$dir" --parallel 2 --target history_write_bench
${preload[@]+"${preload[@]}"} "$dir/bench/history_write_bench" "$@"
