#!/usr/bin/env bash
# Starts the program, takes a picture of its window and checks that the picture is
# neither empty nor one flat colour. The program runs in a D-Bus session with a keyring
# of its own: a session another test left in the shared keyring would otherwise make
# this a signed-in start against an unreachable service.
set -euo pipefail
program=$1
outdir=$2
mkdir -p "$outdir"
shot="$outdir/placeholder_view.png"
rm -f "$shot"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/cache" "$scratch/run"
chmod 700 "$scratch/run"
XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" \
  dbus-run-session -- bash -c '
    echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$1" --grab "$2" --grab-after 6000 --quit-after 8000
  ' bash "$program" "$shot"
test -s "$shot"
read -r mean sd < <(convert "$shot" -format "%[fx:mean] %[fx:standard_deviation]\n" info:)
echo "screenshot $shot mean=$mean sd=$sd"
awk -v m="$mean" -v s="$sd" 'BEGIN { exit !(m > 0.01 && s > 0.01) }'
