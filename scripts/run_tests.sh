#!/usr/bin/env bash
# Runs a build's tests as make test does: the player's window tests beside
# all the others, in two ctest runs at once.
#
#   scripts/run_tests.sh BUILD_DIR LABELS_LEFT_OUT
#
# The window tests (PlayerWindow.*, LargePlayerWindow.*) play the player in
# real time on a virtual X display: they wait for the clock most of the time
# and use some two fifths of a core each, so a run of them alone leaves the
# cores half idle for minutes. Run beside the others, each run with a job a
# core, they fill that time. The window run's output comes after the other
# run's; the exit status is non-zero if either run failed. Each run passes
# FLIPBOOK_DIGEST_DIR and the rest of the environment on to its tests.
set -uo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: scripts/run_tests.sh BUILD_DIR LABELS_LEFT_OUT" >&2
  exit 2
fi
build=$1
left_out=$2
jobs=$(nproc)
windows='^(Large)?PlayerWindow\.'

window_log=$(mktemp)
trap 'rm -f "$window_log"' EXIT
(cd "$build" && ctest --output-on-failure -j"$jobs" -LE "$left_out" -R "$windows") > "$window_log" 2>&1 &
window_run=$!

(cd "$build" && ctest --output-on-failure -j"$jobs" -LE "$left_out" -E "$windows")
others=$?
wait "$window_run"
window_status=$?

echo
echo "run_tests: the window tests, run beside the others:"
cat "$window_log"
if [ "$others" -ne 0 ] || [ "$window_status" -ne 0 ]; then
  echo "run_tests: tests failed in $build (the others: status $others, the window tests: status $window_status)" >&2
  exit 1
fi
