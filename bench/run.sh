#!/usr/bin/env bash
# Start-up and request benchmarks of tarvo against curl on loopback.
#
# Usage (as root, no terminal needed): bench/run.sh
#   BENCH_RUNS=N      hyperfine runs per command and round (default 30, never fewer)
#   BENCH_ROUNDS=N    hyperfine rounds per goal, order reversed each time (default 3)
#   BENCH_RSS_RUNS=N  paired /usr/bin/time runs for peak RSS (default 15)
#   BENCH_INTERLEAVED_RUNS=N  runs per command of the interleaved accounting
#                     goals (default 200; under 1000, the silent port's backlog)
#   BENCH_BASELINE=REV  also builds tarvo at git revision REV and times it
#                     beside this tree's (start-up, HTTP, HTTPS, peak RSS)
#
# Builds the client into build-bench/ and the loopback server into
# build-bench/server/, adds a freshly made test CA to the system trust store
# for the HTTPS pair and takes it out again on every exit path. hyperfine
# JSON goes to build-bench/results/.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
RUNS=${BENCH_RUNS:-30}
((RUNS >= 30)) || RUNS=30
ROUNDS=${BENCH_ROUNDS:-3}
RSS_RUNS=${BENCH_RSS_RUNS:-15}
INTERLEAVED_RUNS=${BENCH_INTERLEAVED_RUNS:-200}
INTERLEAVE=$BUILD/server/tarvo_bench_interleave
BASELINE=${BENCH_BASELINE:-}
BASELINE_TARVO=$BUILD/baseline/tarvo
WARMUP=5

