#!/usr/bin/env bash
# Times a 31-band third-octave equalizer over the same one-minute stereo file in our graphic equalizer unit and in
# sox (31 chained `equalizer` effects with the same centres, widths and gains), and prints both times and their
# ratio. Both sides read and write raw 32-bit float, so the comparison is of the filtering, not of file formats.
# Each side is also timed passing the file through unfiltered (our unit with every band at 0 dB, sox with no
# effect): that is start-up, reading and writing, which the last ratio leaves out. Our file pass is also read from
# the benchmark's own timing, which leaves out the start of the benchmark program (it loads every library of the
# tree, which takes longer than sox's whole start on a busy machine). Each time is the fastest of five runs.
#
#   bench/eq_vs_sox.sh [path/to/Dsp_bench]     (default: build/bin/Dsp_bench; needs sox)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bin/Dsp_bench}
command -v sox >/dev/null || { echo "eq_vs_sox: sox is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "eq_vs_sox: no benchmark at $bench (build with -DORVO_BENCH=ON)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw=(-t f32 -r 44100 -c 2)

# One minute of stereo pink noise at -10 dBFS.
sox -n "${raw[@]}" "$work/in.f32" synth 60 pinknoise gain -10 2>/dev/null

# The same smile curve as BM_GraphicEQFile: 8 cos(pi b / 30) dB on band b, bells 0.58 octave wide.
centres=(20 25 31.5 40 50 63 80 100 125 160 200 250 315 400 500 630 800 1000 1250 1600 2000 2500 3150 4000 5000
         6300 8000 10000 12500 16000 20000)
effects=()
for b in "${!centres[@]}"; do
    gain=$(awk -v b="$b" 'BEGIN { printf "%.4f", 8 * cos(3.14159265358979 * b / 30) }')
    effects+=(equalizer "${centres[$b]}" 0.58o "$gain")
done

now() { date +%s%N; }
best() { # the fastest of five runs, in nanoseconds
    local fastest=0
    for _ in 1 2 3 4 5; do
        local start end
        start=$(now)
        "$@" >/dev/null 2>&1
        end=$(now)
        if [ "$fastest" -eq 0 ] || [ $((end - start)) -lt "$fastest" ]; then
            fastest=$((end - start))
        fi
    done
    echo "$fastest"
}
ours() { # our fastest of five runs: "whole-run file-pass" in nanoseconds; arguments are variables for the run
    local fastest=0 fastestPass=0
    for _ in 1 2 3 4 5; do
        local start end pass
        start=$(now)
        pass=$(env ORVO_EQ_IN="$work/in.f32" "$@" "$bench" --benchmark_filter='^BM_GraphicEQFile' \
            --benchmark_format=csv 2>/dev/null | awk -F, '/^"?BM_GraphicEQFile/ { printf "%d", $3 * 1e6 }')
        end=$(now)
        if [ "$fastest" -eq 0 ] || [ $((end - start)) -lt "$fastest" ]; then
            fastest=$((end - start))
        fi
        if [ "$fastestPass" -eq 0 ] || [ "${pass:-0}" -lt "$fastestPass" ]; then
            fastestPass=${pass:-0}
        fi
    done
    echo "$fastest $fastestPass"
}

read -r ours oursPass < <(ours ORVO_EQ_OUT="$work/ours.f32")
[ -s "$work/ours.f32" ] || { echo "eq_vs_sox: our run wrote nothing" >&2; exit 1; }
read -r oursFlat oursFlatPass < <(ours ORVO_EQ_OUT="$work/flat.f32" ORVO_EQ_FLAT=1)
theirs=$(best sox "${raw[@]}" "$work/in.f32" "${raw[@]}" "$work/sox.f32" "${effects[@]}")
theirsFlat=$(best sox "${raw[@]}" "$work/in.f32" "${raw[@]}" "$work/soxflat.f32")

awk -v o="$ours" -v op="$oursPass" -v of="$oursFlat" -v ofp="$oursFlatPass" -v s="$theirs" -v sf="$theirsFlat" '
BEGIN {
    printf "graphic EQ (ours): %8.1f ms whole run, %8.1f ms its file pass   (passing through: %6.1f, %6.1f ms)\n",
        o / 1e6, op / 1e6, of / 1e6, ofp / 1e6
    printf "sox 31 equalizers: %8.1f ms whole run                         (passing through: %6.1f ms)\n",
        s / 1e6, sf / 1e6
    printf "ratio sox / ours:  %8.2f  whole runs (above 1: ours is faster)\n", s / o
    if (op > 0) {
        printf "ratio sox / ours:  %8.2f  sox whole run / our file pass (reading, filtering, writing)\n", s / op
    }
    if (op > ofp && s > sf) {
        printf "ratio sox / ours:  %8.2f  filtering alone (pass-through times taken off both)\n", (s - sf) / (op - ofp)
    } else {
        printf "ratio sox / ours:      n/a  filtering alone (a run was faster than its pass-through; try again)\n"
    }
}'
