#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang, ASan + UBSan) and runs each
# for a bounded time from its seed corpus.
# Usage: scripts/fuzz.sh [seconds]   (per target; default 60)
#
# The seeds in fuzz/corpus/TARGET stay as they are; what a run adds goes to
# build-fuzz/corpus/TARGET, and a crashing input to build-fuzz/crashes/. A
# crash fails the script; turn its input into a GoogleTest case and fix it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [seconds]" >&2; exit 2; }
targets=(fuzz_response fuzz_config fuzz_terminal fuzz_mask fuzz_shop_request fuzz_keys fuzz_cli fuzz_mcp)

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

mkdir -p build-fuzz/crashes
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=0
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target"
  log=build-fuzz/$target.log
  echo "== $target, $seconds s"
  # Inputs up to 64 KiB: enough for every shape the readers distinguish.
  if ! "build-fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/crashes/$target-" -print_final_stats=1 \
      "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    failed=1
    grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$log" | head -n 20 >&2 || tail -n 20 "$log" >&2
  fi
  awk '/stat::number_of_executed_units/ { runs = $2 } /stat::peak_rss_mb/ { rss = $2 }
       END { printf "   %s executions, peak RSS %s MB\n", runs, rss }' "$log"
  grep -oE "cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*" "$log" | tail -n 1 | sed 's/^/   /'
done
exit "$failed"
