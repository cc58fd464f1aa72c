#!/usr/bin/env bash
# A click on each key's label in the main screen's band acts as that key:
# F1, F2, F3 and F4 through a whole run, then F10 ends it.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start_to_main "$program"
e2e_click 9 2  # (Files)
e2e_wait_for "<A>ppend to old files or <O>ver-write them ?"
e2e_keys -l a
e2e_keys Enter
e2e_wait_for "You have selected Append Thank You"
e2e_keys x
e2e_wait_gone "You have selected Append Thank You"

e2e_click 16 2  # the name F2
e2e_wait_for "<Enter Text>"
e2e_keys -l "Hi"
e2e_keys Enter
e2e_keys Enter
e2e_wait_for "Are you sure (y/n) ?"
e2e_keys -l y
e2e_keys Enter
e2e_wait_gone "Are you sure (y/n) ?"

e2e_click 52 2  # the closing bracket of (Number of Users)
e2e_wait_for "How many users do you have ?"
e2e_keys -l 1
e2e_keys Enter
e2e_wait_gone "How many users do you have ?"

e2e_click 58 2  # (Go)
e2e_wait_for_file 1.bbs
e2e_wait_gone "is ready!"
[ -f "$E2E_DIR/1.bbs" ] || e2e_fail "F4 wrote no 1.bbs"

e2e_click 68 2  # (Quit)
e2e_expect_exit 0
echo "PASS: clicks on the labels act as F1, F2, F3, F4 and F10"
