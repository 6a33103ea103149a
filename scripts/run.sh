#!/usr/bin/env bash
# The run command: installs what is missing, builds, prepares a demo working folder and
# starts the server window in it. Without a display it starts a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

demo=${DEMO_DIR:-$root/demo}
"$root/scripts/prepare-demo.sh" "$demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting a virtual one (Xvfb on :99)."
    Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=:99
    sleep 1
fi

cd "$demo"
echo "Starting the server in $demo (Ctrl-C closes it and saves its settings)."
"$root/build/server/Vorenta" "$@" &
server=$!
trap 'kill -TERM $server 2>/dev/null || true; wait $server 2>/dev/null || true; kill ${xvfb:-} 2>/dev/null || true' INT TERM EXIT
wait $server
