#!/bin/sh
# make_input_seeds.sh SYNTH: writes the input layer's fuzz seeds into
# input-seeds/ next to this script, made with sox and ffmpeg. Each seed is
# two bytes (the channel: 0 mix, else 1 + b0 % 4; FFT length 2 << b1 % 11)
# followed by a short recording in one container and encoding.
set -eu
synth=$1
dir=$(cd "$(dirname "$0")" && pwd)/input-seeds
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$dir"
"$synth" --quiet --rate 8000 --bits 16 --beeps 2 --beep 70 --gap 150 --lead-in 0.05 --tail 0.05 "$tmp/a.wav"
"$synth" --quiet --rate 8000 --bits 16 --beeps 2 --beep 70 --gap 150 --lead-in 0.05 --tail 0.05 --seed 2 "$tmp/b.wav"
"$synth" --quiet --rate 8000 --bits 8 --beeps 2 --beep 70 --gap 150 --lead-in 0.05 --tail 0.05 "$tmp/c.wav"
sox -M "$tmp/a.wav" "$tmp/b.wav" "$tmp/stereo.wav"
sox "$tmp/a.wav" -r 48000 "$tmp/a48.wav"
# seed NAME PREFIX COMMAND...: COMMAND writes $tmp/NAME.
seed() {
    name=$1 prefix=$2
    shift 2
    "$@" >/dev/null
    { printf "$prefix"; cat "$tmp/$name"; } >"$dir/$name"
}
A=$tmp/a.wav
seed stereo-mix.wav '\000\004' cp "$tmp/stereo.wav" "$tmp/stereo-mix.wav"
seed pcm8.wav '\001\004' cp "$tmp/c.wav" "$tmp/pcm8.wav"
seed float32.wav '\001\004' sox "$A" -e floating-point -b 32 "$tmp/float32.wav"
seed float64.wav '\001\005' sox "$A" -e floating-point -b 64 "$tmp/float64.wav"
seed pcm24.wav '\001\004' sox "$A" -b 24 "$tmp/pcm24.wav"
seed pcm32.wav '\001\003' sox "$A" -b 32 "$tmp/pcm32.wav"
seed rf64.wav '\001\004' ffmpeg -v error -i "$A" -rf64 always "$tmp/rf64.wav"
seed sony.w64 '\001\004' sox "$A" "$tmp/sony.w64"
seed apple.aiff '\001\004' sox "$A" "$tmp/apple.aiff"
seed flac8.flac '\001\004' sox "$tmp/c.wav" -b 8 "$tmp/flac8.flac"
seed flac24.flac '\002\004' sox "$tmp/stereo.wav" -b 24 "$tmp/flac24.flac"
seed vorbis.ogg '\001\006' ffmpeg -v error -i "$tmp/a48.wav" -c:a libvorbis -q:a 0 "$tmp/vorbis.ogg"
seed opus.opus '\001\006' ffmpeg -v error -i "$tmp/a48.wav" -c:a libopus -b:a 24k "$tmp/opus.opus"
seed mpeg.mp3 '\001\006' ffmpeg -v error -i "$tmp/a48.wav" -c:a libmp3lame -b:a 32k "$tmp/mpeg.mp3"
