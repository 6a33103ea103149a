#!/usr/bin/env bash
# Installs both packages with apt into a fresh minimal Debian root, as on a new office PC,
# and there starts the server the way its menu entry does and lets a clerk ask for the
# status of counter 1 on port 10000: the first start must answer at once, with no file
# edited. The root comes from the package source this machine uses (its apt sources).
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

echo "== The server started as its menu entry starts it, for a new user"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/vorenta.desktop")
in_root useradd --create-home --groups dialout clerk
install -d -m 700 -o "$(stat -c %u "$root/home/clerk")" "$root/home/clerk/.runtime"
mount -t proc proc "$root/proc"
# A network of its own, so that port 10000 is free whatever else runs on this machine.
unshare --net bash -s "$root" "$exec_line" <<'OFFICE'
set -euo pipefail
root=$1
exec_line=$2
ip link set lo up
chroot --userspec=clerk:clerk "$root" env -i HOME=/home/clerk USER=clerk \
    PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/home/clerk/.runtime \
    $exec_line >"$root/tmp/server.log" 2>&1 &
server=$!
reply=
for _ in $(seq 100); do
    if { exec 3<>/dev/tcp/127.0.0.1/10000; } 2>/dev/null; then
        # A clerk of counter 1 asks for the status: "RS" and the counter "0".
        printf 'RS0' >&3
        reply=$(timeout 5 head -c 9 <&3 | od -An -c | tr -s ' ')
        exec 3>&-
        break
    fi
    sleep 0.1
done
kill -TERM "$server" 2>/dev/null || true
wait "$server" || true
echo "server output:"
sed 's/^/  /' "$root/tmp/server.log"
echo "reply to RS0:$reply"
# "ST", the printer status, the next ticket "---" and "  0" waiting.
case $reply in
*"S T"*"- - -"*0*) echo "The clerk got its status on port 10000." ;;
*)
    echo "FAIL: no status reply on port 10000 from \"$exec_line\"" >&2
    exit 1
    ;;
esac
grep -q 'First start: example files copied' "$root/tmp/server.log" ||
    { echo "FAIL: the first start did not say it copied the example files" >&2; exit 1; }
OFFICE
echo "All office install checks passed."
