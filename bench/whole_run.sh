#!/usr/bin/env bash
# whole_run.sh BUILD_DIR [REPEATS]: whole-process throughput of satbeep
# beside decoders on FFTW's r2c: the one written for speed
# (bench/fftw_decoder, its plan made in the run, and again from saved
# wisdom), the same on FFTW's single-precision library from saved wisdom
# (bench/fftwf_decoder), the one that takes SATBEEP's own steps, and satbeep
# built without its chunk screen; and the raw read rate of the file. "not
# rows" is the share of chunks that give no row of the report (noise below
# the threshold, or a peak outside the band), "screened" the share the
# chunk screen rules out (bench/screen_share). One hour of 48 kHz 16-bit
# audio, one hour of 11025 Hz 8-bit audio, and 15 minutes of 48 kHz 16-bit
# audio with a tone in every chunk (where the screen can rule out nothing),
# at N = 256 and 1024. The runs are interleaved, each figure is the
# best of REPEATS (default 5), and the ratios are FFTW's time over
# satbeep's (above 1: satbeep is faster). The recordings and the wisdom are
# written once into $SATBEEP_BENCH_DIR (default /tmp/satbeep-bench).
set -euo pipefail
build=$(realpath "$1")
repeats=${2:-5}
work=${SATBEEP_BENCH_DIR:-/tmp/satbeep-bench}
mkdir -p "$work"
cd "$work"

declare -A samples
for recording in "hour16 48000 16" "hour8 11025 8" "tone16 48000 16"; do
    set -- $recording
    if [ ! -f "$1.wav" ] && [ "$1" = tone16 ]; then
        "$build/satbeep-synth" --rate "$2" --bits "$3" --beeps 900 --beep 1000 --gap 0 --snr 10 --lead-in 0 \
            --tail 0 --quiet "$1.wav" >/dev/null
    elif [ ! -f "$1.wav" ]; then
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
rate() { echo "scale=1; $1 / $2 / 1000000" | bc -l; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

printf '%-7s %5s %9s %9s %9s %9s %9s %9s %9s | %8s %8s %8s %8s %8s | %8s %8s\n' file N "read" satbeep "FFTW" \
    "FFTW+wis" "FFTWf+wis" "FFTW-same" "unscreen" "/FFTW" "/FFTW+wis" "/FFTWf" "/same" "/unscr" "not rows" "screened"
printf '%-7s %5s %69s |\n' "" "" "(millions of samples per second)"
for file in hour16 hour8 tone16; do
    cat "$file.wav" >/dev/null  # into the page cache
    for n in 256 1024; do
        wisdom="$work/wisdom-$n"
        [ -f "$wisdom" ] || "$build/bench/fftw_decoder" --wisdom "$wisdom" "$file" "$n" 12 >/dev/null
        single="$work/wisdomf-$n"
        [ -f "$single" ] || "$build/bench/fftwf_decoder" --wisdom "$single" "$file" "$n" 12 >/dev/null
        read_s="" satbeep_s="" fftw_s="" wisdom_s="" single_s="" same_s="" plain_s=""
        for _ in $(seq "$repeats"); do
            read_s=$(best "$read_s" "$(seconds cat "$file.wav")")
            satbeep_s=$(best "$satbeep_s" "$(seconds "$build/satbeep" "$file" "$n" 12)")
            fftw_s=$(best "$fftw_s" "$(seconds "$build/bench/fftw_decoder" "$file" "$n" 12)")
            wisdom_s=$(best "$wisdom_s" "$(seconds "$build/bench/fftw_decoder" --wisdom "$wisdom" "$file" "$n" 12)")
            single_s=$(best "$single_s" "$(seconds "$build/bench/fftwf_decoder" --wisdom "$single" "$file" "$n" 12)")
            same_s=$(best "$same_s" "$(seconds "$build/bench/fftw_same_steps_decoder" "$file" "$n" 12)")
            plain_s=$(best "$plain_s" "$(seconds "$build/satbeep-unscreened" "$file" "$n" 12)")
        done
        s=${samples[$file]}
        "$build/satbeep" "$file" "$n" 12 >/dev/null
        rows=$(grep -c $'^\t.*#' "$file.tlm" || true)
        not_rows=$(printf '%.3f' "$(echo "1 - $rows / ($s / $n)" | bc -l)")
        screened=$("$build/bench/screen_share" "$file" "$n" 12)
        printf '%-7s %5s %9s %9s %9s %9s %9s %9s %9s | %8s %8s %8s %8s %8s | %8s %8s\n' "$file" "$n" \
            "$(rate "$s" "$read_s")" "$(rate "$s" "$satbeep_s")" "$(rate "$s" "$fftw_s")" "$(rate "$s" "$wisdom_s")" \
            "$(rate "$s" "$single_s")" "$(rate "$s" "$same_s")" "$(rate "$s" "$plain_s")" \
            "$(ratio "$fftw_s" "$satbeep_s")" "$(ratio "$wisdom_s" "$satbeep_s")" "$(ratio "$single_s" "$satbeep_s")" \
            "$(ratio "$same_s" "$satbeep_s")" "$(ratio "$plain_s" "$satbeep_s")" "$not_rows" "$screened"
    done
done
