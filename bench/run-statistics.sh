#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The statistics of a 20,000-ticket day as the web pages make them (optimised build in
# build-bench/): the page and the CSV, each made again and again, against the floor of a
# plain count of the same day in sqlite3 on the same file. Goal: each within 250 ms.
# Usage: run-statistics.sh [rounds, default 10]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel 2 --target statistics_bench history_day >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
day=2026-03-02
"$dir/bench/history_day" "$work" "$day" 20000 >/dev/null
"$dir/bench/statistics_bench" "$work/history.sqlite" "$day" "${1:-10}"

# The floor: a plain count of the same day's events by kind in sqlite3, every row read
# (its time with it), timed by sqlite3 itself; the best of three runs. The page and the
# CSV can't read the day in less.
floor="SELECT kind, count(*), max(ms) FROM events WHERE day = '$day' GROUP BY kind;"
best=""
for _ in 1 2 3; do
    ms=$(printf '.timer on\n%s\n' "$floor" | sqlite3 -readonly "$work/history.sqlite" |
        awk '/^Run Time/ { total += $4 } END { printf "%.0f", total * 1000 }')
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "floor, a plain count of the day in sqlite3: $best ms"
