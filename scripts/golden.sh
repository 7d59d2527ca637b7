#!/usr/bin/env bash
# Golden digests: a few headless runs of the demo game (the scenarios in
# tests/golden/digests) must give exactly the screen logs, traces and WAVs
# whose digests are committed there. The determinism check compares builds of
# one commit with each other; this holds the outputs from one commit to the
# next, so that a change that alters them in every build alike still fails
# until its commit says why.
#
#   scripts/golden.sh BUILD_DIR [SCENARIO...]           compare (ctest runs each scenario)
#   scripts/golden.sh --update BUILD_DIR [SCENARIO...]  write the digests again (make golden)
#   scripts/golden.sh --list                            the scenarios' names
#
# Each scenario runs, from the top of the source tree,
#   BUILD_DIR/flipbook ARGS --screen-log NAME.screen --trace NAME.trace --wav NAME.wav
# with its outputs in BUILD_DIR/golden/. A run must end with exit code 0.
# FLIPBOOK_GOLDEN_DIR (default tests/golden) and FLIPBOOK_GOLDEN_OUT (default
# BUILD_DIR/golden) name other folders, for the script's own test.
# tests/golden/lines/ holds a short hash of every line of each screen log and
# trace, and of every second of each WAV: they say where a changed output
# first differs. Outputs that match are kept (but for the WAV); outputs that
# differ are kept for a look.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
golden_dir=${FLIPBOOK_GOLDEN_DIR:-$source_dir/tests/golden}
digests="$golden_dir/digests"
lines_dir="$golden_dir/lines"
# A WAV is 48 kHz 16-bit mono after its 44-byte header: one second is 96,000 bytes.
WAV_HEADER_BYTES=44
WAV_SECOND_BYTES=96000

usage() {
  sed -n '9,11s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

# The scenarios' names and arguments, from the "scenario NAME ARGS..." lines.
scenario_names() { sed -n 's/^scenario \([^ ]*\) .*/\1/p' "$digests"; }
scenario_args() { sed -n "s/^scenario $1 //p" "$digests"; }

# A short hash of each line of a text file, one per line (6 hex digits: a
# polynomial hash modulo the largest prime below 2^32, in plain awk).
line_hashes() {
  awk 'BEGIN { for (i = 1; i < 256; i++) ord[sprintf("%c", i)] = i }
       { h = 0; n = length($0)
         for (i = 1; i <= n; i++) h = (h * 131 + ord[substr($0, i, 1)]) % 4294967291
         printf "%06x\n", h % 16777216 }' "$1"
}

# The first 16 hex digits of the SHA-256 of each second of a WAV's samples.
second_hashes() {
  local parts
  parts=$(mktemp -d)
  tail -c +$((WAV_HEADER_BYTES + 1)) "$1" | split -a 6 -d -b "$WAV_SECOND_BYTES" - "$parts/s"
  if compgen -G "$parts/s*" > /dev/null; then sha256sum "$parts"/s* | cut -c1-16; fi
  rm -rf "$parts"
}

# What the digests file says of an output: "sha256 HEX lines=N" or "sha256 HEX bytes=N".
describe() {
  local file=$1 size
  case "$file" in
    *.wav) size="bytes=$(stat -c %s "$file")" ;;
    *) size="lines=$(wc -l < "$file")" ;;
  esac
  echo "sha256 $(sha256sum "$file" | cut -d' ' -f1) $size"
}

# The 1-based index of the first line where two files of hashes differ, or
# nothing when they are the same.
first_difference() {
  awk 'NR == FNR { golden[FNR] = $0; n = FNR; next }
       { m = FNR; if (!(FNR in golden) || golden[FNR] != $0) { print FNR; found = 1; exit } }
       END { if (!found && m < n) print m + 1 }' "$1" "$2"
}

