#!/usr/bin/env bash
# The command line in a real terminal:
#   directory  -C DIR: the full-screen program writes its files in DIR
#   missing    -C to a directory that is not there: status 2, no screen drawn
#   progress   a batch run that lasts more than half a second shows a bar on
#              standard error, then clears it and prints the summary
#   quiet      the same run with -q shows neither
#   typed      a message typed at the terminal: standard error says that it
#              is read from there and how to end it; one Ctrl-D at the start
#              of a line ends it, and the files hold the lines typed
#   same       the files F4 writes for two typed lines (with an accented
#              letter) and those a batch run writes for the same lines as
#              text, over the same old files, are the same bytes
#   batch_terminal.sh PROGRAM CASE
source "$(dirname "$0")/harness.sh"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
case_name="$2"

# The pane runs a small script that starts the program with arguments;
# STDERR_TO_TERMINAL=1 gives the program the terminal as its standard error
# (the harness keeps it in a file).
start_with() {
  e2e_scratch
  local redirect=""
  [ "${STDERR_TO_TERMINAL:-0}" = 0 ] || redirect="2>/dev/tty"
  printf '#!/bin/sh\nexec "%s" %s %s\n' "$program" "$*" "$redirect" >"$E2E_DIR/quorvex-with-args"
  chmod +x "$E2E_DIR/quorvex-with-args"
  e2e_start "$E2E_DIR/quorvex-with-args"
}

# A batch run of 32767 files with a 15-line message, held up for more than
# half a second once it has begun, so that it certainly lasts that long.
start_long_run() {
  e2e_scratch
  mkdir "$E2E_DIR/bbs"
  for i in $(seq 15); do printf 'Line %02d %066d\n' "$i" 0; done >"$E2E_DIR/msg.txt"
  STDERR_TO_TERMINAL=1 start_with "$@" --users 32767 --over-write --message msg.txt -C bbs
  e2e_wait_until "$E2E_LIMIT" "the batch run did not begin" test -e "$E2E_DIR/bbs/1.bbs"
  local pid
  pid="$(e2e_pid)"
  [ -n "$pid" ] || return 0  # already done: the waits below tell
  kill -STOP "$pid" 2>/dev/null || return 0
  sleep 0.6  # the stimulus, not a wait for a result: the run outlasts half a second
  kill -CONT "$pid"
}

files_whole() {
  local n
  n="$(find "$E2E_DIR/bbs" -name '*.bbs' -size "$((172 + 15 * 76))c" | wc -l)"
  [ "$n" = 32767 ] || e2e_fail "$n of 32767 files are whole"
}

