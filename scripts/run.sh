#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The run command, the whole system on one machine: installs what running needs, builds,
# prepares a demo working folder, then starts the simulated display and printer units
# (with simulated customers on buttons 1 to 4), the server with --start and its web board,
# two clerk terminals for counters 1 and 2, and a scripted clerk that calls the next
# customer at counters 3 and 4 in turn. Without a display it starts a virtual one and
# prints the units' trace. The terminals' TCP port and the web board's port are
# DEMO_TCP_PORT and DEMO_WEB_PORT, by default 10000 and 8080, or the next free ones when
# those are taken. Ctrl-C stops everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
demo=${DEMO_DIR:-$root/demo}

listening() { # port: something on this machine accepts connections on it
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
# A port given in the environment is used or the demo stops; the default, when taken,
# gives way to the next free one.
choose_port() { # variable name, default
    local given=${!1:-} port=$2
    if [ -n "$given" ]; then
        if ! [[ "$given" =~ ^[0-9]+$ ]] || [ "$given" -lt 1 ] || [ "$given" -gt 65535 ]; then
            echo "$1=$given is not a port (1 to 65535)." >&2
            return 1
        fi
        if listening "$given"; then
            echo "Port $given ($1) is taken by another program." >&2
            return 1
        fi
        echo "$given"
        return 0
    fi
    while listening "$port" || [ "$port" = "${taken:-}" ]; do
        port=$((port + 1))
    done
    echo "$port"
}
port=$(choose_port DEMO_TCP_PORT 10000)
taken=$port
webport=$(choose_port DEMO_WEB_PORT 8080)
[ "$port" != "$webport" ] || { echo "DEMO_TCP_PORT and DEMO_WEB_PORT are the same." >&2; exit 1; }

"$root/scripts/install-deps.sh" run
BUILD_TARGETS="Vorenta Tellamo unit-simulator voice-memory" "$root/scripts/build.sh" "$build"
"$root/scripts/prepare-demo.sh" "$demo" "$port"
# The Hungarian voice set (made once, kept while its inputs stay the same), its sample
# list for the server's "Betöltés", and the units' voice memory built from that list, so
# that the first call is heard.
"$root/tools/voiceset/make-voice-set.sh" "$demo/voice-set"
(cd "$demo" && "$build/tools/voiceset/voice-memory" voice-set/voice-list.txt voice-memory.bin)
# The web board speaks each call from the same list, and shows the phone page's address
# as a QR code: this machine's first address on the network, as a phone beside it reaches
# it (this machine alone when it has none).
# Both go right under [web], whatever sections follow it (a [kiosk] turned on).
grep -q '^voicelist=' "$demo/web.ini" || sed -i '/^\[web\]/a voicelist=voice-set/voice-list.txt' "$demo/web.ini"
address=$(hostname -I 2>/dev/null | awk '{ print $1 }')
ticketpage="http://${address:-127.0.0.1}:$webport/ticket"
sed -i '/^;\?ticketpage=/d' "$demo/web.ini"
sed -i "/^\[web\]/a ticketpage=$ticketpage" "$demo/web.ini"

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
    # The screen is kept as an XWD file in the demo folder (-fbdir), for a look at it.
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -fbdir "$demo" 3>"$displayfile" \
        >/dev/null 2>&1 &
    pids+=($!)
    wait_for 10 "the virtual display" test -s "$displayfile"
    DISPLAY=:$(head -n1 "$displayfile")
    export DISPLAY
    rm -f "$displayfile"
    echo "No display found: running on a virtual one ($DISPLAY). To look at it:" \
        "python3 scripts/xwd-to-png.py $demo/Xvfb_screen0 0 0 1920 1080 screen.png"
fi

# The units write the line they play on into the server's port map as COM1. The first
# customers come at once (buttons 1 and 3), then one every 20 s: each ticket pauses the bus
# for 10 s of printing, and calls go out between the pauses.
rm -f "$demo/comports.txt"
units=("$build/tools/unitsim/unit-simulator" --workdir "$demo" --com 1 --press 1,3
    --customers 3 --buttons "1-4" --voice-dir "$demo/voice"
    --voice-memory "$demo/voice-memory.bin")
if $headless; then
    "${units[@]}" --console --no-sound &
else
    "${units[@]}" &
fi
pids+=($!)
wait_for 10 "the simulated units" grep -q '^COM1=' "$demo/comports.txt"

echo "Starting the server in $demo (its output goes to $demo/server.log)."
: >"$demo/server.log"
(cd "$demo" && exec "$build/server/Vorenta" --start --web "$webport" >server.log 2>&1) &
pids+=($!)
wait_for 30 "the server's terminal port $port" listening "$port" ||
    { tail -n 5 "$demo/server.log" >&2; exit 1; }
# The server says on its standard error whether the web pages listen; a failure is shown
# here, not left in the log.
wait_for 30 "the web board's start" grep -q '^Web board on \|^Web pages not started' \
    "$demo/server.log"
if grep -q '^Web pages not started' "$demo/server.log"; then
    grep '^Web pages not started' "$demo/server.log" >&2
else
    echo "The waiting-room board: http://localhost:$webport/ (statistics:" \
        "http://localhost:$webport/stats); it answers on every address of this machine."
    echo "Its QR code leads phones to $ticketpage"
fi
echo "Clerk terminals: TCP port $port."

# Moves the window of a program to x, 0 once it shows (a screen with no window manager,
# as the virtual one, opens every window in the same corner).
place_window() { # pid, x
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n1)
    [ -z "$window" ] || xdotool windowmove "$window" "$2" 0 2>/dev/null || true
}
# Beside the server's window (1000 px wide) where the screen is wide enough.
width=$(xdotool getdisplaygeometry 2>/dev/null | cut -d' ' -f1)
x=$([ "${width:-0}" -ge 1900 ] && echo 1010 || echo 0)
for counter in 1 2; do
    (cd "$demo/terminal$counter" && exec "$build/terminal/Tellamo" >tellamo.log 2>&1) &
    pids+=($!)
    place_window $! $x &
    x=$((x + 440))
done
echo "Clerk terminals for counters 1 and 2 started, side by side."

# The scripted clerk, at counters of its own: every 12 s the next customer, at counters 3
# and 4 in turn, so that the board moves while nobody clicks.
(
    sleeper=
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    counter=2
    while true; do
        sleep 12 &
        sleeper=$!
        wait $sleeper || exit 0
        echo "clerk at counter $((counter + 1)): next customer"
        if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
            printf 'NN%d' "$counter" >&3
            exec 3>&-
        fi
        counter=$((5 - counter))
    done
) &
pids+=($!)
echo "Simulated customers press buttons 1 to 4 every 20 s; a scripted clerk serves counters 3" \
    "and 4; Ctrl-C stops the demo."


wait -n "${pids[@]}" || true
echo "A part of the demo has stopped."
