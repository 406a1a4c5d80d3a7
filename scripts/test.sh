#!/usr/bin/env bash
# Sets everything up and runs every test: the release build's suite, the
# suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests under ThreadSanitizer.
# Usage: scripts/test.sh [--quick]   (--quick: release suite only)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
jobs=$(nproc)

run_suite() {  # build-dir, ctest label (empty: all), extra cmake args...
  local dir=$1 filter=$2
  shift 2
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" ${filter:+-L "$filter"})
}

echo "== test suite (release build)"
run_suite build ""

if [[ "${1:-}" != "--quick" ]]; then
  echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_suite build-asan "" -DTARVO_SANITIZE=address,undefined
  echo "== concurrency tests under ThreadSanitizer"
  TSAN_OPTIONS=halt_on_error=1 run_suite build-tsan concurrency -DTARVO_SANITIZE=thread
fi
