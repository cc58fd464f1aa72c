#!/usr/bin/env bash
# A stop sent from outside gives the terminal back while QUORVEX is stopped;
# continued with `fg`, it takes the terminal again, draws its screen anew and
# goes on. The program runs under a job-control shell, as a user starts it.
source "$(dirname "$0")/harness.sh"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

e2e_scratch
body="$E2E_DIR/.body.sh"
cat >"$body" <<BODY
"$program"
status=\$?
if [ -n "\$(jobs -s)" ]; then
  touch .stopped
  while [ ! -f .resume ]; do sleep 0.05; done
  fg >/dev/null
  status=\$?
fi
exit "\$status"
BODY
wrapper="$E2E_DIR/.job_shell.sh"
printf '#!/bin/sh\nexec bash --norc --noprofile -i "%s"\n' "$body" >"$wrapper"
chmod +x "$wrapper"

e2e_start_to_main "$wrapper"
tty="$(e2e_tmux display -p -t "$E2E_TARGET" '#{pane_tty}')"
# The program: the process of that command line in the pane's own session.
session="$(e2e_tmux display -p -t "$E2E_TARGET" '#{pane_pid}')"
pid=""
for dir in /proc/[0-9]*; do
  { read -r line <"$dir/stat"; } 2>/dev/null || continue
  read -ra fields <<<"${line##*) }"  # state, parent, group, session, ...
  [ "${fields[3]}" = "$session" ] || continue
  [ "$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)" = "$program " ] && pid="${dir#/proc/}"
done
[ -n "$pid" ] || e2e_fail "the program's process was not found"

kill -s TSTP "$pid"
e2e_wait_until "$E2E_LIMIT" "the program did not stop" test -f "$E2E_DIR/.stopped"
[ "$(e2e_tmux display -p -t "$E2E_TARGET" '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')" = "0 1 0" ] ||
  e2e_fail "stopped, but the normal screen and cursor are not back, or the mouse is still reported"
[ "$(stty -g -F "$tty")" = "$(cat "$E2E_DIR/.stty.before")" ] ||
  e2e_fail "stopped, but the terminal modes are not the user's"

touch "$E2E_DIR/.resume"
e2e_wait_for "(Quit)"
[ "$(e2e_tmux display -p -t "$E2E_TARGET" '#{alternate_on} #{mouse_any_flag}')" = "1 1" ] ||
  e2e_fail "continued, but not on the alternate screen with the mouse reported"
e2e_keys F3
e2e_wait_for "How many users do you have ?"
e2e_keys 2 Enter F10
e2e_expect_exit 0
echo "PASS: a stop gives the terminal back, and the program goes on when continued"
