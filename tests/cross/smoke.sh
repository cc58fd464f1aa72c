#!/usr/bin/env bash
# The cross-built program under qemu-user in a real terminal (an 80x25 tmux
# pane): the title screen and the main screen row for row as the native
# program draws them, then F10 ends it with status 0 and the terminal's
# modes, screen and cursor as they were.
#
#   smoke.sh RUN-ON-TARGET     (a script that runs the target's quorvex)
source "$(dirname "$0")/../e2e/harness.sh"
here="$(cd "$(dirname "$0")" && pwd)"
E2E_LIMIT=60  # an emulated start, and many tests at once on two cores

expect_screen() {
  local golden="$1" expected
  expected="$(sed 's/ *$//' "$golden")"
  shown() { e2e_screen | sed 's/ *$//'; }
  same() { [ "$(shown)" = "$expected" ]; }
  e2e_poll "$E2E_LIMIT" same && return 0
  diff <(echo "$expected") <(shown) >&2 || true
  e2e_fail "the screen is not the one in $(basename "$golden")"
}

e2e_start "$1"
e2e_wait_for "Press any key to continue..."
expect_screen "$here/../e2e/title_screen.txt"
e2e_keys x
e2e_wait_for "(Quit)"
expect_screen "$here/../e2e/main_screen.txt"
e2e_keys F10
e2e_expect_exit 0
echo "PASS: the title and main screens, F10 ends with 0"