# Runs one scenario into BUILD_DIR/golden/NAME.*; on failure says why.
run_scenario() {
  local name=$1 args
  args=$(scenario_args "$name")
  # BUILD_DIR/ in the arguments is the build folder.
  args=${args//BUILD_DIR\//$build/}
  local out="$out_dir/$name"
  mkdir -p "$out_dir"
  rm -f "$out".screen "$out".trace "$out".wav
  local -a argv
  read -r -a argv <<< "$args"
  if ! (cd "$source_dir" && "$build/flipbook" "${argv[@]}" --screen-log "$out.screen" --trace "$out.trace" \
    --wav "$out.wav") > "$out.log" 2>&1; then
    echo "golden: $name: flipbook failed:" >&2
    sed 's/^/golden:   /' "$out.log" >&2
    return 1
  fi
}

# Says where an output that differs first differs from the golden one.
locate() {
  local name=$1 output=$2 file="$out_dir/$1.$2" hashes golden_hashes="$lines_dir/$1.$2" at
  if [ ! -f "$golden_hashes" ]; then
    echo "golden:   no line hashes in $golden_hashes to say where it differs" >&2
    return
  fi
  hashes=$(mktemp)
  if [ "$output" = wav ]; then second_hashes "$file" > "$hashes"; else line_hashes "$file" > "$hashes"; fi
  at=$(first_difference "$golden_hashes" "$hashes")
  rm -f "$hashes"
  if [ -z "$at" ]; then
    echo "golden:   the line hashes do not say where (they are older than the digests: make golden)" >&2
  elif [ "$output" = wav ]; then
    echo "golden:   the sound first differs in second $((at - 1)) to $at of the run" >&2
  else
    echo "golden:   the first differing line is line $at (every line before it is the same); this run's:" >&2
    if [ "$at" -gt 1 ]; then sed -n "$((at - 1))s/^/golden:     $((at - 1)): /p" "$file" >&2; fi
    local line
    line=$(sed -n "${at}p" "$file")
    if [ -n "$line" ] || [ "$at" -le "$(wc -l < "$file")" ]; then
      echo "golden:   > $at: $line" >&2
    else
      echo "golden:   > $at: (this run's output ends before it)" >&2
    fi
  fi
}

# Compares one scenario's outputs with the digests; 0 when every one matches.
check_scenario() {
  local name=$1 failed=0 output expected actual
  run_scenario "$name" || return 1
  for output in screen trace wav; do
    expected=$(sed -n "s/^$name\.$output //p" "$digests")
    actual=$(describe "$out_dir/$name.$output")
    if [ -z "$expected" ]; then
      echo "golden: $name.$output has no golden digest yet (make golden writes it)" >&2
      failed=1
    elif [ "$expected" != "$actual" ]; then
      echo "golden: $name.$output differs from its golden digest:" >&2
      echo "golden:   golden:   $expected" >&2
      echo "golden:   this run: $actual" >&2
      echo "golden:   ($out_dir/$name.$output)" >&2
      locate "$name" "$output"
      failed=1
    fi
  done
  if [ "$failed" -eq 0 ]; then
    echo "golden: $name matches: $(sed -n "s/^$name\.\([a-z]*\) sha256 [0-9a-f]* /\1 /p" "$digests" | paste -sd, |
      sed 's/,/, /g')"
    rm -f "$out_dir/$name.wav"
  else
    local args
    args=$(scenario_args "$name")
    echo "golden: $name ran as: cd $source_dir && $build/flipbook ${args//BUILD_DIR\//$build/}" \
      "--screen-log $out_dir/$name.screen --trace $out_dir/$name.trace --wav $out_dir/$name.wav" >&2
  fi
  return "$failed"
}

# Runs the scenarios named and writes their digests and line hashes; keeps
# every other line of the digests file as it is.
update() {
  local name output
  mkdir -p "$lines_dir"
  declare -A described
  for name in "$@"; do
    run_scenario "$name"
    for output in screen trace wav; do
      described["$name.$output"]=$(describe "$out_dir/$name.$output")
    done
    line_hashes "$out_dir/$name.screen" > "$lines_dir/$name.screen"
    line_hashes "$out_dir/$name.trace" > "$lines_dir/$name.trace"
    second_hashes "$out_dir/$name.wav" > "$lines_dir/$name.wav"
    rm -f "$out_dir/$name.wav"
    echo "golden: $name: screen ${described[$name.screen]##* }, trace ${described[$name.trace]##* }," \
      "wav ${described[$name.wav]##* }"
  done
  local new
  new=$(mktemp)
  local line current=""
  # shellcheck disable=SC2094 # the loop reads the digests and writes $new, which then replaces them
  while IFS= read -r line; do
    if [[ "$line" =~ ^scenario\ ([^ ]+) ]]; then
      current=${BASH_REMATCH[1]}
      echo "$line"
      for output in screen trace wav; do
        if [ -n "${described[$current.$output]:-}" ]; then
          echo "$current.$output ${described[$current.$output]}"
        else
          grep "^$current\.$output " "$digests" || true
        fi
      done
    elif [[ ! "$line" =~ ^[^\ #]+\.(screen|trace|wav)\  ]]; then
      echo "$line"
    fi
  done < "$digests" > "$new"
  cat "$new" > "$digests"
  rm -f "$new"
  echo "golden: wrote ${digests#"$source_dir"/} and ${lines_dir#"$source_dir"/}/; the commit that changes them says why"
}

mode=check
case "${1:-}" in
  --update) mode=update; shift ;;
  --list) scenario_names; exit 0 ;;
  --help | -h | "") usage ;;
esac
[ $# -ge 1 ] || usage
if [ ! -x "$1/flipbook" ]; then
  echo "golden: $1/flipbook is missing; build first (make)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out_dir=${FLIPBOOK_GOLDEN_OUT:-$build/golden}
shift
mapfile -t all < <(scenario_names)
if [ $# -eq 0 ]; then set -- "${all[@]}"; fi
for name in "$@"; do
  if ! printf '%s\n' "${all[@]}" | grep -qx -- "$name"; then
    echo "golden: no scenario $name in $digests (there are: ${all[*]})" >&2
    exit 2
  fi
done

if [ "$mode" = update ]; then
  update "$@"
  exit 0
fi
failed=0
for name in "$@"; do check_scenario "$name" || failed=1; done
if [ "$failed" -ne 0 ]; then
  echo "golden: if the change of output is intended, run 'make golden' (scripts/golden.sh --update BUILD_DIR)" \
    "and say in the commit why the outputs changed" >&2
fi
exit "$failed"
