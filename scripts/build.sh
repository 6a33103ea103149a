#!/usr/bin/env bash
# Configures and builds into the folder given (default build/); further arguments go to
# CMake, for example -DCALLING_SANITIZE=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
