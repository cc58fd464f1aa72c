#!/usr/bin/env bash
# The title screen and the main screen as the terminal shows them, every row
# compared with the golden screens beside this script.
source "$(dirname "$0")/harness.sh"
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"

# Waits until the screen shows exactly the rows of the golden file (trailing
# blanks do not count: the terminal does not report them).
expect_screen() {
  local golden="$1" expected
  expected="$(sed 's/ *$//' "$golden")"
  shown() { e2e_screen | sed 's/ *$//'; }
  same() { [ "$(shown)" = "$expected" ]; }
  e2e_poll "$E2E_LIMIT" same && return 0
  diff <(echo "$expected") <(shown) >&2 || true
  e2e_fail "the screen is not the one in $(basename "$golden")"
}

e2e_start "$program"
e2e_wait_for "Press any key to continue..."
expect_screen "$here/title_screen.txt"
e2e_keys x
e2e_wait_for "(Quit)"
expect_screen "$here/main_screen.txt"
for label in F1 "(Files)" F2 "(Enter Text)" F3 "(Number of Users)" F4 "(Go)" F10 "(Quit)"; do
  e2e_screen | sed -n 2p | grep -F -- "$label" >/dev/null || e2e_fail "row 2 does not show $label"
done
e2e_keys F10
e2e_expect_exit 0
echo "PASS: the title and the main screen look as they should"
