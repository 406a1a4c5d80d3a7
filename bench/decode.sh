#!/usr/bin/env bash
# Decoding time of large shop answers: tarvo must decode and print in time
# linear in the answer's size, and `--json` on 20 MB must take no longer
# than `curl -s URL | jq .` on the same answer.
#
# Usage: bench/decode.sh   (needs hyperfine, jq, curl, openssl; no root)
#   BENCH_RUNS=N   hyperfine runs per command (default 5)
#
# Builds the client into build-bench/ and the loopback server into
# build-bench/server/ (as bench/run.sh does), writes answers of 1, 10, 20
# and 50 MB of ordinary result rows to a temporary folder, and serves them
# over plain HTTP on 127.0.0.1. hyperfine JSON goes to build-bench/results/.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
RUNS=${BENCH_RUNS:-5}

# answer MB: a search answer of about MB mebibytes of result rows (~130 bytes each).
answer() {
  awk -v rows=$(($1 * 1024 * 1024 / 130)) 'BEGIN {
    printf "{\"ok\":true,\"query\":\"x\",\"page\":1,\"results\":["
    for (i = 0; i < rows; i++)
      printf "%s{\"id\":\"P%07d\",\"name\":\"Pompa Air\",\"brand\":\"Shimizu\",\"type\":\"PS-128\",\"price\":%d.5,\"status\":\"24\",\"specs_summary\":[\"125 W\"]}", (i ? "," : ""), i, 100000 + i
    print "]}"
  }' >"$WORK/answers/mb$1.json"
}

# The server wants a certificate for its HTTPS port; this script speaks
# plain HTTP only.
make_certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$WORK/key.pem" \
    -out "$WORK/cert.pem" -days 1 -subj "/CN=localhost" 2>/dev/null
}

# median_ms NAME COMMAND: the median wall time of one command's runs.
median_ms() { jq -r --arg c "$2" '.results[] | select(.command == $c) | .median * 1000' "$RESULTS/$1.json"; }
# cpu_ms NAME COMMAND: mean user + system time; on a shared machine wall
# time is mostly waiting for a CPU, and this is the work done.
cpu_ms() { jq -r --arg c "$2" '.results[] | select(.command == $c) | (.user + .system) * 1000' "$RESULTS/$1.json"; }

time_commands() {
  local name=$1
  shift
  hyperfine --style basic --warmup 1 --runs "$RUNS" --export-json "$RESULTS/$name.json" "$@" >"$RESULTS/$name.txt"
}

main() {
  for tool in hyperfine jq curl openssl awk; do command -v "$tool" >/dev/null || die "needs $tool"; done
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  build decode-build.log "${launcher[@]}"
  mkdir -p "$RESULTS"
  WORK=$(mktemp -d)
  mkdir -p "$WORK/answers" "$WORK/home/.tarvo"
  say "writing answers of 1, 10, 20 and 50 MB"
  for mb in 1 10 20 50; do answer "$mb"; done
  make_certificate
  start_server "$WORK/cert.pem" "$WORK/key.pem" "$WORK/answers"
  unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
  export no_proxy=127.0.0.1 TARVO_TELEMETRY=0 HOME=$WORK/home
  local base="http://127.0.0.1:$(port_of http)/api/v1/cli"
  printf '{"base_url": "%s", "token": ""}\n' "$base" >"$HOME/.tarvo/config.json"

  local rows
  rows=$("$TARVO" search mb10 --json --no-audit-log | grep -c '"id": "P') || true
  [[ $rows -eq $(grep -o '"id":' "$WORK/answers/mb10.json" | wc -l) ]] || die "tarvo decoded $rows rows of mb10"

  say "timing decode and print"
  local sizes=(1 10 50) text=() json=() audited=()
  for mb in "${sizes[@]}"; do
    text+=("$TARVO search mb$mb --no-audit-log")
    json+=("$TARVO search mb$mb --json --no-audit-log")
    audited+=("$TARVO search mb$mb --audit-log $WORK/audit.log")
  done
  time_commands linear "${text[@]}" "${json[@]}" "${audited[@]}"
  say "timing 20 MB against curl | jq"
  local ours="$TARVO search mb20 --json --no-audit-log" theirs="curl -s '$base/search.php?q=mb20&page=1' | jq ."
  time_commands versus-jq "$ours >/dev/null" "$theirs >/dev/null"

  echo
  echo "Decode and print, $RUNS runs: wall median and CPU (user + system) mean, ms"
  printf "%-24s %-6s %9s %9s %9s %9s\n" command "" "1 MB" "10 MB" "50 MB" "50/10"
  local label list kind
  for label in text json audited; do
    local all="$label[@]"
    for kind in median_ms cpu_ms; do
      local ms=()
      for list in "${!all}"; do ms+=("$("$kind" linear "$list")"); done
      awk -v l="search, $label" -v k="${kind%_ms}" -v a="${ms[0]}" -v b="${ms[1]}" -v c="${ms[2]}" \
        'BEGIN { printf "%-24s %-6s %9.0f %9.0f %9.0f %9.2f\n", l, k, a, b, c, c / b }'
    done
  done
  local t j tc jc
  t=$(median_ms versus-jq "$ours >/dev/null")
  j=$(median_ms versus-jq "$theirs >/dev/null")
  tc=$(cpu_ms versus-jq "$ours >/dev/null")
  jc=$(cpu_ms versus-jq "$theirs >/dev/null")
  awk -v t="$t" -v j="$j" -v tc="$tc" -v jc="$jc" 'BEGIN {
    printf "\n20 MB: tarvo search --json %.0f ms (CPU %.0f), curl | jq . %.0f ms (CPU %.0f): wall ratio %.2f (goal <= 1.00) %s\n",
      t, tc, j, jc, t / j, (t <= j ? "PASS" : "FAIL") }'
  echo "hyperfine JSON and text: $RESULTS"
}

main "$@"
