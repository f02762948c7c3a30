#!/bin/sh
# Fetches Debian's source package of libpng into build/deps, for the
# Windows programs' waterfall (cmake/windows_programs.cmake). It needs a
# deb-src line for the suite in apt's sources and dpkg-dev; run it once,
# then configure again. The newest version apt knows comes first; where an
# archive does not serve it, the next one is tried.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$top/build/deps"
cd "$top/build/deps"
if ls -d libpng1.6-*/ >/dev/null 2>&1; then
    exit 0
fi
for version in $(apt-cache showsrc libpng1.6 | sed -n 's/^Version: //p' | sort -r -V); do
    if apt-get source --only-source -qq "libpng1.6=$version" >/dev/null 2>&1; then
        exit 0
    fi
done
echo "no source of libpng1.6 could be fetched (is there a deb-src line in apt's sources?)" >&2
exit 1
