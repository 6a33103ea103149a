#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of scripts/packages.txt that are missing: with `run`, only
# those of its [run] part (what the run command needs); without, all of them (the test
# command's, which builds, tests and packages).
#   install-deps.sh [run]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-all}" in
run) parts='[run]' ;;
all) parts='[run] [test]' ;;
*)
    echo "usage: install-deps.sh [run]" >&2
    exit 2
    ;;
esac
# What installed packages provide counts as installed (a Node.js that brings its own npm
# provides npm, and conflicts with Debian's).
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
    sed -n 's/^ii  *//p' | tr ',' '\n' | sed 's/(.*//; s/ //g' | sed '/^$/d')
missing=()
part=
while read -r package; do
    case "$package" in
    '' | '#'*) continue ;;
    '['*']')
        part=$package
        continue
        ;;
    esac
    [[ " $parts " == *" $part "* ]] || continue
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' &&
        ! grep -qx "$package" <<<"$provided"; then
        missing+=("$package")
    fi
done <"$here/packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "These packages are missing; run this as root to install them." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
