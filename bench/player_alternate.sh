#!/usr/bin/env bash
# Two builds of the player measured in turn, in the same minutes: the CPU of
# one case of bench/player.sh at a time (the same command, window, pinning
# and timing), build A then build B, ROUNDS times a case, so that a change in
# the machine's load falls on both alike.
#
#   bench/player_alternate.sh BUILD_A BUILD_B
#
# CASES (default "scenes mute question"): scenes is `flipbook --demo
# --scale 3 --stats --screen-log FILE` after "n" answers the start-up
# question, as bench/player.sh measures it; mute the same with --mute;
# question the still start-up question. ROUNDS (default 5) runs of each case
# and build; SECONDS_PER_CASE (default 10). Each run has an Xvfb of its own
# (pinned to the core before PIN_CPU) and SDL's dummy audio driver, or with
# AUDIO=pulse SDL's pulseaudio driver into a private PulseAudio null sink
# (bench/null_sink.sh; one server for all the runs, pinned with Xvfb); the
# player is pinned to PIN_CPU (default: the last core). Prints each run as
# it ends, then "median (least-most)" of each case and build.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: bench/player_alternate.sh BUILD_A BUILD_B" >&2; exit 2; }
builds=("$1" "$2")
cases=${CASES:-scenes mute question}
rounds=${ROUNDS:-5}
seconds=${SECONDS_PER_CASE:-10}
pin_cpu=${PIN_CPU:-$(($(nproc) - 1))}
xvfb_cpu=$((pin_cpu > 0 ? pin_cpu - 1 : 0))
audio=${AUDIO:-dummy}
case $audio in
  dummy) export SDL_AUDIODRIVER=dummy ;;
  pulse) export SDL_AUDIODRIVER=pulseaudio ;;
  *) echo "player_alternate.sh: AUDIO is dummy or pulse, not $audio" >&2; exit 2 ;;
esac
for tool in Xvfb xdotool taskset; do
  command -v "$tool" >/dev/null || { echo "player_alternate.sh: $tool is missing (make bootstrap installs it)" >&2; exit 1; }
done
for build in "${builds[@]}"; do
  [ -x "$build/flipbook" ] || { echo "player_alternate.sh: $build/flipbook is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
started=()
# shellcheck source=bench/null_sink.sh
. "$(dirname "$0")/null_sink.sh"
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_null_sink
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$audio" = pulse ]; then
  null_sink_available || { echo "player_alternate.sh: AUDIO=pulse needs pulseaudio and pulseaudio-utils (make bootstrap installs them)" >&2; exit 1; }
  start_null_sink "$work/pulse" || exit 1
  taskset -a -p -c "$xvfb_cpu" "$null_sink_pid" >/dev/null
fi
tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One run: the player's CPU in percent of one core over `seconds`.
run_case() {
  local build=$1 name=$2
  local -a extra=()
  [ "$name" = mute ] && extra=(--mute)
  rm -f "$work/displayfd" "$work/screens.log"
  mkfifo "$work/displayfd"
  taskset -c "$xvfb_cpu" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" \
    2>"$work/xvfb.log" &
  local xvfb=$!
  started=("$xvfb")
  local display_number
  read -r display_number <"$work/displayfd"
  DISPLAY=":$display_number" taskset -c "$pin_cpu" "$build/flipbook" --demo --scale 3 --stats \
    --screen-log "$work/screens.log" "${extra[@]}" >"$work/player.log" 2>&1 &
  local player=$!
  started+=("$player")
  local window=""
  for _ in $(seq 200); do
    window=$(DISPLAY=":$display_number" xdotool search --onlyvisible --name '^Flipbook$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "player_alternate.sh: no Flipbook window came up ($build)" >&2; exit 1; }
  sleep 1
  if [ "$name" = question ]; then
    sleep 2
  else
    DISPLAY=":$display_number" xdotool windowfocus --sync "$window" key --delay 60 n
    sleep 5
  fi
  local a b t0 t1
  a=$(cpu_ticks "$player")
  t0=$(date +%s%N)
  sleep "$seconds"
  b=$(cpu_ticks "$player")
  t1=$(date +%s%N)
  kill -TERM "$player"
  wait "$player" || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  started=()
  awk -v a="$a" -v b="$b" -v hz="$tick" -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f\n", 100 * (b - a) / hz / (ns / 1e9) }'
}
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%s (%s-%s)\n", (NR % 2 ? v[(NR + 1) / 2] : sprintf("%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2)), v[1], v[NR] }'; }

echo "player_alternate.sh: $(date -u +%H:%M) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg), player on core $pin_cpu, Xvfb on $xvfb_cpu, audio: $SDL_AUDIODRIVER" >&2
for name in $cases; do
  for round in $(seq "$rounds"); do
    for i in 0 1; do
      cpu=$(run_case "${builds[$i]}" "$name")
      echo "$cpu" >>"$work/$name-$i.txt"
      echo "player_alternate.sh: $name, round $round, ${builds[$i]}: $cpu %" >&2
    done
  done
done
echo "player_alternate.sh: ended $(date -u +%H:%M) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2

echo
echo "CPU, % of one core over $seconds s, median (least-most) of $rounds runs, the two builds in turn, audio: $SDL_AUDIODRIVER"
echo "| case | ${builds[0]} | ${builds[1]} |"
echo "|---|---|---|"
for name in $cases; do
  echo "| $name | $(spread <"$work/$name-0.txt") | $(spread <"$work/$name-1.txt") |"
done
