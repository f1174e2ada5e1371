#!/usr/bin/env bash
# Runs one window test in a desktop session of its own: an X server, a session D-Bus
# with a fresh unlocked keyring, and throw-away data, cache and runtime folders. With
# nothing shared, window tests run side by side: none takes the keyboard focus, a
# stored session or a keyring entry from another.
#   own_session.sh COMMAND [ARG...]
set -euo pipefail
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/run"
chmod 700 "$scratch/run"

# The server picks a free display number itself and writes it on the descriptor, so
# two servers starting at once never race for the same one.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
display=$(tr -d '[:space:]' <"$scratch/display")
[ -n "$display" ] || { echo "own_session: the X server gave no display" >&2; exit 1; }

export DISPLAY=":$display" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
       XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
unset DBUS_SESSION_BUS_ADDRESS XAUTHORITY
# A fresh keyring unlocked with an empty password (the newline matters).
dbus-run-session -- bash -c '
  echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' own_session "$@"
