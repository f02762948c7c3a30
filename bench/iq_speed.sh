#!/bin/sh
# iq_speed.sh BUILD [SECONDS...]: how much faster than real time one core
# demodulates and decodes IQ recordings (satbeep-csv --beeps, pinned to one
# core, the median of 5 runs), and its peak memory, for rtl_sdr's 1.024 Msps
# cu8 and gqrx's 250 ksps cf32, at each length in SECONDS (default 60 and
# 240): the memory should not grow with the length.
set -eu
build=$(realpath "$1")
shift
[ $# -gt 0 ] || set -- 60 240
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpu=$(( $(nproc) / 2 ))
echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -1), one core (taskset -c $cpu)"
printf '%-6s %9s %9s %10s %12s %10s\n' type rate seconds wall_s real_time_x peak_KiB
for seconds in "$@"; do
    for kind in "cu8 1024000" "cf32 250000"; do
        set -- $kind
        type=$1 rate=$2
        "$build/bench/iq_pass" "$type" "$rate" "$seconds" "$work/pass.$type"
        times=""
        for run in 1 2 3 4 5; do
            /usr/bin/time -f '%e %M' -o "$work/time.txt" taskset -c "$cpu" "$build/satbeep-csv" --beeps --iq "$type" \
                --rate "$rate" "$work/pass.$type" 256 12 >/dev/null 2>"$work/said.txt"
            times="$times$(cat "$work/time.txt")
"
        done
        median=$(printf '%s' "$times" | sort -n | sed -n 3p)
        set -- $median
        printf '%-6s %9s %9s %10s %12s %10s\n' "$type" "$rate" "$seconds" "$1" \
            "$(echo "scale=1; $seconds / $1" | bc)" "$2"
        rm -f "$work/pass.$type"
    done
done
