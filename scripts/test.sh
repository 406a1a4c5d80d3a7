#!/usr/bin/env bash
# Sets everything up and runs every test: the release build's suite, the
# suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests under ThreadSanitizer, then each fuzzer for 30 seconds.
# Usage: scripts/test.sh [--quick]   (--quick: release suite only)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
jobs=$(nproc)

# run_suite BUILD-DIR LABEL TARGETS CMAKE-ARGS...: builds TARGETS (all when
# empty) and runs the tests with LABEL (all when empty).
run_suite() {
  local dir=$1 label=$2 targets=$3
  shift 3
  cmake -S . -B "$dir" "$@" >/dev/null
  # shellcheck disable=SC2086 # the target list is meant to split
  cmake --build "$dir" -j"$jobs" ${targets:+--target $targets}
  (cd "$dir" && ctest --output-on-failure -j"$jobs" ${label:+-L "$label"})
}

echo "== test suite (release build)"
run_suite build "" ""

if [[ "${1:-}" != "--quick" ]]; then
  # Unoptimised sanitizer builds: they compile twice as fast, and the suite
  # is short either way.
  echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_suite build-asan "" "" -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=address,undefined
  echo "== concurrency tests under ThreadSanitizer"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_suite build-tsan concurrency \
    "tarvo client_concurrency_tests telemetry_audit_concurrency_tests" \
    -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=thread
  # Five targets: about 2.5 minutes of fuzzing after a 2-3 minute build.
  echo "== fuzzers under AddressSanitizer and UndefinedBehaviorSanitizer"
  scripts/fuzz.sh 30
fi
