# Sourced by the tmux tests: a private tmux server and what they ask of its
# screen. The sourcing script sets `socket` (a name of its own) and, if it
# likes, WAIT_SECONDS (how long wait_for waits by default; 5).

tm() { tmux -L "$socket" -f /dev/null "$@"; }
screen() { tm capture-pane -p -t t; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen || true
  exit 1
}
# wait_for TEXT [SECONDS]: until TEXT is on the screen.
wait_for() {
  local tries=$((${2:-${WAIT_SECONDS:-5}} * 20))
  for ((i = 0; i < tries; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "\"$1\" not on the screen"
}
# wait_gone TEXT: until TEXT has left the screen.
wait_gone() {
  for ((i = 0; i < 200; i++)); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  fail "\"$1\" stays on the screen"
}
expect_absent() { if screen | grep -qF -- "$1"; then fail "\"$1\" is on the screen"; fi; }
