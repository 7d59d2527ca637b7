#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60) from its
# seed corpus, all targets at the same time. Fails when any target finds a
# crash, a leak, undefined behaviour, a timeout or a broken property.
#
#   fuzz/run.sh [SECONDS]
#
# Environment:
#   FUZZ_BUILD_DIR  the clang build (default build/fuzz)
#   FUZZ_TARGETS    the targets to run, e.g. "unpack gcl" (default: all)
#
# New corpus entries go to $FUZZ_BUILD_DIR/corpus/<target>/ (the committed
# seeds in fuzz/corpus/ are only read), logs to $FUZZ_BUILD_DIR/logs/, and
# the input of a crash to $FUZZ_BUILD_DIR/artifacts/<target>/.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: fuzz/run.sh [SECONDS]" >&2
  exit 2
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
targets="${FUZZ_TARGETS:-}"
if [ -z "$targets" ]; then
  for source in "$root"/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    targets="$targets ${name#fuzz_}"
  done
fi

# The longest input each target makes: room for a few chunks, a stream that
# crosses the window with its filler chunks, a script and a stream, a PNG; a
# log longer than a log's line may be and than the log reader's 64 KB piece.
max_len() {
  case "$1" in
    input_log) echo 70000 ;;
    save_file) echo 8192 ;;
    unpack) echo 33000 ;;
    decode_chunk) echo 40000 ;;
    *) echo 30000 ;;
  esac
}

# The checks before play must never set memory aside for a size a file
# claims: any one allocation of 64 MB or more is a failure there.
extra_flags() {
  case "$1" in
    data_set_check | floppy_set) echo "-malloc_limit_mb=64" ;;
    *) echo "" ;;
  esac
}

for tool in clang clang++ cmake ninja; do
  if ! command -v "$tool" > /dev/null; then
    echo "fuzz/run.sh: $tool is missing (Debian packages clang, cmake, ninja-build)" >&2
    exit 1
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DFLIPBOOK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIPBOOK_WERROR=OFF
fi
build_targets=()
for t in $targets; do build_targets+=("fuzz_$t"); done
cmake --build "$build" --target "${build_targets[@]}"

mkdir -p "$build/logs"
pids=()
names=()
for t in $targets; do
  binary="$build/fuzz/fuzz_$t"
  seeds="$root/fuzz/corpus/$t"
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts" "$seeds"
  echo "fuzz_$t: ${seconds}s, log $build/logs/$t.log"
  # shellcheck disable=SC2046
  "$binary" "$corpus" "$seeds" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=30 \
    $(extra_flags "$t") -print_final_stats=1 -artifact_prefix="$artifacts/" > "$build/logs/$t.log" 2>&1 &
  pids+=("$!")
  names+=("$t")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz_${names[$i]}: $(grep -E '^Done [0-9]+ runs' "$build/logs/${names[$i]}.log" || echo done)"
  else
    failed=1
    echo "fuzz_${names[$i]}: FAILED, see $build/logs/${names[$i]}.log" >&2
    grep -E 'ERROR|SUMMARY|artifact|Test unit written' "$build/logs/${names[$i]}.log" >&2 || true
  fi
done
exit "$failed"
