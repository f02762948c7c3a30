#!/bin/sh
# render_svg.sh PICTURE.svg [OUT.png]: renders a picture from satbeep-svg in
# headless Chromium, to look at it as a browser shows it. Chromium is taken
# from $CHROMIUM, else from the PATH (chromium, chromium-browser).
set -eu
svg=$(realpath "$1")
png=${2:-${1%.svg}.png}
browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
    echo "render_svg.sh: no Chromium found; set CHROMIUM to its path" >&2
    exit 1
fi
# The window the picture's own size (the pass picture and the history differ).
size=$(sed -n 's/^<svg [^>]*width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' "$svg" | head -n 1)
size=${size:-960,710}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Chromium refuses to start as root unless its sandbox is turned off.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
"$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync $sandbox --user-data-dir="$profile" \
    --window-size="$size" --screenshot="$(realpath -m "$png")" "file://$svg" >/dev/null 2>&1
echo "$png"
