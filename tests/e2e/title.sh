#!/usr/bin/env bash
# The window title reads QUORVEX while the program runs and is the old one
# again after it ended, by F10 or by a signal (the case's argument: F10 or
# the signal's name and the exit status it gives).
source "$(dirname "$0")/harness.sh"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" way="$2" status="${3:-0}"

e2e_title() { e2e_tmux display -p -t "$E2E_TARGET" '#{pane_title}'; }
e2e_title_is() { [ "$(e2e_title)" = "$1" ]; }

e2e_scratch
printf '#!/bin/sh\nprintf "\\033]2;the shell title\\007"\nexec "%s"\n' "$program" >"$E2E_DIR/quorvex"
chmod +x "$E2E_DIR/quorvex"
e2e_start_to_main "$E2E_DIR/quorvex"
e2e_wait_until "$E2E_LIMIT" "the title is '$(e2e_title)' while running" e2e_title_is QUORVEX
if [ "$way" = F10 ]; then
  e2e_keys F10
else
  kill -s "$way" "$(e2e_pid)"
fi
e2e_expect_exit "$status"
e2e_wait_until "$E2E_LIMIT" "the title is '$(e2e_title)' after the end" e2e_title_is "the shell title"
echo "PASS: the title is QUORVEX while running and given back ($way)"
