# End-to-end test harness: runs a program in an 80x25 pane of a private tmux
# server, sends keys as the terminal would, reads the screen back.
#
#   source "$(dirname "$0")/harness.sh"
#   e2e_start /path/to/quorvex          # in a fresh directory, $E2E_DIR
#   (or e2e_start_to_main /path/to/quorvex: start, then past the title)
#   e2e_wait_for "Press any key to continue..."
#   e2e_keys x                           # tmux send-keys names: F1, S-F10, C-Left, Escape ...
#   e2e_wait_for "(Quit)"
#   e2e_keys F10
#   e2e_expect_exit 0                    # exit status, and the terminal as it was
#   e2e_esc_digit 1                      # Esc, then 1 as a second press: F1
#   e2e_esc_digit 1 0.8                  # the same with a pause of 0.8 s
#   e2e_paste "$text"                     # a bracketed paste of the text
#   e2e_click 8 2                         # a left click on column 8, row 2
#
# The program's standard error goes to $E2E_DIR/.stderr. Everything a case
# makes, the tmux server's socket included, stays in its scratch directory
# $E2E_DIR (e2e_scratch makes it early, for files a case needs before the
# start), which goes when the case ends.
# Every wait polls for a state with a generous time limit (seconds); a
# failure prints what the screen showed.
# E2E_TERM picks the terminal type inside the pane (default tmux-256color);
# E2E_COLUMNS and E2E_ROWS its size (default 80x25); E2E_WINDOW_OPTIONS
# holds tmux window options set before the start ("alternate-screen off");
# E2E_RUN_ENV NAME=value words the program runs with.

set -euo pipefail

E2E_DIR=""
E2E_TERM="${E2E_TERM:-tmux-256color}"
E2E_COLUMNS="${E2E_COLUMNS:-80}"
E2E_ROWS="${E2E_ROWS:-25}"
E2E_TARGET="app"
E2E_LIMIT=20

# The server runs the pane's command with the shell named here: without it,
# tmux falls back to the user's login shell, which for a plain user such as
# nobody is nologin, and every pane ends at once.
e2e_tmux() { SHELL=/bin/bash tmux -S "$E2E_DIR/.tmux" -f /dev/null "$@"; }

e2e_cleanup() {
  [ -n "$E2E_DIR" ] || return 0
  e2e_tmux kill-server >/dev/null 2>&1 || true
  rm -rf "$E2E_DIR"
}

# Makes the case's scratch directory, once; it goes when the case ends.
e2e_scratch() {
  [ -z "$E2E_DIR" ] || return 0
  E2E_DIR="$(mktemp -d)"
  trap e2e_cleanup EXIT
}

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_TARGET"; }

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  e2e_screen >&2 || true
  echo "----------------" >&2
  exit 1
}

# Starts the program in its own directory. The pane runs a small shell that
# notes the terminal modes before and after and the exit status.
e2e_start() {
  local program
  program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
  e2e_scratch
  cat >"$E2E_DIR/.run.sh" <<RUN
#!/bin/sh
cd "$E2E_DIR"
stty -g >.stty.before
env ${E2E_RUN_ENV:-} "$program" 2>.stderr
echo \$? >.status.tmp
stty -g >.stty.after
mv .status.tmp .status
exec sleep 600
RUN
  chmod +x "$E2E_DIR/.run.sh"
  # A placeholder session keeps the server up while options are set.
  e2e_tmux -u new-session -d -s keep -x 80 -y 25 "sleep 600"
  e2e_tmux set-option -g default-terminal "$E2E_TERM"
  e2e_tmux set-option -g escape-time 0
  if [ -n "${E2E_WINDOW_OPTIONS:-}" ]; then
    # shellcheck disable=SC2086
    e2e_tmux set-window-option -g $E2E_WINDOW_OPTIONS
  fi
  e2e_tmux -u new-session -d -s "$E2E_TARGET" -x "$E2E_COLUMNS" -y "$E2E_ROWS" "$E2E_DIR/.run.sh"
}

