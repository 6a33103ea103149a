#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The office-day benchmark: the real server program (optimised build in build-bench/)
# with the unit simulator at line speed on a pseudo-terminal, customers arriving at
# random (6 a minute for the first third of the day, then 1.5 a minute) on the 8 buttons,
# and 8 clerks over TCP who serve for a random time (median 90 s) and take the next.
# Prints the error of the estimated wait the phone page shows at issue against the wait
# that followed for every ticket of the day, beside the naive estimate's (tickets ahead x
# the day's median service time).
# Usage: bench/run-office-day.sh [minutes, default 20] [seed, default 1]
#                                [customers a minute after the rush, default 1.5]
#                                [--slow-units printer-ms,display-ms,jitter-ms] [--pauses]
#                                [--announcements 1-5] [--timeline] [--routed]
# Also prints the presses the printer reported against the tickets printed and the take
# -> call times against the ideal of about 2 s. --slow-units makes the simulated units
# answer late (each reply after its unit's delay plus a random jitter); --pauses stops
# the server for 100-300 ms every 2-10 s (SIGSTOP, SIGCONT), as a busy PC does.
# --announcements sets how many times the office announces each call (its repeat
# setting in configdata.dat, 1 by default); --timeline prints what the line carried,
# the clerks asked and the server's stops around the three worst first calls. --routed
# makes it an office of five services on the eight counters (pultok.txt: some shared, a
# counter serving two, a priority service) whose clerks are away for ten minutes after
# one customer in twenty; bench/run-estimate-floor.sh runs such days side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target Vorenta unit-simulator officeday >/dev/null
positional=()
options=()
while [ $# -gt 0 ]; do
    case $1 in
    --slow-units) options+=("$1" "$2"); shift 2 ;;
    --pauses | --timeline | --routed) options+=("$1"); shift ;;
    --announcements) options+=("$1" "$2"); shift 2 ;;
    *) positional+=("$1"); shift ;;
    esac
done
"$dir/bench/officeday/officeday" "$dir/server/Vorenta" "$dir/tools/unitsim/unit-simulator" \
    "${positional[0]:-20}" "${positional[1]:-1}" "${positional[2]:-1.5}" ${options[@]+"${options[@]}"}
