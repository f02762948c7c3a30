#!/bin/sh
# history_bench.sh BUILD [COUNT]: satbeep-history over COUNT (default 200)
# generated ten-minute passes (11025 Hz, 8-bit, 600 beeps each), from
# scratch and again (nothing new), with -j 1, 2 and one process per core;
# then with one recording in ten changed. Prints the wall times and the
# processor they were measured on.
set -eu
build=$1
count=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mission"
i=1
while [ "$i" -le "$count" ]; do
    day=$(( (i - 1) % 28 + 1 ))
    month=$(( (i - 1) / 28 % 12 + 1 ))
    name=$(printf 'gqrx_2026%02d%02d_%02d0000_145800000.wav' "$month" "$day" $(( (i - 1) / 336 % 24 )))
    "$build/satbeep-synth" --quiet --seed "$i" --beeps 600 --start $(( i % 50 - 25 )) --drift 3 "$work/mission/$name" >/dev/null
    i=$((i + 1))
done
cores=$(nproc)
seconds() {  # seconds COMMAND...: the wall time of one run
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -1), family $(lscpu | sed -n 's/^CPU family: *//p'), model $(lscpu | sed -n 's/^Model: *//p'), $cores cores"
echo "$count recordings of ten minutes ($(du -sh "$work/mission" | cut -f1))"
printf '%-8s %12s %12s %14s\n' jobs scratch_s again_s tenth_changed_s
for jobs in 1 2 "$cores"; do
    out="$work/out-$jobs"
    scratch=$(seconds "$build/satbeep-history" -j "$jobs" --out "$out" 256 12 "$work/mission")
    again=$(seconds "$build/satbeep-history" -j "$jobs" --out "$out" 256 12 "$work/mission")
    # One recording in ten made anew with other noise.
    n=0
    for f in "$work"/mission/*.wav; do
        n=$((n + 1))
        if [ $((n % 10)) -eq 0 ]; then
            "$build/satbeep-synth" --quiet --seed $((n + 1000 * jobs)) --beeps 600 "$f" >/dev/null
        fi
    done
    changed=$(seconds "$build/satbeep-history" -j "$jobs" --out "$out" 256 12 "$work/mission")
    printf '%-8s %12.2f %12.2f %14.2f\n' "$jobs" "$scratch" "$again" "$changed"
done
