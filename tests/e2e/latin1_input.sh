#!/usr/bin/env bash
# In a Latin-1 locale (made with localedef in the test's directory), a typed
# é (byte E9h) reaches 1.bbs as the PC's é, 82h.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_scratch
locales="$E2E_DIR/.locales"
mkdir -p "$locales"
if ! command -v localedef >/dev/null ||
  ! localedef -i fr_FR -f ISO-8859-1 "$locales/fr_FR.ISO-8859-1" >/dev/null 2>&1; then
  echo "SKIP: localedef cannot make fr_FR.ISO-8859-1 here (no localedef, or no fr_FR source)"
  exit 0
fi
E2E_RUN_ENV="LOCPATH=$locales LC_ALL=fr_FR.ISO-8859-1"

e2e_start_to_main "$program"
e2e_keys F2
e2e_wait_for "Enter Text"
e2e_bytes 63 61 66 e9 0d 0d  # "caf", é, Enter, Enter on the empty line
e2e_confirm_message
e2e_answer_user_count 1
today="$(date +%m-%d-%Y)"
e2e_keys F4
e2e_wait_for_file 1.bbs
e2e_wait_gone "is ready!"

separator="$(printf '%077d' 0 | tr 0 -)"
{
  printf '%s\r\n' "$today"
  LC_ALL=C printf 'caf\202%-71s\r%-75s\r' "" ""
  printf '\r\n%s\r\n%s\r\n' "$separator" "$separator"
} >"$E2E_DIR/.want1"
cmp "$E2E_DIR/.want1" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs does not hold caf and 82h"

e2e_keys F10
e2e_expect_exit 0
echo "PASS: é typed in a Latin-1 locale is 82h in 1.bbs"
