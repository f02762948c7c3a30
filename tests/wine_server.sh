#!/bin/sh
# Starts or stops the Wine server that runs the Windows programs for the
# tests. "start" makes the prefix (the first time, this takes a while) and
# keeps one server up, so that each run does not wait for a new one.
set -e
prefix="$1"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
case "$2" in
start)
    wineserver --kill 2>/dev/null || true
    mkdir -p "$prefix"  # the server wants its prefix to exist
    wineserver --persistent </dev/null >/dev/null 2>&1
    wineboot --init </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver --kill || true
    ;;
esac
