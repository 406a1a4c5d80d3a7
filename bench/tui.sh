#!/usr/bin/env bash
# Full-screen UI and landing-load benchmarks; figures only, nothing asserted.
#
# Usage (as root: the HTTPS server's test CA goes into the system trust store):
#   bench/tui.sh
#   BENCH_PRESSES=N  timed "down" presses per list size (default 2000)
#   BENCH_RUNS=N     landing loads per scheme and mode, one process each (default 21)
#
# Builds the loopback server into build-bench/server/ and the two programs of
# bench/tui/ (on the product's own libraries) into build-bench/tui/.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
PRESSES=${BENCH_PRESSES:-2000}
RUNS=${BENCH_RUNS:-21}
FRAMES=$BUILD/tui/tarvo_frame_bench
LANDING=$BUILD/tui/tarvo_landing_bench

build_programs() {
  say "building the loopback server and the UI benchmarks"
  mkdir -p "$BUILD"
  local log=$BUILD/tui-build.log
  {
    cmake -S "$ROOT/bench" -B "$BUILD/server" -DCMAKE_BUILD_TYPE=Release &&
      cmake --build "$BUILD/server" -j2 &&
      cmake -S "$ROOT/bench/tui" -B "$BUILD/tui" -DCMAKE_BUILD_TYPE=Release &&
      cmake --build "$BUILD/tui" -j2 --target tarvo_frame_bench tarvo_landing_bench
  } >"$log" 2>&1 || { tail -n 40 "$log" >&2; die "build failed (full log: $log)"; }
}

stop_server() {
  kill "$SERVER_PID"
  wait "$SERVER_PID" || true
  SERVER_PID=""
}

# connections_since_last SCHEME: the server's count for that port.
connections_since_last() {
  curl -sf --cacert "$WORK/ca.crt" "$1://127.0.0.1:$(port_of "$1")/stats" | awk '{ print $2 }'
}

median_of() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# landing_row MODE SCHEME: connections of one landing load, then the median
# wall time of RUNS loads, each from a fresh process.
landing_row() {
  local mode=$1 scheme=$2 base connections ms i
  base="$scheme://127.0.0.1:$(port_of "$scheme")/api/v1/cli"
  connections_since_last "$scheme" >/dev/null
  "$LANDING" "$base" >/dev/null || die "landing load over $scheme failed"
  connections=$(connections_since_last "$scheme")
  ms=$(for ((i = 0; i < RUNS; i++)); do "$LANDING" "$base"; done | median_of)
  printf "%-10s %-6s %12s %14s\n" "$mode" "$scheme" "$connections" "$ms"
}

main() {
  [[ $(id -u) -eq 0 ]] || die "run as root: the test CA goes into the system trust store"
  build_programs
  WORK=$(mktemp -d)
  make_certificates
  trust_ca
  unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
  export no_proxy=127.0.0.1,localhost

  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "Results list at 200x60, Update(down) + View(), median of $PRESSES presses;"
  echo "bytes the LineRenderer writes for one down against a full redraw of that frame:"
  "$FRAMES" "$PRESSES"

  echo
  echo "Landing load (GetHomePageData, 3 requests): TCP connections the server"
  echo "accepted for one load, and the median wall time of $RUNS loads (fresh process each):"
  printf "%-10s %-6s %12s %14s\n" mode scheme connections "median ms"
  local mode scheme flags
  for mode in reuse close; do
    flags=()
    [[ $mode == close ]] && flags=(--close)
    start_server "${flags[@]}" "$WORK/server.crt" "$WORK/server.key"
    for scheme in http https; do landing_row "$mode" "$scheme"; done
    stop_server
  done
  echo
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

main "$@"
