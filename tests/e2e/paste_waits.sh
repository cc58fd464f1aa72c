#!/usr/bin/env bash
# A paste answers no "any key" wait: at the title, at "Press any key to
# continue." and at the report's key request it is dropped with one beep
# (the terminal's bell) and the wait goes on until a key is typed. A paste
# on the main screen, where no prompt is open, is dropped with a beep too:
# none of it reaches a later prompt, while a key typed there before it does.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start "$program"
# The terminal's bell, counted in a file as tmux hears it.
e2e_tmux set-option -g monitor-bell on
e2e_tmux set-option -g bell-action any
e2e_tmux set-hook -g alert-bell "run-shell 'echo bell >>$E2E_DIR/.bells'"
bells() { if [ -f "$E2E_DIR/.bells" ]; then wc -l <"$E2E_DIR/.bells"; else echo 0; fi; }
more_bells_than() { [ "$(bells)" -gt "$1" ]; }
# Pastes the text and waits for the beep that drops it.
paste_refused() {
  local before
  before="$(bells)"
  e2e_paste "$1"
  e2e_wait_until "$E2E_LIMIT" "no beep for the paste '$1'" more_bells_than "$before"
}

# The title: the paste leaves it waiting; a typed key ends the wait, and
# the pasted text is in no later prompt (F2's first line shows only what is
# typed there, which would stand behind the rest of the paste).
e2e_wait_for "Press any key to continue..."
paste_refused "hello"
e2e_shows "Press any key to continue..." || e2e_fail "the paste ended the title's wait"
e2e_keys Space
e2e_wait_for "(Quit)"
e2e_first_line_alone w

# The main screen: a typed key waits for the next prompt, the paste behind
# it goes.
e2e_keys x
paste_refused "OAO"
e2e_keys F1
e2e_wait_for "<A>ppend to old files or <O>ver-write them ?"
e2e_keys A
e2e_wait_for "them ? xA"
e2e_hides "OAO" || e2e_fail "the paste on the main screen reached F1"
e2e_keys C-u a Enter

# "Press any key to continue.": the paste leaves it waiting; the key typed
# next ends it (and is not typed ahead into the next F1).
e2e_wait_for "Press any key to continue."
paste_refused "z"
e2e_shows "Press any key to continue." || e2e_fail "the paste ended 'Press any key to continue.'"
e2e_keys q
e2e_wait_gone "Press any key to continue."
e2e_keys F1
e2e_wait_for "<A>ppend to old files or <O>ver-write them ?"
e2e_keys o
e2e_wait_for "them ? o"
e2e_hides "them ? qo" || e2e_fail "the key that ended the wait was typed ahead"

# The report (Ctrl-Break in the answer): a paste sent after its wait began
# beeps and leaves it waiting; a typed key ends the program.
e2e_bytes 1c
e2e_wait_for "Hit any key to return to system"
# The report throws away what was typed before its wait: paste until a
# paste beeps, which only one in the wait does.
refused_in_report() {
  local before
  before="$(bells)"
  e2e_paste "z"
  e2e_poll 1 more_bells_than "$before"
}
e2e_wait_until "$E2E_LIMIT" "no paste in the report's wait beeped" refused_in_report
! e2e_ended || e2e_fail "the paste ended the report"
e2e_keys k
e2e_expect_exit 130
echo "PASS: a paste ends no key wait and reaches no prompt that was not open"
