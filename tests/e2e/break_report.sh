#!/usr/bin/env bash
# Ctrl-Break (Ctrl-\) in the F1 prompt's line input ends QUORVEX through the
# report: "*Break*", then "Hit any key to return to system", a key, exit
# status 130, the terminal as it was, and the report's line on standard error.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start_to_main "$program"
e2e_keys F1
e2e_wait_for "<A>ppend to old files"
e2e_bytes 1c
e2e_wait_for "*Break*"
e2e_wait_for "Hit any key to return to system"
# The report drops keys typed before its wait: press until it ends.
e2e_press_until_exit y
e2e_expect_exit 130
grep -qxF "*Break*" "$E2E_DIR/.stderr" || e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
echo "PASS: Ctrl-Break ends the program through the report"
