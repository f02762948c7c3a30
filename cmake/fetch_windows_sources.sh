#!/bin/sh
# Fetches Debian's source packages of the libraries the Windows programs
# link statically (cmake/windows_programs.cmake) into build/deps: libpng
# for the waterfall; libsndfile and its codecs (libogg, libvorbis, flac,
# opus, mpg123, lame) for every recording's format; mosquitto for
# satbeep-live's and satbeep-history's MQTT client. It needs a deb-src line
# for the suite in apt's sources and dpkg-dev; run it once, then configure
# again. The newest version apt knows comes first; where an archive does
# not serve it whole (a signature file missing, say), its tarballs are
# unpacked and Debian's patches applied as dpkg-source would.
set -u
top="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$top/build/deps"
cd "$top/build/deps"

# Unpacks the files of a source package that apt downloaded but could not
# extract: the upstream tarball, Debian's tarball over it, the patches.
unpack() {
    dsc="$1"
    dir="$(sed -n 's/^Source: //p' "$dsc" | head -n 1)-$(sed -n 's/^Version: //p' "$dsc" | head -n 1 | sed 's/^[0-9]*://; s/-[^-]*$//')"
    orig="$(ls "${dsc%%_*}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)"
    debian="$(ls "${dsc%.dsc}".debian.tar.* 2>/dev/null | head -n 1)"
    [ -n "$orig" ] && [ -n "$debian" ] || return 1
    rm -rf "$dir" && mkdir "$dir" &&
        tar -xf "$orig" -C "$dir" --strip-components=1 &&
        tar -xf "$debian" -C "$dir" || return 1
    if [ -f "$dir/debian/patches/series" ]; then
        grep -v '^#' "$dir/debian/patches/series" | while read -r patch _; do
            [ -n "$patch" ] && patch -d "$dir" -p1 -s <"$dir/debian/patches/$patch" || exit 1
        done || return 1
    fi
}

fetch() {
    package="$1"
    if ls -d "$package"-*/ >/dev/null 2>&1; then
        return 0
    fi
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V); do
        if apt-get source --only-source -qq "$package=$version" >/dev/null 2>&1; then
            return 0
        fi
        dsc="$(ls "${package}_$(echo "$version" | sed 's/^[0-9]*://')".dsc 2>/dev/null)"
        if [ -n "$dsc" ] && unpack "$dsc"; then
            return 0
        fi
    done
    echo "no source of $package could be fetched (is there a deb-src line in apt's sources?)" >&2
    return 1
}

failed=0
for package in libpng1.6 libogg libvorbis flac opus mpg123 lame libsndfile mosquitto; do
    fetch "$package" || failed=1
done
exit "$failed"
