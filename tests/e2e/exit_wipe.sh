#!/usr/bin/env bash
# F10 in the terminal: the exit wipe is seen to its end, all 2000 cells blank
# in light grey on black, before the program gives the terminal back. The
# pane keeps no alternate screen, so what the program last drew stays.
source "$(dirname "$0")/harness.sh"
program="$1"

E2E_WINDOW_OPTIONS="alternate-screen off"
e2e_start_to_main "$program"
e2e_keys F10
e2e_expect_exit 0
rows="$(e2e_tmux capture-pane -p -t "$E2E_TARGET")"
[ -z "$(tr -d ' \n' <<<"$rows")" ] || e2e_fail "the screen is not blank after the wipe"
# Every cell in light grey on black: the only colours named are those two.
colours="$(e2e_tmux capture-pane -p -e -t "$E2E_TARGET" | grep -o $'\e\\[[0-9;]*m' | sort -u | tr -d $'\e' | tr '\n' ' ')"
[ "$colours" = "[37m [40m " ] || e2e_fail "colours on the wiped screen: $colours"
echo "PASS: the exit wipe ends on a blank screen"
