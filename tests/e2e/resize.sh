#!/usr/bin/env bash
# A terminal smaller than 80x24 shows the size needed and the size it has,
# wrapped to its width; keys typed meanwhile wait, and at 80x24 the screen
# comes back and takes them.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start "$program"
e2e_wait_for "Press any key to continue..."
pid="$(e2e_pid)"
e2e_tmux resize-window -t "$E2E_TARGET" -x 60 -y 20
e2e_wait_for "needs a terminal of at least 80x24; this one is"
e2e_wait_for "60x20."
e2e_tmux resize-window -t "$E2E_TARGET" -x 30 -y 10
e2e_wait_for "least 80x24; this one is"
e2e_wait_for "30x10."
# The program still reads the terminal while small, but keeps the key: it
# reads no file while it waits, so the bytes it has read grow once it has
# read the key.
read_bytes() { sed -n 's/^rchar: //p' "/proc/$pid/io"; }
read_more_than() { [ "$(read_bytes)" -gt "$1" ]; }
before="$(read_bytes)"
e2e_keys x
e2e_wait_until "$E2E_LIMIT" "the program did not read the key while small" read_more_than "$before"
e2e_tmux resize-window -t "$E2E_TARGET" -x 80 -y 24
e2e_wait_for "(Quit)"  # the waiting key went past the title
e2e_wait_gone "needs a terminal"
e2e_tmux resize-window -t "$E2E_TARGET" -x 80 -y 25
e2e_wait_for "(Quit)"
e2e_keys F10
e2e_expect_exit 0
echo "PASS: resizing"
