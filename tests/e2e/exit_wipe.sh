#!/usr/bin/env bash
# F10 in a terminal that keeps no alternate screen: the exit wipe is drawn,
# then the screen is left cleared in the terminal's own colours with the
# cursor at the start of the first line, where the shell's prompt comes
# back. The case names how the alternate screen is missing:
#   ignored   tmux's "alternate-screen off" (the database has one; the
#             terminal does not keep it, as xterm with titeInhibit)
#   linux     TERM=linux, whose database has none
#   no-smcup  an xterm entry without smcup and rmcup, compiled into the
#             scratch directory (GNU screen's default)
source "$(dirname "$0")/harness.sh"
program="$1"
kind="${2:-ignored}"

case "$kind" in
  ignored) E2E_WINDOW_OPTIONS="alternate-screen off" ;;
  linux) E2E_TERM=linux ;;
  no-smcup)
    e2e_scratch
    infocmp -x xterm-256color | sed -e 's/^xterm-256color|/xterm-main-screen|/' \
      -e 's/smcup=[^,]*,//; s/rmcup=[^,]*,//' >"$E2E_DIR/.no-smcup.src"
    tic -x -o "$E2E_DIR/.terminfo" "$E2E_DIR/.no-smcup.src"
    ! infocmp -A "$E2E_DIR/.terminfo" xterm-main-screen | grep "smcup=" >/dev/null ||
      e2e_fail "the test's terminal entry still has smcup"
    E2E_TERM=xterm-main-screen
    E2E_RUN_ENV="TERMINFO=$E2E_DIR/.terminfo"
    ;;
  *) echo "FAIL: unknown case $kind" >&2; exit 1 ;;
esac

e2e_start_to_main "$program"
# What the program draws stays on this screen: the main screen shows.
e2e_keys F10
e2e_expect_exit 0
rows="$(e2e_tmux capture-pane -p -t "$E2E_TARGET")"
[ -z "$(tr -d ' \n' <<<"$rows")" ] || e2e_fail "the screen is not blank after the exit"
# No colour is named on the cleared screen: every cell is in the terminal's
# own colours, not the wipe's light grey on black.
colours="$(e2e_tmux capture-pane -p -e -t "$E2E_TARGET" | grep -o $'\e\\[[0-9;]*m' | sort -u | tr -d $'\e' | tr '\n' ' ' || true)"
[ -z "$colours" ] || e2e_fail "colours on the cleared screen: $colours"
cursor="$(e2e_tmux display -p -t "$E2E_TARGET" '#{cursor_x} #{cursor_y}')"
[ "$cursor" = "0 0" ] || e2e_fail "the cursor is at column,row $cursor, not at the start of the first line"
echo "PASS: F10 ($kind) leaves a cleared screen, the cursor at the start of a line"
