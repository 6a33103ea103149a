#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Hungarian voice sample set of the units from text: one WAV file per row of
# the voice sample list, spoken by espeak-ng's Hungarian voice or drawn as a tone with
# sox, and the sample list file voice-list.txt that the server's "Betöltés" loads (two
# lines a row, description and path, Windows-1250, CR LF).
#
# Every sample is what the units play: 15625 Hz, 16-bit mono PCM, silence trimmed at
# both ends with a 5 ms fade so that joined samples flow without clicks, brought to
# one loudness (RMS level), and filled up with silence to whole voice memory
# pages of 264 samples. A set already made here from the same inputs is kept.
#
# Usage: make-voice-set.sh <folder>
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <folder>" >&2
    exit 2
fi
for tool in espeak-ng sox soxi sha256sum iconv; do
    if ! command -v "$tool" >/dev/null; then
        echo "make-voice-set: $tool is missing (Debian packages espeak-ng, sox)" >&2
        exit 1
    fi
done
mkdir -p "$1"
out=$(cd "$1" && pwd)

rate=15625
page=264        # 16-bit samples in one page of the voice memory
speed=210       # words a minute: the longest call must stay under 5 s
speech_level=-20 # RMS dBFS, the same for every spoken row
tone_level=-24   # the tones a little below the speech, so that the chime doesn't startle

# Row (sample number in hexadecimal) | description in the list | what it is: "say TEXT"
# or "tone <sox synth arguments>". Rows not listed stay empty.
rows=(
    "00|gong (tesztpanel)|tone synth 0.9 sine 220 sine 330 fade q 0.005 0.9 0.8"
    "01|hangjelzés a hívás előtt|tone synth 0.12 sine 988 fade q 0.005 0.12 0.05 : synth 0.22 sine 784 fade q 0.005 0.22 0.17"
    "02|a|say a"
    "03|az|say az"
    "04|-as|say as"
    "05|-es|say es"
    "07|kérjük|say kérjük"
    "0C|sorszámú|say sorszámú"
    "11|száz|say száz"
    "12|kétszáz|say kétszáz"
    "13|háromszáz|say háromszáz"
    "14|négyszáz|say négyszáz"
    "15|ötszáz|say ötszáz"
    "16|hatszáz|say hatszáz"
    "17|hétszáz|say hétszáz"
    "18|nyolcszáz|say nyolcszáz"
    "19|kilencszáz|say kilencszáz"
    "21|tíz|say tíz"
    "22|húsz|say húsz"
    "23|harminc|say harminc"
    "24|negyven|say negyven"
    "25|ötven|say ötven"
    "26|hatvan|say hatvan"
    "27|hetven|say hetven"
    "28|nyolcvan|say nyolcvan"
    "29|kilencven|say kilencven"
    "2A|tizen|say tizen"
    "2B|huszon|say huszon"
    "30|nulla (tesztpanel)|say nulla"
    "31|egyes|say egyes"
    "32|kettes|say kettes"
    "33|hármas|say hármas"
    "34|négyes|say négyes"
    "35|ötös|say ötös"
    "36|hatos|say hatos"
    "37|hetes|say hetes"
    "38|nyolcas|say nyolcas"
    "39|kilences|say kilences"
    "40|ügyfelet|say ügyfelet"
    "50|pulthoz|say pulthoz"
)

# What the set is made from: this script (rows and settings), the two programs'
# versions and the folder, whose path goes into the list.
inputs=$({
    cat "$0"
    espeak-ng --version
    sox --version
    echo "$out"
} | sha256sum | cut -d' ' -f1)
up_to_date() {
    [ -f "$out/voice-list.txt" ] && [ "$(cat "$out/.inputs" 2>/dev/null)" = "$inputs" ] ||
        return 1
    local row
    for row in "${rows[@]}"; do
        [ -f "$out/row-${row%%|*}.wav" ] || return 1
    done
}
if up_to_date; then
    echo "voice set in $out is up to date"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$out/.inputs" "$out"/row-*.wav

declare -A description path
for row in "${rows[@]}"; do
    IFS='|' read -r number text source <<<"$row"
    kind=${source%% *}
    arguments=${source#* }
    if [ "$kind" = say ]; then
        espeak-ng -v hu -s "$speed" -w "$work/source.wav" "$arguments"
        level=$speech_level
    else
        # shellcheck disable=SC2086 # the synth arguments are words of their own
        sox -n -r "$rate" -b 16 -c 1 "$work/source.wav" $arguments
        level=$tone_level
    fi
    sox "$work/source.wav" -r "$rate" -b 16 -c 1 -e signed-integer "$work/trimmed.wav" \
        silence 1 0.01 1% fade q 0.005 reverse silence 1 0.01 1% fade q 0.005 reverse
    # Brought to the row level; when that raises it, the limiter keeps the loudest
    # syllables from clipping (sox's limiter misbehaves on a lowering gain).
    rms=$(sox "$work/trimmed.wav" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
    gain=$(awk -v level="$level" -v rms="$rms" 'BEGIN { printf "%.2f", level - rms }')
    limiter=()
    case "$gain" in -*) ;; *) limiter=(-l) ;; esac
    samples=$(soxi -s "$work/trimmed.wav")
    file="$out/row-$number.wav"
    sox "$work/trimmed.wav" "$file" gain "${limiter[@]}" "$gain" \
        pad 0 "$(((page - samples % page) % page))s"
    description[$number]=$text
    path[$number]=$file
done

for ((sample = 0; sample < 132; sample++)); do
    number=$(printf '%02X' "$sample")
    printf '%s\r\n%s\r\n' "${description[$number]:-}" "${path[$number]:-}"
done | iconv -f UTF-8 -t WINDOWS-1250 >"$work/voice-list.txt"
mv "$work/voice-list.txt" "$out/voice-list.txt"
echo "$inputs" >"$out/.inputs"
echo "voice set of ${#rows[@]} samples in $out, list $out/voice-list.txt"
