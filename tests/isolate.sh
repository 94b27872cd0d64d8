#!/usr/bin/env bash
# Runs one test on its own, so that tests may run side by side (ctest -j) and
# never reach the developer's desktop: a scratch home with its own state,
# config, cache, data, runtime and temporary folders, removed afterwards; with
# --display an X server (Xvfb) of its own; with --bus a session bus of its own.
# The display and bus of the caller are never passed on.
# Usage: isolate.sh [--display] [--bus] [--] PROGRAM [ARGS...]
set -euo pipefail

display=0 bus=0
while [ $# -gt 0 ]; do
  case $1 in
  --display) display=1 ;;
  --bus) bus=1 ;;
  --) shift; break ;;
  *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: isolate.sh [--display] [--bus] [--] PROGRAM [ARGS...]" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/chorlet-test.XXXXXX")
servers=()
cleanup() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
# ctest ends a test that runs too long with SIGTERM or SIGKILL; on SIGTERM the
# servers still go with it.
trap 'exit 143' TERM INT HUP

export HOME=$scratch/home
export XDG_STATE_HOME=$scratch/state XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/runtime TMPDIR=$scratch/tmp
mkdir -p "$HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# GTK on X, without the accessibility bus, desktop settings or virtual file
# systems that would start services of their own.
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GIO_USE_VFS=local
export CHORLET_ISOLATED=1

# A server started with its descriptor 3 on a pipe writes what reaches it
# there (the display number, the bus address) once it accepts clients. The X
# server never resets: by default it does so whenever its last client leaves,
# and a program connecting meanwhile (a player started while a test's probe
# such as xwininfo has just left) is refused.
if [ "$display" = 1 ]; then
  mkfifo "$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  servers+=($!)
  read -r number <"$scratch/display" || true
  [ -n "${number:-}" ] || { echo "isolate.sh: Xvfb did not start: $(cat "$scratch/xvfb.log")" >&2; exit 1; }
  export DISPLAY=:$number
fi
if [ "$bus" = 1 ]; then
  mkfifo "$scratch/bus"
  dbus-daemon --session --address="unix:dir=$scratch" --nofork --nopidfile --print-address=3 3>"$scratch/bus" 2>"$scratch/bus.log" &
  servers+=($!)
  read -r address <"$scratch/bus" || true
  [ -n "${address:-}" ] || { echo "isolate.sh: dbus-daemon did not start: $(cat "$scratch/bus.log")" >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$address
fi

status=0
"$@" || status=$?
exit "$status"
