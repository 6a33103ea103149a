#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs both packages with apt into a fresh minimal Debian root, as on a new office PC,
# and there lives through an office's first day as a new user: the server started the way
# its menu entry does, on a PC without a serial device, answers a clerk's status request
# on port 10000 at once with no box waiting and says what to do about the port; a
# terminal started before the server connects by itself; the server started by hand in an
# empty folder answers on 10000; and a read-only data folder says once why the examples
# could not be copied, with no box. The root comes from the package source this machine uses (its apt sources).
# Arguments: the server package, the terminal package, a cache folder. The root with the
# packages' dependencies installed is kept there as a tarball, keyed by the source and the
# dependencies, so later runs install without downloading.
set -euo pipefail
server_deb=$(readlink -f "$1")
terminal_deb=$(readlink -f "$2")
cache=$3
[ "$(id -u)" -eq 0 ] || {
    echo "SKIP: making a Debian root needs root"
    exit 0
}

# The first Debian source of this machine: its mirror and suite.
sources=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' <<<"$sources" | head -n1)
suite=$(sed -n 's/^Suites: *\([^ ]*\).*/\1/p' <<<"$sources" | head -n1)
if [ -z "$mirror" ]; then
    read -r mirror suite < <(grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        2>/dev/null | awk '{print $2, $3}' | head -n1)
fi
[ -n "$mirror" ] && [ -n "$suite" ] || {
    echo "FAIL: no Debian package source found in /etc/apt" >&2
    exit 1
}

depends() { dpkg-deb --field "$1" Depends; }
key=$(printf '%s\n' "$mirror" "$suite" "$(depends "$server_deb")" "$(depends "$terminal_deb")" |
    sha256sum | cut -c1-16)
