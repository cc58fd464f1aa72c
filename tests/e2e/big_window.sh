#!/usr/bin/env bash
# In a window larger than 80x25 the screen sits in the top-left corner and
# every cell beyond it is black, not left as the terminal's own background:
# tmux leaves cells nobody painted out of its lines, and names the default
# background (49) before a cell that has it, so every line must be full
# width and no cell of the default background. Also after the window grows
# while the program runs.
source "$(dirname "$0")/harness.sh"
program="$1"

E2E_COLUMNS=100 E2E_ROWS=30
e2e_start_to_main "$program"
export LC_ALL=C.UTF-8  # ${#line} counts characters
all_black_beyond() {  # width
  local line
  e2e_tmux capture-pane -p -e -N -t "$E2E_TARGET" | grep -F $'\e[49m' >/dev/null && return 1
  while IFS= read -r line; do
    [ "${#line}" = "$1" ] || return 1
  done < <(e2e_tmux capture-pane -p -N -t "$E2E_TARGET")
}
e2e_wait_until "$E2E_LIMIT" "cells beyond the screen are not black" all_black_beyond 100
e2e_screen | sed -n 2p | grep "^║  F1 (Files)" >/dev/null || e2e_fail "the band is not in the top-left corner"
e2e_tmux resize-window -t "$E2E_TARGET" -x 120 -y 35
grown() { [ "$(e2e_screen | wc -l)" -ge 35 ] && e2e_shows "(Quit)"; }
e2e_wait_until "$E2E_LIMIT" "the screen did not come back in the larger window" grown
e2e_wait_until "$E2E_LIMIT" "after growing, cells beyond the screen are not black" all_black_beyond 120
e2e_keys F10
e2e_expect_exit 0
echo "PASS: beyond 80x25 the window is black"
