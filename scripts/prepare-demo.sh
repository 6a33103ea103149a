#!/usr/bin/env bash
# Fills the demo working folder: ticket texts and counter names (Windows-1250, CR LF) and
# the server's settings (TCP port 10000, the units on COM1) in the folder given, and one
# folder per clerk terminal (terminal1/, terminal2/) whose ipconfig.dat points at the
# server on this machine with counters 1 and 2. Files already there stay as they are.
set -euo pipefail
demo=$1
port=10000
mkdir -p "$demo"
write_lines() { # file, then its lines
    local file=$1
    shift
    [ -e "$demo/$file" ] && return 0
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t WINDOWS-1250 >"$demo/$file"
}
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
write_lines irodak.txt "Kovács Anna" "Szabó Péter" "Tóth Éva" "Nagy Gábor" \
    "Pénztár" "Ügyfélszolgálat" "Információ" "Vezető"
write_lines buttontext.txt \
    "Befizetés" "Pénztár" \
    "Ügyintézés" "Általános" \
    "Adóügyek" "Bevallás" \
    "Építésügy" "Engedélyek" \
    "Anyakönyv" "Születés, házasság" \
    "Okmányiroda" "Személyi igazolvány" \
    "Információ" "Tájékoztatás" \
    "Panaszügyek" "Észrevételek" \
    "Városháza" "Ügyfélszolgálat" "Köszönjük türelmét!"
# configdata.dat: port index 0 (COM1), the TCP port as 16 bits, cut time 100, display
# and printer volume 200, each call announced twice.
write_bytes configdata.dat "$(int32 0)\\x$(printf %02x $((port & 255)))\\x$(printf %02x $((port >> 8)))\\x64\\xc8\\xc8\\x02"
# ipconfig.dat: host length, 16 host bytes, 3 filler bytes, port, counter index.
host=127.0.0.1
host_bytes=$(printf '%s' "$host" | od -An -tx1 | tr -s ' ' | sed 's/ /\\x/g')
padding=$(printf '\\x00%.0s' $(seq $((16 - ${#host} + 3))))
for counter in 1 2; do
    write_bytes "terminal$counter/ipconfig.dat" \
        "\\x$(printf %02x ${#host})$host_bytes$padding$(int32 $port)$(int32 $((counter - 1)))"
done
