# Counted checks for the release test scripts, sourced after CHECKS_NAME is
# set to the prefix of their lines. `check WHAT COMMAND...` runs COMMAND and
# records "ok: WHAT" or "FAIL: WHAT"; `finish` prints the count line that
# test.sh reads, "N tests passed, M tests failed out of N+M", and exits 0
# when nothing failed, 1 otherwise.
passed=0 failed=0

check() {
  check_what="$1"; shift
  if "$@"; then
    passed=$((passed + 1)); echo "$CHECKS_NAME: ok: $check_what"
  else
    failed=$((failed + 1)); echo "$CHECKS_NAME: FAIL: $check_what"
  fi
}

finish() {
  echo "$CHECKS_NAME: $passed tests passed, $failed tests failed out of $((passed + failed))"
  [ "$failed" -eq 0 ] && exit 0
  exit 1
}
