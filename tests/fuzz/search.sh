#!/bin/sh
# search.sh FUZZER SECONDS WORKDIR SEEDS: a bounded libFuzzer search from the
# seeds. Its finds stay in WORKDIR; a crash input is written there too, to be
# copied into regressions/ once the fault is mended.
set -eu
fuzzer=$1 seconds=$2 work=$3 seeds=$4
mkdir -p "$work/corpus"
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 "$work/corpus" "$seeds"
