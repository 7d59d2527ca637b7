#!/usr/bin/env bash
# The player measured as a whole process, in a real window on a virtual X
# display (Xvfb): its CPU use at a still picture and while scenes play, its
# start-up time, and the time from a key to its tone; each figure with an
# anchor measured in the same run.
#
#   bench/player.sh [BUILD_DIR]      (default build/release; needs Xvfb,
#                                     xdotool, a C compiler and SDL2's headers)
#
# SECONDS_PER_CASE (default 10) sets how long each CPU figure is measured,
# REPEATS (default 3) how many times each CPU case runs (the table gives
# the median and the least and most), RUNS (default 5) how many start-ups
# are timed. The programs measured run pinned to core PIN_CPU (default: the
# last), the X server to the core before it. Sound goes to SDL's dummy
# driver unless the machine has a sound card (or SDL_AUDIODRIVER is set);
# where PulseAudio is installed the scenes are measured once more with a
# private null sink (bench/null_sink.sh), and bench/key_to_sound.sh measures
# the key to sound end to end at the end.
#
# The scenes are measured both ways into the window (host/sdl/video_output.h):
# the way the player takes by itself (under Xvfb, the window surface: Mesa's
# GL is a software rasteriser there) and SDL's OpenGL renderer, forced with
# SDL_RENDER_DRIVER=opengl.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
flipbook="$build/flipbook"
floppies="$build/demo-floppies"
seconds=${SECONDS_PER_CASE:-10}
runs=${RUNS:-5}
repeats=${REPEATS:-3}
pin_cpu=${PIN_CPU:-$(($(nproc) - 1))}
xvfb_cpu=$((pin_cpu > 0 ? pin_cpu - 1 : 0))

say() { echo "player.sh: $*" >&2; }
for tool in Xvfb xdotool cc pkg-config taskset; do
  command -v "$tool" >/dev/null || { say "$tool is missing (make bootstrap installs it)"; exit 1; }
done
[ -x "$flipbook" ] || { say "$flipbook is missing; build first (make)"; exit 1; }
[ -d "$floppies" ] || { say "$floppies is missing; build first (make)"; exit 1; }

if [ -z "${SDL_AUDIODRIVER:-}" ] && ! ls /dev/snd/pcmC*p >/dev/null 2>&1; then
  export SDL_AUDIODRIVER=dummy
fi
audio_driver=${SDL_AUDIODRIVER:-"SDL's choice"}

work=$(mktemp -d)
started=()
# shellcheck source=bench/null_sink.sh
. "$root/bench/null_sink.sh"
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_null_sink
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------------------
# The anchor program: SDL's window and renderer, as the player makes them,
# and nothing else. "idle" polls events 60 times a second and draws nothing
# after its first picture; "present" presents a changed 320 x 200 picture at
# each of those 60 (more than any scene changes). It ends on SIGTERM and says
# when its window was open and its first picture presented.
cat >"$work/anchor.c" <<'EOF'
#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static double start_ms;
__attribute__((constructor)) static void at_start(void) { start_ms = now_ms(); }

static Uint32 pixels[320 * 200];

int main(int argc, char** argv) {
  const int present = argc > 1 && strcmp(argv[1], "present") == 0;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 2;
  SDL_Window* window = SDL_CreateWindow("anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == NULL) return 2;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == NULL) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == NULL) return 2;
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer, &info);
  const double open_ms = now_ms() - start_ms;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  double first_ms = 0.0;
  double next = now_ms();
  for (unsigned frame = 0;; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) goto done;
    }
    if (present || frame == 0) {
      for (int i = 0; i < 320 * 200; ++i) pixels[i] = 0xFF000000u | ((i + frame) * 2654435761u >> 8);
      SDL_UpdateTexture(texture, NULL, pixels, 320 * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, NULL, NULL);
      SDL_RenderPresent(renderer);
      if (frame == 0) first_ms = now_ms() - start_ms;
    }
    next += 1000.0 / 60.0;
    const double wait = next - now_ms();
    if (wait > 0) {
      struct timespec t = {(time_t)(wait / 1e3), (long)(((long long)(wait * 1e6)) % 1000000000LL)};
      nanosleep(&t, NULL);
    }
  }
