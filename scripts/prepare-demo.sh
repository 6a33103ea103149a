#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fills the demo working folder: the server's example files (ticket texts and counter names
# in Windows-1250 with CR LF, settings with the units on COM1), and one folder per clerk
# terminal (terminal1/, terminal2/) whose ipconfig.dat points at the server on this
# machine with counters 1 and 2. Files already there stay as they are, but for the
# terminals' TCP port (the second argument, 10000 by default), which the server's settings
# and both ipconfig.dat get on every run.
#   prepare-demo.sh <folder> [TCP port]
set -euo pipefail
demo=$1
port=${2:-10000}
mkdir -p "$demo"
write_bytes() { # file, then printf escapes of its bytes
    local file=$1
    [ -e "$demo/$file" ] && return 0
    mkdir -p "$(dirname "$demo/$file")"
    printf '%b' "$2" >"$demo/$file"
}
int32() { # a number as 4 little-endian bytes in printf escapes
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}
# The example files the server package ships for an office's first start: counter names,
# ticket texts, settings (TCP port 10000, the units on COM1) and the web board's web.ini.
for example in "$(dirname "$0")"/../packaging/examples/vorenta/*; do
    [ -e "$demo/$(basename "$example")" ] || cp "$example" "$demo/"
done
# ipconfig.dat: host length, 16 host bytes, 3 filler bytes, port, counter index.
host=127.0.0.1
host_bytes=$(printf '%s' "$host" | od -An -tx1 | tr -s ' ' | sed 's/ /\\x/g')
padding=$(printf '\\x00%.0s' $(seq $((16 - ${#host} + 3))))
for counter in 1 2; do
    write_bytes "terminal$counter/ipconfig.dat" \
        "\\x$(printf %02x ${#host})$host_bytes$padding$(int32 $port)$(int32 $((counter - 1)))"
done
# The port, in place: bytes 4 and 5 of configdata.dat, bytes 20 to 23 of ipconfig.dat.
write_at() { # file, offset, printf escapes of the bytes
    printf '%b' "$3" | dd of="$demo/$1" bs=1 seek="$2" conv=notrunc status=none
}
write_at configdata.dat 4 "$(int32 "$port" | cut -c1-8)"
for counter in 1 2; do
    write_at "terminal$counter/ipconfig.dat" 20 "$(int32 "$port")"
done