install_missing() {
  local wanted=(build-essential cmake pkg-config libcurl4-openssl-dev nlohmann-json3-dev libncurses-dev
    libutf8proc-dev libssl-dev libsqlite3-dev libcpp-httplib-dev libjq-dev hyperfine curl openssl time jq
    ca-certificates valgrind)
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# A HOME of its own per scheme, so tarvo reads a config for that server and
# curl finds no ~/.curlrc.
make_home() {
  local home=$WORK/home-$1
  mkdir -p "$home/.tarvo"
  printf '{"base_url": "%s", "token": ""}\n' "$2" >"$home/.tarvo/config.json"
  echo "$home"
}

# Fails loudly before timing anything if a command does not do its job.
check_output() {
  local expect=$1
  shift
  local out
  out=$("$@" 2>&1) || die "failed: $* -> $out"
  grep -q -- "$expect" <<<"$out" || die "unexpected output of $*: $out"
}

# hyperfine_run NAME CMD...: every command of one goal side by side. hyperfine
# times one command's runs back to back, so on a shared machine a burst of
# load can land on one side only; ROUNDS runs with the order reversed every
# other round spread it over both. NAME-roundK.json holds each round as
# hyperfine wrote it, NAME.json every command's times of all rounds and
# their median.
hyperfine_run() {
  local name=$1
  shift
  local order=("$@") round i
  for ((round = 1; round <= ROUNDS; round++)); do
    hyperfine -N --style basic --warmup "$WARMUP" --runs "$RUNS" \
      --export-json "$RESULTS/$name-round$round.json" "${order[@]}" >"$RESULTS/$name-round$round.txt"
    local reversed=()
    for ((i = ${#order[@]} - 1; i >= 0; i--)); do reversed+=("${order[i]}"); done
    order=("${reversed[@]}")
  done
  jq -s '[.[].results[]] | group_by(.command)
    | map({command: .[0].command, times: (map(.times) | add | sort),
           cpu: (map(.user + .system) | add / length)})
    | map(. + {median: (.times | if length % 2 == 1 then .[length / 2 | floor]
                                 else (.[length / 2 - 1] + .[length / 2]) / 2 end)})' \
    "$RESULTS/$name"-round*.json >"$RESULTS/$name.json"
}

# median_ms NAME CMD: median wall time over all rounds of one command of a goal.
median_ms() { jq -r --arg command "$2" '.[] | select(.command == $command) | .median * 1000' "$RESULTS/$1.json"; }

# cpu_ms NAME CMD: user + system time, mean of the rounds' means; less
# sensitive than wall time to waiting for a busy CPU.
cpu_ms() { jq -r --arg command "$2" '.[] | select(.command == $command) | .cpu * 1000' "$RESULTS/$1.json"; }

median_of() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# peak_rss_kb CMD...: peak RSS (KiB) of one run of CMD.
peak_rss_kb() {
  /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null 2>&1
  cat "$WORK/rss"
}

# rss_pair A_CMD -- B_CMD: runs the two alternately and prints both medians
# in MiB.
rss_pair() {
  local a=() b=()
  while [[ $1 != -- ]]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local i
  : >"$WORK/rss-a"
  : >"$WORK/rss-b"
  for ((i = 0; i < RSS_RUNS; i++)); do
    peak_rss_kb "${a[@]}" >>"$WORK/rss-a"
    peak_rss_kb "${b[@]}" >>"$WORK/rss-b"
  done
  echo "$(median_of <"$WORK/rss-a") $(median_of <"$WORK/rss-b")" | awk '{ print $1 / 1024, $2 / 1024 }'
}

# row LABEL UNIT TARVO CURL LIMIT: one line of the goals table.
row() {
  awk -v label="$1" -v unit="$2" -v t="$3" -v c="$4" -v limit="$5" 'BEGIN {
    ratio = t / c
    verdict = (limit == "-") ? "info" : (ratio <= limit ? "PASS" : "FAIL")
    shown = (limit == "-") ? "-" : sprintf("<=%.2f", limit)
    printf "%-44s %8.1f %8.1f %6.2f %7s  %s\n", label " (" unit ")", t, c, ratio, shown, verdict
  }' >>"$WORK/table"
}

request_goals() {
  local scheme=$1 time_limit=$2 url=$3 home=$4
  local search=("$TARVO" search drill --no-audit-log) as_json=("$TARVO" search drill --json --no-audit-log)
  local fetch=(curl -s "$url/search.php?q=drill&page=1")
  export HOME=$home
  check_output TM279 "${search[@]}"
  check_output '"id": "TM279"' "${as_json[@]}"
  check_output TM279 "${fetch[@]}"
  say "timing search over $scheme"
  hyperfine_run "$scheme" "${search[*]}" "${as_json[*]}" "${fetch[*]}"
  local curl_ms
  curl_ms=$(median_ms "$scheme" "${fetch[*]}")
  row "search drill, $scheme, wall" ms "$(median_ms "$scheme" "${search[*]}")" "$curl_ms" "$time_limit"
  row "search drill --json, $scheme, wall" ms "$(median_ms "$scheme" "${as_json[*]}")" "$curl_ms" "$time_limit"
  row "search drill, $scheme, CPU user+sys" ms "$(cpu_ms "$scheme" "${search[*]}")" "$(cpu_ms "$scheme" "${fetch[*]}")" -
  say "peak RSS over $scheme"
  local tarvo_mib curl_mib
  read -r tarvo_mib curl_mib < <(rss_pair "${search[@]}" -- "${fetch[@]}")
  row "search drill, $scheme, peak RSS" MiB "$tarvo_mib" "$curl_mib" 1.5
  read -r tarvo_mib curl_mib < <(rss_pair "${as_json[@]}" -- "${fetch[@]}")
  row "search drill --json, $scheme, peak RSS" MiB "$tarvo_mib" "$curl_mib" 1.5
}

startup_goals() {
  check_output Usage "$TARVO" --help
  check_output "tarvo version" "$TARVO" --version
  check_output complete "$TARVO" completion bash
  say "timing start-up"
  hyperfine_run startup "$TARVO --help" "$TARVO --version" "$TARVO completion bash" "curl --version"
  local curl_ms
  curl_ms=$(median_ms startup "curl --version")
  row "--help, wall" ms "$(median_ms startup "$TARVO --help")" "$curl_ms" 0.5
  row "--version, wall" ms "$(median_ms startup "$TARVO --version")" "$curl_ms" 0.5
  # --version does no more than --help does.
  row "--version vs --help, instructions" M "$(instructions "$TARVO" --version)" "$(instructions "$TARVO" --help)" 1.00
  row "completion bash, wall" ms "$(median_ms startup "$TARVO completion bash")" "$curl_ms" 0.5
  row "--help, CPU user+sys" ms "$(cpu_ms startup "$TARVO --help")" "$(cpu_ms startup "curl --version")" -
  local tarvo_mib curl_mib
  read -r tarvo_mib curl_mib < <(rss_pair "$TARVO" --help -- curl --version)
  row "--help, peak RSS" MiB "$tarvo_mib" "$curl_mib" -
}

# What start-up costs before main: the libraries mapped and the dynamic
# linker's own account of its work, printed by glibc on stderr at start
# (median of five runs; the first block only, curl prints a second at exit).
loader_stats() {
  LD_DEBUG=statistics "$@" 2>&1 >/dev/null | awk '
    /total startup time in dynamic loader/ && !total { total = $(NF - 1) }
    /time needed for relocation/ && !reloc { reloc = $(NF - 2) }
    /  number of relocations:/ && !n { n = $NF }
    END { print total, reloc, n }'
}

loader_line() {
  local label=$1 mhz=$2
  shift 2
  local i objects
  objects=$(ldd "$(command -v "$1")" | wc -l)
  for ((i = 0; i < 5; i++)); do loader_stats "$@"; done >"$WORK/loader"
  local total reloc relocations
  total=$(awk '{ print $1 }' "$WORK/loader" | median_of)
  reloc=$(awk '{ print $2 }' "$WORK/loader" | median_of)
  relocations=$(awk '{ print $3 }' "$WORK/loader" | median_of)
  awk -v label="$label" -v objects="$objects" -v mhz="$mhz" -v total="$total" -v reloc="$reloc" -v n="$relocations" \
    'BEGIN { printf "%-22s %8d %10.2f %10.2f %12d\n", label, objects, total / mhz / 1000, reloc / mhz / 1000, n }'
}

# Share of executed instructions per object (self cost), from a callgrind run.
instructions_by_object() {
  valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind" "$@" >/dev/null 2>"$WORK/callgrind.log"
  local total shares
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$WORK/callgrind")
  shares=$(awk '
    /^c?ob=\(/ {
      id = $1; sub(/^c?ob=/, "", id)
      if (index($0, " ")) names[id] = substr($0, index($0, " ") + 1)
      if (/^ob=/) current = id
      next
    }
    /^calls=/ { inclusive_next = 1; next }
    /^[0-9+*-]/ {
      if (inclusive_next) { inclusive_next = 0; next }
      cost[current] += $2; sum += $2
    }
    END {
      for (id in cost) if (cost[id] * 100 >= sum) { n = names[id]; sub(/.*\//, "", n); printf "%.0f%% %s\n", 100 * cost[id] / sum, n }
    }' "$WORK/callgrind" | sort -rn | awk '{ print $2, $1 }' | paste -sd, - | sed 's/,/, /g')
  echo "   $total instructions: $shares"
}

startup_breakdown() {
  local mhz libcurl
  mhz=$(awk -F: '/^cpu MHz/ { print $2 + 0; exit }' /proc/cpuinfo)
  libcurl=$(ldconfig -p | awk '/libcurl\.so\.4 .*x86-64/ { print $NF; exit }')
  echo
  echo "Start-up before main (LD_DEBUG=statistics; cycles read as ms at the nominal $mhz MHz):"
  printf "%-22s %8s %10s %10s %12s\n" command "ldd libs" "loader ms" "reloc ms" relocations
  loader_line "tarvo --help" "$mhz" "$TARVO" --help
  loader_line "curl --version" "$mhz" curl --version
  echo "tarvo maps libcurl ($(ldd "$libcurl" | wc -l) more libraries) on its first request only."
  echo "Instructions by object (callgrind, self cost, objects with 1% or more):"
  echo " tarvo --help:"
  instructions_by_object "$TARVO" --help
  echo " tarvo search drill (http):"
  instructions_by_object "$TARVO" search drill --no-audit-log
  echo " curl -s (http):"
  instructions_by_object curl -s "http://127.0.0.1:$(port_of http)/api/v1/cli/search.php?q=drill&page=1"
}

# row_added_ms LABEL TARVO_MS BASE_MS MAX_EXTRA_MS: a goal on the added time, not a ratio.
row_added_ms() {
  awk -v label="$1" -v t="$2" -v b="$3" -v limit="$4" 'BEGIN {
    added = t - b
    printf "%-44s %8.1f %8.1f %+6.2f %7s  %s\n", label " (ms)", t, b, added, "<=+" limit, (added <= limit ? "PASS" : "FAIL")
  }' >>"$WORK/table"
}

sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

# Audit log and telemetry on the request path: a stuck collector must not
# hold a command up, and both logs together must stay cheap. These goals are
# a few percent wide, so the three commands take turns run by run.
observability_goals() {
  local collector=$1 silent=$2
  local quiet=("$TARVO" search drill --no-audit-log --no-telemetry)
  local stuck=("$TARVO" search drill --no-audit-log --telemetry-endpoint "$silent")
  local logged=("$TARVO" search drill --telemetry-endpoint "$collector")
  check_output TM279 "${stuck[@]}"
  check_output TM279 "${logged[@]}"
  say "timing audit log and telemetry ($INTERLEAVED_RUNS interleaved runs each)"
  TARVO_TELEMETRY=1 "$INTERLEAVE" "$INTERLEAVED_RUNS" "$WARMUP" "${quiet[*]}" "${stuck[*]}" "${logged[*]}" \
    >"$RESULTS/observability.txt"
  # Each is judged on its median difference to the quiet run of the same pass.
  local quiet_ms stuck_added logged_added
  { read -r quiet_ms _ _; read -r _ _ stuck_added; read -r _ _ logged_added; } <"$RESULTS/observability.txt"
  row "search, stuck collector vs telemetry off, wall" ms "$(sum "$quiet_ms" "$stuck_added")" "$quiet_ms" 1.02
  row_added_ms "search, audit + telemetry vs both off, wall" "$(sum "$quiet_ms" "$logged_added")" "$quiet_ms" 0.5
}

remove_baseline_source() { git -C "$ROOT" worktree remove --force "$BUILD/baseline-src" >/dev/null 2>&1 || true; }

# The same Release build of another revision, from a worktree of its own.
build_baseline() {
  say "building the baseline tarvo at $BASELINE"
  local src=$BUILD/baseline-src log=$BUILD/baseline-build.log
  remove_baseline_source
  ON_EXIT+=(remove_baseline_source)
  {
    git -C "$ROOT" worktree add --force --detach "$src" "$BASELINE" &&
      cmake -S "$src" -B "$BUILD/baseline" -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF &&
      cmake --build "$BUILD/baseline" -j2 --target tarvo
  } >"$log" 2>&1 || { tail -n 40 "$log" >&2; die "baseline build failed (full log: $log)"; }
}

# instructions CMD...: instructions executed by one run (callgrind's count;
# deterministic, unlike wall time, for a plain request almost exactly).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF / 1e6 }'
}

# baseline_pair NAME LABEL ARG...: this tree's tarvo against the baseline's,
# same arguments, side by side. Wall time of millisecond commands moves by a
# few percent from run to run, so "no slower" is judged on instructions
# (with 1 % for symbol tables and the like); wall time and memory are shown.
baseline_pair() {
  local name=$1 label=$2
  shift 2
  local now="$TARVO $*" before="$BASELINE_TARVO $*"
  hyperfine_run "$name" "$now" "$before"
  row "$label vs baseline, wall" ms "$(median_ms "$name" "$now")" "$(median_ms "$name" "$before")" -
  row "$label vs baseline, instructions" M "$(instructions "$TARVO" "$@")" "$(instructions "$BASELINE_TARVO" "$@")" 1.01
  local now_mib before_mib
  read -r now_mib before_mib < <(rss_pair "$TARVO" "$@" -- "$BASELINE_TARVO" "$@")
  row "$label vs baseline, peak RSS" MiB "$now_mib" "$before_mib" -
}

baseline_goals() {
  say "timing against the baseline"
  HOME=$WORK/home-http baseline_pair base-help "--help" --help
  HOME=$WORK/home-http baseline_pair base-completion "completion bash" completion bash
  HOME=$WORK/home-http baseline_pair base-http "search drill, http" search drill --no-audit-log
  HOME=$WORK/home-https baseline_pair base-https "search drill, https" search drill --no-audit-log
}

main() {
  [[ $(id -u) -eq 0 ]] || die "run as root: the test CA goes into the system trust store"
  install_missing
  build bench-build.log
  [[ -n "$BASELINE" ]] && build_baseline
  mkdir -p "$RESULTS"
  WORK=$(mktemp -d)
  make_certificates
  trust_ca
  start_server "$WORK/server.crt" "$WORK/server.key"
  unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
  export no_proxy=127.0.0.1,localhost TARVO_TELEMETRY=0

  local http_base https_base
  http_base="http://127.0.0.1:$(port_of http)/api/v1/cli"
  https_base="https://127.0.0.1:$(port_of https)/api/v1/cli"
  : >"$WORK/table"
  local load_before
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  request_goals http 1.00 "$http_base" "$(make_home http "$http_base")"
  request_goals https 0.7 "$https_base" "$(make_home https "$https_base")"
  export HOME=$WORK/home-http
  startup_goals
  observability_goals "$http_base/telemetry.php" "http://127.0.0.1:$(port_of silent)/telemetry.php"
  [[ -n "$BASELINE" ]] && baseline_goals

  echo
  echo "tarvo vs curl, medians ($ROUNDS rounds of $RUNS timed runs after $WARMUP warm-up; RSS: $RSS_RUNS paired runs;"
  echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "(\"other\" is curl, or what the row names: telemetry off, the baseline)"
  printf "%-44s %8s %8s %6s %7s  %s\n" goal tarvo other ratio limit result
  cat "$WORK/table"
  startup_breakdown
  echo
  echo "hyperfine JSON and text: $RESULTS"
  echo "goals met: $(grep -c ' PASS$' "$WORK/table") of $(grep -cE ' (PASS|FAIL)$' "$WORK/table")"
}

main "$@"
