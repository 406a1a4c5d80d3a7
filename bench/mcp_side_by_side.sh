#!/usr/bin/env bash
# tarvo mcp with calls side by side against the local shop (tarvo-shop) on
# loopback: four searches at once under a 1 s latency fault against one
# alone, 200 searches one after another, and the session's peak memory
# across 1,000 searches sent at once. Figures are printed, never asserted.
#
# Usage: bench/mcp_side_by_side.sh [BUILD_DIR]   (default build/: a Release
# build holding tarvo and tarvo-shop)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
for program in tarvo tarvo-shop; do
  [[ -x "$BUILD/$program" ]] || { echo "bench: no $BUILD/$program; build it first" >&2; exit 1; }
done
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$ROOT/bench/mcp_side_by_side.py" "$BUILD/tarvo" "$BUILD/tarvo-shop"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
