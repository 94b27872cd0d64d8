#!/usr/bin/env bash
# The player installed into a scratch prefix and started from another folder,
# as a user's desktop starts it, on a private session bus:
#   data          the installed programs find the installed bank and play
#   fonts         the installed player reads the installed Hangul fonts
#   mpris         media keys: Next, Previous, Stop, PlayPause and the state read back
#   second-start  a second start hands its song to the first player's playlist,
#                 which plays it (a song listed already where it is), unless enqueued
#   no-bus        without a session bus the player still opens its window, quietly
#   no-runtime    without a runtime folder every start is a player of its own,
#                 and the second one takes a bus name of its own
# Usage: test_install_tree.sh BUILD_DIR SCENARIO
set -euo pipefail
build=$1 scenario=$2

# On a display, session bus and folders of this test's own, never the user's.
if [ -z "${CHORLET_ISOLATED:-}" ]; then
  exec bash "$(dirname "$0")/isolate.sh" --display --bus -- bash "$0" "$@"
fi
[ "$scenario" = no-bus ] && unset DBUS_SESSION_BUS_ADDRESS

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
scratch=$(mktemp -d)
players=()
cleanup() {
  for pid in "${players[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A player closes on SIGTERM as on its close button, keeping its playlist
  # in the scratch folder: let it end before the folder goes.
  for pid in "${players[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -s "$scratch/player.log" ]; then echo "the player said:" >&2; cat "$scratch/player.log" >&2; fi
  exit 1
}

# A runtime folder of this test's own: the player's single-instance socket
# lives there, away from any player the user runs.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Nor may it start with the user's saved playlist, or leave one of its own.
export XDG_STATE_HOME=$scratch/state

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
data=$prefix/share/chorlet
for file in bin/chorlet bin/chorlet-render share/chorlet/STANDARD.BNK share/chorlet/HAN.FNT \
            share/chorlet/ENG.FNT share/chorlet/ISPC.FNT share/applications/chorlet.desktop \
            share/mime/packages/chorlet.xml share/icons/hicolor/scalable/apps/chorlet.svg \
            share/man/man1/chorlet-render.1.gz share/locale/ko/LC_MESSAGES/chorlet.mo; do
  [ -s "$prefix/$file" ] || fail "$file was not installed"
