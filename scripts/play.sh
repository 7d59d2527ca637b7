#!/usr/bin/env bash
# make play: starts the player on the demo game built into flipbook (or on
# what the arguments after the build folder name, such as --floppy DIR).
set -euo pipefail
build=${1:-build/release}
shift || true
# What to play: the built-in demo game, or the arguments given (--floppy DIR).
if [ $# -eq 0 ]; then set -- --demo; fi
if [ ! -x "$build/flipbook" ]; then
  echo "play: $build/flipbook is missing; run make first" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display to open a window on (DISPLAY is not set)." >&2
  echo "play: on a machine without a screen, play headless instead:" >&2
  echo "play:   $build/flipbook --headless $* --seconds 60 --frames out/" >&2
  exit 1
fi
exec "$build/flipbook" "$@"