# Runs the command until it succeeds, for at most limit seconds; the status
# says whether it did.
e2e_poll() {  # limit, command...
  local limit="$1" i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until the command succeeds; fails the case with the message if it
# does not within the limit.
e2e_wait_until() {  # limit, failure message, command...
  local limit="$1" message="$2"
  shift 2
  e2e_poll "$limit" "$@" || e2e_fail "$message (waited ${limit}s)"
}

e2e_shows() { e2e_screen | grep -F -- "$1" >/dev/null; }
e2e_hides() { ! e2e_shows "$1"; }
e2e_ended() { [ -f "$E2E_DIR/.status" ]; }

# Waits until the screen shows the text (a fixed string).
e2e_wait_for() {
  e2e_wait_until "${2:-$E2E_LIMIT}" "the screen did not show '$1'" e2e_shows "$1"
}

# Starts QUORVEX and goes past its title screen to the main screen.
e2e_start_to_main() {
  e2e_start "$1"
  e2e_wait_for "Press any key to continue..."
  e2e_keys x
  e2e_wait_for "(Quit)"
}

# Waits until the screen no longer shows the text.
e2e_wait_gone() {
  e2e_wait_until "${2:-$E2E_LIMIT}" "the screen still showed '$1'" e2e_hides "$1"
}

# The workflow's prompts, answered as a user answers them on the main
# screen; each step ends once its prompt has gone again.
# y at "Are you sure (y/n) ?" after the lines of a message.
e2e_confirm_message() {
  e2e_wait_for "Are you sure (y/n) ?"
  e2e_keys -l y
  e2e_keys Enter
  e2e_wait_gone "Are you sure (y/n) ?"
}
# F2: the lines given, each ended with Enter, then Enter on the empty line, y.
e2e_enter_message() {
  e2e_keys F2
  e2e_wait_for "<Enter Text>"
  local line
  for line in "$@"; do
    e2e_keys -l "$line"
    e2e_keys Enter
  done
  e2e_keys Enter
  e2e_confirm_message
}
# F2 with one line typed: it shows as the first line, alone (no key typed
# or pasted before stands in front of it); then the entry ends, y.
e2e_first_line_alone() {
  e2e_keys F2
  e2e_wait_for "<Enter Text>"
  e2e_keys -l "$1"
  e2e_wait_for "# 1 $1"
  e2e_keys Enter Enter
  e2e_confirm_message
}
# F1 with an answer that means appending (A or a), and the key that follows.
e2e_answer_append() {
  e2e_keys F1
  e2e_wait_for "<A>ppend to old files or <O>ver-write them ?"
  e2e_keys -l "$1"
  e2e_keys Enter
  e2e_wait_for "You have selected Append Thank You"
  e2e_keys x
  e2e_wait_gone "You have selected Append Thank You"
}
# F3 with the number of users.
e2e_answer_user_count() {
  e2e_keys F3
  e2e_wait_for "How many users do you have ?"
  e2e_keys -l "$1"
  e2e_keys Enter
  e2e_wait_gone "How many users do you have ?"
}

e2e_keys() { e2e_tmux send-keys -t "$E2E_TARGET" "$@"; }
e2e_bytes() { e2e_tmux send-keys -t "$E2E_TARGET" -H "$@"; }
# The bytes of a string, as e2e_bytes takes them.
e2e_hex() { printf '%s' "$1" | od -An -tx1 -v; }

# Esc and a digit as two presses: Esc alone, and the digit a moment later
# (by default past the 25 ms in which the two would be Alt with the digit,
# well within the half second in which they make a function key; a second
# argument gives the pause in seconds, as a person's pace is part of a case).
# The pause is counted from the moment the program has read the Esc, not
# from when it was sent: on a loaded machine the Esc may wait to be read,
# and a digit sent behind it at a fixed moment would then be read with it,
# as Alt with the digit. e2e_key_reader prints the process that reads the
# keys (the pane's own by default; a case that runs the program inside
# another terminal names it, or prints nothing where that terminal holds
# the Esc until the next key and there is nothing to wait for).
e2e_esc_digit() {
  local pid before=0
  pid="$(e2e_key_reader)"
  [ -z "$pid" ] || before="$(e2e_bytes_read "$pid")"
  e2e_keys Escape
  [ -z "$pid" ] || e2e_wait_until "$E2E_LIMIT" "the Esc was never read" e2e_has_read_since "$pid" "$before"
  sleep "${2:-0.15}"
  e2e_keys "$1"
}
e2e_key_reader() { e2e_child_of "$(e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_pid}')"; }
# The process a shell runs, or the process itself where it runs nothing.
e2e_child_of() {
  local child
  child="$(pgrep -P "$1" | head -n 1)"
  echo "${child:-$1}"
}
# How many bytes the process has read so far, from anywhere.
e2e_bytes_read() { awk '$1 == "rchar:" { print $2 }' "/proc/$1/io"; }
e2e_has_read_since() { [ "$(e2e_bytes_read "$1")" -gt "$2" ]; }

# The text pasted as the terminal pastes it: in brackets when the program
# asked for them, line feeds kept as they are.
e2e_paste() {
  e2e_tmux set-buffer -b e2e-paste -- "$1"
  e2e_tmux paste-buffer -p -r -d -b e2e-paste -t "$E2E_TARGET"
}

# A left click (press and release) on a cell, in the SGR form the program
# asks the terminal for.
e2e_click() {
  # shellcheck disable=SC2046
  e2e_bytes $(e2e_hex "$(printf '\033[<0;%d;%dM\033[<0;%d;%dm' "$1" "$2" "$1" "$2")")
}

# The screen keeps showing the text and the program keeps running for the
# whole time given: what a key typed ahead must not end. (No state tells
# that nothing happened, so this one watches for a while.)
e2e_still_shows() {
  local text="$1" seconds="${2:-1}" i
  for ((i = 0; i < seconds * 20; i++)); do
    e2e_screen | grep -F -- "$text" >/dev/null || e2e_fail "'$text' went away"
    [ ! -f "$E2E_DIR/.status" ] || e2e_fail "the program ended with status $(cat "$E2E_DIR/.status")"
    sleep 0.05
  done
}

# Waits until the program's directory holds the file.
e2e_wait_for_file() {
  local name="$1" limit="${2:-$E2E_LIMIT}" i
  for ((i = 0; i < limit * 20; i++)); do
    [ -f "$E2E_DIR/$name" ] && return 0
    sleep 0.05
  done
  e2e_fail "no $name within ${limit}s"
}

# The process id of the program under test (the child of the pane's shell).
e2e_pid() {
  local shell_pid
  shell_pid="$(e2e_tmux display -p -t "$E2E_TARGET" '#{pane_pid}')"
  # /proc rather than pgrep: a minimal Debian has no procps.
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    read -ra fields <<<"${line##*) }"  # state, parent, ...
    if [ "${fields[1]}" = "$shell_pid" ]; then
      stat="${stat#/proc/}"
      echo "${stat%/stat}"
      return 0
    fi
  done
}

# Waits for the program to end; prints its exit status.
e2e_wait_exit() {
  e2e_wait_until "${1:-$E2E_LIMIT}" "the program did not end" e2e_ended
  cat "$E2E_DIR/.status"
}

# Sends the key, and again every half second, until the program ends: for a
# key wait that drops the keys typed before it began.
e2e_press_until_exit() {  # key, limit
  local limit="${2:-$E2E_LIMIT}" i
  for ((i = 0; i < limit * 20; i++)); do
    ((i % 10 != 0)) || e2e_keys "$1"
    e2e_ended && return 0
    sleep 0.05
  done
  e2e_fail "the program did not end on '$1' (sent for ${limit}s)"
}

# The program ended with this status and left the terminal as it found it:
# the same modes, the normal screen, the cursor shown.
e2e_expect_exit() {
  local expected="$1" status flags
  status="$(e2e_wait_exit "${2:-$E2E_LIMIT}")"
  [ "$status" = "$expected" ] || e2e_fail "exit status $status, expected $expected"
  cmp -s "$E2E_DIR/.stty.before" "$E2E_DIR/.stty.after" ||
    e2e_fail "terminal modes not restored: $(cat "$E2E_DIR/.stty.before") -> $(cat "$E2E_DIR/.stty.after")"
  flags="$(e2e_tmux display -p -t "$E2E_TARGET" '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')"
  [ "$flags" = "0 1 0" ] ||
    e2e_fail "alternate screen, cursor and mouse flags are '$flags', expected '0 1 0'"
}
