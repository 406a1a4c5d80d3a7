#!/usr/bin/env bash
# tarvo mcp against one process per call: the same search, CALLS times, as
# tools/call requests through one session and as `tarvo search --json`
# processes, against the same loopback server, in one run. Figures are
# printed and judged against the goals in bench/README.md, never asserted.
#
# Usage: bench/mcp.sh
#   BENCH_MCP_CALLS=N  searches each way (default 200)
#
# Builds tarvo into build-bench/ and the loopback server and the driver
# (bench/mcp_calls.cpp) into build-bench/server/.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
CALLS=${BENCH_MCP_CALLS:-200}
DRIVER=$BUILD/server/tarvo_bench_mcp

value_of() { awk -v k="$1" '$1 == k { print $2 }' "$WORK/figures"; }

main() {
  build mcp-build.log
  WORK=$(mktemp -d)
  make_certificates  # the server serves HTTPS too; only its plain port is used here
  start_server "$WORK/server.crt" "$WORK/server.key"
  export HOME=$WORK/home TARVO_TELEMETRY=0 no_proxy=127.0.0.1
  unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
  mkdir -p "$HOME/.tarvo"
  printf '{"base_url": "http://127.0.0.1:%s/api/v1/cli", "token": ""}\n' "$(port_of http)" >"$HOME/.tarvo/config.json"

  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$DRIVER" "$CALLS" "$TARVO" drill >"$WORK/figures"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  local processes session first last
  processes=$(value_of processes_ms)
  session=$(value_of session_ms)
  first=$(value_of first_rss_kib)
  last=$(value_of last_rss_kib)
  echo
  echo "$CALLS searches of one page over plain HTTP, one run"
  awk -v n="$CALLS" -v p="$processes" -v s="$session" -v f="$first" -v l="$last" 'BEGIN {
    printf "%-44s %10s %12s\n", "", "total ms", "ms per call"
    printf "%-44s %10.1f %12.2f\n", "tarvo search drill --json, one process each", p, p / n
    printf "%-44s %10.1f %12.2f\n", "tarvo mcp, one session (start to exit)", s, s / n
    printf "%-44s %10.2f %12s   %s\n", "speed-up (goal >= 3)", p / s, "", (p / s >= 3 ? "PASS" : "FAIL")
    printf "%-44s %10d %12d   %s\n", "session RSS KiB after call 1 / call " n, f, l, (l <= f * 1.05 ? "PASS" : "FAIL")
  }'
}

main "$@"
