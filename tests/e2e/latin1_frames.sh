#!/usr/bin/env bash
# In a locale whose character set is ISO-8859-1 (generated into the case's
# scratch directory when the machine lacks it) the frames are drawn with the
# terminal's line-drawing set, not with + - and |; tmux shows that set's
# lines. F10 ends the program and the terminal is as it was.
source "$(dirname "$0")/harness.sh"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

e2e_scratch
command -v localedef >/dev/null || { echo "SKIP: no localedef to make an ISO-8859-1 locale"; exit 77; }
mkdir "$E2E_DIR/locale"
localedef -i en_US -f ISO-8859-1 "$E2E_DIR/locale/en_US.ISO-8859-1" 2>/dev/null ||
  [ -d "$E2E_DIR/locale/en_US.ISO-8859-1" ] ||
  { echo "SKIP: localedef cannot make en_US.ISO-8859-1 (no locale sources)"; exit 77; }
cat >"$E2E_DIR/quorvex" <<RUN
#!/bin/sh
export LOCPATH="$E2E_DIR/locale" LANG=en_US.ISO-8859-1 LC_ALL=en_US.ISO-8859-1
[ "\$(locale charmap)" = ISO-8859-1 ] || { echo "the locale is not ISO-8859-1" >&2; exit 99; }
exec "$program"
RUN
chmod +x "$E2E_DIR/quorvex"
e2e_start "$E2E_DIR/quorvex"
e2e_wait_for "Press any key to continue..."
# tmux marks the cells of the line-drawing set with SO when it shows colours.
in_line_set() { e2e_tmux capture-pane -p -e -t "$E2E_TARGET" | grep -F -- $'\016'"$1" >/dev/null; }
in_line_set "lqqqqqqqqqqqqqqqqq" || e2e_fail "the title's frame is not drawn with the line-drawing set"
e2e_hides "+------" || e2e_fail "the frame is drawn with + and -"
e2e_keys x
e2e_wait_for "(Quit)"
in_line_set "x" && e2e_shows "x  F1 (Files)" || e2e_fail "the band's frame is not drawn with the line-drawing set"
e2e_keys F10
e2e_expect_exit 0
echo "PASS: frames in the line-drawing set under ISO-8859-1"
