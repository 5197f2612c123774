#!/usr/bin/env bash
# Measures the tool against its floors and writes the figures to build/bench/:
#   native.json   Google Benchmark: listing, change and the look through Steam's libraries beside
#                 their floors (medians of 9); the change beside its safe floor and beside the
#                 bare loop, a baseline, each timed alternately in one process
#   memory.tsv    peak memory of one listing of 100,000 entries, in a process per measurement
#   wine.tsv      the Windows build under Wine: the listing beside its floor, the change beside
#                 its safe floor and beside the bare MoveFileExW loop, a baseline
#   startup.tsv   start-up of CorvanSuffix.exe, the same window without the tool, a bare window
#   in_use.tsv    the click's in-use check of Corvan.exe under Wine against the plain open, with
#                 more and more processes running
#   size.tsv      bytes of CorvanSuffix.exe and of the same window without the tool
#   summary.md    every figure with its ratio to the floor
#   performance.png  the listing against folder size, and the change under Wine against the
#                 number of archives, tool and floor
# and then puts the summary, headed by the date, the commit and the machine, between the markers
# "<!-- bench:begin" and "<!-- bench:end -->" of docs/performance.md, and the plot into
# docs/performance.png: the documents' figures are this script's output, never typed.
# Usage: bash tools/bench.sh [--quick]   (--quick: fewer repetitions, the 5,000-archive change
# under Wine once and no 10,000-archive change, which alone takes several minutes)
# The folders are made once under build/*/bench-data on the build tree's disk and reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages

quick=false
[ "${1:-}" = --quick ] && quick=true
started=$(date -u +%s)
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
repetitions=9 wine_rounds=7 wine_large_rounds=3 wine_large_sizes=5000,10000 startup_rounds=15
if $quick; then
    repetitions=3 wine_rounds=3 wine_large_rounds=1 wine_large_sizes=5000 startup_rounds=5
fi

cmake --preset linux >/dev/null
cmake --build --preset linux -j2 --target corvan_bench corvan_bench_helper
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target CorvanSuffix wine_prefix corvan_bench_win \
    corvan_startup_bench corvan_in_use_bench same_window

out=$root/build/bench
mkdir -p "$out"
helper=$root/build/linux/bench/corvan_bench_helper
native_data=$root/build/linux/bench-data
wine_data=$root/build/windows/bench-data
echo "Benchmark folders: $native_data, $wine_data ($(findmnt -n -o FSTYPE -T "$root/build"))"

# ---- native: listing and change, each beside its floor, repetitions interleaved at random ----
echo "== native listing and change"
"$root/build/linux/bench/corvan_bench" --benchmark_repetitions=$repetitions \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_format=json --benchmark_out="$out/native.json" --benchmark_out_format=json \
    >/dev/null

# The median of one benchmark in microseconds: median_us NAME
median_us() {
    jq -r --arg name "$1" '.benchmarks[] | select(.run_name == $name and .aggregate_name == "median")
        | .real_time * ({"ns": 0.001, "us": 1, "ms": 1000, "s": 1000000}[.time_unit])' \
        "$out/native.json"
}

# A counter of an alternating benchmark, the median over the repetitions: median_counter NAME COUNTER
median_counter() {
    jq -r --arg name "$1" --arg counter "$2" '.benchmarks[]
        | select(.run_name == $name and .aggregate_name == "median") | .[$counter]' \
        "$out/native.json"
}

# ---- native: peak memory of one listing, each in a process of its own ----
echo "== native memory"
memory_cases=("100000 1" "100000 10" "100000 50" "1000 10" "10000 10")
printf 'entries\tpercent\tnames\twho\tbefore_kib\tpeak_kib\n' >"$out/memory.tsv"
for case in "${memory_cases[@]}"; do
    read -r entries percent <<<"$case"
    folder=$native_data/list-$entries-$percent
    "$helper" listing-folder "$folder" "$entries" "$percent"
    for who in tool floor; do
        read -r before peak names < <("$helper" memory "$who" "$folder")
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$entries" "$percent" "$names" "$who" "$before" \
            "$peak" >>"$out/memory.tsv"
    done
done

# ---- Wine: the Windows build's listing and change ----
echo "== Wine listing and change"
for entries in 1000 10000 100000; do
    "$helper" listing-folder "$wine_data/list-$entries-10" "$entries" 10
