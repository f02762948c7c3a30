#!/bin/sh
# GCC for Win64 does not align the stack to 32 bytes, so an AVX or AVX-512
# register spilled there with an aligned move faults. The Windows build
# assembles every vector move unaligned: no code GCC compiled may hold an
# aligned 256- or 512-bit move. mpg123's hand-written assembly (its INT123_ functions)
# loads its own 32-byte aligned tables so, and is left to it.
objdump="$1"
shift
status=0
for image in "$@"; do
    found=$("$objdump" -d "$image" | awk '
        /^[0-9a-f]+ <.*>:$/ { own = ($2 ~ /^<INT123_/) }
        /vmova(pd|ps|dqa|dqa32|dqa64)[[:space:]].*%[yz]mm/ && !own { count++ }
        END { print count + 0 }')
    if [ "$found" -ne 0 ]; then
        echo "$image: $found aligned 256- or 512-bit moves"
        status=1
    fi
done
exit $status
