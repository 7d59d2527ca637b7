#!/usr/bin/env bash
# The whole process playing a whole game of the built-in demo headless, as a
# user starts it: flipbook --headless --demo --input demo/perfect_game.log.
# For each of RUNS runs it takes, with /usr/bin/time:
#   - the wall time with no output, and with --screen-log to a file;
#   - the peak resident set (maximum RSS) of the run with no output, and of
#     the run with --screen-log;
# under strace, the time from the process's execve to the opening of the
# first picture's PNG (--frames, 0.05 virtual s); and the same untraced: a
# small program (built with cc) spawns flipbook and takes the time from just
# before the spawn to the PNG's creation in the folder (inotify), and to the
# process's end (the PNG written, the process gone). It prints each run,
# then the median and the spread (lowest to highest) of each figure, and
# the virtual seconds played per wall second (real time: 1).
#
#   bench/whole_game.sh [BUILD_DIR] [RUNS]     (default: build/release, 7)
#
# Pin it as the figures in bench/README.md were taken, e.g.
#   taskset -c 0,1 bench/whole_game.sh build/release 9
# The virtual length of the game comes from a first run with a trace (its
# last line is the return to DOS).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
flipbook=$build/flipbook
log=$root/demo/perfect_game.log
# Past the end of the game: the run ends when the program returns to DOS.
seconds=1000

if [ ! -x "$flipbook" ]; then
  echo "whole_game.sh: $flipbook is missing (build it first)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$flipbook" --headless --demo --input "$log" --seconds "$seconds" --trace "$work/trace" 2>/dev/null
virtual=$(tail -n 1 "$work/trace" | cut -d' ' -f1)
if ! tail -n 1 "$work/trace" | grep -q 'exit code=0'; then
  echo "whole_game.sh: the perfect game did not end in a return to DOS" >&2
  exit 1
fi

# Wall seconds (from the clock around it; /usr/bin/time's own has 10 ms
# steps) and peak RSS in KB of one run of flipbook with ARGS.
timed() {
  local start end rss
  start=$(date +%s%N)
  rss=$(/usr/bin/time -f '%M' "$flipbook" "$@" 2>&1 > /dev/null | tail -n 1)
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v rss="$rss" 'BEGIN { printf "%.4f %s\n", ns / 1e9, rss }'
}

# Milliseconds from the execve of flipbook to the opening of the first PNG
# that --frames writes. strace stops the process only at those two calls
# (seccomp-bpf), so the figure is near that of an untraced run.
first_frame_ms() {
  rm -rf "$work/frames"
  mkdir "$work/frames"
  strace -f -qq --seccomp-bpf -ttt -e trace=execve,openat -o "$work/strace" \
    "$flipbook" --headless --demo --seconds 0.05 --frames "$work/frames" 2>/dev/null
  awk '/execve\(/ && !start { start = $2 }
       /frames\/.*\.png"/ && !seen { seen = 1; printf "%.2f\n", ($2 - start) * 1000 }' "$work/strace"
}

# The untraced first frame: ms from just before the spawn of ARGS to the
# first file created in DIR, and to the end of the process.
cat > "$work/first_file.c" <<'EOF'
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char** environ;
static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, argv[1], IN_CREATE) < 0) return 2;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const double start = now_ms();
  if (posix_spawn(&pid, argv[2], &quiet, NULL, argv + 2, environ) != 0) return 2;
  char events[4096];
  double first = -1;
  if (read(watch, events, sizeof events) > 0) first = now_ms() - start;
  int status;
  waitpid(pid, &status, 0);
  printf("%.2f %.2f\n", first, now_ms() - start);
  return 0;
}
EOF
untraced=
if command -v cc >/dev/null && cc -O2 -o "$work/first_file" "$work/first_file.c" 2>/dev/null; then untraced=1; fi
untraced_ms() {
  rm -rf "$work/frames"
  mkdir "$work/frames"
  "$work/first_file" "$work/frames" "$flipbook" --headless --demo --seconds 0.05 --frames "$work/frames"
}

echo "whole process: $flipbook --headless --demo --input demo/perfect_game.log --seconds $seconds"
echo "virtual seconds played: $virtual"
: > "$work/plain"
: > "$work/screen"
: > "$work/rss"
: > "$work/screen_rss"
: > "$work/first"
: > "$work/untraced"
: > "$work/untraced_end"
for ((i = 1; i <= runs; ++i)); do
  read -r wall rss < <(timed --headless --demo --input "$log" --seconds "$seconds")
  read -r swall srss < <(timed --headless --demo --input "$log" --seconds "$seconds" --screen-log "$work/screen.log")
  first=$(first_frame_ms)
  echo "$wall" >> "$work/plain"
  echo "$swall" >> "$work/screen"
  echo "$rss" >> "$work/rss"
  echo "$srss" >> "$work/screen_rss"
  echo "$first" >> "$work/first"
  untraced_line=
  if [ -n "$untraced" ]; then
    read -r ufirst uend < <(untraced_ms)
    echo "$ufirst" >> "$work/untraced"
    echo "$uend" >> "$work/untraced_end"
    untraced_line="; untraced $ufirst ms (process end $uend ms)"
  fi
  echo "run $i: $wall s; with --screen-log $swall s; peak RSS $rss KB (with --screen-log $srss KB); first frame $first ms$untraced_line"
done
echo "screen log: $(wc -l < "$work/screen.log") lines, sha256 $(sha256sum < "$work/screen.log" | cut -d' ' -f1)"

# The median and the spread of a file of numbers.
summary() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "%s %s %s\n", m, v[1], v[NR] }'; }
read -r m lo hi < <(summary "$work/plain")
awk -v m="$m" -v lo="$lo" -v hi="$hi" -v v="$virtual" 'BEGIN { printf "no output: median %.4f s (%.4f-%.4f), %.0f virtual s per wall s (real time: 1)\n", m, lo, hi, v / m }'
read -r m lo hi < <(summary "$work/screen")
awk -v m="$m" -v lo="$lo" -v hi="$hi" -v v="$virtual" 'BEGIN { printf "--screen-log: median %.4f s (%.4f-%.4f), %.0f virtual s per wall s\n", m, lo, hi, v / m }'
read -r m lo hi < <(summary "$work/rss")
awk -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "peak RSS: median %.1f MB (%.1f-%.1f)\n", m / 1024, lo / 1024, hi / 1024 }'
read -r m lo hi < <(summary "$work/screen_rss")
awk -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "peak RSS with --screen-log: median %.1f MB (%.1f-%.1f)\n", m / 1024, lo / 1024, hi / 1024 }'
read -r m lo hi < <(summary "$work/first")
echo "first frame after execve: median $m ms ($lo-$hi)"
if [ -n "$untraced" ]; then
  read -r m lo hi < <(summary "$work/untraced")
  echo "first frame untraced, from the spawn: median $m ms ($lo-$hi)"
  read -r m lo hi < <(summary "$work/untraced_end")
  echo "the same run's end (its PNG written): median $m ms ($lo-$hi)"
else
  echo "first frame untraced: not measured (no C compiler)"
fi
