#!/bin/sh
# The station's units through systemd-analyze verify, with the programs of
# the build in place of the installed ones: a unit that systemd would
# refuse, or one whose program is not there, fails, and so does each line
# it would ignore (systemd still passes those).
set -eu
analyze="$1" units="$2" programs="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for unit in "$units"/*.service; do
    sed "s|/usr/bin/|$programs/|" "$unit" >"$work/$(basename "$unit")"
done
cd "$work"
said="$("$analyze" verify --man=no ./*.service 2>&1)"
if [ -n "$said" ]; then
    printf '%s\n' "$said" >&2
    exit 1
fi
