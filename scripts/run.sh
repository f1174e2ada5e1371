#!/usr/bin/env bash
# The run command: installs what is missing, builds the application against the
# bundled test panel, starts the panel with its demo data on loopback and starts
# Lunor_Live. Sign in as demo / lunor-demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

port=${LUNOR_DEMO_PORT:-8787}
build=${LUNOR_DEMO_BUILD_DIR:-build-demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUNOR_PANEL_ORIGIN="http://127.0.0.1:$port" -DLUNOR_TESTING=OFF -DLUNOR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Lunor_Live test_panel

data=${XDG_CACHE_HOME:-$HOME/.cache}/lunor-test-panel
mkdir -p "$data"
log=$(mktemp)
"$build/bin/test_panel" --port "$port" --size small --data-dir "$data" >"$log" 2>&1 &
panel=$!
trap 'kill $panel 2>/dev/null || true; rm -f "$log"' EXIT
echo "Starting the test panel (the first start makes its sample streams; this takes a minute)..."
for _ in $(seq 1 600); do
  grep -q '^listening on http://' "$log" && break
  kill -0 $panel 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.5
done
grep '^listening on' "$log"
echo "Sign in with user name: demo   password: lunor-demo"

run=("$build/bin/Lunor_Live" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running in a virtual X server (xvfb-run)."
  run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-run-session -- bash -c 'echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' run "${run[@]}"
else
  "${run[@]}"
fi
