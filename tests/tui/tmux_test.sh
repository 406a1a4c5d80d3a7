#!/usr/bin/env bash
# The demo program in a real terminal emulator (a private tmux server): it
# draws on the alternate screen, reacts to keys, a background result and a
# resize, and leaves on SIGTERM, on ctrl+c and at once while a task hangs;
# each time the shell's screen and the tty mode (echo, icanon) come back. A
# paste sent in slow pieces stays text; a stop from outside hands the
# terminal to the shell, and fg gives it back to the demo.
# Usage: tmux_test.sh PATH-TO-tui_demo
set -euo pipefail
demo=$1
work=$(mktemp -d)
socket="tarvo-tui-test-$$"
source "$(dirname "$0")/../support/tmux_screen.sh"
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# run_demo MARK: starts the demo from the shell; its exit status shows as MARK-<status>.
run_demo() {
  tm send-keys -t t "clear; echo SHELL-\$((40+2)); $demo $work/pid; echo $1-\$?" Enter
  wait_for "count=0 fetched=initial"
  expect_absent "SHELL-42"  # the shell's screen is hidden by the alternate one
}
expect_shell_back() {
  wait_for "$1-0"
  wait_for "SHELL-42"
  expect_absent "tarvo demo"
}

tm new-session -d -s t -x 100 -y 30 "env LANG=C.UTF-8 PS1='shell\$ ' bash --norc --noprofile"
wait_for 'shell$'
tm send-keys -t t "stty -a > $work/before; echo READY-\$((1+1))" Enter
wait_for "READY-2"

# Draws, reacts to keys, shows a background result, follows a resize.
run_demo FIRST
tm send-keys -t t + +
wait_for "count=2"
tm send-keys -t t f
wait_for "fetched=payload 2"
tm send-keys -t t Down
wait_for "key=down"
wait_for "│ item 2"
wait_for "•••"
tm resize-window -t t -x 80 -y 20
wait_for "size=80x20"
kill -TERM "$(cat "$work/pid")"
expect_shell_back FIRST

tm resize-window -t t -x 100 -y 30
# ctrl+c is a key in raw mode; the demo quits on it.
run_demo SECOND
tm send-keys -t t C-c
expect_shell_back SECOND

# Quitting does not wait for a task that hangs.
run_demo THIRD
tm send-keys -t t s
sleep 0.2
start=$(date +%s%N)
tm send-keys -t t q
wait_for "THIRD-0" 2
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
echo "quit with a hanging task took ${elapsed_ms} ms (the screen is checked every 50 ms)"
expect_shell_back THIRD

# A paste over a slow link, in pieces further apart than the escape delay,
# with q, ctrl+c and a newline inside: all text, the demo does not quit.
run_demo FOURTH
for piece in "1b 5b 32 30 30 7e 71" "0d 03 0a" "2b 1b 5b 32 30" "31 7e"; do
  # shellcheck disable=SC2086  # one byte per word
  tm send-keys -t t -H $piece
  sleep 0.3
done
wait_for "key=[q"
tm send-keys -t t +
wait_for "count=1 fetched=initial size=100x30 key=+"  # the pasted + did not count
tm send-keys -t t q
expect_shell_back FOURTH

# A stop from outside (kill -TSTP) gives the shell its screen and tty mode;
# fg gives the demo the terminal again, redrawn, with keys, the cursor
# hidden and bracketed paste on.
expect_flags() {
  [[ $(tm display-message -p -t t '#{alternate_on} #{cursor_flag}') == "$1" ]] ||
    fail "alternate screen and cursor flags are not \"$1\""
}
tm send-keys -t t "clear; echo SHELL-\$((40+2)); $demo $work/pid" Enter
wait_for "count=0 fetched=initial"
expect_flags "1 0"
kill -TSTP "$(cat "$work/pid")"
wait_for "Stopped"
wait_for "SHELL-42"
expect_absent "tarvo demo"
expect_flags "0 1"
tm send-keys -t t "stty -a > $work/stopped; echo TYPED-\$((3+4))"
wait_for 'echo TYPED-$((3+4))'  # typed text shows
tm send-keys -t t Enter
wait_for "TYPED-7"
grep -qw echo "$work/stopped" && grep -qw icanon "$work/stopped" || fail "echo or icanon is off while stopped"
tm send-keys -t t "fg" Enter
wait_for "count=0 fetched=initial"
expect_absent "TYPED-7"
expect_flags "1 0"
tm send-keys -t t +
wait_for "count=1"
tm set-buffer q
tm paste-buffer -p -t t  # bracketed only if the demo asked for it again
wait_for "key=[q]"
tm send-keys -t t q
wait_gone "tarvo demo"
wait_for "TYPED-7"
expect_flags "0 1"

tm send-keys -t t "stty -a > $work/after; echo DONE-\$((2+2))" Enter
wait_for "DONE-4"
diff "$work/before" "$work/after" || fail "tty mode differs after the runs"
grep -qw echo "$work/after" && grep -qw icanon "$work/after" || fail "echo or icanon is off"
echo "PASS"
