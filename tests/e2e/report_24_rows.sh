#!/usr/bin/env bash
# At 80x24 the screen shows rows 1-24, and rows 2-25 when the newest change
# is on row 25: "Redo from start" pushes the F3 prompt to row 24, Ctrl-Break
# ends the program through the report, whose key request lands on row 25
# and is seen on the terminal's last row. No size notice at any time.
source "$(dirname "$0")/harness.sh"
program="$1"

E2E_ROWS=24
e2e_start_to_main "$program"
last_row() { e2e_screen | tail -n 1; }
last_row_shows() { last_row | grep -F -- "$1" >/dev/null; }
e2e_keys F3
e2e_wait_for "How many users do you have ?"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
  e2e_keys -l x
  e2e_keys Enter
done
e2e_wait_until "$E2E_LIMIT" "the prompt did not reach the last row: '$(last_row)'" last_row_shows "?"
e2e_hides "needs a terminal" || e2e_fail "the size notice shows at 80x24"
e2e_bytes 1c  # Ctrl-Break
e2e_wait_until "$E2E_LIMIT" "the key request is not on the last row" \
  last_row_shows "Hit any key to return to system"
e2e_shows "*Break*" || e2e_fail "*Break* is not shown"
e2e_press_until_exit k
e2e_expect_exit 130
grep -qxF "*Break*" "$E2E_DIR/.stderr" || e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
echo "PASS: the report is seen whole at 80x24"
