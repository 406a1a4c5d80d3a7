# Sourced by the set-up, demo and test scripts: each step prints one short
# line, its whole output goes to a log file, and that output is shown in
# full only when the step fails.
#
# steps_begin NAME: the log becomes build-logs/NAME.log (printed once).
# step "what is done" COMMAND...: runs COMMAND with its output in the log.

steps_begin() {
  mkdir -p build-logs
  STEPS_LOG=$PWD/build-logs/$1.log
  : >"$STEPS_LOG"
  printf 'Full output: %s\n' "$STEPS_LOG"
}

step() {
  local what=$1 started=$SECONDS status=0 mark
  shift
  printf '%s… ' "$what"
  mark=$(wc -c <"$STEPS_LOG")
  printf '\n=== %s\n' "$what" >>"$STEPS_LOG"
  "$@" >>"$STEPS_LOG" 2>&1 || status=$?
  if ((status != 0)); then
    printf 'failed (exit %d). Its output:\n' "$status"
    tail -c +"$((mark + 1))" "$STEPS_LOG"
    exit "$status"
  fi
  printf 'done (%ds)\n' "$((SECONDS - started))"
}
