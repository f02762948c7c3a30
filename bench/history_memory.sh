#!/bin/sh
# history_memory.sh BUILD [COUNT...]: peak resident memory and wall time of
# satbeep-history over COUNT (default 1000 and 10000) generated passes of 30
# beeps each (8000 Hz, 8-bit, 5.5 s), from scratch and again (every result
# kept). The figures should not grow with the beeps: the history is written
# by merging the kept results, never holding all of them.
set -eu
build=$(realpath "$1")
shift
[ $# -gt 0 ] || set -- 1000 10000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
printf '%-11s %8s %12s %12s %14s %14s\n' recordings beeps scratch_s again_s scratch_KiB again_KiB
for count in "$@"; do
    mission="$work/mission-$count"
    mkdir -p "$mission"
    # Two passes an hour, three minutes apart.
    seq 1 "$count" | xargs -P "$(nproc)" -I{} sh -c '
        i={}; h=$(( i / 2 )); m=$(( i % 2 * 3 ))
        name=$(printf "gqrx_2026%02d%02d_%02d%02d00_145800000.wav" $(( h / 672 % 12 + 1 )) $(( h / 24 % 28 + 1 )) $(( h % 24 )) "$m")
        "$1" --quiet --rate 8000 --seed "$i" --beeps 30 --gap 100 --lead-in 0.2 --tail 0.2 \
            --start $(( i % 50 - 25 )) "$2/$(( h / 8064 ))-$name" >/dev/null' _ "$build/satbeep-synth" "$mission"
    out="$work/out-$count"
    run() {
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$build/satbeep-history" --out "$out" 256 12 "$mission" \
            >"$work/said.txt"
        cat "$work/time.txt"
    }
    set -- $(run)
    scratch_s=$1 scratch_kib=$2
    set -- $(run)
    beeps=$(sed -n 's/.*: \([0-9]*\) beeps from.*/\1/p' "$work/said.txt")
    printf '%-11s %8s %12s %12s %14s %14s\n' "$count" "$beeps" "$scratch_s" "$1" "$scratch_kib" "$2"
    rm -rf "$mission" "$out"
done
