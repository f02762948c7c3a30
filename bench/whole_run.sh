#!/usr/bin/env bash
# whole_run.sh BUILD_DIR [REPEATS]: whole-process throughput of satbeep and of
# the FFTW-based decoder of the same pipeline, beside the raw read rate of the
# file, on one hour of 48 kHz 16-bit audio and one hour of 11025 Hz 8-bit
# audio, at N = 256 and 1024. The runs are interleaved and each figure is the
# best of REPEATS (default 5). The recordings are written once into
# $SATBEEP_BENCH_DIR (default /tmp/satbeep-bench).
set -euo pipefail
build=$(realpath "$1")
repeats=${2:-5}
work=${SATBEEP_BENCH_DIR:-/tmp/satbeep-bench}
mkdir -p "$work"
cd "$work"

declare -A samples
for recording in "hour16 48000 16" "hour8 11025 8"; do
    set -- $recording
    if [ ! -f "$1.wav" ]; then
        "$build/satbeep-synth" --rate "$2" --bits "$3" --beeps 3600 --quiet "$1.wav" >/dev/null
    fi
    samples[$1]=$(( ($(stat -c %s "$1.wav") - 44) / ($3 / 8) ))
done

seconds() {  # command... -> elapsed seconds of one run
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
best() { [ -z "$1" ] && echo "$2" || echo "if ($2 < $1) $2 else $1" | bc -l; }

printf '%-8s %5s %12s %12s %12s %9s %9s\n' file N "read MS/s" "satbeep MS/s" "FFTW MS/s" "vs FFTW" "vs read"
for file in hour16 hour8; do
    cat "$file.wav" >/dev/null  # into the page cache
    for n in 256 1024; do
        read_s="" satbeep_s="" fftw_s=""
        for _ in $(seq "$repeats"); do
            read_s=$(best "$read_s" "$(seconds cat "$file.wav")")
            satbeep_s=$(best "$satbeep_s" "$(seconds "$build/satbeep" "$file" "$n" 12)")
            fftw_s=$(best "$fftw_s" "$(seconds "$build/bench/fftw_decoder" "$file" "$n" 12)")
        done
        rate() { echo "scale=1; ${samples[$file]} / $1 / 1000000" | bc -l; }
        printf '%-8s %5s %12s %12s %12s %8.2fx %8.2fx\n' "$file" "$n" "$(rate "$read_s")" "$(rate "$satbeep_s")" \
            "$(rate "$fftw_s")" "$(echo "$fftw_s / $satbeep_s" | bc -l)" "$(echo "$read_s / $satbeep_s" | bc -l)"
    done
done
