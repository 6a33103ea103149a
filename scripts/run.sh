#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The run command, the whole system on one machine: installs what is missing, builds,
# prepares a demo working folder, then starts the simulated display and printer units
# (with simulated customers on buttons 1 and 2), the server with --start and two clerk
# terminals for counters 1 and 2. Without a display it starts a virtual one, prints the
# units' trace and lets a scripted clerk call the next customer at counters 1 and 2 in
# turn. Ctrl-C stops everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
demo=${DEMO_DIR:-$root/demo}
port=10000
webport=8080

"$root/scripts/install-deps.sh"
BUILD_TARGETS="Vorenta Tellamo unit-simulator voice-memory" "$root/scripts/build.sh" "$build"
"$root/scripts/prepare-demo.sh" "$demo"
# The Hungarian voice set (made once, kept while its inputs stay the same), its sample
# list for the server's "Betöltés", and the units' voice memory built from that list, so
# that the first call is heard.
"$root/tools/voiceset/make-voice-set.sh" "$demo/voice-set"
(cd "$demo" && "$build/tools/voiceset/voice-memory" voice-set/voice-list.txt voice-memory.bin)
# The web board speaks each call from the same list.
grep -q '^voicelist=' "$demo/web.ini" || printf 'voicelist=voice-set/voice-list.txt\n' >>"$demo/web.ini"

pids=()
cleanup() {
    # A second Ctrl-C (or the TERM that reached the whole group) must not cut this short.
    trap '' INT TERM
    trap - EXIT
    [ ${#pids[@]} -eq 0 ] && return 0
    echo "Stopping the demo."
    # Newest first: terminals and clerk, the server (which saves its settings), the units,
    # the virtual display last.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "${pids[i]}" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

wait_for() { # seconds, what, then the check to repeat
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "Gave up waiting for $what." >&2
    return 1
}

headless=false
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=true
    displayfile=$(mktemp)
    # In a session of its own, so that Ctrl-C reaches the programs first and the display
    # goes only after they have closed.
    setsid Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$displayfile" >/dev/null 2>&1 &
    pids+=($!)
    wait_for 10 "the virtual display" test -s "$displayfile"
    DISPLAY=:$(head -n1 "$displayfile")
    export DISPLAY
    rm -f "$displayfile"
    echo "No display found: running on a virtual one ($DISPLAY)."
fi

# The units write the line they play on into the server's port map as COM1. The first
# customer comes at once, then one every 20 s: each ticket pauses the bus for 10 s of
# printing, and calls go out between the pauses.
rm -f "$demo/comports.txt"
units=("$build/tools/unitsim/unit-simulator" --workdir "$demo" --com 1 --press 1
    --customers 3 --buttons "1,2" --voice-dir "$demo/voice"
    --voice-memory "$demo/voice-memory.bin")
if $headless; then
    "${units[@]}" --console --no-sound &
else
    "${units[@]}" &
fi
pids+=($!)
wait_for 10 "the simulated units" grep -q '^COM1=' "$demo/comports.txt"

echo "Starting the server in $demo (its output goes to $demo/server.log)."
(cd "$demo" && exec "$build/server/Vorenta" --start --web "$webport" >server.log 2>&1) &
pids+=($!)
wait_for 30 "the server's terminal port" bash -c "exec 3<>/dev/tcp/127.0.0.1/$port"
echo "The waiting-room board: http://localhost:$webport/ (statistics: http://localhost:$webport/stats)"

for counter in 1 2; do
    (cd "$demo/terminal$counter" && exec "$build/terminal/Tellamo" >tellamo.log 2>&1) &
    pids+=($!)
done
echo "Clerk terminals for counters 1 and 2 started."

if $headless; then
    # The scripted clerk: every 12 s the next customer, at counters 1 and 2 in turn.
    (
        sleeper=
        trap 'kill $sleeper 2>/dev/null; exit 0' TERM
        counter=0
        while true; do
            sleep 12 &
            sleeper=$!
            wait $sleeper || exit 0
            echo "clerk at counter $((counter + 1)): next customer"
            if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
                printf 'NN%d' "$counter" >&3
                exec 3>&-
            fi
            counter=$((1 - counter))
        done
    ) &
    pids+=($!)
    echo "Simulated customers press buttons 1 and 2 every 20 s; Ctrl-C stops the demo."
fi

wait -n "${pids[@]}" || true
echo "A part of the demo has stopped."
