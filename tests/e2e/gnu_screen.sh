#!/usr/bin/env bash
# QUORVEX inside GNU screen, which holds a lone Esc while mouse reporting is
# on and sends it together with the next key: Esc then a digit, typed with
# a short pause or one longer than the half second a plain terminal allows,
# is still the function key (F3 asks for the users, F10 ends the program). screen's sockets stay in the scratch directory, and
# it never detaches: when the test ends, it ends.
source "$(dirname "$0")/harness.sh"
program="$1"
command -v screen >/dev/null || { echo "FAIL: screen is not installed (tools/deps-test installs it)" >&2; exit 1; }

e2e_scratch
mkdir -m 700 "$E2E_DIR/.screens"
printf 'autodetach off\nstartup_message off\nescape ^]]\n' >"$E2E_DIR/.screenrc"
cat >"$E2E_DIR/.in-screen" <<RUN
#!/bin/sh
export SCREENDIR="$E2E_DIR/.screens"
exec screen -c "$E2E_DIR/.screenrc" "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
RUN
chmod +x "$E2E_DIR/.in-screen"

# screen holds the Esc until the digit comes: nothing reads it before.
e2e_key_reader() { :; }
e2e_start_to_main "$E2E_DIR/.in-screen"
e2e_esc_digit 3
e2e_wait_for "How many users do you have ?"
e2e_keys -l 4
e2e_keys Enter
e2e_wait_gone "How many users do you have ?"
e2e_esc_digit 0 0.8
e2e_wait_exit >/dev/null
[ -z "$(ls -A "$E2E_DIR/.screens")" ] || e2e_fail "screen left a session behind"
echo "PASS: Esc then a digit is the function key in GNU screen"