done
for archives in 1000 5000 10000; do
    for who in tool floor safe; do
        "$helper" change-folder "$wine_data/change-$who-$archives" "$archives"
    done
done
use_build_wine_prefix "$root"
export LC_ALL=C.UTF-8
wine build/windows/bench/corvan_bench_win.exe "$wine_data" $wine_rounds 1000,10000,100000 0 \
    >"$out/wine.tsv"
# The changes with the program and its Wine server on one core, the server started so: each
# request to the server wakes the other process, and on a virtual machine a wake-up on the other
# core can make the same change five times slower from one minute to the next.
wineserver -k 2>/dev/null || true
taskset -c 0 wine build/windows/bench/corvan_bench_win.exe "$wine_data" $wine_rounds 0 1000 \
    >>"$out/wine.tsv"
# The bare MoveFileExW loop looks up each new name by reading the whole folder, so 10,000 renames
# take a minute or more; fewer rounds keep the run short.
taskset -c 0 wine build/windows/bench/corvan_bench_win.exe "$wine_data" $wine_large_rounds 0 \
    $wine_large_sizes >>"$out/wine.tsv"
wineserver -k 2>/dev/null || true

# ---- the program's size beside the same window without the tool, built alike ----
printf 'CorvanSuffix\t%s\nsame window\t%s\n' "$(stat -c %s build/windows/CorvanSuffix.exe)" \
    "$(stat -c %s build/windows/bench/same_window.exe)" >"$out/size.tsv"

# ---- Wine: start-up on a virtual display ----
echo "== Wine start-up"
rm -rf "$out/startup"
xvfb-run -a -s "-screen 0 1024x768x24" wine build/windows/bench/corvan_startup_bench.exe \
    "$out/startup" $startup_rounds >"$out/startup.tsv" 2>/dev/null
wineserver -k 2>/dev/null || true

# ---- Wine: the click's look through /proc for a game of any prefix, by process count ----
echo "== Wine in-use check"
in_use_file=$out/in-use-Corvan.exe
truncate -s 4M "$in_use_file"
: >"$out/in_use.tsv"
for extra in 0 250 1000; do
    sleepers=()
    for _ in $(seq "$extra"); do
        sleep 600 &
        sleepers+=($!)
    done
    wine build/windows/bench/corvan_in_use_bench.exe "$in_use_file" >>"$out/in_use.tsv"
    kill "${sleepers[@]}" 2>/dev/null || true
    wait "${sleepers[@]}" 2>/dev/null || true
done
rm -f "$in_use_file"
wineserver -k 2>/dev/null || true

