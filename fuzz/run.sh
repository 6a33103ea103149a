#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for the given seconds (default 60), or only the targets
# named after the seconds (busreplies, configdata, ...). FUZZ_RUNS, when set, also ends a
# target after that many runs. Prints the runs and the outcome of every target; the
# exit status is 1 when any target found a crash, a leak or a time-out. New inputs go to
# build-fuzz/corpus/<target>/, a failing input to build-fuzz/artifacts/<target>/.
# AddressSanitizer keeps only 16 MB of freed memory in quarantine: an input is small,
# and the default 256 MB halves the runs per second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCALLING_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz-targets >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for seeds in "$root"/fuzz/corpus/*/; do
        targets+=("$(basename "$seeds")")
    done
fi

failed=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target/
    log=$build/logs/$target.log
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$artifacts")
    [ -n "${FUZZ_RUNS:-}" ] && options+=(-runs="$FUZZ_RUNS")
    status=0
    ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/fuzz-$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        outcome="no crash"
    else
        outcome="FAILED (exit $status, see $log)"
        failed=1
    fi
    printf '%-16s %12s runs in %5s s  %s\n' "$target" "${runs:-?}" "${time:-?}" "$outcome"
done
exit $failed
