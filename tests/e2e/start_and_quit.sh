#!/usr/bin/env bash
# Start QUORVEX, a key past the title, then end it with the given keys (tmux
# key names; default F10): exit status 0 and the terminal as it was.
source "$(dirname "$0")/harness.sh"
program="$1"
shift
quit_keys=("$@")
[ ${#quit_keys[@]} -gt 0 ] || quit_keys=(F10)

e2e_start_to_main "$program"
e2e_keys "${quit_keys[0]}"
for key in "${quit_keys[@]:1}"; do
  sleep 0.1  # a moment apart, as a person types them (Esc, then 0)
  e2e_keys "$key"
done
e2e_expect_exit 0
echo "PASS: ${quit_keys[*]} ends QUORVEX"
