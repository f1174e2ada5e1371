#!/usr/bin/env bash
# The test command: installs what is missing, builds a test build with the sanitizers,
# and runs the whole suite through ctest inside a private session D-Bus with an
# unlocked, throw-away keyring and an X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

build=${LUNOR_TEST_BUILD_DIR:-build-test}
# LUNOR_JOBS caps build and test parallelism when several builds share the machine.
jobs=${LUNOR_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUNOR_TESTING=ON -DLUNOR_SANITIZE=ON -DLUNOR_BENCH=ON -DLUNOR_FUZZ_JOBS="$jobs" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp"
# Everything the run writes stays in throw-away folders.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
       XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Keeps unloaded plug-ins nameable in leak reports, so the suppressions can match them.
export KEEP_LOADED="$root/$build/bin/libkeep_modules_loaded.so"
# Two tests more than cores: the window tests and the panel's clients wait on the
# network, the clock and the display for much of their run.
test_jobs=${LUNOR_TEST_JOBS:-$((jobs + 2))}
# Window tests at once: half the cores, at least two (a window test with its X server,
# panel and sanitized program starting is heavy; more at once only time each other out).
displays=$(( jobs / 2 > 2 ? jobs / 2 : 2 ))
printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [{"id": "0", "slots": %d}]}]}\n' \
  "$displays" >"$scratch/resources.json"
ctest_args=(--test-dir "$build" --output-on-failure -j "$test_jobs" --timeout 600
            --resource-spec-file "$scratch/resources.json" "$@")
# A fresh keyring unlocked with an empty password (the newline matters), then an X
# server for the window tests.
dbus-run-session -- bash -c '
  echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$KEEP_LOADED" ctest "$@"
' ctest "${ctest_args[@]}"
