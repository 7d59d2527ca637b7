#!/usr/bin/env bash
# The golden check itself: it passes on the run its digests were written
# from, and when the output changes it fails and says where each output
# first differs. The attract scenario's digests are written into a scratch
# folder; then a key is pressed during the second title (a game starts), and
# the lines and the second that the check names must be where cmp finds the
# first difference between a plain run of the old log and the check's run.
#
#   tests/golden/golden_check_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
golden="$source_dir/scripts/golden.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "golden_check_test: $*" >&2
  exit 1
}

mkdir -p "$work/golden" "$work/before"
cp "$source_dir/tests/golden/attract.log" "$work/attract.log"
args="--headless --demo --input $work/attract.log --seconds 90"
echo "scenario attract $args" > "$work/golden/digests"
export FLIPBOOK_GOLDEN_DIR="$work/golden"
FLIPBOOK_GOLDEN_OUT="$work/update" "$golden" --update "$build" attract > /dev/null
grep -q '^attract\.screen sha256 [0-9a-f]\{64\} lines=[0-9]*$' "$work/golden/digests" || fail "--update wrote no digest"
FLIPBOOK_GOLDEN_OUT="$work/same" "$golden" "$build" attract > /dev/null || fail "the same run does not match its digests"

# The old log's outputs, by flipbook alone, for cmp.
# shellcheck disable=SC2086 # the scenario's arguments, as golden.sh splits them
"$build/flipbook" $args --screen-log "$work/before/attract.screen" --trace "$work/before/attract.trace" \
  --wav "$work/before/attract.wav" 2> /dev/null
echo "42.0000000 tap space  # a key during the second title starts a game" >> "$work/attract.log"
if FLIPBOOK_GOLDEN_OUT="$work/after" "$golden" "$build" attract 2> "$work/report"; then
  fail "a changed run matches the digests"
fi

# "... differ: byte B, line L" from cmp.
first_line() { { cmp "$1" "$2" || true; } | sed -n 's/.* line \([0-9]*\)$/\1/p'; }
first_byte() { { cmp "$1" "$2" || true; } | sed -n 's/.* byte \([0-9]*\), .*/\1/p'; }
screen=$(first_line "$work/before/attract.screen" "$work/after/attract.screen")
trace=$(first_line "$work/before/attract.trace" "$work/after/attract.trace")
byte=$(first_byte "$work/before/attract.wav" "$work/after/attract.wav")
if [ -z "$screen" ] || [ -z "$trace" ] || [ -z "$byte" ]; then
  fail "the two runs do not differ: $(cat "$work/report")"
fi
second=$(((byte - 1 - 44) / 96000))
expected="attract.screen differs
first differing line is line $screen
attract.trace differs
first differing line is line $trace
attract.wav differs
sound first differs in second $second to $((second + 1))
make golden"
reported=$(grep -o 'attract\.[a-z]* differs\|first differing line is line [0-9]*\|sound first differs in second [0-9]* to [0-9]*\|make golden' "$work/report")
if [ "$reported" != "$expected" ]; then
  fail "the report does not say what cmp says; expected:
$expected
report:
$(cat "$work/report")"
fi
echo "golden_check_test: the check names screen line $screen, trace line $trace and second $second, as cmp does"
