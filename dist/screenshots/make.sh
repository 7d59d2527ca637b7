#!/usr/bin/env bash
# Makes the screenshots the AppStream metadata shows: pictures of the demo's
# perfect game taken by the headless host (--png-at), scaled to 4:3 as the
# player's --sharp mode shows them (a nearest-pixel upscale to five times,
# then bilinear down to 1280 x 960). Run it again when the demo's pictures
# change, and commit the PNGs.
#
#   dist/screenshots/make.sh BUILD_DIR
set -euo pipefail
if [ "$#" -ne 1 ] || [ ! -x "$1/flipbook" ]; then
  echo "usage: dist/screenshots/make.sh BUILD_DIR (a build with flipbook in it)" >&2
  exit 2
fi
build=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v convert > /dev/null; then
  echo "screenshots: convert is missing: install the Debian package imagemagick" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# NAME and the virtual second of the perfect game it is taken at.
shots=("title 2.000" "castle 90.000" "clock-tower 480.000")
times=$(printf '%s\n' "${shots[@]}" | cut -d' ' -f2 | paste -sd,)
"$build/flipbook" --headless --demo --input "$here/../../demo/perfect_game.log" --seconds 481 --png-at "$times" \
  --png-dir "$work" 2> /dev/null
for shot in "${shots[@]}"; do
  read -r name seconds <<< "$shot"
  convert "$work/at-$seconds.png" -filter point -resize 500% -filter triangle -resize '1280x960!' -strip \
    "$here/$name.png"
  echo "screenshots: $here/$name.png (the perfect game at $seconds s)"
done
