#!/usr/bin/env bash
# Checks that the game is deterministic: the scenario tests (every test that
# plays the game headless through tests/support/scenario) wrote the same
# digests of their screen logs, traces and WAVs in each build given, and write
# them again when the scenario tests of the first build run once more with
# every core kept busy.
#
#   scripts/determinism.sh BUILD_DIR BUILD_DIR...
#
# Each BUILD_DIR holds the digests of its test run in BUILD_DIR/digests
# (ctest with FLIPBOOK_DIGEST_DIR=BUILD_DIR/digests, as make test runs it).
set -euo pipefail

if [ "$#" -lt 2 ]; then
  echo "usage: scripts/determinism.sh BUILD_DIR BUILD_DIR..." >&2
  exit 2
fi

first="$1"
for build in "$@"; do
  if ! compgen -G "$build/digests/*.digest" > /dev/null; then
    echo "determinism: no digests in $build/digests (run its tests with FLIPBOOK_DIGEST_DIR=$build/digests)" >&2
    exit 1
  fi
done

# The scenario tests again, in the first build, each test program on its own
# (one test at a time) while as many busy loops as cores compete for the
# machine: a game that read the wall clock anywhere would drift.
loaded="$first/digests-loaded"
rm -rf "$loaded"
programs=$(ls "$first/digests" | sed 's/\..*//' | sort -u)
hogs=()
stop_hogs() { [ "${#hogs[@]}" -eq 0 ] || kill "${hogs[@]}" 2> /dev/null || true; }
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  hogs+=("$!")
done
for program in $programs; do
  echo "determinism: $program under load"
  if ! FLIPBOOK_DIGEST_DIR="$loaded" "$first/$program" > "$first/$program.loaded.log" 2>&1; then
    echo "determinism: $program failed under load, see $first/$program.loaded.log" >&2
    exit 1
  fi
done
stop_hogs
hogs=()

failed=0
count=$(ls "$first/digests" | wc -l)
for other in "${@:2}" "$first/digests-loaded"; do
  [ -d "$other/digests" ] && dir="$other/digests" || dir="$other"
  if diff -r "$first/digests" "$dir" > "$first/determinism.diff"; then
    echo "determinism: $dir matches $first/digests ($count tests)"
  else
    failed=1
    echo "determinism: $dir differs from $first/digests:" >&2
    cat "$first/determinism.diff" >&2
  fi
done
exit "$failed"
