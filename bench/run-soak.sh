#!/usr/bin/env bash
# The soak benchmark: the real server program (optimised build in build-bench/) with the
# simulated units on a pseudo-terminal, 8 well-behaved terminals and 200 hostile clients
# on loopback for the given minutes (default 10), then the same load against a minimal
# C epoll server for the given seconds (default 60). Prints the figures and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target Vorenta unit-simulator >/dev/null
cc -O2 -Wall -Wextra -Werror -o "$dir/floorserver" "$root/bench/soak/floorserver.c"
python3 "$root/bench/soak/soak.py" "$dir/server/Vorenta" "$dir/tools/unitsim/unit-simulator" \
    "$dir/floorserver" "${1:-10}" "${2:-60}"
