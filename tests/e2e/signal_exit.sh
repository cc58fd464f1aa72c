#!/usr/bin/env bash
# A signal sent from outside while QUORVEX waits on its main screen ends it
# at once with the given status and the terminal as it was.
source "$(dirname "$0")/harness.sh"
program="$1" signal="$2" expected="$3"

e2e_start_to_main "$program"
kill -s "$signal" "$(e2e_pid)"
e2e_expect_exit "$expected"
echo "PASS: SIG$signal ends QUORVEX with status $expected"
