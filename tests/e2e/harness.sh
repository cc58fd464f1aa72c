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
#
# The program's standard error goes to $E2E_DIR/.stderr.
# Every wait has a time limit; a failure prints what the screen showed.
# E2E_TERM picks the terminal type inside the pane (default tmux-256color).

set -euo pipefail

E2E_SOCKET="quorvex-e2e-$$-$RANDOM"
E2E_DIR=""
E2E_TERM="${E2E_TERM:-tmux-256color}"
E2E_TARGET="app"

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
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
  E2E_DIR="$(mktemp -d)"
  trap e2e_cleanup EXIT
  cat >"$E2E_DIR/.run.sh" <<RUN
#!/bin/sh
cd "$E2E_DIR"
stty -g >.stty.before
"$program" 2>.stderr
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
  e2e_tmux -u new-session -d -s "$E2E_TARGET" -x 80 -y 25 "$E2E_DIR/.run.sh"
}

# Waits until the screen shows the text (a fixed string).
e2e_wait_for() {
  local text="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "the screen did not show '$text' within ${limit}s"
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
  local text="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if ! e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "the screen still showed '$text' after ${limit}s"
}

e2e_keys() { e2e_tmux send-keys -t "$E2E_TARGET" "$@"; }
e2e_bytes() { e2e_tmux send-keys -t "$E2E_TARGET" -H "$@"; }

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
  local limit="${1:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if [ -f "$E2E_DIR/.status" ]; then cat "$E2E_DIR/.status"; return 0; fi
    sleep 0.05
  done
  e2e_fail "the program did not end within ${limit}s"
}

# The program ended with this status and left the terminal as it found it:
# the same modes, the normal screen, the cursor shown.
e2e_expect_exit() {
  local expected="$1" status flags
  status="$(e2e_wait_exit "${2:-10}")"
  [ "$status" = "$expected" ] || e2e_fail "exit status $status, expected $expected"
  cmp -s "$E2E_DIR/.stty.before" "$E2E_DIR/.stty.after" ||
    e2e_fail "terminal modes not restored: $(cat "$E2E_DIR/.stty.before") -> $(cat "$E2E_DIR/.stty.after")"
  flags="$(e2e_tmux display -p -t "$E2E_TARGET" '#{alternate_on} #{cursor_flag}')"
  [ "$flags" = "0 1" ] || e2e_fail "alternate screen and cursor flags are '$flags', expected '0 1'"
}
