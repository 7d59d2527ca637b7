#!/usr/bin/env bash
# The held rewind key late in the demo's perfect game, in the player as a
# whole process under Xvfb: a save at 540 s (9:00) resumed, three seconds
# played, the rewind key held for 2.2 s (kept pictures, a step every quarter
# of a second) and let go (one replay to the step shown), then again for
# 1.2 s. Prints what the player says of each step and replay, and the
# figures.
#
#   bench/rewind_player.sh [BUILD_DIR]   (default build/release; needs Xvfb
#                                         and xdotool)
#
# The player runs pinned to the cores PIN_CPUS (default: the last two).
set -euo pipefail

build=${1:-build/release}
flipbook="$build/flipbook"
root=$(cd "$(dirname "$0")/.." && pwd)
pin=${PIN_CPUS:-$(($(nproc) - 2)),$(($(nproc) - 1))}
say() { echo "rewind_player.sh: $*" >&2; }
for tool in Xvfb xdotool taskset; do
  command -v "$tool" >/dev/null || { say "$tool is missing (make bootstrap installs it)"; exit 1; }
done
[ -x "$flipbook" ] || { say "$flipbook is missing; build first (make)"; exit 1; }

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$flipbook" --headless --demo --input "$root/demo/perfect_game.log" --save-at 540 "$work/late.save"
display=:$((70 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
started+=($!)
export DISPLAY=$display SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share
sleep 1
taskset -c "$pin" "$flipbook" --demo --resume "$work/late.save" 2>"$work/player.log" &
player=$!
started+=("$player")
window=
for _ in $(seq 100); do
  window=$(xdotool search --name Flipbook 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { say "no window came up"; cat "$work/player.log" >&2; exit 1; }
hold() {
  xdotool keydown --window "$window" shift BackSpace
  sleep "$1"
  xdotool keyup --window "$window" BackSpace shift
}
sleep 3
hold 2.2
sleep 2
hold 1.2
sleep 1
grep -E 'replayed|rewind step|rewound' "$work/player.log"
awk '/a kept picture/ { for (i = 1; i <= NF; i++) if ($i == "ms") steps = steps " " $(i - 1) }
     /Going on from .*replayed to/ { for (i = 1; i <= NF; i++) if ($i == "ms") replays = replays " " $(i - 1) }
     END { print "kept steps shown in (ms):" steps; print "replays on release (ms):" replays }' "$work/player.log"
