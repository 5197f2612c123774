#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer, UBSan) and runs every fuzz target
# for a bounded time on a copy of its seed corpus in the build tree, so the committed corpus never
# grows. Prints how many inputs each target ran; fails when any target finds a failing input,
# which it leaves in build/fuzz/findings/.
# Usage: fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages

build_preset fuzz

build=$root/build/fuzz
findings=$build/findings
mkdir -p "$findings"
# Every target the build made, each with a seed corpus of its own.
mapfile -t targets <"$build/fuzz_targets.txt"
for target in "${targets[@]}"; do
    if [ ! -d "fuzz/corpus/$target" ]; then
        echo "fuzz_$target has no seed corpus in fuzz/corpus/$target/" >&2
        exit 1
    fi
done

failed=()
summary=()
for target in "${targets[@]}"; do
    work=$build/corpus/$target
    rm -rf "$work"
    mkdir -p "$work"
    cp -R "fuzz/corpus/$target/." "$work/"
    log=$build/$target.log
    echo "== fuzz_$target for ${seconds}s"
    status=0
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work" >"$log" 2>&1 ||
        status=$?
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
    if [ "$status" -ne 0 ]; then
        # The property that failed, the input and what the core gave, then the sanitizer's report.
        grep -A 12 -E '^\*\*\* property failed|^==[0-9]+==ERROR' "$log" | head -n 40 || tail -n 40 "$log"
        grep -E '^artifact_prefix|Test unit written to' "$log" || true
        failed+=("$target")
        summary+=("fuzz_$target: FAILED (log: $log)")
    else
        summary+=("fuzz_$target: ${runs:-?} inputs in ${seconds}s, no failure")
    fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found failures in: ${failed[*]}" >&2
    exit 1
fi
