#!/usr/bin/env bash
# Started in a terminal of 60x20, where only the size notice shows: Space,
# F3, 2, Enter and F4 typed there wait, and once the terminal is 80x25 they
# are taken in order as if typed at full size: the title ends, F3 takes 2,
# F4 writes 1.bbs and 2.bbs, and nothing of them reaches a later F2.
source "$(dirname "$0")/harness.sh"
program="$1"

E2E_COLUMNS=60 E2E_ROWS=20 e2e_start "$program"
e2e_wait_for "needs a terminal of at least 80x24; this one is"
pid="$(e2e_pid)"
read_bytes() { e2e_bytes_read "$pid"; }
# Each key is sent once the program has read the one before (it reads them
# while small, and keeps them).
for key in Space F3 2 Enter F4; do
  before="$(read_bytes)"
  e2e_keys "$key"
  e2e_wait_until "$E2E_LIMIT" "the program did not read $key while small" e2e_has_read_since "$pid" "$before"
done
[ ! -e "$E2E_DIR/1.bbs" ] || e2e_fail "a file was written while the screen could not show"
e2e_tmux resize-window -t "$E2E_TARGET" -x 80 -y 25
e2e_wait_for_file 2.bbs
e2e_wait_for "(Quit)"
e2e_wait_gone "is ready!"
[ ! -e "$E2E_DIR/3.bbs" ] || e2e_fail "3.bbs was written: the user count is not 2"

separator="$(printf '%077d' 0 | tr 0 -)"
today="$(date +%m-%d-%Y)"
printf '%s\r\n\r\n%s\r\n%s\r\n' "$today" "$separator" "$separator" >"$E2E_DIR/.want"
for file in 1.bbs 2.bbs; do
  cmp "$E2E_DIR/.want" "$E2E_DIR/$file" || e2e_fail "$file is not a record of the empty message"
done

# None of the keys is left for F2.
e2e_first_line_alone w
e2e_keys F10
e2e_expect_exit 0
echo "PASS: keys typed while the terminal was too small are taken in order once it is large enough"
