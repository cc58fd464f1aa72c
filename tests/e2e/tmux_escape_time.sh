#!/usr/bin/env bash
# QUORVEX inside a tmux that holds a lone Esc for half a second (its
# escape-time; the default up to tmux 3.4) and sends Esc with a key typed
# within that time as Alt with the key. Typed through that tmux's own
# client, Esc then a digit is the function key when the digit comes after
# tmux's half second and within QUORVEX's half second after that: F3 asks
# for the users, F10 ends the program. Typed quicker, the two are Alt with
# the digit, which the main screen does not take.
source "$(dirname "$0")/harness.sh"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

e2e_scratch
inner="$E2E_DIR/.inner-tmux"
# The inner server goes with the case, whatever way the case ends.
trap 'tmux -S "$inner" kill-server >/dev/null 2>&1 || true; e2e_cleanup' EXIT
printf 'set -sg escape-time 500\nset -g status off\n' >"$E2E_DIR/.inner.conf"
cat >"$E2E_DIR/.in-tmux" <<RUN
#!/bin/sh
unset TMUX
exec tmux -S "$inner" -f "$E2E_DIR/.inner.conf" new-session "$program"
RUN
chmod +x "$E2E_DIR/.in-tmux"

e2e_start_to_main "$E2E_DIR/.in-tmux"
# Esc and 3 typed quicker than tmux's escape-time: the 3 reaches tmux while
# it still holds the Esc.
e2e_keys Escape
sleep 0.1
e2e_keys 3
e2e_still_shows "(Quit)" 1
e2e_hides "How many users do you have ?" || e2e_fail "Esc and 3 within tmux's escape-time were F3"
# Typed slower: the pause counted from when QUORVEX has read the Esc, that
# is once tmux has passed it on after its escape-time.
e2e_key_reader() { e2e_child_of "$(tmux -S "$inner" display-message -p '#{pane_pid}')"; }
e2e_esc_digit 3
e2e_wait_for "How many users do you have ?"
e2e_keys -l 4
e2e_keys Enter
e2e_wait_gone "How many users do you have ?"
e2e_esc_digit 0
e2e_wait_exit >/dev/null
echo "PASS: Esc, a pause longer than tmux's escape-time, then a digit is the function key"