case "$case_name" in
  directory)
    e2e_scratch
    mkdir "$E2E_DIR/sub"
    start_with -C sub
    e2e_wait_for "Press any key to continue..."
    e2e_keys x
    e2e_wait_for "(Quit)"
    e2e_keys F3
    e2e_wait_for "How many users do you have ?"
    e2e_keys -l 2
    e2e_keys Enter
    e2e_wait_gone "How many users do you have ?"
    e2e_keys F4
    written() { [ -f "$E2E_DIR/sub/2.bbs" ] && e2e_hides "is ready!"; }
    e2e_wait_until "$E2E_LIMIT" "F4 did not write sub/2.bbs" written
    e2e_keys F10
    e2e_expect_exit 0
    [ "$(stat -c %s "$E2E_DIR/sub/1.bbs")" = 172 ] || e2e_fail "sub/1.bbs is not one record"
    ! ls "$E2E_DIR"/*.bbs >/dev/null 2>&1 || e2e_fail "files written outside -C's directory"
    ;;
  missing)
    start_with -C no-such-directory
    e2e_expect_exit 2
    grep -qx "quorvex: cannot use the directory 'no-such-directory': No such file or directory" \
      "$E2E_DIR/.stderr" || e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
    e2e_hides "QQQQQ" || e2e_fail "the title was drawn"
    ;;
  progress)
    start_long_run
    e2e_wait_for "of 32767 files"
    e2e_screen | grep -E '^quorvex: \[[#.]{30}\] +[0-9]+ of 32767 files' >/dev/null ||
      e2e_fail "the progress line is not a bar of 30 cells"
    e2e_expect_exit 0 120
    e2e_wait_for "32767 message files written: 0 appended, 32767 created, 0 replaced"
    e2e_hides "of 32767 files" || e2e_fail "the bar was not cleared"
    files_whole
    ;;
  quiet)
    start_long_run -q
    bar_seen=0
    watch() {
      e2e_hides "of 32767 files" || bar_seen=1
      e2e_ended
    }
    e2e_poll 120 watch || e2e_fail "the run did not end"
    e2e_expect_exit 0 120
    [ "$bar_seen" = 0 ] || e2e_fail "-q showed a progress bar"
    e2e_hides "message files written" || e2e_fail "-q printed the summary"
    files_whole
    ;;
  same)
    e2e_scratch
    mkdir "$E2E_DIR/f4" "$E2E_DIR/batch"
    for d in f4 batch; do
      printf 'old news\r\n' >"$E2E_DIR/$d/1.bbs"
      printf 'old\r\n\032' >"$E2E_DIR/$d/3.bbs"
    done
    start_with -C f4
    e2e_wait_for "Press any key to continue..."
    e2e_keys x
    e2e_wait_for "(Quit)"
    e2e_enter_message "Caf$(printf '\xc3\xa9') at nine" "  -- the SysOp"
    e2e_answer_append A
    e2e_answer_user_count 4
    e2e_keys F4
    written() { [ -f "$E2E_DIR/f4/4.bbs" ] && e2e_hides "is ready!"; }
    e2e_wait_until "$E2E_LIMIT" "F4 did not write f4/4.bbs" written
    e2e_keys F10
    e2e_expect_exit 0
    printf 'Caf\xc3\xa9 at nine\n  -- the SysOp\n' |
      (cd "$E2E_DIR" && LC_ALL=C "$program" -C batch --users 4 --append -q) ||
      e2e_fail "the batch run failed"
    for n in 1 2 3 4; do
      cmp "$E2E_DIR/f4/$n.bbs" "$E2E_DIR/batch/$n.bbs" || e2e_fail "$n.bbs differs"
    done
    [ "$(ls "$E2E_DIR/f4")" = "$(ls "$E2E_DIR/batch")" ] || e2e_fail "different files"
    ;;
  typed)
    e2e_scratch
    mkdir "$E2E_DIR/bbs"
    STDERR_TO_TERMINAL=1 start_with --users 2 --over-write -C bbs
    e2e_wait_for "quorvex: reading the message from the terminal; Ctrl-D on a new line ends it"
    e2e_keys -l "Board closed"
    e2e_keys Enter
    e2e_keys -l "on Sunday"
    e2e_keys Enter
    e2e_wait_for "on Sunday"
    e2e_keys C-d
    e2e_expect_exit 0
    e2e_wait_for "2 message files written: 0 appended, 2 created, 0 replaced"
    # Behind the date (10 characters and CR LF): the two lines and the empty
    # one that ended the entry, each 75 wide and ended by a CR, and the ending.
    dashes="$(printf '%077d' 0 | tr 0 -)"
    printf '%-75s\r%-75s\r%-75s\r\r\n%s\r\n%s\r\n' "Board closed" "on Sunday" "" "$dashes" "$dashes" \
      >"$E2E_DIR/expected"
    for n in 1 2; do
      tail -c +13 "$E2E_DIR/bbs/$n.bbs" | cmp -s - "$E2E_DIR/expected" ||
        e2e_fail "$n.bbs does not hold the lines typed: $(od -c "$E2E_DIR/bbs/$n.bbs" | head -4)"
    done
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
