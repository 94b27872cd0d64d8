#!/usr/bin/env bash
# tests/isolate.sh, which every test runs under: the folders, display and
# session bus it gives are the test's own, usable, and gone afterwards; the
# caller's display and bus never reach the test; the test's exit status is
# passed on.
# Usage: test_isolate.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What a test sees, written where the caller can read it after the test ends.
seen=$scratch/seen
DISPLAY=:12345 DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere WAYLAND_DISPLAY=wayland-9 \
  bash "$here/isolate.sh" --display --bus -- bash -c '
    set -e
    out=$1
    {
      echo "display=$DISPLAY"
      echo "bus=$DBUS_SESSION_BUS_ADDRESS"
      echo "wayland=${WAYLAND_DISPLAY:-}"
      for v in HOME XDG_STATE_HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME TMPDIR; do echo "$v=${!v}"; done
      echo "runtime-mode=$(stat -c %a "$XDG_RUNTIME_DIR")"
      xdpyinfo >/dev/null 2>&1 && echo "display-answers=yes"
      gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1 && echo "bus-answers=yes"
    } > "$out"' _ "$seen" || fail "the isolated command failed"
value() { sed -n "s/^$1=//p" "$seen"; }

[ "$(value display)" != ":12345" ] || fail "the caller's display reached the test"
[ "$(value display-answers)" = yes ] || fail "the test's display $(value display) does not answer"
[[ "$(value bus)" != *nowhere* ]] || fail "the caller's bus reached the test"
[ "$(value bus-answers)" = yes ] || fail "the test's bus $(value bus) does not answer"
[ -z "$(value wayland)" ] || fail "WAYLAND_DISPLAY reached the test"
[ "$(value runtime-mode)" = 700 ] || fail "the runtime folder has mode $(value runtime-mode)"
home=$(value HOME)
for v in XDG_STATE_HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME TMPDIR; do
  [ "$(dirname "$(value $v)")" = "$(dirname "$home")" ] || fail "$v=$(value $v) is not in the test's scratch folder"
done
[ ! -e "$(dirname "$home")" ] || fail "the scratch folder $(dirname "$home") was left behind"

# Two at once get two displays: each keeps its own until both have one.
hold='echo "$DISPLAY" > "$1.tmp" && mv "$1.tmp" "$1"; for _ in $(seq 600); do [ -s "$2" ] && exit 0; sleep 0.05; done; exit 1'
bash "$here/isolate.sh" --display -- bash -c "$hold" _ "$scratch/a" "$scratch/b" &
first=$!
bash "$here/isolate.sh" --display -- bash -c "$hold" _ "$scratch/b" "$scratch/a" || fail "the second display never saw the first"
wait "$first" || fail "the first display never saw the second"
[ "$(cat "$scratch/a")" != "$(cat "$scratch/b")" ] || fail "two tests shared the display $(cat "$scratch/a")"

# The test's status comes back.
status=0
bash "$here/isolate.sh" -- bash -c 'exit 7' || status=$?
[ "$status" = 7 ] || fail "exit status 7 came back as $status"
echo "isolation: all checks passed"