done
ls "$data"/*NOTICE* >/dev/null 2>&1 || fail "the fonts' licence notices were not installed"
mapfile -t demos < <(cd "$data/demo" && ls *.ims)
[ ${#demos[@]} -ge 2 ] || fail "fewer than two demo songs were installed"

# Nothing of the data may come from the working directory.
elsewhere=$scratch/elsewhere
mkdir "$elsewhere"
cd "$elsewhere"

# What the installed renderer reports about a song: one value of --info.
info() { "$prefix/bin/chorlet-render" --info "$1" | sed -n "s/^$2: //p"; }

bus=org.mpris.MediaPlayer2.chorlet
call() { gdbus call --session --dest $bus --object-path /org/mpris/MediaPlayer2 --method "$@"; }
player() { call org.mpris.MediaPlayer2.Player."$1" >/dev/null; }
property() { call org.freedesktop.DBus.Properties.Get "${2:-org.mpris.MediaPlayer2.Player}" "$1"; }
status_is() { property PlaybackStatus | grep -q "'$1'"; }
track_is() { property Metadata | grep -q "'mpris:trackid': <objectpath '$1'>"; }
position() { property Position | grep -oP 'int64 \K[0-9]+'; }
position_beyond() { [ "$(position)" -gt "$1" ]; }
position_between() { local p; p=$(position); [ "$p" -ge "$1" ] && [ "$p" -lt "$2" ]; }
# One entry of the Metadata dictionary, as gdbus prints its value.
metadata() { property Metadata | grep -oP "'$1': <\K[^>]*"; }

# Checks a condition until it holds: the player acts on the GUI thread after
# answering, and a song starts on a thread of its own. The two minutes only
# keep a broken player from hanging the run on a busy machine.
wait_for() {
  local what=$1; shift
  local end=$((SECONDS + 120))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || fail "$what"
    sleep 0.1
  done
}
bus_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner $bus | grep -q true
}
# Whether every song named is a row of the player's list: the player keeps
# its list in the state folder a moment after a row is listed, and rows are
# listed off the GUI thread, after the player is on the bus.
listed() {
  local song
  for song in "$@"; do grep -qxF "$song" "$XDG_STATE_HOME/chorlet/playlist.m3u" || return 1; done
}
# Starts the installed player with arguments (optionally under a command
# prefix given in LAUNCH) and waits until it is on the bus.
start_player() {
  ${LAUNCH:-} "$prefix/bin/chorlet" "$@" > "$scratch/player.log" 2>&1 &
  players+=($!)
  wait_for "the player did not appear on the session bus" bus_owned
  local pid
  pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID $bus | grep -oE '[0-9]+' | head -1)
  players+=("$pid")
}
# The metadata of a playing row against what the renderer says of its song;
# url, when given, is the song's file URL (for names that need escaping).
check_track() {
  local row=$1 song=$2 url=${3:-file://$2}
  wait_for "row $row did not start" track_is "/org/chorlet/Track/$row"
  wait_for "row $row is not playing" status_is Playing
  local title singer duration length
  title=$(info "$song" title) singer=$(info "$song" singer) duration=$(info "$song" duration)
  [ "$(metadata xesam:title)" = "'$title'" ] || fail "title $(metadata xesam:title), not '$title'"
  if [ -n "$singer" ]; then
    [ "$(metadata xesam:artist)" = "['$singer']" ] || fail "artist $(metadata xesam:artist), not '$singer'"
  fi
  length=$(metadata mpris:length | grep -oE '[0-9]+$')
  local seconds=$((length / 1000000 % 3600))
  [ "$(printf '%02d:%02d' $((seconds / 60)) $((seconds % 60)))" = "$duration" ] \
    || fail "length $length us does not show as $duration"
  [ "$(metadata xesam:url)" = "'$url'" ] || fail "url $(metadata xesam:url), not $url"
}

case $scenario in
data)
  song=$data/demo/${demos[0]}
  # The renderer: the installed bank serves every instrument.
  strace -f -qq -e trace=openat -o "$scratch/render.trace" \
    "$prefix/bin/chorlet-render" --info "$song" > "$scratch/info.txt"
  grep -q "^instruments: [1-9]" "$scratch/info.txt" || fail "the song names no instrument"
  grep -qx "missing: " "$scratch/info.txt" || fail "instruments are missing: $(grep missing: "$scratch/info.txt")"
  grep "\"$data/STANDARD.BNK\"" "$scratch/render.trace" | grep -qv '= -1' \
    || fail "chorlet-render did not read $data/STANDARD.BNK"
  # The installed programs speak Korean from the installed catalog (the
  # build's own ko_KR.UTF-8, as the system may lack it).
  for program in chorlet chorlet-render; do
    LOCPATH=$build/locales LANG=ko_KR.UTF-8 LC_ALL= LANGUAGE= strace -f -qq -e trace=openat \
      -o "$scratch/help.trace" "$prefix/bin/$program" --help > "$scratch/help.txt"
    grep -q "^사용법: $program " "$scratch/help.txt" || fail "$program --help is not Korean: $(head -1 "$scratch/help.txt")"
    grep "\"$prefix/share/locale/ko/LC_MESSAGES/chorlet.mo\"" "$scratch/help.trace" | grep -qv '= -1' \
      || fail "$program did not read the installed catalog"
  done

  # The player: the song plays, as a song opened does (a missing bank would
  # stop it at the missing-instrument box), and the bank comes from the data
  # folder. A Play sent meanwhile changes nothing.
  LAUNCH="strace -f -qq --seccomp-bpf -e trace=openat -o $scratch/player.trace" start_player "$song"
  wait_for "the song was not listed" listed "$song"
  player Play
  check_track 0 "$song"
  grep "\"$data/STANDARD.BNK\"" "$scratch/player.trace" | grep -qv '= -1' \
    || fail "the player did not read $data/STANDARD.BNK"
  ;;
fonts)
  # The lyric line's fonts are read when the window is built, before the
  # player goes on the bus.
  LAUNCH="strace -f -qq --seccomp-bpf -e trace=openat -o $scratch/player.trace" start_player
  for file in HAN.FNT ENG.FNT ISPC.FNT; do
    grep "\"$data/$file\"" "$scratch/player.trace" | grep -qv '= -1' \
      || fail "the player did not read $data/$file"
  done
  ;;
mpris)
  first=$data/demo/${demos[0]} second=$data/demo/${demos[1]}
  gdbus monitor --session --dest $bus > "$scratch/signals.txt" 2>&1 &
  players+=($!)
  # Enqueued: the player starts stopped, with its rows, for the keys to play.
  start_player --enqueue "$first" "$second"
  wait_for "the songs were not listed" listed "$first" "$second"
  [ "$(property Identity org.mpris.MediaPlayer2)" = "(<'Chorlet'>,)" ] || fail "identity $(property Identity org.mpris.MediaPlayer2)"
  entry=$(property DesktopEntry org.mpris.MediaPlayer2 | grep -oP "<'\K[^']*")
  [ -s "$prefix/share/applications/$entry.desktop" ] || fail "DesktopEntry '$entry' names no installed menu entry"
  status_is Stopped || fail "a fresh player is $(property PlaybackStatus)"
  track_is /org/mpris/MediaPlayer2/TrackList/NoTrack || fail "a fresh player has a track: $(property Metadata)"

  player Next;     check_track 0 "$first"
  # The position moves on with the song and stays within it.
  wait_for "the position does not move on" position_beyond 300000
  length=$(metadata mpris:length | grep -oE '[0-9]+$')
  [ "$(position)" -lt "$length" ] || fail "position $(position) beyond the length $length"
  # Seeking through a real client: playerctl sends SetPosition with the
  # playing track's id for an absolute position and Seek for a relative one.
  playerctl --player=chorlet metadata mpris:trackid | grep -q "/org/chorlet/Track/0" \
    || fail "playerctl does not see the track"
  playerctl --player=chorlet position 20
  wait_for "SetPosition did not go to 20 s" position_between 20000000 24000000
  playerctl --player=chorlet position 5+
  wait_for "Seek did not go 5 s on" position_between 25000000 29500000
  playerctl --player=chorlet position 30-
  wait_for "Seek back before the start did not go to the start" position_between 0 4000000
  wait_for "no Seeked signal for 20 s" grep -q "Player.Seeked (int64 20000000,)" "$scratch/signals.txt"
  # Past the end is as Next.
  playerctl --player=chorlet position 600
  check_track 1 "$second"
  player Previous; check_track 0 "$first"
  player Stop
  wait_for "Stop did not stop" status_is Stopped
  track_is /org/chorlet/Track/0 || fail "Stop forgot the row: $(property Metadata)"
  [ "$(position)" = 0 ] || fail "a stopped player is at $(position) us"
  player PlayPause; check_track 0 "$first"
  player PlayPause
  wait_for "PlayPause did not stop" status_is Stopped
  player Pause
  status_is Stopped || fail "Pause while stopped started something"

  # The changes were signalled, not only readable.
  wait_for "no PropertiesChanged with Playing" \
    grep -q "PropertiesChanged.*'PlaybackStatus': <'Playing'>" "$scratch/signals.txt"
  grep -q "PropertiesChanged.*'PlaybackStatus': <'Stopped'>" "$scratch/signals.txt" \
    || fail "no PropertiesChanged with Stopped"
  grep -q "PropertiesChanged.*'mpris:trackid': <objectpath '/org/chorlet/Track/1'>" "$scratch/signals.txt" \
    || fail "no PropertiesChanged with the second row's metadata"
  ;;
second-start)
  first=$data/demo/${demos[0]}
  start_player "$first"
  wait_for "the song was not listed" listed "$first"
  folder=$XDG_RUNTIME_DIR/chorlet
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder has mode $(stat -c %a "$folder")"
  socket=$(find "$folder" -type s)
  [ -n "$socket" ] || fail "the player does not listen in $folder"
  [ "$(stat -c %a "$socket")" = 600 ] || fail "$socket has mode $(stat -c %a "$socket")"

  # The first start's song plays, as a song opened does.
  check_track 0 "$first"

  # A second start from another folder with a relative path: it ends by
  # itself, and the first player's playlist gains the song by its full path
  # and plays it.
  other=$scratch/other
  mkdir "$other"
  base=${demos[1]%.ims}
  cp "$data/demo/$base.ims" "$other/"
  [ -f "$data/demo/$base.iss" ] && cp "$data/demo/$base.iss" "$other/"
  (cd "$other" && timeout 20 "$prefix/bin/chorlet" "$base.ims") || fail "the second start did not end by itself (status $?)"
  bus_owned || fail "the first player is gone"
  check_track 1 "$other/$base.ims"

  # A song named in EUC-KR bytes with an upper-case extension, its lyrics
  # beside it likewise: handed over, listed and played as its bytes.
  korean=$(printf '\xb3\xeb\xb7\xa1')
  cp "$data/demo/$base.ims" "$other/$korean.IMS"
  [ -f "$data/demo/$base.iss" ] && cp "$data/demo/$base.iss" "$other/$korean.ISS"
  (cd "$other" && timeout 20 "$prefix/bin/chorlet" "$korean.IMS") || fail "the EUC-KR start did not end by itself (status $?)"
  check_track 2 "$other/$korean.IMS" "file://$other/%B3%EB%B7%A1.IMS"

  # Opened again: no copy, the row it is plays (a copy would be row 3).
  (cd "$other" && timeout 20 "$prefix/bin/chorlet" "$base.ims") || fail "the reopening start did not end by itself (status $?)"
  check_track 1 "$other/$base.ims"
  # Enqueued: listed after the others while the song that plays goes on.
  cp "$data/demo/$base.ims" "$other/queued.ims"
  (cd "$other" && timeout 20 "$prefix/bin/chorlet" --enqueue queued.ims) || fail "the enqueueing start did not end by itself (status $?)"
  track_is /org/chorlet/Track/1 || fail "an enqueued song changed the track: $(property Metadata)"
  player Next; check_track 2 "$other/$korean.IMS" "file://$other/%B3%EB%B7%A1.IMS"
  player Next; check_track 3 "$other/queued.ims"
  ;;
no-runtime)
  unset XDG_RUNTIME_DIR
  start_player
  "$prefix/bin/chorlet" > "$scratch/second.log" 2>&1 &
  players+=($!)
  second=$!
  names() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.ListNames
  }
  instance_named() { names | grep -q "'$bus.instance$second'"; }
  wait_for "the second player took no name of its own: $(names)" instance_named
  bus_owned || fail "the first player lost its name"
  ;;
no-bus)
  # The window must be this player's, not one a dying player left.
  song=$data/demo/${demos[0]}
  "$prefix/bin/chorlet" "$song" > "$scratch/player.log" 2>&1 &
  players+=($!)
  window_shown() {
    local id
    for id in $(xwininfo -root -tree | awk '/"Chorlet"/ {print $1}'); do
      xprop -id "$id" _NET_WM_PID | grep -q "= ${players[0]}\$" && return 0
    done
    return 1
  }
  wait_for "the player's window did not appear" window_shown
  kill -0 "${players[0]}" 2>/dev/null || fail "the player ended: $(cat "$scratch/player.log")"
  if grep -E "GLib-GIO|GDBus|mpris|dbus-launch" "$scratch/player.log"; then
    fail "the player complained about the missing bus"
  fi
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "installed player, $scenario: all checks passed"
