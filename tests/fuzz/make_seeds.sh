#!/bin/sh
# make_seeds.sh SYNTH: writes the fuzz seeds into seeds/ next to this script.
# Each seed is two bytes (FFT length 1 + 17 * b0, threshold b1 - 100 dB)
# followed by a small WAV file, valid or broken in one way.
set -eu
synth=$1
dir=$(cd "$(dirname "$0")" && pwd)/seeds
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$dir"

short="--rate 4000 --beeps 3 --beep 70 --gap 150 --lead-in 0.05 --tail 0.05 --quiet"
seed() {  # name prefix-octal synth-options...
    name=$1 prefix=$2
    shift 2
    "$synth" $short "$@" "$tmp/$name.wav" >/dev/null
    { printf "$prefix"; cat "$tmp/$name.wav"; } >"$dir/$name"
}
seed pass8-n32 '\003\152' --fft 32
seed pass16-n64 '\007\152' --bits 16 --fft 64
seed format18-n16 '\001\142' --format-bytes 18 --fft 16
seed extensible-n128 '\017\144' --format-bytes 40 --fft 128
seed list-before '\003\152' --list before --fft 32
seed list-after '\003\152' --list after --fft 32
seed zero-length '\003\152' --zero-data-length --fft 32
seed dc-offset '\003\152' --dc 0.3 --fft 32
seed noise-only '\007\100' --noise-only 0.3 --fft 64

# Broken headers, cut from the first seed's file.
wav=$tmp/pass8-n32.wav
{ printf '\003\152'; head -c 10 "$wav"; } >"$dir/cut-signature"
{ printf '\003\152'; head -c 30 "$wav"; } >"$dir/cut-format"
{ printf '\003\152'; head -c 40 "$wav"; } >"$dir/cut-data-header"
{ printf '\003\152'; head -c 22 "$wav"; printf '\002\000'; tail -c +25 "$wav"; } >"$dir/stereo"
{ printf '\003\152'; head -c 34 "$wav"; printf '\030\000'; tail -c +37 "$wav"; } >"$dir/bits24"
