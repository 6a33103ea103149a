#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The estimated wait against its floor over several office days: the office-day
# benchmark's routed office (five services on eight counters, some shared, a priority
# service, clerks away for ten minutes now and then), one day per seed, the days run side
# by side. Prints each day's errors (the phone page's estimate, the naive one, the floor)
# and the floor's check (the error its own plays expected against the one the day gave),
# then over all the days: the estimate's error against the floor's, the days on which an
# estimate came out below the floor, and the floor's checks taken together.
# Usage: bench/run-estimate-floor.sh [days, default 10] [minutes, default 20]
#                                    [days run at once, default the processors]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
days=${1:-10}
minutes=${2:-20}
atOnce=${3:-$(nproc)}
dir=$root/build-bench
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target Vorenta unit-simulator officeday >/dev/null
out=$(mktemp -d)
seq 1 "$days" | xargs -P "$atOnce" -I{} sh -c \
    "'$dir/bench/officeday/officeday' '$dir/server/Vorenta' '$dir/tools/unitsim/unit-simulator' \
     $minutes {} 1.5 --routed > '$out/day-{}.txt' 2>&1"
for seed in $(seq 1 "$days"); do
    echo "== seed $seed"
    grep -E '^(tickets:|estimated wait|estimate shown|naive|floor)' "$out/day-$seed.txt" || true
done
# Each day's mean errors (estimate, naive, floor) and the floor's z, read off its lines.
for seed in $(seq 1 "$days"); do
    f=$out/day-$seed.txt
    estimate=$(sed -n 's/^estimate shown: mean absolute error \([0-9.]*\) s.*/\1/p' "$f")
    naive=$(sed -n 's/^naive .*: mean absolute error \([0-9.]*\) s.*/\1/p' "$f")
    floor=$(sed -n 's/^floor (.*: mean absolute error \([0-9.]*\) s.*/\1/p' "$f")
    z=$(sed -n 's/^floor check: .*(z \(-\{0,1\}[0-9.]*\))$/\1/p' "$f")
    over=$(sed -n 's/^estimate shown against the floor: x[0-9.]*, \(-\{0,1\}[0-9.]*\) s a ticket above it (+- \([0-9.]*\) s).*/\1 \2/p' "$f")
    echo "$seed ${estimate:-nan} ${naive:-nan} ${floor:-nan} ${z:-nan} ${over:-nan nan}"
done | awk '
    { days++; e += $2; n += $3; f += $4; z += $5
      if ($6 + 2 * $7 < 0) below++
      if ($3 < $4) naiveBelow++ }
    END {
        printf "over %d days: estimate %.1f s, naive %.1f s, floor %.1f s a ticket; estimate / floor x%.2f (goal x1.1)\n", days, e / days, n / days, f / days, e / f
        printf "days the estimate was below the floor by more than twice its chance: %d; the naive one below the floor at all: %d\n", below, naiveBelow
        printf "the floor checks together: z %.2f (the sum over sqrt(days); within +-2 the plays knew the office as it ran)\n", z / sqrt(days)
    }'
echo "each day's whole output: $out"
