#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the terminal load benchmark: the server's logic with 200 simulated
# terminals on loopback, each polling ten times a second for 30 s while commands arrive.
# Arguments go to the benchmark: [connections] [polls per second] [seconds].
# The build is optimised (folder build-bench/), since the figures are about speed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target terminalload
"$dir/bench/terminalload/terminalload" "$@"
