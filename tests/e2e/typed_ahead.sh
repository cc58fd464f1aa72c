#!/usr/bin/env bash
# 1, 2, Ctrl-C and x typed in one burst at the F3 prompt: Ctrl-C ends the
# program with *Break*, and the x typed behind it is thrown away with every
# other key typed ahead, so the report stands until a key pressed after it.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start_to_main "$program"
e2e_keys F3
e2e_wait_for "How many users do you have ?"
e2e_bytes 31 32 03 78
e2e_wait_for "? 12*Break*"
e2e_wait_for "Hit any key to return to system"
e2e_still_shows "Hit any key to return to system" 2
e2e_keys y
e2e_expect_exit 130
echo "PASS: keys typed ahead of the report do not end it"
