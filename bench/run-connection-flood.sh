#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The connection flood benchmark: the real server program (optimised build in
# build-bench/) with the simulated units, 8 well-behaved terminals, and 100 clients that
# connect and reset until the given number of connections (default 50,000). Prints the
# server's memory before and after; fails when it grew by more than 4 MB or a good
# terminal's poll went unanswered.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target Vorenta unit-simulator >/dev/null
python3 "$root/bench/soak/flood.py" "$dir/server/Vorenta" "$dir/tools/unitsim/unit-simulator" \
    "${1:-50000}"
