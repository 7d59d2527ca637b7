#!/usr/bin/env bash
# Key to sound, end to end: from an X key event (xdotool, under Xvfb) to the
# first sample of the tone the game answers it with, at the sound server
# (a private PulseAudio with a null sink, recorded through its monitor with
# parec). No sound card needed.
#
#   bench/key_to_sound.sh [BUILD_DIR]   (default build/release; needs Xvfb,
#                                        xdotool, pulseaudio, pulseaudio-utils,
#                                        a C compiler, Xlib's headers)
#
# PRESSES (default 80, a multiple of 5) sets how many keys are pressed,
# four a second, in a game of the built-in demo: the arrows and Enter, which
# the game answers with a tone when the press changes its input (and in a
# death scene every press). Each press is matched with the first tone that
# starts after it and before the next press.
#
# How the clocks meet: one program (keytone, below) takes the time just
# before it starts xdotool for a key, and the time the X server's KeyPress
# event for it reaches keytone itself, which selects key events on the
# player's window beside the player (the server hands one event to every
# client that selected it in the same dispatch: the moment the player could
# have it). It also reads the monitor stream from parec, taking the time of
# each read as it returns; a sample's time is that of its read less the
# samples after it in the read (parec asks for 1 ms fragments). A tone
# starts where the level moves after 20 ms of stillness. The figure from
# the X event therefore holds: SDL's event queue and the wait for the
# player's next retrace, the virtual PC and the game, the audio callback,
# SDL's and PulseAudio's buffers, up to the moment the server hands the
# sample to the sink (and its monitor); the figure from xdotool's start
# holds xdotool's own start-up and its X request besides. It leaves out
# what a sound card would add after the server (the sink's latency,
# printed).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
flipbook="$build/flipbook"
presses=${PRESSES:-80}

say() { echo "key_to_sound.sh: $*" >&2; }
for tool in Xvfb xdotool cc pulseaudio parec pactl; do
  command -v "$tool" >/dev/null || { say "$tool is missing (make bootstrap installs it)"; exit 1; }
done
[ -x "$flipbook" ] || { say "$flipbook is missing; build first (make)"; exit 1; }
# shellcheck source=bench/null_sink.sh
. "$root/bench/null_sink.sh"

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_null_sink
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/keytone.c" <<'EOF'
// keytone WINDOW SECONDS_BETWEEN KEY... < the monitor stream (s16le, mono, 48 kHz)
// Presses each key with xdotool, SECONDS_BETWEEN apart, and prints for each
// "press KEY MS xdotool MS event MS": the time from just before xdotool
// starts to the first sample of the tone after it ("none": no tone before
// the next press), how long xdotool took from its start to its exit, and
// the time from the X server's KeyPress event, as this program receives it
// on WINDOW beside the player (X delivers a key event to every client that
// selected it on the window in the same dispatch), to that first sample
// ("none": no event seen).
#define _GNU_SOURCE
#include <pthread.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <X11/Xlib.h>

extern char** environ;

enum { RATE = 48000, MAX_SAMPLES = RATE * 600, MAX_READS = 2000000 };

static int16_t* samples;
static long long* read_end;  // samples received after each read
static double* read_ms;      // ... and when it returned
static volatile long reads;
static volatile long long received;
enum { MAX_EVENTS = 100000 };
static double event_ms[MAX_EVENTS];  // when each KeyPress on the window came
static volatile long events;
static Display* display;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void* reader(void* unused) {
  (void)unused;
  unsigned char buffer[4096];
  int low = -1;
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    const double t = now_ms();
    for (ssize_t i = 0; i < n; ++i) {
      if (low < 0) {
        low = buffer[i];
        continue;
      }
      if (received < MAX_SAMPLES) samples[received] = (int16_t)(low | (buffer[i] << 8));
      received = received + 1;
      low = -1;
    }
    if (reads < MAX_READS) {
      read_end[reads] = received;
      read_ms[reads] = t;
      reads = reads + 1;
    }
  }
  return NULL;
}

static void* key_events(void* unused) {
  (void)unused;
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
    const double t = now_ms();
    if (e.type == KeyPress && events < MAX_EVENTS) {
      event_ms[events] = t;
      events = events + 1;
    }
  }
  return NULL;
}

static double sample_ms(long long s) {
  long lo = 0, hi = reads - 1;
  while (lo < hi) {
    const long mid = (lo + hi) / 2;
    if (read_end[mid] > s) hi = mid; else lo = mid + 1;
  }
  return read_ms[lo] - (double)(read_end[lo] - 1 - s) * 1000.0 / RATE;
}

