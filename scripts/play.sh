#!/usr/bin/env bash
# make play: starts the player on the demo game. Says plainly what this build
# can do while the player and the demo game are being built.
set -euo pipefail
build=${1:-build/release}
if [ ! -x "$build/flipbook" ]; then
  echo "play: $build/flipbook is missing; run make first" >&2
  exit 1
fi
if ! "$build/flipbook" --help | grep -q -- '--demo'; then
  cat >&2 <<MSG
play: the windowed player and the built-in demo game are not built yet.
play: what runs today is the headless host on a data folder of your own:
play:   $build/flipbook --headless --data DIR --seconds 30 --frames out/
play: and the authoring tools: $build/flipbook-tool --help
MSG
  exit 1
fi
exec "$build/flipbook" --demo
