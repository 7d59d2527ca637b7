#!/usr/bin/env bash
# The whole process playing a whole game of the built-in demo headless, as a
# user starts it: flipbook --headless --demo --input demo/perfect_game.log.
# Prints the wall time of each of RUNS runs (the best is the figure) and the
# virtual seconds played per wall second; the anchor is real time, 1.0.
#
#   bench/whole_game.sh [BUILD_DIR] [RUNS]     (default: build/release, 5)
#
# The virtual length of the game comes from a first run with a trace (its
# last line is the return to DOS); the timed runs write nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
flipbook=$build/flipbook
log=$root/demo/perfect_game.log
# Past the end of the game: the run ends when the program returns to DOS.
seconds=1000

if [ ! -x "$flipbook" ]; then
  echo "whole_game.sh: $flipbook is missing (build it first)" >&2
  exit 1
fi

trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
"$flipbook" --headless --demo --input "$log" --seconds "$seconds" --trace "$trace" 2>/dev/null
virtual=$(tail -n 1 "$trace" | cut -d' ' -f1)
if ! tail -n 1 "$trace" | grep -q 'exit code=0'; then
  echo "whole_game.sh: the perfect game did not end in a return to DOS" >&2
  exit 1
fi

echo "whole process: $flipbook --headless --demo --input demo/perfect_game.log --seconds $seconds"
echo "virtual seconds played: $virtual"
# Bash's own time: wall, user and system seconds of each run.
TIMEFORMAT='%R %U %S'
best=
for ((i = 1; i <= runs; ++i)); do
  read -r wall user sys < <({ time "$flipbook" --headless --demo --input "$log" --seconds "$seconds" 2>/dev/null; } 2>&1)
  awk -v i="$i" -v w="$wall" -v u="$user" -v s="$sys" -v v="$virtual" \
    'BEGIN { printf "run %d: %.3f s wall (%.3f user, %.3f sys), %.0f virtual s per wall s\n", i, w, u, s, v / w }'
  if [ -z "$best" ] || awk -v w="$wall" -v b="$best" 'BEGIN { exit !(w < b) }'; then best=$wall; fi
done
awk -v b="$best" -v v="$virtual" \
  'BEGIN { printf "best: %.3f s wall, %.0f virtual s per wall s (real time: 1)\n", b, v / b }'
