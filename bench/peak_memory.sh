#!/bin/sh
# peak_memory.sh SATBEEP [GIB]: peak resident memory of a decoder run at
# N = 256 on a 1 MiB recording and on a sparse recording of GIB GiB (default
# 4), whose data length is 0 ("to the end of the file"). Both figures should
# be the same: the decoder holds a few chunks, never the recording.
set -eu
satbeep=$(realpath "$1")
gib=${2:-4}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

header() {  # 44-byte header of a mono 16-bit 48 kHz file, data length 0
    printf 'RIFF\377\377\377\377WAVEfmt \020\000\000\000\001\000\001\000\200\273\000\000\000\167\001\000\002\000\020\000data\000\000\000\000'
}
header >small.wav
truncate -s 1M small.wav
header >large.wav
truncate -s "${gib}G" large.wav

peak() {  # base name -> "seconds peak-KiB"
    /usr/bin/time -f '%e %M' -o time.txt "$satbeep" "$1" 256 12 >/dev/null
    cat time.txt
}
set -- $(peak small)
small_s=$1 small_kib=$2
set -- $(peak large)
large_s=$1 large_kib=$2
printf '%-22s %10s %12s\n' recording seconds "peak RSS KiB"
printf '%-22s %10s %12s\n' "1 MiB" "$small_s" "$small_kib"
printf '%-22s %10s %12s\n' "$gib GiB (sparse)" "$large_s" "$large_kib"
