#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The soak benchmark: the real server program (optimised build in build-bench/) with the
# simulated units on a pseudo-terminal, 8 well-behaved terminals and 200 hostile clients
# on loopback for the given minutes (default 10); then the web pages for three phases of
# the given seconds each (default 120): quiet, four managers on the statistics of a
# 20,000-ticket day with 64 board streams, and every web attack beside them; then the
# same terminal load against a minimal C epoll server for the given seconds (default
# 60). Prints the figures and the ratios; fails when the server grows by over 16 MB.
# Usage: run-soak.sh [minutes] [floor seconds] [web seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target Vorenta unit-simulator history_day >/dev/null
cc -O2 -Wall -Wextra -Werror -o "$dir/floorserver" "$root/bench/soak/floorserver.c"
python3 "$root/bench/soak/soak.py" "$dir/server/Vorenta" "$dir/tools/unitsim/unit-simulator" \
    "$dir/floorserver" "$dir/bench/history_day" "${1:-10}" "${2:-60}" "${3:-120}"
