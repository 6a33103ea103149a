#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The statistics of a 20,000-ticket day as the web pages make them (optimised build in
# build-bench/): the page and the CSV, each made again and again, against the floor of
# the same SQL run alone in sqlite3 on the same file. Goal: each within 250 ms.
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

# The floor: the statements the page and the CSV run (server/history/dayreport.cpp,
# server/web/dayfigures.cpp, server/history/eventscsv.cpp), every row read, timed by
# sqlite3 itself; the best of three runs.
day_events="WITH asked(day) AS (SELECT '$day'), day_events AS (SELECT * FROM events WHERE issue IN
 (SELECT id FROM events WHERE day = (SELECT day FROM asked) AND kind = 'issued')
 UNION ALL SELECT * FROM events WHERE issue IS NULL AND day = (SELECT day FROM asked))"
page="$day_events SELECT id, kind, issue, ticket, counter, ms, CAST(substr(at, 12, 2) AS INTEGER),
 sent FROM day_events;
SELECT base FROM runs ORDER BY id DESC LIMIT 1;
SELECT i.id, i.queue, i.ms, CAST(substr(i.at, 12, 2) AS INTEGER), i.run,
 EXISTS (SELECT 1 FROM events t WHERE t.issue = i.id AND t.kind = 'taken'),
 EXISTS (SELECT 1 FROM events d WHERE d.issue = i.id AND d.kind = 'deleted')
 FROM events i WHERE i.day = '$day' AND i.kind = 'issued' ORDER BY i.id;
SELECT CAST(substr(at, 12, 2) AS INTEGER) AS hour, count(*) FROM events
 WHERE kind = 'issued' AND day = '$day' GROUP BY hour;
SELECT min(day) FROM events;"
csv="SELECT e.at, e.kind, e.ticket, coalesce(e.queue, i.queue) + 1, e.counter + 1, e.ahead, e.sent,
 e.remaining, i.at FROM events e LEFT JOIN events i ON i.id = e.issue WHERE e.day = '$day' ORDER BY e.id;"
floor() {
    local best=""
    for _ in 1 2 3; do
        local ms
        ms=$(printf '.timer on\n%s\n' "$1" | sqlite3 -readonly "$work/history.sqlite" |
            awk '/^Run Time/ { total += $4 } END { printf "%.0f", total * 1000 }')
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
echo "floor, the same SQL alone in sqlite3: page $(floor "$page") ms, CSV $(floor "$csv") ms"
