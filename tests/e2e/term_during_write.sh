#!/usr/bin/env bash
# SIGTERM while F4 writes the message files: the file being written is
# finished first, so every message file on disk is whole.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start_to_main "$program"
e2e_keys F1
e2e_wait_for "<A>ppend to old files"
e2e_keys O Enter
e2e_wait_for "Press any key to continue."
e2e_keys x
e2e_wait_gone "You have selected"
e2e_keys F3
e2e_wait_for "How many users do you have"
e2e_keys 30000 Enter
e2e_wait_gone "How many users do you have"
e2e_keys F4
e2e_wait_until "$E2E_LIMIT" "F4 did not reach 50.bbs" test -f "$E2E_DIR/50.bbs"
kill -TERM "$(e2e_pid)"
e2e_expect_exit 143
count=$(find "$E2E_DIR" -name '*.bbs' | wc -l)
[ "$count" -gt 0 ] && [ "$count" -lt 30000 ] || e2e_fail "$count message files: the signal came too late to test"
sizes=$(find "$E2E_DIR" -name '*.bbs' -printf '%s\n' | sort -u)
[ "$(echo "$sizes" | wc -l)" -eq 1 ] || e2e_fail "message files of different sizes: $(echo $sizes)"
echo "PASS: SIGTERM during F4 left $count whole message files of $sizes bytes"
