#!/usr/bin/env bash
# F4 meets a directory called 2.bbs: the report on the screen, then, once the
# terminal is given back, standard error holds the report's line and the
# file with the system's reason, as a batch run says it, and which files
# have the message and which do not; 1.bbs is whole.
# The last word it says is the report's address.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_scratch
mkdir "$E2E_DIR/2.bbs"
e2e_start_to_main "$program"
e2e_answer_user_count 3
e2e_keys F4
e2e_wait_for "Path/File access error in module QUORVEX"
e2e_wait_for "Hit any key to return to system"
e2e_press_until_exit y
e2e_expect_exit 75
mapfile -t lines <"$E2E_DIR/.stderr"
[ "${#lines[@]}" = 3 ] &&
  [[ "${lines[0]}" == "Path/File access error in module QUORVEX  at address "* ]] &&
  [ "${lines[1]}" = "quorvex: 2.bbs: Is a directory (Path/File access error)" ] &&
  [ "${lines[2]}" = "quorvex: 1.bbs has the message; 2.bbs to 3.bbs do not" ] ||
  e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
[ "$(stat -c %s "$E2E_DIR/1.bbs")" = 172 ] || e2e_fail "1.bbs is not one whole record"
[ -d "$E2E_DIR/2.bbs" ] && [ ! -e "$E2E_DIR/3.bbs" ] || e2e_fail "files behind the error: $(ls "$E2E_DIR")"
echo "PASS: a file error names the file and the reason on standard error, at address ${lines[0]##* }"
