#!/usr/bin/env bash
# Sets everything up and runs every test: the release build's suite and the
# Debian package built from it, the suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the concurrency tests under
# ThreadSanitizer, then each fuzzer for 30 seconds.
# Usage: scripts/test.sh [--quick]   (--quick: release suite and package only)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
jobs=$(nproc)

source scripts/steps.sh
steps_begin test

# run_ctest DIR LABEL: runs the tests (with LABEL, all when empty) and shows
# ctest's closing line; a failure shows ctest's whole output.
run_ctest() {
  local dir=$1 label=$2 mark
  mark=$(wc -c <"$STEPS_LOG")
  if ! (cd "$dir" && ctest --output-on-failure -j"$jobs" ${label:+-L "$label"}) >>"$STEPS_LOG" 2>&1; then
    echo "failed. Its output:"
    tail -c +"$((mark + 1))" "$STEPS_LOG"
    exit 1
  fi
  tail -c +"$((mark + 1))" "$STEPS_LOG" | grep -E '^[0-9]+% tests passed'
}

# run_suite NAME BUILD-DIR LABEL TARGETS CMAKE-ARGS...: builds TARGETS (all
# when empty) and runs the tests with LABEL (all when empty).
run_suite() {
  local name=$1 dir=$2 label=$3 targets=$4
  shift 4
  local generator=()
  [[ -f $dir/CMakeCache.txt ]] || generator=(-G Ninja)
  step "configuring the $name build" cmake -S . -B "$dir" "${generator[@]}" "$@"
  # shellcheck disable=SC2086 # the target list is meant to split
  step "building the $name suite" cmake --build "$dir" -j"$jobs" ${targets:+--target $targets}
  printf 'running the %s suite… ' "$name"
  run_ctest "$dir" "$label"
}

step "checking the layout and the names (scripts/lint.sh)" scripts/lint.sh
run_suite "release" build "" ""
step "building and checking the Debian package" tests/packaging/package_test.sh

if [[ "${1:-}" != "--quick" ]]; then
  # Unoptimised sanitizer builds: they compile twice as fast, and the suite
  # is short either way.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_suite "AddressSanitizer + UndefinedBehaviorSanitizer" build-asan "" "" -DCMAKE_BUILD_TYPE=Debug \
    -DTARVO_SANITIZE=address,undefined
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_suite "ThreadSanitizer concurrency" \
    build-tsan concurrency \
    "tarvo client_concurrency_tests telemetry_audit_concurrency_tests tui_tests tui_demo mcp_tests" \
    -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=thread
  # Eight targets: four minutes of fuzzing after the build.
  step "fuzzing each input reader for 30 s under AddressSanitizer + UndefinedBehaviorSanitizer" scripts/fuzz.sh 30
  grep -E '^== fuzz_|executions' "$STEPS_LOG" | paste - - | sed 's/^== //; s/, 30 s//'
fi
