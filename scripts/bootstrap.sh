#!/usr/bin/env bash
# Makes sure the Debian packages Flipbook builds and tests with are installed.
# As root it installs what is missing; otherwise it prints the one command to run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libpng-dev libsdl2-dev libcli11-dev
  libgtest-dev libbenchmark-dev liblz4-dev zlib1g-dev liblzma-dev
  mtools xvfb xdotool x11-apps imagemagick
  clang libclang-rt-14-dev clang-format
  # The icon's PNGs (rsvg-convert); make package and the install tests: the
  # validators of desktop entries, AppStream metadata, manual pages and Debian
  # packages, dpkg-shlibdeps for the package's dependencies, strace.
  librsvg2-bin desktop-file-utils appstream groff-base man-db lintian dpkg-dev strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "bootstrap: these Debian packages are missing: ${missing[*]}" >&2
  echo "bootstrap: install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
