#!/usr/bin/env bash
# Runs the fuzz targets for longer, by hand:
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 600 s each, every target)
#
# Builds them with clang into build-fuzz/, then runs each for SECONDS on its corpus.
# New inputs go to build-fuzz/work/<target>/ (the corpus in the repository is only
# read); a crash is written to build-fuzz/crashes/<target>-crash-*. Once the fault is
# mended, copy the crash file into fuzz/corpus/<target>/ so the suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-600}
shift || true
jobs=${LUNOR_JOBS:-$(nproc)}
build=${LUNOR_FUZZ_BUILD_DIR:-build-fuzz}

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
cmake --build "$build" -j "$jobs"

if (($#)); then
  targets=("$@")
else
  targets=()
  for source in fuzz/fuzz_*.cpp; do
    name=${source#fuzz/fuzz_}
    targets+=("${name%.cpp}")
  done
fi

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
mkdir -p "$build/crashes"
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$build/work/$target"
  echo "fuzz: $target for $seconds s"
  if ! "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
      "$build/work/$target" "fuzz/corpus/$target"; then
    echo "fuzz: $target found a fault (see $build/crashes/)" >&2
    failed=1
  fi
done
exit $failed
