#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's run command, started as a newcomer starts it: the whole demo must come up
# (units, server, web board, both clerk terminals, the scripted clerk), call a customer to
# a counter, and stop cleanly on Ctrl-C, leaving no program of it running.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
demo=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$demo" "$log"' EXIT

fail() {
    echo "$1; what the demo printed:"
    cat "$log"
    kill -KILL -- "-$pid" 2>/dev/null
    exit 1
}

# Its own session, so that Ctrl-C can be sent to the whole demo as a terminal sends it.
DEMO_DIR=$demo DEMO_TCP_PORT='' DEMO_WEB_PORT='' setsid "$root/scripts/run.sh" >"$log" 2>&1 &
pid=$!
deadline=$((SECONDS + 120))
until grep -q '^display call ' "$log"; do
    kill -0 "$pid" 2>/dev/null || fail "the demo stopped before a customer was called"
    [ "$SECONDS" -lt "$deadline" ] || fail "no customer was called within 120 s"
    sleep 1
done
grep -q '^The waiting-room board: http://localhost:' "$log" || fail "the web board did not start"
grep -q '^Clerk terminals for counters 1 and 2 started' "$log" ||
    fail "the clerk terminals did not start"

# Ctrl-C reaches every program of the demo at once, as a terminal sends it.
kill -INT -- "-$pid"
wait "$pid"
for _ in $(seq 20); do
    pgrep -s "$pid" >/dev/null || break
    sleep 0.5
done
if pgrep -s "$pid" >/dev/null; then
    fail "programs of the demo still run after Ctrl-C: $(pgrep -a -s "$pid")"
fi
echo "The demo came up, called a customer and stopped on Ctrl-C."
