#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots of the office's guide (README.office.md) from the real windows of
# the built programs on a virtual display: the server's notice about a serial port that
# can't be opened, its confirmation box of a new day under a Hungarian locale (Qt's own
# buttons in Hungarian), and the clerk terminal's setup password field and setup area.
# Writes docs/server-port-notice.png, docs/new-day-box.png, docs/terminal-password.png and
# docs/terminal-setup.png.
# Argument: the build folder (default build/). Needs Xvfb and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(readlink -f "${1:-$root/build}")
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1100x760x24 -fbdir "$scratch" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Cuts the window `id` out of the virtual screen into a PNG.
shoot() {
    local id=$1 out=$2
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$id")"
    python3 "$root/scripts/xwd-to-png.py" "$scratch/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" \
        "$out"
    echo "$out: ${WIDTH}x${HEIGHT}, $(stat -c %s "$out") bytes"
}

# The server in an office folder whose COM1 names a device that is not there.
server=$scratch/server
mkdir -p "$server"
cp "$root"/packaging/examples/vorenta/{buttontext.txt,configdata.dat,irodak.txt} "$server/"
printf 'COM1=/dev/ttyUSB0\r\n' >"$server/comports.txt"
(cd "$server" && LANG=hu_HU.UTF-8 exec "$build/server/Vorenta" --start) >"$scratch/server.log" 2>&1 &
pids+=($!)
id=$(xdotool search --sync --name '^Vorenta$' | head -n1)
for _ in $(seq 50); do grep -q 'nem nyitható meg' "$scratch/server.log" && break; sleep 0.2; done
xdotool windowsize "$id" 1000 520 windowmove "$id" 0 0
shoot "$id" "$root/docs/server-port-notice.png"

# "Új nap kezdése", the menu bar's third entry, asks first: its box stays open until the
# server is stopped at the end.
xdotool mousemove --window "$id" 375 8 click 1
for _ in $(seq 50); do grep -q 'Box waiting for a click: Új nap' "$scratch/server.log" && break; sleep 0.2; done
box=$(xdotool search --name '^Vorenta$' | tail -n1)
shoot "$box" "$root/docs/new-day-box.png"

# The terminal: its setup password field, then the setup area.
terminal=$scratch/terminal
mkdir -p "$terminal"
cp "$root/packaging/examples/tellamo/ipconfig.dat" "$terminal/"
(cd "$terminal" && exec "$build/terminal/Tellamo") >/dev/null 2>&1 &
pids+=($!)
id=$(xdotool search --sync --name '^Kalvoró' | head -n1)
xdotool windowmove "$id" 0 0
sleep 1
eval "$(xdotool getwindowgeometry --shell "$id")"
# "Setup" is the menu bar's first entry.
xdotool mousemove --window "$id" 20 10 click 1
sleep 0.5
xdotool type --window "$id" 'Ravos'
shoot "$id" "$root/docs/terminal-password.png"
xdotool type --window "$id" '907'
xdotool key --window "$id" Return
shoot "$id" "$root/docs/terminal-setup.png"
