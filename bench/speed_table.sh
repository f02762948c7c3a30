#!/usr/bin/env bash
# speed_table.sh BUILD_DIR [REPEATS]: satbeep against the two FFTW
# decoders with saved wisdom (bench/fftw_decoder on FFTW's double and
# single-precision libraries), on four recordings at N = 64 to 16384, in
# one run: the ratios are FFTW's time over satbeep's (above 1: satbeep is
# faster). Then satbeep's time over that of a plain read of the file that
# sums its samples (bench/read_sum), the same ratios with the AVX kernels
# forced where the processor has wider ones, and satbeep-csv --beeps over
# satbeep-csv on the beacon pass. Every run is pinned to one core, the
# programs' runs interleaved, each figure the median of REPEATS (default
# 11). Recordings and wisdom are kept in $SATBEEP_BENCH_DIR (default
# /tmp/satbeep-bench).
set -euo pipefail
build=$(realpath "$1")
repeats=${2:-11}
work=${SATBEEP_BENCH_DIR:-/tmp/satbeep-bench}
core=${SATBEEP_BENCH_CORE:-2}
lengths=(64 256 1024 4096 16384)
mkdir -p "$work"
cd "$work"

make_recording() {  # name rate bits synth-options...
    local name=$1 rate=$2 bits=$3
    shift 3
    [ -f "$name.wav" ] || "$build/satbeep-synth" --rate "$rate" --bits "$bits" --quiet "$@" "$name.wav" >/dev/null
}
make_recording hour16 48000 16 --beeps 3600
make_recording hour8 11025 8 --beeps 3600
make_recording pass20 48000 16 --beeps 1200 --snr 6 --doppler 40
make_recording tone16 48000 16 --beeps 900 --beep 1000 --gap 0 --snr 10 --lead-in 0 --tail 0
recordings=(hour16 hour8 pass20 tone16)
describe() {
    case $1 in
    hour16) echo "1 h 48 kHz 16-bit noise and tones" ;;
    hour8) echo "1 h 11025 Hz 8-bit" ;;
    pass20) echo "20 min 48 kHz beacon pass" ;;
    tone16) echo "15 min tone in every chunk" ;;
    esac
}

pinned() { taskset -c "$core" "$@" >/dev/null; }
elapsed() {  # command... -> seconds of one pinned run
    local start=$EPOCHREALTIME
    pinned "$@"
    echo "$EPOCHREALTIME - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

forced=""
if grep -qw avx512f /proc/cpuinfo; then
    forced=avx
fi
echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -1), family $(lscpu | sed -n 's/^CPU family: *//p'), model $(lscpu | sed -n 's/^Model: *//p'); $(grep -qw avx512f /proc/cpuinfo && echo "AVX-512" || echo "AVX2, no AVX-512"); pinned to core $core, median of $repeats"

declare -A cell
for file in "${recordings[@]}"; do
    cat "$file.wav" >/dev/null  # into the page cache
    for n in "${lengths[@]}"; do
        for lib in "" f; do
            wisdom="$work/wisdom$lib-$n"
            [ -f "$wisdom" ] || "$build/bench/fftw${lib}_decoder" --wisdom "$wisdom" "$file" "$n" 12 >/dev/null
        done
        declare -a own=() double=() single=() avx=() sum=()
        for _ in $(seq "$repeats"); do
            own+=("$(elapsed "$build/satbeep" "$file" "$n" 12)")
            double+=("$(elapsed "$build/bench/fftw_decoder" --wisdom "$work/wisdom-$n" "$file" "$n" 12)")
            single+=("$(elapsed "$build/bench/fftwf_decoder" --wisdom "$work/wisdomf-$n" "$file" "$n" 12)")
            [ -z "$forced" ] || avx+=("$(elapsed "$build/bench/forced_kernels" "$forced" "$file" "$n" 12)")
            [ "$n" != 256 ] || sum+=("$(elapsed "$build/bench/read_sum" "$file.wav")")
        done
        own_s=$(median "${own[@]}")
        cell[$file,$n,double]=$(ratio "$(median "${double[@]}")" "$own_s")
        cell[$file,$n,single]=$(ratio "$(median "${single[@]}")" "$own_s")
        if [ -n "$forced" ]; then
            avx_s=$(median "${avx[@]}")
            cell[$file,$n,avxdouble]=$(ratio "$(median "${double[@]}")" "$avx_s")
            cell[$file,$n,avxsingle]=$(ratio "$(median "${single[@]}")" "$avx_s")
        fi
        [ "$n" != 256 ] || cell[$file,sum]=$(ratio "$own_s" "$(median "${sum[@]}")")
        unset own double single avx sum
    done
done

table() {  # title key
    echo
    echo "$1"
    printf '| recording | peer |'
    for n in "${lengths[@]}"; do printf ' N = %s |' "$n"; done
    printf '\n|---|---|'
    for _ in "${lengths[@]}"; do printf -- '---|'; done
    echo
    for file in "${recordings[@]}"; do
        for peer in double single; do
            printf '| %s | FFTW %s, wisdom |' "$(describe "$file")" "$([ $peer = double ] && echo double || echo float)"
            for n in "${lengths[@]}"; do printf ' %s |' "${cell[$file,$n,$2$peer]}"; done
            echo
        done
    done
}
table "FFTW's time over satbeep's:" ""
if [ -n "$forced" ]; then
    table "The same with the AVX kernels forced:" avx
else
    echo
    echo "AVX2 is the widest set here: the AVX kernels are satbeep's own above."
fi
echo
echo "satbeep's time at N = 256 over a read of the file that sums its samples:"
for file in "${recordings[@]}"; do echo "  $(describe "$file"): ${cell[$file,sum]}"; done

declare -a plain=() beeps=()
for _ in $(seq "$repeats"); do
    plain+=("$(elapsed "$build/satbeep-csv" --start 2026-01-01T00:00:00Z pass20.wav 1024 12)")
    beeps+=("$(elapsed "$build/satbeep-csv" --beeps --start 2026-01-01T00:00:00Z pass20.wav 1024 12)")
done
echo
echo "satbeep-csv --beeps over satbeep-csv, the beacon pass at N = 1024: $(ratio "$(median "${beeps[@]}")" "$(median "${plain[@]}")")"
