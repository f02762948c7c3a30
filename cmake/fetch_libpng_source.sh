#!/bin/sh
# Fetches Debian's source package of libpng into build/deps, for the
# Windows programs' waterfall (cmake/windows_programs.cmake). It needs a
# deb-src line for the suite in apt's sources and dpkg-dev; run it once,
# then configure again.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$top/build/deps"
cd "$top/build/deps"
if ls -d libpng1.6-*/ >/dev/null 2>&1; then
    exit 0
fi
apt-get source --only-source -qq libpng1.6 >/dev/null