done:
  printf("anchor: renderer %s, window open %.1f ms, first picture presented %.1f ms after the process started\n",
         info.name, open_ms, first_ms);
  SDL_Quit();
  return 0;
}
EOF
# shellcheck disable=SC2046
cc -O2 -o "$work/anchor" "$work/anchor.c" $(pkg-config --cflags --libs sdl2)

# ---------------------------------------------------------------------------
# The display: Xvfb picks a free one and writes its number.
mkfifo "$work/displayfd"
taskset -c "$xvfb_cpu" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb=$!
started+=("$xvfb")
read -r display_number <"$work/displayfd"
export DISPLAY=":$display_number"

tick=$(getconf CLK_TCK)
# CPU time of a process so far, in clock ticks (all its threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }
# Percent of one core that each process used over the next `seconds`.
measure_cpu() {
  local -a before=()
  local pid
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
  local t0 t1
  t0=$(now_ns)
  sleep "$seconds"
  t1=$(now_ns)
  local i=0 out=""
  for pid in "$@"; do
    out+=$(awk -v a="${before[$i]}" -v b="$(cpu_ticks "$pid")" -v hz="$tick" -v ns=$((t1 - t0)) \
      'BEGIN { printf "%.1f ", 100 * (b - a) / hz / (ns / 1e9) }')
    i=$((i + 1))
  done
  echo "$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "median (least-most)" of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%s (%s-%s)\n", (NR % 2 ? v[(NR + 1) / 2] : sprintf("%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2)), v[1], v[NR] }'; }

wait_for_window() {
  local name=$1 pid=$2
  for _ in $(seq 200); do
    if id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  say "no $name window came up"
  return 1
}
type_keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" key --delay 60 "$@"
}
# Starts a program against the display, pinned, output to $work/$1.log;
# sets $pid.
start() {
  local name=$1
  shift
  taskset -c "$pin_cpu" "$@" >"$work/$name.log" 2>&1 &
  pid=$!
  started+=("$pid")
}
# Ends it as a window manager's close would (SDL turns SIGTERM into a quit),
# and forgets it.
stop() {
  kill -TERM "$1"
  wait "$1" || true
  local -a left=()
  local p
  for p in "${started[@]}"; do [ "$p" = "$1" ] || left+=("$p"); done
  started=("${left[@]}")
}

say "display $DISPLAY, audio driver: $audio_driver, $seconds s a CPU figure, $repeats times a case, pinned to core $pin_cpu"

# --- CPU ---------------------------------------------------------------------
sleep 1
read -r xvfb_alone <<<"$(measure_cpu "$xvfb")"

# The anchor program in MODE (idle or present), REPEATS times: its CPU and
# the X server's, "median (least-most)", into anchor_cpu and anchor_xvfb.
measure_anchor() {
  : >"$work/cpu.txt"
  : >"$work/xvfb.txt"
  local _ anchor a x
  for _ in $(seq "$repeats"); do
    start "anchor-$1" "$work/anchor" "$1"
    anchor=$pid
    wait_for_window anchor "$anchor" >/dev/null
    sleep 1
    read -r a x <<<"$(measure_cpu "$anchor" "$xvfb")"
    echo "$a" >>"$work/cpu.txt"
    echo "$x" >>"$work/xvfb.txt"
    stop "$anchor"
  done
  anchor_cpu=$(spread <"$work/cpu.txt")
  anchor_xvfb=$(spread <"$work/xvfb.txt")
}
measure_anchor idle
anchor_idle_cpu=$anchor_cpu anchor_idle_xvfb=$anchor_xvfb
renderer=$(sed -n 's/^anchor: renderer \([^,]*\),.*/\1/p' "$work/anchor-idle.log")
measure_anchor present
anchor_present_cpu=$anchor_cpu anchor_present_xvfb=$anchor_xvfb

# The start-up question waits for a key: a still picture (the text screen).
start still-question "$flipbook" --demo --scale 2 --stats
player=$pid
wait_for_window Flipbook "$player" >/dev/null
sleep 2
read -r question_cpu question_xvfb <<<"$(measure_cpu "$player" "$xvfb")"
stop "$player"

# From floppies with the changer off, the game's first disk prompt waits for
# disk 2: a still picture in the game's graphics mode.
start still-prompt "$flipbook" --floppy "$floppies" --no-auto-swap --scale 2 --stats
player=$pid
window=$(wait_for_window Flipbook "$player")
sleep 1
type_keys "$window" n
sleep 2
read -r prompt_cpu prompt_xvfb <<<"$(measure_cpu "$player" "$xvfb")"
stop "$player"

# "n" answers the question; the attract mode shows its title, then plays
# its scenes (the demo level, over and over), in a 3 x window (960 x 720).
# One case, REPEATS times, with the environment given (VAR=value ...)
# before "--" and the player's extra options after it: the player's CPU and
# the X server's, "median (least-most)", into scenes_cpu and scenes_xvfb,
# and the pictures a second into scenes_fps.
measure_scenes() {
  local -a env_vars=()
  while [ "$1" != "--" ]; do
    env_vars+=("$1")
    shift
  done
  shift
  : >"$work/cpu.txt"
  : >"$work/xvfb.txt"
  : >"$work/fps.txt"
  local _ player window before after a x
  for _ in $(seq "$repeats"); do
    start scenes env "${env_vars[@]}" "$flipbook" --demo --scale 3 --stats --screen-log "$work/scenes-screens.log" "$@"
    player=$pid
    window=$(wait_for_window Flipbook "$player")
    sleep 1
    type_keys "$window" n
    sleep 5
    before=$(wc -l <"$work/scenes-screens.log")
    read -r a x <<<"$(measure_cpu "$player" "$xvfb")"
    after=$(wc -l <"$work/scenes-screens.log")
    stop "$player"
    echo "$a" >>"$work/cpu.txt"
    echo "$x" >>"$work/xvfb.txt"
    awk -v n=$((after - before)) -v s="$seconds" 'BEGIN { printf "%.1f\n", n / s }' >>"$work/fps.txt"
  done
  scenes_cpu=$(spread <"$work/cpu.txt")
  scenes_xvfb=$(spread <"$work/xvfb.txt")
  scenes_fps=$(median <"$work/fps.txt")
}
measure_scenes --
surface_cpu=$scenes_cpu surface_xvfb=$scenes_xvfb scenes_fps=$scenes_fps
measure_scenes -- --mute
muted_cpu=$scenes_cpu muted_xvfb=$scenes_xvfb
measure_scenes -- --integer
integer_cpu=$scenes_cpu integer_xvfb=$scenes_xvfb
measure_scenes SDL_RENDER_DRIVER=opengl --
gl_cpu=$scenes_cpu gl_xvfb=$scenes_xvfb
measure_scenes SDL_RENDER_DRIVER=opengl -- --integer
gl_integer_cpu=$scenes_cpu gl_integer_xvfb=$scenes_xvfb
pulse_cpu=- pulse_xvfb=-
if null_sink_available && start_null_sink "$work/pulse"; then
  measure_scenes SDL_AUDIODRIVER=pulseaudio --
  pulse_cpu=$scenes_cpu pulse_xvfb=$scenes_xvfb
  stop_null_sink
fi

# --- Start-up ----------------------------------------------------------------
: >"$work/open.txt"
: >"$work/first.txt"
: >"$work/anchor-open.txt"
: >"$work/anchor-first.txt"
: >"$work/headless.txt"
: >"$work/help.txt"
for run in $(seq "$runs"); do
  start "startup-$run" "$flipbook" --demo --scale 2 --stats
  player=$pid
  wait_for_window Flipbook "$player" >/dev/null
  sleep 1
  stop "$player"
  sed -n 's/.*start-up: window open \([0-9.]*\) ms, first picture presented \([0-9.]*\) ms.*/\1 \2/p' \
    "$work/startup-$run.log" | while read -r open first; do
    echo "$open" >>"$work/open.txt"
    echo "$first" >>"$work/first.txt"
  done

  start "anchor-startup-$run" "$work/anchor" idle
  wait_for_window anchor "$pid" >/dev/null
  sleep 0.5
  stop "$pid"
  sed -n 's/.*window open \([0-9.]*\) ms, first picture presented \([0-9.]*\) ms.*/\1 \2/p' \
    "$work/anchor-startup-$run.log" | while read -r open first; do
    echo "$open" >>"$work/anchor-open.txt"
    echo "$first" >>"$work/anchor-first.txt"
  done

  t0=$(now_ns)
  "$flipbook" --headless --demo --seconds 0 >/dev/null 2>&1
  t1=$(now_ns)
  awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f\n", ns / 1e6 }' >>"$work/headless.txt"
  t0=$(now_ns)
  "$flipbook" --help >/dev/null
  t1=$(now_ns)
  awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f\n", ns / 1e6 }' >>"$work/help.txt"
done

# --- Key to tone -------------------------------------------------------------
# A game: "n" answers the question, Space leaves the attract mode and starts
# it. Then the arrows and Enter, four a second: the game answers a press that
# changes its input with a tone, and in a death scene every press.
start latency "$flipbook" --demo --scale 2 --stats
player=$pid
window=$(wait_for_window Flipbook "$player")
sleep 1
type_keys "$window" n
sleep 1
type_keys "$window" space
sleep 4
for _ in $(seq 16); do
  for key in Up Left Down Right Return; do
    type_keys "$window" "$key"
    sleep 0.25
  done
done
stop "$player"
tones=$(sed -n 's/.*key to tone: \([0-9]*\) tones, \([0-9.]*\) ms least, \([0-9.]*\) ms median, \([0-9.]*\) ms most.*/\1 \2 \3 \4/p' "$work/latency.log")
read -r tone_count tone_min tone_median tone_max <<<"${tones:-0 - - -}"
device=$(sed -n 's/.*the audio device holds \([0-9]*\) samples (\([0-9.]*\) ms).*/\1 \2/p' "$work/latency.log")
read -r device_samples device_ms <<<"${device:-- -}"
holds=$(sed -n 's/.* \([0-9]*\) holds,.*/\1/p' "$work/latency.log")
blocks=$(sed -n 's/.* \([0-9]*\) blocks$/\1/p' "$work/latency.log")
# The anchors: the callback comes once a block, so a rendered sample waits
# up to one block to be handed over; the audio aims to render 2 ms behind
# the virtual clock, which the pacing holds to the wall clock.
block_ms=$(awk 'BEGIN { printf "%.1f", 1000 * 512 / 48000 }')

# --- The table ---------------------------------------------------------------
cat <<EOF

Player measurements under Xvfb ($DISPLAY, 1280x1024x24), SDL renderer: $renderer, audio driver: $audio_driver
machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1)
command: bench/player.sh $build   (SECONDS_PER_CASE=$seconds RUNS=$runs)

CPU, percent of one core over $seconds s (flipbook or the anchor program, and the X server drawing for it);
"median (least-most)" of $repeats runs where there are three figures
| case                                                               | program         | Xvfb            |
|--------------------------------------------------------------------|-----------------|-----------------|
| anchor: Xvfb alone, no client                                      |               - | $(printf '%15s' "$xvfb_alone") |
| anchor: SDL window, events polled 60 times a second, nothing drawn | $(printf '%15s' "$anchor_idle_cpu") | $(printf '%15s' "$anchor_idle_xvfb") |
| anchor: SDL window, a new 320x200 picture presented 60 a second   | $(printf '%15s' "$anchor_present_cpu") | $(printf '%15s' "$anchor_present_xvfb") |
| flipbook --demo, still: the start-up question (text screen)        | $(printf '%15s' "$question_cpu") | $(printf '%15s' "$question_xvfb") |
| flipbook --floppy, still: a disk prompt (graphics mode)            | $(printf '%15s' "$prompt_cpu") | $(printf '%15s' "$prompt_xvfb") |
| $(printf '%-66s' "flipbook --demo --scale 3, scenes (${scenes_fps:-?} pictures a second)") | $(printf '%15s' "$surface_cpu") | $(printf '%15s' "$surface_xvfb") |
| the same, --mute                                                   | $(printf '%15s' "$muted_cpu") | $(printf '%15s' "$muted_xvfb") |
| the same, sound to a PulseAudio null sink                          | $(printf '%15s' "$pulse_cpu") | $(printf '%15s' "$pulse_xvfb") |
| the same, --integer (the old default picture)                      | $(printf '%15s' "$integer_cpu") | $(printf '%15s' "$integer_xvfb") |
| the same, SDL_RENDER_DRIVER=opengl                                 | $(printf '%15s' "$gl_cpu") | $(printf '%15s' "$gl_xvfb") |
| the same, SDL_RENDER_DRIVER=opengl --integer (the old default)     | $(printf '%15s' "$gl_integer_cpu") | $(printf '%15s' "$gl_integer_xvfb") |
(The scenes without SDL_RENDER_DRIVER: the way the player takes by itself, the window surface where the
renderer would be a software rasteriser, as here.)

Start-up, ms, median of $runs runs
| what                                                                              | ms    |
|-----------------------------------------------------------------------------------|-------|
| flipbook --demo: process start to window open                                     | $(printf '%5s' "$(median <"$work/open.txt")") |
| flipbook --demo: process start to first picture presented (virtual 16.7 ms in)    | $(printf '%5s' "$(median <"$work/first.txt")") |
| anchor: SDL program, process start to window open                                 | $(printf '%5s' "$(median <"$work/anchor-open.txt")") |
| anchor: SDL program, process start to first picture presented                     | $(printf '%5s' "$(median <"$work/anchor-first.txt")") |
| anchor: flipbook --headless --demo --seconds 0, exec to exit                      | $(printf '%5s' "$(median <"$work/headless.txt")") |
| anchor: flipbook --help, exec to exit                                             | $(printf '%5s' "$(median <"$work/help.txt")") |
("process start" is the program's static initialisation, after the loader; the --help and --headless
anchors are whole processes measured from outside, loader included)

Key to tone, ms ($tone_count tones, of 80 presses)
| what                                                                              | ms    |
|-----------------------------------------------------------------------------------|-------|
| key event taken from SDL -> block with the tone's first sample handed to SDL: least | $(printf '%5s' "$tone_min") |
|                                                                           median  | $(printf '%5s' "$tone_median") |
|                                                                           most    | $(printf '%5s' "$tone_max") |
| anchor: one audio block, 512 samples at 48 kHz (the time between callbacks)       | $(printf '%5s' "$block_ms") |
| anchor: the audio's render target, behind the virtual clock                        |   2.0 |
| not measured, after it: the device's buffer as SDL opened it, ${device_samples} samples          | $(printf '%5s' "$device_ms") |
Covered: the player's own path, from the key event as SDL hands it over (at the retrace that polls it)
through the virtual PC's keyboard interrupt, the game's tone, the speaker event queue and the synthesiser,
to the audio callback returning the block with the tone's first sample. Not covered: the key's wait in the
X server and SDL's queue until the player polls at its next retrace (up to 16.7 ms); the device buffer's
playing time (listed, not measured); anything a sound server and card add. With the dummy driver nothing
is played: SDL paces its callbacks by sleeping a whole number of ms (10 for a 10.7 ms block), so its stream
runs fast, gets ahead of the 2 ms target and is held back now and then ($holds holds in $blocks blocks);
ahead of the target, a tone can be handed over sooner than 2 ms after its key.
EOF

# --- Key to sound, end to end ----------------------------------------------
if null_sink_available; then
  "$root/bench/key_to_sound.sh" "$build"
else
  say "pulseaudio or pulseaudio-utils is missing: key to sound is not measured end to end (make bootstrap installs them)"
fi
