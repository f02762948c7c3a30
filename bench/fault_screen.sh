#!/usr/bin/env bash
# Puts small faults into a copy of the sources one at a time and runs the
# release suite on each, to see which faults the tests catch. A tool for
# whoever changes the tests, not part of CI: a fault that passes every test
# is a place where the suite does not look.
#
#   bench/fault_screen.sh [--only NAME] [--tests REGEX] [--keep DIR] [--sanitize]
#
# --only NAME runs the faults whose name contains NAME; --tests REGEX runs
# only the ctest tests it matches (quicker, but a fault missed there may be
# caught elsewhere); --keep DIR builds in DIR and leaves it (a second run
# then rebuilds only what changed); --sanitize builds with AddressSanitizer
# and UndefinedBehaviorSanitizer (some faults show only there). The faults
# are in bench/faults.txt.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
only=""
tests=""
work=""
sanitize=OFF
type=Release
while [ $# -gt 0 ]; do
    case "$1" in
    --only) only="$2"; shift 2 ;;
    --tests) tests="$2"; shift 2 ;;
    --keep) work="$2"; shift 2 ;;
    --sanitize) sanitize=ON type=Debug; shift ;;  # as the sanitize preset builds
    *) echo "usage: $0 [--only NAME] [--tests REGEX] [--keep DIR] [--sanitize]" >&2; exit 2 ;;
    esac
done
keep=1
if [ -z "$work" ]; then
    work="$(mktemp -d)"
    keep=0
fi
mkdir -p "$work/src"
# The working tree as it is, uncommitted changes included.
(cd "$top" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xmf - -C "$work/src"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE="$type" -DSATBEEP_SANITIZE="$sanitize" >"$work/configure.log"
jobs="$(nproc)"

runSuite() {
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || return 2
    local filter=()
    [ -n "$tests" ] && filter=(-R "$tests")
    (cd "$work/build" && ctest -j "$jobs" --timeout 300 "${filter[@]}" >"$work/ctest.log" 2>&1)
}

if ! runSuite; then
    echo "The suite fails without any fault: see $work/ctest.log" >&2
    exit 1
fi

# Replaces the one place of OLD in FILE with NEW (a \n in either stands for
# a line break); fails where OLD is not found exactly once (the fault table
# has gone stale there).
applyFault() {
    OLD="$2" NEW="$3" perl -0777 -i -pe '
        BEGIN { ($old, $new) = map { s/\\n/\n/gr } @ENV{qw(OLD NEW)} }
        my $count = () = /\Q$old\E/g;
        if ($count != 1) { print STDERR "found $count times\n"; exit 3 }
        s/\Q$old\E/$new/;' "$1"
}

caught=0
missed=0
stale=0
name="" file="" old=""
while IFS= read -r line; do
    case "$line" in
    "fault "*) name="${line#fault }" ;;
    "file "*) file="${line#file }" ;;
    "old "*) old="${line#old }" ;;
    "new "*)
        new="${line#new }"
        [[ -z "$only" || "$name" == *"$only"* ]] || continue
        target="$work/src/$file"
        cp "$target" "$work/original"
        if ! applyFault "$target" "$old" "$new" 2>/dev/null; then
            cp "$work/original" "$target"
            printf '%-40s stale: the text to change is not in %s once\n' "$name" "$file"
            stale=$((stale + 1))
            continue
        fi
        set +e
        # Not from the table: the loop reads it on standard input.
        runSuite </dev/null
        outcome=$?
        set -e
        cp "$work/original" "$target"
        if [ "$outcome" -eq 2 ]; then
            printf '%-40s stale: does not build\n' "$name"
            stale=$((stale + 1))
        elif [ "$outcome" -eq 0 ]; then
            printf '%-40s MISSED: every test passes\n' "$name"
            missed=$((missed + 1))
        else
            failed="$(grep -c -E '\(Failed\)|\(Timeout\)|\(SEGFAULT\)|\(Subprocess aborted\)' "$work/ctest.log" || true)"
            printf '%-40s caught: %s tests fail\n' "$name" "$failed"
            caught=$((caught + 1))
        fi
        ;;
    esac
done <"$top/bench/faults.txt"
echo "$caught caught, $missed missed, $stale stale"
# Leaves the sources as they were, built.
cmake --build "$work/build" -j "$jobs" >/dev/null 2>&1 || true
[ "$keep" -eq 1 ] || rm -rf "$work"
