#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The city's database under a city's load: builds the city benchmark optimised, in its own
# folder (default build-bench/), starts a PostgreSQL of its own in a temporary folder (as
# the user postgres when run as root; on 127.0.0.1 only), and runs the benchmark (see
# bench/city/citybench.cpp) twice, each time on a fresh city database with the central
# schema, a login per office and the reporting login: catching up five busy days in every
# office against PostgreSQL's own COPY of the same rows over the same link, the shipping
# lag while the offices work at 100x a busy day's pace, and the city report of one day
# with every office's days in the table.
#  * First over loopback TCP.
#  * Then over a slow link: a relay (bench/city/delayrelay.cpp) holds every chunk for the
#    delay given, each way. As root the offices run in a network namespace of their own
#    whose only way to the centre is a veth pair to the relay; otherwise the relay
#    listens on loopback. The city report is not run again there.
# The cluster, the namespace and the relay are removed at the end.
# Arguments: [offices (50)] [live seconds (30)] [days in the table (30)]
#            [delay each way in ms (15), 0 for loopback only].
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
    delay=${4:-15}
fi
bin=/usr/lib/postgresql/15/bin
port=55433
[ -x "$bin/initdb" ] || {
    echo "no $bin/initdb: install the Debian package postgresql" >&2
    exit 2
}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel 2 --target city_bench city_relay Vorenta

work=$(mktemp -d)
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
[ "$(id -u)" = 0 ] && chown postgres "$work"
relay_pid=
netns=citybench$$
veth=cb$$
stop_all() {
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null
    ip netns del "$netns" 2>/dev/null || true
    ip link del "$veth" 2>/dev/null || true
    as_owner "$bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop_all EXIT
as_owner "$bin/initdb" -D "$work/data" -U city_admin -A trust -E UTF8 >/dev/null
as_owner "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-k $work -p $port -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null
psql() { "$bin/psql" -h "$work" -p "$port" -U city_admin -X -q -v ON_ERROR_STOP=1 "$@"; }
psql -d postgres -c "CREATE ROLE city_report LOGIN"
# A fresh city database, with the city's DBA's commands of the README for every office.
fresh_city() {
    psql -d postgres -c "DROP DATABASE IF EXISTS city" -c "CREATE DATABASE city"
    psql -d city -f "$root/server/central/central-schema.sql"
    for i in $(seq -f %02g 1 "$offices"); do
        echo "SELECT calling.add_office('office_o$i', 'O$i');"
    done | psql -d city >/dev/null
    psql -d city -c "GRANT vorenta_report TO city_report"
}
fresh_city
if [ -n "${months:-}" ]; then
    . "$root/bench/city/yearreport.sh"
    exit 0
fi
"$dir/bench/city/city_bench" "host=127.0.0.1 port=$port dbname=city" "$offices" "$live" "$days" \
    "loopback TCP"
[ "$delay" -gt 0 ] || exit 0

# The slow link. The relay forwards to the centre on loopback; the offices reach it over a
# veth pair from a namespace that has no other way out.
fresh_city
relay_port=$((port + 1))
run_offices=()
relay_address=127.0.0.1
if [ "$(id -u)" = 0 ] && ip netns add "$netns" 2>/dev/null; then
    subnet=10.241.$(($$ % 250 + 1))
    ip link add "$veth" type veth peer name "${veth}n"
    ip link set "${veth}n" netns "$netns"
    ip addr add "$subnet.1/24" dev "$veth"
    ip link set "$veth" up
    ip netns exec "$netns" ip addr add "$subnet.2/24" dev "${veth}n"
    ip netns exec "$netns" ip link set "${veth}n" up
    relay_address=$subnet.1
    run_offices=(ip netns exec "$netns")
    where="a network namespace's veth pair and a relay delaying $delay ms each way"
else
    where="a loopback relay delaying $delay ms each way"
fi
coproc relay { exec "$dir/bench/city/city_relay" "$relay_address" "$relay_port" 127.0.0.1 "$port" "$delay"; }
relay_pid=$relay_PID
read -r ready <&"${relay[0]}"
[ "$ready" = relaying ] || exit 2
"${run_offices[@]}" "$dir/bench/city/city_bench" "host=$relay_address port=$relay_port dbname=city" \
    "$offices" "$live" 0 "$where ($((2 * delay)) ms round trip)"
