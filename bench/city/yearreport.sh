# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by run-city.sh for `run-city.sh year`: with the cluster running, the schema
# loaded and $offices offices made, fills the $months months before this one with every
# office's working days ($tickets tickets a day, each issued, taken and announced) by SQL
# at the centre, a month's table at a time (filled before its indexes are built, then
# attached, as a month of real shipping would leave it), and times the real
# `Vorenta --city-report` of one day against the floor of starting the program and
# counting that day's rows, five times in a row and then the first report of a day early,
# in the middle and late in the months filled, each from a cold start. The rows of a
# month are stored in the order of their time, as the offices' shipping in the course of
# each day leaves them. Uses psql, as_owner, $bin, $dir, $work, $port, $offices, $months,
# $tickets.

fill_month() {
    local first=$1 table="calling.events_${1:0:4}_${1:5:2}"
    psql -d city <<SQL
CREATE TABLE $table (LIKE calling.events INCLUDING DEFAULTS);
INSERT INTO $table (office, origin, seq, day, at, ms, kind, ticket, queue, counter, sent,
    issue_origin, issue_seq)
SELECT office, 'year', n * 3 + k, day, at, extract(epoch FROM at) * 1000,
    (ARRAY['issued', 'taken', 'announced'])[k + 1], t + 1, mod(t, 4),
    CASE WHEN k > 0 THEN mod(t, 6) END, CASE WHEN k = 2 THEN 1 END, 'year', n * 3
FROM (SELECT o.office, (d.day - date '2000-01-01') * $tickets + t AS n, t, k, d.day,
        d.day + time '08:00' + t * (interval '9 hours' / $tickets) + k * interval '4 minutes' AS at
    FROM calling.offices o,
        (SELECT CAST(g AS date) AS day FROM generate_series(date '$first',
            date '$first' + interval '1 month' - interval '1 day', interval '1 day') g
         WHERE extract(isodow FROM g) < 6) d,
        generate_series(0, $tickets - 1) t, generate_series(0, 2) k) s
ORDER BY at, office;
ALTER TABLE calling.events ATTACH PARTITION $table
    FOR VALUES FROM ('$first') TO (date '$first' + interval '1 month');
SQL
}
export -f fill_month psql
export bin work port tickets

started=$(date +%s)
for i in $(seq 1 "$months"); do
    psql -d city -At -c "SELECT CAST(date_trunc('month', current_date) - interval '$i months' AS date)"
done | xargs -P 4 -I{} bash -c 'fill_month {}'
psql -d city -c "VACUUM ANALYZE calling.events" -c "CHECKPOINT"
# The load written out to disk first, so that its write-back does not run beside the
# reports timed below.
sync
rows=$(psql -d city -At -c "SELECT count(*) FROM calling.events")
size=$(psql -d city -At -c "SELECT pg_size_pretty(sum(pg_total_relation_size(inhrelid))) FROM pg_inherits WHERE inhparent = 'calling.events'::regclass")
# Wednesdays of the months filled: in the first month (the most months after it), in the
# middle and in the last month before this one.
wednesday() {
    psql -d city -At -c "SELECT CAST(d AS date) FROM generate_series(date_trunc('month', current_date) - interval '$1 months' + interval '14 days', current_date, interval '1 day') d WHERE extract(isodow FROM d) = 3 LIMIT 1"
}
day=$(wednesday $((months / 2 + 1)))
cold_days=$( (wednesday "$months"; echo "$day"; wednesday 1) | uniq)
reader=$work/reader
mkdir -p "$reader"
printf 'connection=host=%s port=%s dbname=city user=office_o01\noffice=O01\nreport_connection=host=%s port=%s dbname=city user=city_report\n' \
    "$work" "$port" "$work" "$port" >"$reader/central.ini"
now() { date +%s%N; }
reports=()
floors=()
# The floor first in each round, so that the first round's floor also pays for reading the
# program and the day's rows from disk.
for run in 1 2 3 4 5; do
    t0=$(now)
    "$dir/server/Vorenta" --version >/dev/null
    day_rows=$(psql -d city -At -c "SELECT count(*) FROM calling.events WHERE day = '$day'")
    t1=$(now)
    (cd "$reader" && "$dir/server/Vorenta" --city-report "$day" >"$work/report.txt")
    t2=$(now)
    floors+=($(((t1 - t0) / 1000000)))
    reports+=($(((t2 - t1) / 1000000)))
done
# A cold start: PostgreSQL restarted (its own buffers empty), then its files and the
# program dropped from the system's page cache, so what follows reads them from disk.
# Dropping a file's cached pages needs no privilege (dd asks the kernel through
# posix_fadvise), so this works without root and leaves other programs' files alone.
cold() {
    as_owner "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -m fast -w restart >/dev/null
    sync
    find "$work/data" "$dir/server/Vorenta" -type f -exec dd if={} iflag=nocache count=0 status=none \;
}
cold_lines=()
for cold_day in $cold_days; do
    cold
    t0=$(now)
    "$dir/server/Vorenta" --version >/dev/null
    psql -d city -At -c "SELECT count(*) FROM calling.events WHERE day = '$cold_day'" >/dev/null
    t1=$(now)
    cold
    t2=$(now)
    (cd "$reader" && "$dir/server/Vorenta" --city-report "$cold_day" >/dev/null)
    t3=$(now)
    cold_lines+=("$(awk -v d="$cold_day" -v r=$(((t3 - t2) / 1000000)) -v f=$(((t1 - t0) / 1000000)) \
        'BEGIN { printf "%s: report %d ms, floor %d ms, %.1fx the floor", d, r, f, r / f }')")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
report=$(median "${reports[@]}")
floor=$(median "${floors[@]}")
echo "$offices offices x $months months ($tickets tickets a working day each), one PostgreSQL on this machine"
echo "   loaded $rows rows ($size) in $(($(date +%s) - started)) s"
echo "city report of $day ($day_rows rows that day)"
echo "   Vorenta --city-report: median $report ms, longest $(printf '%s\n' "${reports[@]}" | sort -n | tail -1) ms (in turn: ${reports[*]} ms)"
echo "   floor (program start + counting the day's rows): median $floor ms (in turn: ${floors[*]} ms)"
awk -v r="$report" -v f="$floor" 'BEGIN { printf "   the report takes %.1fx the floor\n", r / f }'
echo "the first report of a day, cold (PostgreSQL restarted, its files and the program out of the page cache; the floor measured after the same)"
printf '   %s\n' "${cold_lines[@]}"
echo "--- the report's first lines:"
head -5 "$work/report.txt"
