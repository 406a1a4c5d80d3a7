#!/usr/bin/env bash
# `tarvo tui` in a real terminal emulator (a private tmux server) against
# the local shop: landing, catalogue search and paging, product, cart,
# checkout, orders, the two key mends ("q" typed into inputs, backspace in
# the destination), a load that hangs while the window shrinks, and the
# shell's screen and tty mode back after quitting, and --dry-run's simulated
# cart change. Requests are recorded
# under "tarvo tui" in the audit log and in telemetry with channel "tui".
# Usage: tmux_test.sh PATH-TO-tarvo PATH-TO-tarvo-shop
set -euo pipefail
tarvo=$1
shop=$2
command -v curl >/dev/null || { echo "SKIP: curl is needed to sign in and set faults"; exit 77; }
work=$(mktemp -d)
socket="tarvo-tuiapp-test-$$"
WAIT_SECONDS=10
source "$(dirname "$0")/../support/tmux_screen.sh"
shop_pid=
cleanup() {
  tm kill-server 2>/dev/null || true
  [[ -n $shop_pid ]] && kill "$shop_pid" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT


# The local shop on a free loopback port.
"$shop" --port 0 --quiet --enable-faults >"$work/shop.out" 2>"$work/shop.err" &
shop_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s $work/shop.out ]] && break; sleep 0.05; done
base=$(head -1 "$work/shop.out")
[[ $base == http://127.0.0.1:* ]] || fail "the shop did not start: $(cat "$work/shop.err")"
origin=${base%%/api/*}
# Signed in with the command line, as a user would before opening the UI.
mkdir -p "$work/home/.tarvo"
printf '{"base_url":"%s","token":""}\n' "$base" >"$work/home/.tarvo/config.json"
printf 'demo@lumendra.test\ndemo12345\n' | HOME=$work/home TARVO_TELEMETRY=0 "$tarvo" login --password-stdin \
  >"$work/login.out" 2>&1 || fail "sign-in failed: $(cat "$work/login.out")"
fault() { curl -fsS -d "$1" "$origin/__admin/fault" >/dev/null; }
# settle KEY...: sends keys that start a load and waits until its result is
# in; a slowed shop keeps the loading mark up long enough to be seen.
settle() {
  fault '{"latency_ms":300}'
  tm send-keys -t t "$@"
  wait_for "loading..."
  wait_gone "loading..."
  fault '{"latency_ms":0}'
}

tm new-session -d -s t -x 100 -y 30 \
  "env LANG=C.UTF-8 TERM=xterm-256color HOME=$work/home PS1='shell\$ ' bash --norc --noprofile"
wait_for 'shell$'
tm send-keys -t t "stty -a > $work/before; clear; echo SHELL-\$((40+2)); $tarvo tui; echo TUI-\$?" Enter

# Landing.
wait_for "Lumendra Home"
wait_for "[Popular] "
wait_for "•••••••"  # twenty landing items over several pages
expect_absent "SHELL-42"

# Catalogue: "q" is typed into the query like any letter.
tm send-keys -t t /
wait_for "mode=browse | sort=popular | page=1"
tm send-keys -t t p o m p a q
wait_for "Query: > pompaq"
wait_for "mode=search"
tm send-keys -t t BSpace
wait_for "Query: > pompa "
settle Enter
wait_for "Pompa"
settle Down n
wait_for "mode=search | sort=popular | page=2"

# Product, added to the cart with the banner on the product screen.
tm send-keys -t t Enter
wait_for "Weight: "
wait_for "esc back | q quit"
tm send-keys -t t C-a
wait_for "to cart."
tm send-keys -t t C-g
wait_for "Cart total: Rp "
wait_for "+/- qty | d remove"

# Checkout: backspace edits the destination; "q" is typed there too.
tm send-keys -t t C-p
wait_for "| Options: "
tm send-keys -t t Tab B a n d u n g q
wait_for "Destination: > Bandungq"
tm send-keys -t t BSpace
wait_for "Destination: > Bandung "
expect_absent "Bandungq"
# The estimate moves the focus to the options, so enter then checks out.
settle Enter
tm send-keys -t t Enter
wait_for "Checkout completed"
wait_for "Invoice: "

# Orders and an order's detail; esc goes back to the list.
tm send-keys -t t C-o
wait_for "enter open order | ctrl+r reload"
tm send-keys -t t Enter
wait_for "Grand Total: Rp "
tm send-keys -t t Escape
wait_for "enter open order | ctrl+r reload"

# A load that hangs: keys still work, a resize to 20x10 still draws, and
# quitting does not wait for it.
fault '{"hang_requests":1,"hang_ms":40000}'
tm send-keys -t t C-r
wait_for "loading..."
# The command line's spinner stays out of the UI, which shows its own.
sleep 0.5
expect_absent "Waiting for the shop"
tm resize-window -t t -x 20 -y 10
wait_for "enter open order |"
tm resize-window -t t -x 100 -y 30
wait_for "loading..."
start=$(date +%s%N)
tm send-keys -t t q
wait_for "TUI-0" 3
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
echo "quit with a hanging load took ${elapsed_ms} ms (the screen is checked every 50 ms)"
wait_for "SHELL-42"
fault '{"reset":true}'

# --dry-run reaches the UI: adding to the cart is simulated, and said so.
tm send-keys -t t "clear; $tarvo --dry-run tui; echo DRY-\$?" Enter
wait_for "Lumendra Home"
wait_for "[Popular] "
tm send-keys -t t Enter
wait_for "Weight: "
tm send-keys -t t C-a
wait_for "Cart update simulated. No changes were made."
tm send-keys -t t C-c
wait_for "DRY-0" 3

tm send-keys -t t "stty -a > $work/after; echo DONE-\$((2+2))" Enter
wait_for "DONE-4"
diff "$work/before" "$work/after" || fail "tty mode differs after the UI"

# Every request of the UI is recorded as the UI's.
audit=$work/home/.tarvo/logs/audit.log
grep -q '"command":"tarvo tui"' "$audit" || fail "no audit entry under tarvo tui"
grep -q 'checkout/generate.php' "$audit" || fail "the checkout is not in the audit log"
telemetry=$work/home/.tarvo/logs/telemetry.log
grep -q '"channel":"tui"' "$telemetry" || fail "no api_request event on the tui channel"
if grep -q '"channel":"cli"' "$telemetry"; then fail "a UI request was reported on the cli channel"; fi
echo "PASS"
