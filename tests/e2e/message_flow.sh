#!/usr/bin/env bash
# A message typed in the real terminal reaches the files: two lines with F2
# and "y", F1 with "A", F3 with 2, F4. 1.bbs existed and gets the message
# appended; 2.bbs is new. Both are compared byte for byte.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start "$program"
printf 'old news\r\n' >"$E2E_DIR/1.bbs"
e2e_wait_for "Press any key to continue..."
e2e_keys x
e2e_wait_for "(Quit)"

e2e_enter_message Hello World

e2e_answer_append A

e2e_answer_user_count 2

today="$(date +%m-%d-%Y)"
e2e_keys F4
written() { [ -f "$E2E_DIR/2.bbs" ] && e2e_hides "is ready!"; }
e2e_wait_until "$E2E_LIMIT" "F4 did not write 2.bbs and clear its lines" written

separator="$(printf '%077d' 0 | tr 0 -)"
line() { printf '%-75s\r' "$1"; }
message() { line Hello; line World; line ""; }
new_record() { printf '%s\r\n' "$today"; message; printf '\r\n%s\r\n%s\r\n' "$separator" "$separator"; }
{ printf 'old news\r\n%s\r\n' "$separator"; new_record; } >"$E2E_DIR/.want1"
new_record >"$E2E_DIR/.want2"
cmp "$E2E_DIR/.want1" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs does not hold the appended record"
cmp "$E2E_DIR/.want2" "$E2E_DIR/2.bbs" || e2e_fail "2.bbs does not hold the new record"
[ ! -e "$E2E_DIR/3.bbs" ] || e2e_fail "3.bbs was written"

e2e_keys F10
e2e_expect_exit 0
echo "PASS: the typed message is in 1.bbs and 2.bbs byte for byte"
