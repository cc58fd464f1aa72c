#!/usr/bin/env bash
# Limits a run meets while it writes, in batch mode and in the full-screen
# program:
#   size_batch, size_full_screen  the file size limit (ulimit -f) is reached
#     in the middle of a record: the run ends like a full disk, "Disk full"
#     (61) naming the file, the file cut back to its old bytes, nothing left
#     beside it, the terminal given back;
#   open_files  only 24 files may be open at once: every file is written,
#     nothing is left beside them;
#   closed_pipe  batch mode's standard output is a pipe nobody reads any
#     more: the run is not killed, its status is its result (0), every file
#     is written.
#
#   file_limits.sh QUORVEX CASE
source "$(dirname "$0")/harness.sh"
program="$1"
case_name="$2"

old_contents() { printf 'old news for this user\r\n%-600s\r\n' "kept"; }
# 626 old bytes, and a record of 1,312 bytes or more: the limit of one block
# of 1,024 bytes (bash counts in those) lets the old file be, but no record.
limit_blocks=1

check_old() {  # the files that must hold their old bytes
  local name
  for name in "$@"; do
    cmp -s "$E2E_DIR/.old" "$E2E_DIR/$name" || e2e_fail "$name is not its old bytes ($(stat -c %s "$E2E_DIR/$name") bytes)"
  done
  local left
  left="$(cd "$E2E_DIR" && find . -maxdepth 1 -name '*.quorvex-*' | wc -l)"
  [ "$left" = 0 ] || e2e_fail "$left new files left beside the names"
}

message="$(for i in $(seq 15); do printf 'Line %02d of the notice about the new modem, long enough to fill it%6s\n' "$i" ""; done)"

case "$case_name" in
  size_batch)
    e2e_scratch
    old_contents >"$E2E_DIR/.old"
    for mode in append over-write; do
      cp "$E2E_DIR/.old" "$E2E_DIR/1.bbs"
      status=0
      (ulimit -f "$limit_blocks" && cd "$E2E_DIR" &&
        printf '%s\n' "$message" | "$program" --users 1 "--$mode" 2>.stderr) || status=$?
      [ "$status" = 61 ] || e2e_fail "$mode: exit status $status, expected 61: $(cat "$E2E_DIR/.stderr")"
      [ "$(cat "$E2E_DIR/.stderr")" = "quorvex: 1.bbs: File too large (Disk full)
quorvex: 1.bbs does not have the message (--first 1 goes on there)" ] ||
        e2e_fail "$mode: standard error: $(cat "$E2E_DIR/.stderr")"
      check_old 1.bbs
    done
    ;;
  size_full_screen)
    e2e_scratch
    old_contents >"$E2E_DIR/.old"
    cp "$E2E_DIR/.old" "$E2E_DIR/1.bbs"
    cp "$E2E_DIR/.old" "$E2E_DIR/2.bbs"
    # The limit holds for the terminal's server, the pane and the program.
    ulimit -f "$limit_blocks"
    e2e_start_to_main "$program"
    e2e_answer_append A
    mapfile -t lines <<<"$message"
    e2e_enter_message "${lines[@]:0:15}"
    e2e_answer_user_count 2
    e2e_keys F4
    e2e_wait_for "Disk full in module QUORVEX"
    e2e_wait_for "Hit any key to return to system"
    e2e_shows "File 1.bbs is ready!" || e2e_fail "the report is not about 1.bbs"
    e2e_press_until_exit y
    e2e_expect_exit 61
    grep -qxF "quorvex: 1.bbs: File too large (Disk full)" "$E2E_DIR/.stderr" ||
      e2e_fail "standard error: $(cat "$E2E_DIR/.stderr")"
    check_old 1.bbs 2.bbs
    ;;
  closed_pipe)
    e2e_scratch
    # A reader that is gone before the run begins: it ends once told, which
    # closes its end of the pipe; ours is kept open here.
    coproc reader { read -r _; }
    exec {to_reader}>&"${reader[1]}"
    echo go >&"$to_reader"
    wait "$reader_PID" 2>/dev/null || true
    status=0
    (cd "$E2E_DIR" && printf 'Hello\n' | "$program" --users 3 --over-write >&"$to_reader" 2>.stderr) ||
      status=$?
    exec {to_reader}>&-
    [ "$status" = 0 ] || e2e_fail "exit status $status, expected 0: $(cat "$E2E_DIR/.stderr")"
    for n in 1 2 3; do
      # Hello and the empty line that ends a message.
      [ "$(stat -c %s "$E2E_DIR/$n.bbs")" = 324 ] || e2e_fail "$n.bbs is not one whole record"
    done
    ;;
  open_files)
    # Few files may be open at once: the groups of files are smaller, the
    # run is the same.
    e2e_scratch
    old_contents >"$E2E_DIR/.old"
    for mode in append over-write; do
      for n in $(seq 200); do cp "$E2E_DIR/.old" "$E2E_DIR/$n.bbs"; done
      status=0
      (ulimit -n 24 && cd "$E2E_DIR" &&
        printf 'Hello\n' | "$program" --users 200 "--$mode" -q 2>.stderr) || status=$?
      [ "$status" = 0 ] || e2e_fail "$mode: exit status $status: $(cat "$E2E_DIR/.stderr")"
      sums="$(cd "$E2E_DIR" && for n in $(seq 200); do cksum <"$n.bbs"; done | sort -u | wc -l)"
      [ "$sums" = 1 ] || e2e_fail "$mode: the 200 files differ ($sums kinds)"
      cmp -s "$E2E_DIR/.old" "$E2E_DIR/200.bbs" && e2e_fail "$mode: 200.bbs was not written"
      left="$(cd "$E2E_DIR" && find . -maxdepth 1 \( -name '*.quorvex-*' -o -name 'quorvex-undo-*' \) | wc -l)"
      [ "$left" = 0 ] || e2e_fail "$mode: $left files left beside the names"
    done
    ;;
  *) e2e_fail "no case $case_name" ;;
esac
echo "PASS: $case_name"
