#!/usr/bin/env bash
# Start QUORVEX, a key past the title, then end it with the given keys (tmux
# key names; default F10): exit status 0 and the terminal as it was.
source "$(dirname "$0")/harness.sh"
program="$1"
shift
quit_keys=("$@")
[ ${#quit_keys[@]} -gt 0 ] || quit_keys=(F10)

e2e_start_to_main "$program"
if [ "${quit_keys[*]}" = "Escape 0" ]; then
  e2e_esc_digit 0  # two presses: F10; at once they would be Alt-0
else
  for key in "${quit_keys[@]}"; do e2e_keys "$key"; done
fi
e2e_expect_exit 0
echo "PASS: ${quit_keys[*]} ends QUORVEX"
