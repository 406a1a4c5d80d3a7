#!/usr/bin/env bash
# Sets everything up, builds, starts the bundled local shop on a free port,
# points a tarvo configuration at it and shows tarvo at work.
#
# Usage: scripts/demo.sh [--home DIR]
#   The configuration goes into DIR/.tarvo (default: .demo-home in the
#   project), never into your own ~/.tarvo unless you name your home here.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD

demo_home=$project/.demo-home
if [[ "${1:-}" == "--home" ]]; then
  demo_home=$(realpath -m "${2:?--home needs a directory}")
fi

scripts/setup.sh
source scripts/steps.sh

mkdir -p "$demo_home"
shop_out=$(mktemp)
shop_pid=""
trap '[[ -n "$shop_pid" ]] && kill "$shop_pid" 2>/dev/null; rm -f "$shop_out"' EXIT

start_shop() {
  build/tarvo-shop --port 0 --db "$demo_home/shop.db" --quiet >"$shop_out" 2>"$demo_home/shop.log" &
  shop_pid=$!
  for _ in $(seq 100); do
    [[ -s "$shop_out" ]] && return 0
    kill -0 "$shop_pid" 2>/dev/null || { cat "$demo_home/shop.log"; return 1; }
    sleep 0.1
  done
  echo "the local shop did not say where it listens"
  return 1
}

steps_begin demo
step "starting the local shop" start_shop
base_url=$(head -n 1 "$shop_out")

mkdir -p "$demo_home/.tarvo"
chmod 700 "$demo_home/.tarvo"
printf '{\n  "base_url": "%s",\n  "token": ""\n}' "$base_url" >"$demo_home/.tarvo/config.json"
chmod 600 "$demo_home/.tarvo/config.json"
export HOME=$demo_home TARVO_TELEMETRY=${TARVO_TELEMETRY:-0}

show() {
  printf '\n\033[1m$ tarvo %s\033[0m\n' "$*"
  "$project/build/tarvo" "$@"
}

echo "The local shop is serving $base_url"
show categories
show search pompa
show browse --kat POM --sort price_asc --per-page 5
first_product=$("$project/build/tarvo" search bor --json | grep -o '"id": "[^"]*"' | head -n 1 | cut -d'"' -f4)
show product "$first_product"
show categories show TOL --json

# Signed in as the demo account: its seeded cart, orders and account.
printf '\n\033[1m$ printf "%%s\\n%%s\\n" demo@lumendra.test ****** | tarvo login --password-stdin\033[0m\n'
printf 'demo@lumendra.test\ndemo12345\n' | "$project/build/tarvo" login --password-stdin
show cart view
show cart estimate
show orders list
show account balance
show compare PA202 PA213

cat <<EOF2

Go on by hand in another terminal while the shop runs:

  export HOME=$demo_home
  $project/build/tarvo --help
  $project/build/tarvo search "mesin las" --page 2
  $project/build/tarvo orders view "\$($project/build/tarvo orders list --json | grep -o 'INV/[^"]*' | head -n 1)"
  $project/build/tarvo pump advisor
  $project/build/tarvo tui
  $project/build/tarvo logout       # then: tarvo login (demo@lumendra.test / demo12345)

Audit log: $demo_home/.tarvo/logs/audit.log
EOF2

if [[ -t 0 ]]; then
  read -r -p "Press Enter to stop the local shop. "
fi
