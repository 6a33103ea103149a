#!/usr/bin/env bash
# The office-day benchmark: the real server program (optimised build in build-bench/)
# with the unit simulator at line speed on a pseudo-terminal, customers arriving at
# random (6 a minute for the first third of the day, then 1.5 a minute) on the 8 buttons,
# and 8 clerks over TCP who serve for a random time (median 90 s) and take the next.
# Prints the error of the estimated wait the phone page shows at issue against the wait
# that followed, for the tickets issued after the first 30 minutes.
# Usage: bench/run-office-day.sh [minutes, default 20] [seed, default 1]
#                                [customers a minute after the rush, default 1.5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target Vorenta unit-simulator officeday >/dev/null
"$dir/bench/officeday/officeday" "$dir/server/Vorenta" "$dir/tools/unitsim/unit-simulator" \
    "${1:-20}" "${2:-1}" "${3:-1.5}"
