#!/usr/bin/env bash
# Installs every package the build, the tests and the demo need. Idempotent:
# packages already present are left alone, and nothing is fetched when all are there.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # toolchain (clang and its runtime libraries for the fuzz targets: libFuzzer)
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # Qt 6 and QML modules
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6opengl6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtmultimedia qml6-module-qttest
  qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  # libraries
  qcoro-qt6-dev libmpv-dev qtkeychain-qt6-dev libsecret-1-0 libqrencode-dev
  libsimdjson-dev libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libisal-dev
  # media for the test panel and preview tiles
  ffmpeg gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  # headless desktop session for window tests and the keyring
  xvfb xauth mesa-utils libgl1-mesa-dri gnome-keyring dbus dbus-x11 libsecret-tools
  imagemagick xdotool openssl zbar-tools
  # fonts
  fonts-dejavu-core fonts-inter fonts-manrope fonts-jetbrains-mono fonts-material-design-icons-iconfont
  # libpulse for the system volume
  libpulse-dev
  # SDL2 game-controller API for the gamepad bridge
  libsdl2-dev
)
# npm, for the one font family Debian lacks (the machine's own npm is used when present)
command -v npm >/dev/null 2>&1 || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Another package manager may hold the package lock (on a fresh machine automatic
# updates run at boot): apt-get waits for it up to LUNOR_APT_LOCK_WAIT seconds (apt's
# lock timeout), and a lock it does not wait for (the package lists' in older apt) is
# tried again until then. Either way the wait is said on standard error.
LOCK_WAIT=${LUNOR_APT_LOCK_WAIT:-600}
apt_patiently() {
  local deadline=$((SECONDS + LOCK_WAIT)) log status
  log=$(mktemp)
  while true; do
    set +e
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@" 2>&1 >/dev/null \
      | tee "$log" >&2
    status=${PIPESTATUS[0]}
    set -e
    if ((status != 0)) && grep -q "Could not get lock" "$log" && ((SECONDS < deadline)); then
      echo "install-deps: another package manager holds the lock; waiting (at most ${LOCK_WAIT} s in all)" >&2
      sleep 5
      continue
    fi
    rm -f "$log"
    return "$status"
  done
}

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  echo "install-deps: if another package manager holds the lock, waiting for it (at most ${LOCK_WAIT} s)"
  apt_patiently update -qq
  apt_patiently install -y -qq "${missing[@]}"
fi

# Unbounded is not packaged by Debian: take it from the npm registry's font package.
FONT_DIR=assets/fonts/unbounded
if [ ! -f "$FONT_DIR/.done" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent @fontsource/unbounded@5 >/dev/null && tar xzf fontsource-unbounded-*.tgz)
  mkdir -p "$FONT_DIR"
  cp "$tmp"/package/files/unbounded-latin-[0-9]*-normal.woff "$FONT_DIR"/
  cp "$tmp"/package/LICENSE "$FONT_DIR"/ 2>/dev/null || true
  rm -rf "$tmp"
  touch "$FONT_DIR/.done"
fi
