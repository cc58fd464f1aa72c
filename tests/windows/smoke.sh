#!/usr/bin/env bash
# quorvex.exe under Wine in a real terminal (an 80x25 tmux pane; Wine gives
# the program a console drawn on it): the title and main screens row by row,
# F1 append, F2 two lines, F3 three users, F4 writes 1.bbs (appended) to
# 3.bbs byte for byte, F10 ends with status 0 and the terminal's modes as
# they were.
#
#   smoke.sh BUILD/quorvex.exe WINE-RUN
source "$(dirname "$0")/../e2e/harness.sh"
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
wine_run="$2"
here="$(cd "$(dirname "$0")" && pwd)"
E2E_LIMIT=90  # the first start of Wine in a build directory is slow

e2e_scratch
# The pane runs the program through this; the Wine prefix is the build's.
cat >"$E2E_DIR/.quorvex" <<RUN
#!/bin/sh
exec "$wine_run" "$exe" "\$@"
RUN
chmod +x "$E2E_DIR/.quorvex"
printf 'old news\r\n' >"$E2E_DIR/1.bbs"

expect_screen() {
  local golden="$1" expected
  expected="$(sed 's/ *$//' "$golden")"
  shown() { e2e_screen | sed 's/ *$//'; }
  same() { [ "$(shown)" = "$expected" ]; }
  e2e_poll "$E2E_LIMIT" same && return 0
  diff <(echo "$expected") <(shown) >&2 || true
  e2e_fail "the screen is not the one in $(basename "$golden")"
}

e2e_start "$E2E_DIR/.quorvex"
e2e_wait_for "Press any key to continue..."
expect_screen "$here/../e2e/title_screen.txt"
e2e_keys x
e2e_wait_for "(Quit)"
expect_screen "$here/../e2e/main_screen.txt"
# The band in the console's own colours: black on magenta (50h) with the
# keys in yellow (5Eh), as the terminal shows them.
band="$(e2e_tmux capture-pane -p -e -t "$E2E_TARGET" | sed -n 2p)"
case "$band" in *'[93mF1'*'[30m (Files)'*) ;; *) e2e_fail "the band's keys are not yellow" ;; esac
case "$(e2e_tmux capture-pane -p -e -t "$E2E_TARGET" | sed -n 1p)" in
  *'[45m'*) ;;
  *) e2e_fail "the band is not on magenta" ;;
esac

e2e_enter_message Hello World

e2e_answer_append a

e2e_answer_user_count 3

today="$(date +%m-%d-%Y)"
e2e_keys F4
written() { [ -f "$E2E_DIR/3.bbs" ] && e2e_hides "is ready!"; }
e2e_wait_until "$E2E_LIMIT" "F4 did not write 3.bbs and clear its lines" written

separator="$(printf '%077d' 0 | tr 0 -)"
line() { printf '%-75s\r' "$1"; }
new_record() {
  printf '%s\r\n' "$today"
  line Hello
  line World
  line ""  # the empty line that ended the entry
  printf '\r\n%s\r\n%s\r\n' "$separator" "$separator"
}
{ printf 'old news\r\n%s\r\n' "$separator"; new_record; } >"$E2E_DIR/.want1"
new_record >"$E2E_DIR/.want2"
cmp "$E2E_DIR/.want1" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs does not hold the appended record"
for n in 2 3; do
  cmp "$E2E_DIR/.want2" "$E2E_DIR/$n.bbs" || e2e_fail "$n.bbs does not hold the new record"
done
[ ! -e "$E2E_DIR/4.bbs" ] || e2e_fail "4.bbs was written"

e2e_keys F10
e2e_expect_exit 0  # the terminal's modes as they were, the cursor shown
echo "PASS: quorvex.exe under Wine shows its screens, writes 1.bbs to 3.bbs and ends with 0"