# ---- summary ----
wine_figure() {  # wine_figure KIND SIZE COLUMN  (3 tool ms, 4 floor ms, 5 ratio, 6 rounds' ratio)
    awk -F'\t' -v k="$1" -v s="$2" -v c="$3" '$1 == k && $2 == s { print $c }' "$out/wine.tsv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print "-"; else printf "%.2f", a / b }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print ""; else printf "%.6g", a / b }'; }
ms() { awk -v a="$1" -v d="$2" 'BEGIN { if (a == "") print "-"; else printf "%.*f", d, a }'; }
{
    echo "| Measurement | Tool | Floor | Ratio |"
    echo "|---|---:|---:|---:|"
    for entries in 1000 10000 100000; do
        tool=$(median_us "BM_Listing/$entries") floor=$(median_us "BM_ListingFloor/$entries")
        echo "| Native listing, $entries entries | $(ms "$tool" 0) µs | $(ms "$floor" 0) µs | $(ratio "$tool" "$floor") |"
    done
    for archives in 1000 10000; do
        tool=$(median_us "BM_Change/$archives") floor=$(median_us "BM_ChangeFloor/$archives")
        echo "| Native change, $archives archives, beside the bare loop (a baseline) | $(ms "$(div "$tool" 1000)" 1) ms | *$(ms "$(div "$floor" 1000)" 1) ms* | $(ratio "$tool" "$floor") |"
    done
    for archives in 1000 10000; do
        name=BM_ChangeBesideSafeFloor/$archives/iterations:21
        tool=$(median_counter "$name" tool_ms) floor=$(median_counter "$name" floor_ms)
        echo "| **Native change, $archives archives, beside its safe floor** (alternating, settled disk) | $(ms "$tool" 1) ms | $(ms "$floor" 1) ms | **$(ms "$(median_counter "$name" ratio)" 2)** |"
    done
    echo "| Native change, no archive (field write, flush, listing) | $(ms "$(div "$(median_us BM_ChangeWithoutArchives)" 1000)" 2) ms | | |"
    echo "| Native in-use check of Corvan.exe | $(ms "$(median_us BM_InUseCheck)" 1) µs | | |"
    tool=$(median_us BM_SteamLook) floor=$(median_us BM_SteamLookFloor)
    echo "| Native look through Steam's libraries, 10 of 100 games each, beside a bare opendir walk | $(ms "$tool" 0) µs | $(ms "$floor" 0) µs | $(ratio "$tool" "$floor") |"
    for entries in 1000 10000 100000; do
        echo "| Wine listing, $entries entries | $(ms "$(wine_figure listing $entries 3)" 1) ms | $(ms "$(wine_figure listing $entries 4)" 1) ms | $(ms "$(wine_figure listing $entries 5)" 2) |"
    done
    # A quick run measures no change of 10,000 archives: its rows are left out.
    wine_sizes=$(awk -F'\t' '$1 == "change" { print $2 }' "$out/wine.tsv")
    for archives in $wine_sizes; do
        echo "| **Wine change, $archives archives, beside its safe floor** (median of the rounds' ratios) | $(ms "$(wine_figure change-safe $archives 3)" 0) ms | $(ms "$(wine_figure change-safe $archives 4)" 0) ms | **$(ms "$(wine_figure change-safe $archives 6)" 2)** |"
    done
    for archives in $wine_sizes; do
        echo "| Wine change, $archives archives, beside the baseline (the bare MoveFileExW loop) | $(ms "$(wine_figure change $archives 3)" 0) ms | $(ms "$(wine_figure change $archives 4)" 0) ms | $(ms "$(wine_figure change $archives 5)" 2) |"
    done
    echo
    echo "| Listing's peak memory | Names kept | Tool: peak − before | Floor: peak − before |"
    echo "|---|---:|---:|---:|"
    for case in "${memory_cases[@]}"; do
        read -r entries percent <<<"$case"
        awk -F'\t' -v e="$entries" -v p="$percent" '
            $1 == e && $2 == p { grow[$4] = $6 - $5; names = $3; peak[$4] = $6 }
            END { printf "| %d entries, %d %% matching | %d | %d KiB (peak %d KiB) | %d KiB (peak %d KiB) |\n",
                  e, p, names, grow["tool"], peak["tool"], grow["floor"], peak["floor"] }' "$out/memory.tsv"
    done
    echo
    echo "| Start-up under Wine (median of $startup_rounds) | Median | Fastest | Slowest |"
    echo "|---|---:|---:|---:|"
    awk -F'\t' '$1 == "startup" { printf "| %s | %s ms | %s ms | %s ms |\n", $2, $3, $4, $5 }' "$out/startup.tsv"
    awk -F'\t' '$1 == "ratio" { printf "\nStart-up ratio of CorvanSuffix to the %s: %s\n", $2, $3 }' "$out/startup.tsv"
    echo
    echo "| In-use check at a click under Wine (median of 21) | Processes | Tool | Floor: the open alone | Ratio |"
    echo "|---|---:|---:|---:|---:|"
    awk -F'\t' '$1 == "in_use" { printf "| Corvan.exe | %d | %.2f ms | %.3f ms | %s |\n", $2, $3, $4, $5 }' "$out/in_use.tsv"
    awk -F'\t' '$1 == "in_use" { if (!n++) { p0 = $2; t0 = $3 } p1 = $2; t1 = $3 }
        END { if (p1 > p0) printf "\nThe look grows by %.3f ms per process running.\n", (t1 - t0) / (p1 - p0) }' \
        "$out/in_use.tsv"
    echo
    echo "| Program (MinSizeRel, static, stripped) | Bytes | Ratio to the same window |"
    echo "|---|---:|---:|"
    awk -F'\t' '{ size[NR] = $2; name[NR] = $1 }
        END { for (i = 1; i <= NR; i++) printf "| %s | %d | %.2f |\n", name[i], size[i], size[i] / size[2]
              printf "| the tool itself (the difference) | %d | |\n", size[1] - size[2] }' \
        "$out/size.tsv"
} >"$out/summary.md"

# ---- plot: listing time against folder size; the change under Wine against its archives ----
{
    echo "# entries native_tool_ms native_floor_ms wine_tool_ms wine_floor_ms"
    for entries in 1000 10000 100000; do
        echo "$entries $(div "$(median_us "BM_Listing/$entries")" 1000) $(div "$(median_us "BM_ListingFloor/$entries")" 1000)" \
            "$(wine_figure listing $entries 3) $(wine_figure listing $entries 4)"
    done
} >"$out/listing.dat"
{
    echo "# archives wine_tool_s wine_baseline_s wine_safe_floor_s"
    for archives in 1000 5000 10000; do
        tool=$(wine_figure change $archives 3)
        [ -n "$tool" ] && echo "$archives $(div "$tool" 1000) $(div "$(wine_figure change $archives 4)" 1000)" \
            "$(div "$(wine_figure change-safe $archives 4)" 1000)"
    done
} >"$out/change.dat"
gnuplot <<GNUPLOT
set terminal pngcairo size 1200,520 font "DejaVu Sans,11"
set output "$out/performance.png"
set multiplot layout 1,2
set title "Listing the archives of a folder (a tenth of the entries carry .pak)"
set xlabel "entries in the folder"
set ylabel "time per listing (ms)"
set logscale xy
set format x "%.0f"
set xrange [700:140000]
set key top left
set grid
plot "$out/listing.dat" using 1:4 with linespoints lw 2 pt 7 lc rgb "#c0392b" title "Wine: listArchives", \
     "" using 1:5 with linespoints lw 2 pt 6 dt 2 lc rgb "#e67e22" title "Wine: FindFirstFileExW floor", \
     "" using 1:2 with linespoints lw 2 pt 5 lc rgb "#1f618d" title "native: listArchives", \
     "" using 1:3 with linespoints lw 2 pt 4 dt 2 lc rgb "#48c9b0" title "native: readdir floor"
set title "A change under Wine, from the click to the last rename"
set xlabel "archives in the folder"
set ylabel "time per change (s)"
set logscale xy
set xrange [700:14000]
plot "$out/change.dat" using 1:2 with linespoints lw 2 pt 7 lc rgb "#c0392b" title "Wine: applySuffixChange", \
     "" using 1:4 with linespoints lw 2 pt 4 dt 2 lc rgb "#48c9b0" title "Wine: safe floor", \
     "" using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb "#e67e22" title "Wine: MoveFileExW loop (baseline)"
unset multiplot
GNUPLOT

# ---- the figures of docs/performance.md: the summary between its markers, and the plot ----
finished=$(date -u +%s)
commit="\`$(git rev-parse --short HEAD 2>/dev/null || echo "(no git checkout)")\`"
[ -z "$(git status --porcelain 2>/dev/null)" ] || commit="$commit with uncommitted changes"
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
run=full
$quick && run="quick (--quick: fewer rounds, rough)"
{
    echo "<!-- bench:begin: written by tools/bench.sh; a new run replaces everything up to bench:end -->"
    echo "Measured by \`bash tools/bench.sh\` on $(date -u -d "@$started" '+%-d %B %Y, %H:%M')–$(date -u -d "@$finished" '+%H:%M') UTC,"
    echo "a $run run of $(( (finished - started + 30) / 60 )) minutes, at commit $commit,"
    # The kernel's release to its minor number: a longer one reads as a version of the tool to
    # DocumentsNameOnlyTheProjectVersion.
    echo "on $cpu, $(nproc) cores, $memory, Linux $(uname -r | cut -d . -f 1,2), $(wine --version),"
    echo "benchmark folders on $(findmnt -n -o FSTYPE -T "$root/build"); load average $load_before before the run,"
    echo "$(cut -d ' ' -f 1-3 /proc/loadavg) after it. In italics: baselines, not floors."
    echo
    cat "$out/summary.md"
    echo
    echo "![Listing time against folder size; a change under Wine against its number of archives](performance.png)"
    echo "<!-- bench:end -->"
} >"$out/figures.md"
awk -v figures="$out/figures.md" '
    /^<!-- bench:begin/ { while ((getline line <figures) > 0) print line; skipping = 1; next }
    /^<!-- bench:end -->/ { skipping = 0; next }
    !skipping' docs/performance.md >"$out/performance.md"
grep -q '^<!-- bench:begin' docs/performance.md ||
    { echo "docs/performance.md has no bench:begin marker" >&2; exit 1; }
mv "$out/performance.md" docs/performance.md
cp "$out/performance.png" docs/performance.png

cat "$out/figures.md"
echo "Figures in $out and docs/performance.md; plot: docs/performance.png"