static double press(const char* key) {
  char* argv[] = {"xdotool", "key", "--delay", "0", (char*)key, NULL};
  pid_t pid;
  const double t0 = now_ms();
  if (posix_spawnp(&pid, "xdotool", NULL, NULL, argv, environ) != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  return now_ms() - t0;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  XInitThreads();
  display = XOpenDisplay(NULL);
  if (display == NULL) return 2;
  XSelectInput(display, (Window)strtoul(argv[1], NULL, 0), KeyPressMask);
  XSync(display, False);
  pthread_t x_thread;
  pthread_create(&x_thread, NULL, key_events, NULL);
  ++argv;
  --argc;
  const double between_ms = atof(argv[1]) * 1000.0;
  const int presses = argc - 2;
  samples = calloc(MAX_SAMPLES, sizeof *samples);
  read_end = calloc(MAX_READS, sizeof *read_end);
  read_ms = calloc(MAX_READS, sizeof *read_ms);
  double* key_ms = calloc(presses, sizeof *key_ms);
  double* tool_ms = calloc(presses, sizeof *tool_ms);
  pthread_t thread;
  pthread_create(&thread, NULL, reader, NULL);
  while (received < RATE / 2) usleep(1000);  // half a second of the stream first
  for (int i = 0; i < presses; ++i) {
    key_ms[i] = now_ms();
    tool_ms[i] = press(argv[2 + i]);
    while (now_ms() < key_ms[i] + between_ms) usleep(1000);
  }
  usleep(300000);
  const long long n = received < MAX_SAMPLES ? received : MAX_SAMPLES;
  long long* onsets = calloc(n + 1, sizeof *onsets);
  long onset_count = 0;
  const int still_needed = RATE / 50;
  int still = still_needed;
  for (long long s = 1; s < n; ++s) {
    if (abs(samples[s] - samples[s - 1]) > 64) {
      if (still >= still_needed) onsets[onset_count++] = s;
      still = 0;
    } else {
      ++still;
    }
  }
  long next = 0;
  long next_event = 0;
  const long seen = events;
  for (int i = 0; i < presses; ++i) {
    while (next < onset_count && sample_ms(onsets[next]) < key_ms[i]) ++next;
    while (next_event < seen && event_ms[next_event] < key_ms[i]) ++next_event;
    const double limit = key_ms[i] + between_ms;
    const int has_event = next_event < seen && event_ms[next_event] < limit;
    if (next < onset_count && sample_ms(onsets[next]) < limit) {
      const double at = sample_ms(onsets[next]);
      printf("press %s %.2f xdotool %.2f event ", argv[2 + i], at - key_ms[i], tool_ms[i]);
      if (has_event) printf("%.2f\n", at - event_ms[next_event]); else printf("none\n");
    } else {
      printf("press %s none xdotool %.2f event none\n", argv[2 + i], tool_ms[i]);
    }
  }
  printf("stream %lld samples in %ld reads, %ld tones, %ld key events\n", n, reads, onset_count, seen);
  return 0;
}
EOF
# shellcheck disable=SC2046
cc -O2 -pthread -o "$work/keytone" "$work/keytone.c" $(pkg-config --cflags --libs x11)

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>"$work/xvfb.log" &
started+=("$!")
read -r display_number <"$work/displayfd"
export DISPLAY=":$display_number"
start_null_sink "$work/pulse"
export SDL_AUDIODRIVER=pulseaudio

"$flipbook" --demo --scale 2 --stats >"$work/player.log" 2>&1 &
player=$!
started+=("$player")
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Flipbook$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { say "no window came up"; cat "$work/player.log" >&2; exit 1; }
# "n" answers the start-up question, Space starts a game.
xdotool windowfocus --sync "$window" key n
sleep 1
xdotool key space
sleep 4
keys=()
for _ in $(seq $((presses / 5))); do keys+=(Up Left Down Right Return); done
sink_latency=$(pactl list sinks | sed -n 's/^[[:space:]]*Latency: \(.*\)$/\1/p' | head -1)
parec --raw --format=s16le --rate=48000 --channels=1 --latency-msec=1 -d "$NULL_SINK.monitor" 2>/dev/null |
  "$work/keytone" "$window" 0.25 "${keys[@]}" >"$work/presses.txt" || true
kill -TERM "$player"
wait "$player" || true

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -g | head -1; }
most() { sort -g | tail -1; }
awk '$1 == "press" && $3 != "none" { print $3 }' "$work/presses.txt" >"$work/ms.txt"
awk '$1 == "press" && $7 != "none" { print $7 }' "$work/presses.txt" >"$work/ms-event.txt"
awk '$1 == "press" { print $5 }' "$work/presses.txt" >"$work/xdotool.txt"
tones=$(wc -l <"$work/ms.txt")
own=$(sed -n 's/.*key to tone: \([0-9]*\) tones, \([0-9.]*\) ms least, \([0-9.]*\) ms median, \([0-9.]*\) ms most.*/\1 tones, \2 least, \3 median, \4 most/p' "$work/player.log")
device=$(sed -n 's/.*the audio device holds \([0-9]*\) samples (\([0-9.]*\) ms).*/\1 samples, \2 ms/p' "$work/player.log")
underruns=$(sed -n 's/.*audio: \([0-9]*\) underruns.*/\1/p' "$work/player.log")

cat <<EOF

Key to sound, end to end, under Xvfb ($DISPLAY) with a PulseAudio null sink ($(pulseaudio --version))
machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1)
command: bench/key_to_sound.sh $build   (PRESSES=$presses)

| what                                                                         | ms     |
|------------------------------------------------------------------------------|--------|
| xdotool started for a key -> the tone's first sample at the server: least     | $(printf '%6s' "$(least <"$work/ms.txt")") |
|                                                                       median  | $(printf '%6s' "$(median <"$work/ms.txt")") |
|                                                                       most    | $(printf '%6s' "$(most <"$work/ms.txt")") |
| the X server's KeyPress event -> the tone's first sample at the server: least | $(printf '%6s' "$(least <"$work/ms-event.txt")") |
|                                                                       median  | $(printf '%6s' "$(median <"$work/ms-event.txt")") |
|                                                                       most    | $(printf '%6s' "$(most <"$work/ms-event.txt")") |
| anchor: xdotool from its start to its exit (it sends the key in between), median | $(printf '%6s' "$(median <"$work/xdotool.txt")") |
| anchor: the goal, the best PC emulator's default (20 ms prebuffer + 10.7 ms block) | $(printf '%6s' 30.7) |
$tones tones for $presses presses. The player's own figure (--stats, from the key taken from SDL to the block
handed to SDL): ${own:-none}; its device buffer: ${device:--}; underruns: ${underruns:--}.
The null sink's latency when measured (what a sound card would add after the server): ${sink_latency:--}.
EOF
