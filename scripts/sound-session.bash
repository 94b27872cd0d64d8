# Sourced by the scripts that play the player through a real sound server:
# a private PulseAudio server with one null sink, and the player started and
# driven through its media-player interface on the session bus. The caller
# runs under a display and a session bus of its own and has set $scratch (a
# folder that goes away with it) and $pids (processes to end on exit).

# Starts the server with its log in $1; the null sink named speakers gets the
# further module arguments $2 (a sample format, say). Waits until it answers
# and points the clients started from here at it.
startSoundServer() {
  local server=$scratch/server
  mkdir -m 700 "$server"
  # Runtime and configuration folders of its own: nothing of a server the
  # user runs is touched, and no client here can reach one.
  XDG_RUNTIME_DIR=$server HOME=$server pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 \
    --log-level=debug --log-time=true --log-target="file:$1" \
    --load="module-null-sink sink_name=speakers ${2:-}" \
    --load="module-native-protocol-unix socket=$server/native auth-anonymous=1" &
  pids+=($!)
  export PULSE_SERVER=unix:$server/native
  export SDL_AUDIODRIVER=pulseaudio
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): the sound server did not come up" >&2
  return 1
}

mpris() { gdbus call --session --dest org.mpris.MediaPlayer2.chorlet --object-path /org/mpris/MediaPlayer2 --method "$@"; }
playbackStatus() { mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus 2>/dev/null; }
waitForStatus() {
  for _ in $(seq 200); do
    playbackStatus | grep -q "$1" && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): the player never said $1" >&2
  return 1
}

# Starts the player $1 (from the data folder $2) with the song $3 in its
# list (listed, not started), in a runtime and state folder of its own named $4, and waits until it
# answers on the bus. Leaves its process id in $playerPid.
startPlayer() {
  export XDG_RUNTIME_DIR=$scratch/$4
  export XDG_STATE_HOME=$scratch/$4/state
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  (cd "$2" && exec "$1" --fresh --enqueue "$3" > "$scratch/$4.log" 2>&1) &
  playerPid=$!
  waitForStatus Stopped
}

# Starts the listed song (the first row) and waits until it plays through
# the server.
playFirstRow() {
  mpris org.mpris.MediaPlayer2.Player.Next >/dev/null
  waitForStatus Playing
  for _ in $(seq 100); do
    pactl list short sink-inputs | grep -q . && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): the player plays past the sound server" >&2
  return 1
}

endPlayer() {
  kill -TERM "$playerPid"
  wait "$playerPid" || true
}
