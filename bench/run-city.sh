#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The city's database under a city's load: builds the city benchmark optimised, in its own
# folder (default build-bench/), starts a PostgreSQL of its own in a temporary folder (as
# the user postgres when run as root; Unix socket only), loads the central schema, makes
# a login per office and the reporting login, and runs it (see bench/city/citybench.cpp):
# catching up a busy day in every office against PostgreSQL's own COPY of the same rows,
# the shipping lag while the offices work at 100x a busy day's pace, and the city report
# of one day with every office's days in the table. The cluster is removed at the end.
# Arguments: [offices (50)] [live seconds (30)] [days in the table (30)].
# `run-city.sh year [offices (500)] [months (12)] [tickets a working day (100)]` instead
# fills a year of every office at the centre and times the city report of one day in it
# (see bench/city/yearreport.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$root/build-bench}
if [ "${1:-}" = year ]; then
    shift
    offices=${1:-500}
    months=${2:-12}
    tickets=${3:-100}
else
    offices=${1:-50}
    live=${2:-30}
    days=${3:-30}
fi
bin=/usr/lib/postgresql/15/bin
port=55433
[ -x "$bin/initdb" ] || {
    echo "no $bin/initdb: install the Debian package postgresql" >&2
    exit 2
}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel 2 --target city_bench Vorenta

work=$(mktemp -d)
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
[ "$(id -u)" = 0 ] && chown postgres "$work"
stop_cluster() {
    as_owner "$bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop_cluster EXIT
as_owner "$bin/initdb" -D "$work/data" -U city_admin -A trust -E UTF8 >/dev/null
as_owner "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-k $work -p $port -c listen_addresses='' -c max_connections=200" start >/dev/null
psql() { "$bin/psql" -h "$work" -p "$port" -U city_admin -X -q -v ON_ERROR_STOP=1 "$@"; }
psql -d postgres -c "CREATE DATABASE city"
# The city's DBA's commands of the README, for every office.
psql -d city -f "$root/server/central/central-schema.sql"
for i in $(seq -f %02g 1 "$offices"); do
    echo "SELECT calling.add_office('office_o$i', 'O$i');"
done | psql -d city >/dev/null
psql -d city -c "CREATE ROLE city_report LOGIN IN ROLE vorenta_report"
if [ -n "${months:-}" ]; then
    . "$root/bench/city/yearreport.sh"
else
    "$dir/bench/city/city_bench" "host=$work port=$port dbname=city" "$offices" "$live" "$days"
fi
