#!/bin/sh
# GCC for Win64 does not align the stack to 32 bytes, so an AVX register
# spilled there with an aligned move faults. The Windows build assembles
# every vector move unaligned: no image may hold an aligned 256-bit move.
objdump="$1"
shift
status=0
for image in "$@"; do
    found=$("$objdump" -d "$image" | grep -cE 'vmova(pd|ps|dqa)[[:space:]].*%ymm')
    if [ "$found" -ne 0 ]; then
        echo "$image: $found aligned 256-bit moves"
        status=1
    fi
done
exit $status
