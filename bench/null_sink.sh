# A private PulseAudio sound server with one null sink, for the player's
# benchmarks: no sound card needed, and what is played can be recorded
# through the sink's monitor. Sourced by bench/key_to_sound.sh and
# bench/player.sh; needs the Debian packages pulseaudio and pulseaudio-utils.
#
#   start_null_sink DIR    starts the server with its socket, state and log
#                          in DIR; exports PULSE_SERVER (and the runtime
#                          paths) so that SDL and parec find it; sets
#                          null_sink_pid and NULL_SINK (the sink's name)
#   stop_null_sink         ends that server, and only it
#
# The server runs as the calling user (root included), never as the
# system's own, and leaves any other sound server alone.

NULL_SINK=flipbook_bench

null_sink_available() {
  command -v pulseaudio >/dev/null && command -v parec >/dev/null && command -v pactl >/dev/null
}

start_null_sink() {
  local dir=$1
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
  cat >"$dir/server.pa" <<EOF
load-module module-null-sink sink_name=$NULL_SINK rate=48000 channels=1
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
set-default-sink $NULL_SINK
EOF
  export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" PULSE_SERVER="unix:$dir/native"
  # Its own HOME: no cookie or configuration of the user's is read or written.
  HOME="$dir/home" pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$dir/server.pa" \
    --log-target="file:$dir/pulseaudio.log" &
  null_sink_pid=$!
  local _
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$null_sink_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "null_sink.sh: the sound server did not start (see $dir/pulseaudio.log)" >&2
  return 1
}

stop_null_sink() {
  if [ -n "${null_sink_pid:-}" ]; then
    kill "$null_sink_pid" 2>/dev/null || true
    wait "$null_sink_pid" 2>/dev/null || true
    null_sink_pid=
  fi
}
