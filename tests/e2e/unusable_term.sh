#!/usr/bin/env bash
# A terminal that cannot place the cursor: one line on standard error naming
# TERM and what is needed, exit status 1, nothing drawn, the terminal as it
# was. The case's argument is the TERM to run with; "unset" runs without one.
source "$(dirname "$0")/harness.sh"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" term="$2" says="$3"

e2e_scratch
if [ "$term" = unset ]; then
  printf '#!/bin/sh\nexec env -u TERM "%s"\n' "$program" >"$E2E_DIR/quorvex"
else
  printf '#!/bin/sh\nTERM="%s" exec "%s"\n' "$term" "$program" >"$E2E_DIR/quorvex"
fi
chmod +x "$E2E_DIR/quorvex"
e2e_start "$E2E_DIR/quorvex"
e2e_expect_exit 1
[ "$(wc -l <"$E2E_DIR/.stderr")" = 1 ] || e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
grep -qF "QUORVEX needs a terminal that can place the cursor" "$E2E_DIR/.stderr" ||
  e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
grep -qF -- "$says" "$E2E_DIR/.stderr" || e2e_fail "standard error does not say '$says': $(cat "$E2E_DIR/.stderr")"
[ -z "$(e2e_screen | tr -d ' \n')" ] || e2e_fail "something was drawn"
echo "PASS: TERM=$term is refused: $(cat "$E2E_DIR/.stderr")"
