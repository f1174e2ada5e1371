#!/usr/bin/env bash
# The program itself: it draws its first screen in the frame its interface file gives,
# and ends with exit code 0 when its window is closed; without a loadable application
# library it says so in one line and ends with a non-zero code instead of hanging.
#   shell_entry_program.sh PROGRAM PLATFORM_LIBRARY CLOSE_HELPER SCREENSHOT_DIR
set -euo pipefail
program=$1
platform_lib=$2
close_window=$3
outdir=$4
mkdir -p "$outdir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"

# Starts the program, waits (bounded) until it has taken its picture SHOT, closes its
# window as the window system does and leaves the exit code in $rc (124: it did not
# end). Standard error goes to ERR. Usage: run_and_close SHOT ERR [VAR=value...]
run_and_close() {
  local shot=$1 err=$2
  shift 2
  rm -f "$shot"
  env "$@" timeout 60 "$program" --grab "$shot" --grab-after 4000 2>"$err" &
  local pid=$!
  local window
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Lunor Live$' | head -n1)
  for _ in $(seq 300); do
    [ -s "$shot" ] && grep -q '^frame ' "$err" && break
    sleep 0.1
  done
  "$close_window" "$window"
  set +e
  wait "$pid"
  rc=$?
  set -e
  cat "$err" >&2
}

# 1. First screen, frame, and a close by the window system.
shot="$outdir/shell_entry_program.png"
run_and_close "$shot" "$scratch/err"
if [ "$rc" -ne 0 ]; then
  echo "FAIL: the program ended with $rc after its window was closed (124: it did not end)"; exit 1
fi
test -s "$shot" || { echo "FAIL: no screenshot"; exit 1; }
read -r mean sd < <(convert "$shot" -format "%[fx:mean] %[fx:standard_deviation]\n" info:)
echo "screenshot $shot mean=$mean sd=$sd"
awk -v m="$mean" -v s="$sd" 'BEGIN { exit !(m > 0.01 && s > 0.01) }' || { echo "FAIL: a flat picture"; exit 1; }
frame=$(grep '^frame ' "$scratch/err" | head -n1)
[ "$frame" = "frame 80 60 1280 720" ] || { echo "FAIL: the window's frame is '$frame'"; exit 1; }

# 2. A data folder that cannot be made: the storage page, and closing its window ends
#    the program with the start-up failure's code (3).
touch "$scratch/not-a-folder"
shot="$outdir/shell_entry_storage_unavailable.png"
run_and_close "$shot" "$scratch/err-store" XDG_DATA_HOME="$scratch/not-a-folder/data"
[ "$rc" -eq 3 ] || { echo "FAIL: closing the storage page ended the program with $rc, not 3"; exit 1; }
test -s "$shot" || { echo "FAIL: no screenshot of the storage page"; exit 1; }
grep -q 'the local store could not be opened' "$scratch/err-store" \
  || { echo "FAIL: the failed store was not logged"; exit 1; }

# 3. No application library, then one that is not a library: one line, non-zero.
mkdir "$scratch/bin"
cp "$program" "$platform_lib" "$scratch/bin/"
for case in missing broken; do
  [ "$case" = broken ] && echo "not a library" > "$scratch/bin/libApp.so"
  set +e
  timeout 20 "$scratch/bin/$(basename "$program")" 2>"$scratch/err-$case" >/dev/null
  rc=$?
  set -e
  cat "$scratch/err-$case" >&2
  if [ "$rc" -eq 0 ] || [ "$rc" -eq 124 ]; then
    echo "FAIL: $case library: exit code $rc"; exit 1
  fi
  lines=$(grep -c '^Lunor_Live: ' "$scratch/err-$case" || true)
  [ "$lines" -eq 1 ] || { echo "FAIL: $case library: $lines error lines"; exit 1; }
  grep -q 'cannot load the application library' "$scratch/err-$case" \
    || { echo "FAIL: $case library: the error does not say what failed"; exit 1; }
done
echo "ok"