tarball=$cache/office-root-$key.tar
scratch=$(mktemp -d)
root=$scratch/root
cleanup() {
    umount -l "$root/proc" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

if [ ! -f "$tarball" ]; then
    echo "== A fresh $suite root from $mirror (kept in $tarball)"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1 || {
        tail -n 30 "$scratch/debootstrap.log" >&2
        echo "FAIL: debootstrap" >&2
        exit 1
    }
    # The dependencies, pulled in by installing the packages once and removing them again.
    cp "$server_deb" "$terminal_deb" "$root/tmp/"
    in_root apt-get install -y -q "/tmp/$(basename "$server_deb")" \
        "/tmp/$(basename "$terminal_deb")" >"$scratch/deps.log" 2>&1 || {
        tail -n 30 "$scratch/deps.log" >&2
        echo "FAIL: the dependencies could not be installed" >&2
        exit 1
    }
    in_root apt-get purge -y -q vorenta tellamo >/dev/null
    in_root apt-get clean
    rm -f "$root"/tmp/*.deb
    mkdir -p "$cache"
    rm -f "$cache"/office-root-*.tar
    tar -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
else
    mkdir -p "$root"
    tar -C "$root" -xf "$tarball"
fi

echo "== apt install of both packages"
cp "$server_deb" "$terminal_deb" "$root/tmp/"
in_root apt-get install -y -q "/tmp/$(basename "$server_deb")" \
    "/tmp/$(basename "$terminal_deb")" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    echo "FAIL: apt could not install the packages" >&2
    exit 1
}

echo "== The first day of a new office, for a new user"
server_exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/vorenta.desktop")
terminal_exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tellamo.desktop")
in_root useradd --create-home --groups dialout clerk
install -d -m 700 -o "$(stat -c %u "$root/home/clerk")" "$root/home/clerk/.runtime"
mount -t proc proc "$root/proc"
# A network of its own, so that port 10000 is free whatever else runs on this machine.
unshare --net bash -s "$root" "$server_exec" "$terminal_exec" <<'OFFICE'
set -euo pipefail
root=$1
server_exec=$2
terminal_exec=$3
ip link set lo up
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
# Runs a command in the root as the new user, in the folder given (relative to its home),
# with its output in /tmp/<log> of the root; prints its process id.
as_clerk() {
    local folder=$1 log=$2
    shift 2
    chroot --userspec=clerk:clerk "$root" env -i HOME=/home/clerk USER=clerk \
        PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/home/clerk/.runtime \
        sh -c 'cd "$1" && shift && exec "$@"' sh "/home/clerk/$folder" "$@" \
        >"$root/tmp/$log" 2>&1 &
    echo $!
}
# A clerk of counter 1 asks for the status on port 10000: "RS" and the counter "0". True
# when "ST", the next ticket "---" and "  0" waiting come back within 10 s.
clerk_answered() {
    local reply=
    for _ in $(seq 100); do
        if { exec 3<>/dev/tcp/127.0.0.1/10000; } 2>/dev/null; then
            printf 'RS0' >&3
            reply=$(timeout 5 head -c 9 <&3 | od -An -c | tr -s ' ')
            exec 3>&-
            break
        fi
        sleep 0.1
    done
    echo "  reply to RS0:$reply"
    case $reply in *"S T"*"- - -"*0*) return 0 ;; esac
    return 1
}
# Stops a program the orderly way and waits until it has gone (at most 10 s).
stop() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
}
show() {
    echo "  output of $1:"
    sed 's/^/    /' "$root/tmp/$1"
}
# True when process $1 (chroot, env and sh each exec the next, so it is the terminal)
# holds an established connection to port 10000 (2710 in hex).
terminal_connected() {
    local inodes
    inodes=$(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]/\1/p')
    [ -n "$inodes" ] || return 1
    awk -v inodes=" $(echo $inodes) " '$3 ~ /:2710$/ && $4 == "01" && index(inodes, " " $10 " ")' \
        /proc/net/tcp | grep -q .
}

echo "-- The menu's start on a PC without a serial device: a clerk is served, no box waits"
server=$(as_clerk . menu-server.log $server_exec)
clerk_answered || fail "no status reply on port 10000 from \"$server_exec\""
for _ in $(seq 50); do grep -q 'nem nyitható meg' "$root/tmp/menu-server.log" && break; sleep 0.2; done
stop "$server"
show menu-server.log
grep -q 'Első indítás: a mintafájlok átmásolva' "$root/tmp/menu-server.log" ||
    fail "the first start did not say it copied the example files"
grep -q 'nem nyitható meg.*comports.txt' "$root/tmp/menu-server.log" ||
    fail "the missing serial port was not reported with what to do"
! grep -q 'Box waiting for a click' "$root/tmp/menu-server.log" ||
    fail "a box waited for a click at the menu's start"

echo "-- The terminal started first connects once the server is up"
terminal=$(as_clerk . terminal.log $terminal_exec)
sleep 3
terminal_connected "$terminal" && fail "the terminal was connected before the server ran"
server=$(as_clerk . menu-server-2.log $server_exec)
connected=0
for _ in $(seq 100); do terminal_connected "$terminal" && { connected=1; break; }; sleep 0.2; done
[ $connected = 1 ] || fail "the terminal did not connect by itself once the server was up"
stop "$server"
stop "$terminal"
show terminal.log

echo "-- The start by hand in an empty folder (docs/installing.md) answers on port 10000"
mkdir -p "$root/home/clerk/byhand"
chown --reference="$root/home/clerk" "$root/home/clerk/byhand"
server=$(as_clerk byhand byhand-server.log Vorenta --start)
clerk_answered || fail "Vorenta --start in an empty folder does not answer on port 10000"
stop "$server"
show byhand-server.log

echo "-- The menu's start on a read-only, empty data folder says why, once, with no box"
data=$root/home/clerk/.local/share/vorenta
mv "$data" "$data.used"
install -d -m 555 -o "$(stat -c %u "$root/home/clerk")" "$data"
server=$(as_clerk . readonly-server.log $server_exec)
clerk_answered || fail "no status reply on port 10000 from a read-only data folder"
stop "$server"
show readonly-server.log
[ "$(grep -c 'a mintafájlok nem másolhatók át' "$root/tmp/readonly-server.log")" = 1 ] ||
    fail "the examples that could not be copied were not said once"
! grep -q 'Box waiting for a click' "$root/tmp/readonly-server.log" ||
    fail "a box waited for a click in the read-only folder"
[ $failed = 0 ]
OFFICE
echo "All office install checks passed."
