#!/usr/bin/env bash
# Fills a working folder with demo ticket texts and counter names (Windows-1250, CR LF),
# leaving files that are already there as they are.
set -euo pipefail
demo=$1
mkdir -p "$demo"
write_lines() { # file, then its lines
    local file=$1
    shift
    [ -e "$demo/$file" ] && return 0
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t WINDOWS-1250 >"$demo/$file"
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
    "Polgármesteri Hivatal" "Ügyfélszolgálat" "Köszönjük türelmét!"
