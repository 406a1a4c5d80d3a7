#!/usr/bin/env bash
# A script's whole purchase against the local shop, reading nothing of
# tarvo's output but what --json and --jq give it (no grep, no sed): sign
# in, pick the cheapest drill in stock, add it, estimate, check out with
# the cheapest courier's code, confirm the payment with the values the
# checkout returned, sign out; then a signed-out `cart view` exits 4.
# Usage: script_journey_test.sh PATH-TO-tarvo PATH-TO-tarvo-shop
set -euo pipefail
tarvo=$1
shop=$2
command -v jq >/dev/null || { echo "SKIP: jq is needed to check what the journey produced"; exit 77; }
work=$(mktemp -d)
shop_pid=
cleanup() {
  [[ -n $shop_pid ]] && kill "$shop_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$shop" --port 0 --quiet >"$work/shop.out" 2>"$work/shop.err" &
shop_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s $work/shop.out ]] && break; sleep 0.05; done
base_url=$(head -n 1 "$work/shop.out")
[[ $base_url == http://127.0.0.1:* ]] || fail "the shop did not start: $(cat "$work/shop.err")"
export HOME=$work/home TARVO_TELEMETRY=0
mkdir -p "$HOME/.tarvo"
printf '{"base_url": "%s", "token": ""}\n' "$base_url" >"$HOME/.tarvo/config.json"

# --- the journey, as the README shows it ---
printf '%s\n%s\n' demo@lumendra.test demo12345 | "$tarvo" login --password-stdin --json >"$work/login.json"
drill=$("$tarvo" search drill --jq '[.results[] | select(.status == "24" or .status == "R1")] | min_by(.price) | .id')
"$tarvo" cart add "$drill" --jq '.message'
courier=$("$tarvo" cart estimate --jq '.shipping_options | min_by(.total_cost_with_shipping) | .courier_id')
checkout=$("$tarvo" checkout --courier "$courier" --jq '.invoice_number, (.summary.grand_total | ceil),
  (.payment_instructions | capture("- (?<bank>[A-Za-z]+) (?<account>[0-9]+) \\(account holder: (?<holder>[^)]+)\\)")
   | .bank, .account, .holder)')
mapfile -t order <<<"$checkout"
((${#order[@]} == 5)) || fail "checkout gave ${#order[@]} values: ${order[*]}"
invoice=${order[0]} total=${order[1]} bank=${order[2]} account=${order[3]} holder=${order[4]}
confirmation=$("$tarvo" payment confirm "$invoice" --amount "$total" --sender-name "Demo Buyer" --sender-bank BCA \
  --target-name "$holder" --target-bank "$bank" --target-account "$account" --jq '.confirmation_id')
"$tarvo" logout --jq '.ok'
status=0
"$tarvo" cart view >/dev/null 2>&1 || status=$?
# --- end of the journey ---

# What the journey relied on, checked against what it produced.
jq -e '.ok == true and .user.email == "demo@lumendra.test"' "$work/login.json" >/dev/null ||
  fail "login --json is not one document: $(cat "$work/login.json")"
[[ -n $drill && -n $courier ]] || fail "no drill ($drill) or courier ($courier)"
[[ $invoice == INV/* && $total =~ ^[0-9]+$ && -n $bank && $account =~ ^[0-9]+$ ]] || fail "checkout: ${order[*]}"
[[ $confirmation == KB-* ]] || fail "payment confirmation: $confirmation"
((status == 4)) || fail "a signed-out cart view exited $status, not 4"
echo "PASS: $drill via $courier, $invoice for Rp $total confirmed as $confirmation; signed out: exit $status"
