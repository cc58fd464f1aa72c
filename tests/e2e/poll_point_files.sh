#!/usr/bin/env bash
# A function key pressed while F4 writes is taken at the poll point after
# the file being written, and by then that file is written and closed: its
# record is in it and the program holds it open no more, while the prompt
# the key opened is on the screen. The key arrives while F4 waits for
# 1.bbs, which another program holds locked, so that it is pressed during
# that file for certain; the files after it follow the prompt's answer.
#   poll_point_files.sh PROGRAM KEY    KEY: F1 (a new answer), F2 (more text) or F3 (a new count)
source "$(dirname "$0")/harness.sh"
program="$1" key="$2"

e2e_start_to_main "$program"
for n in 1 2 3; do printf 'old %s\r\n' "$n" >"$E2E_DIR/$n.bbs"; done
e2e_enter_message Hello
e2e_answer_append A
e2e_answer_user_count 3

# Another program holds 1.bbs locked until the test lets it go.
flock -x "$E2E_DIR/1.bbs" -c "while [ ! -e '$E2E_DIR/.let-go' ]; do sleep 0.05; done" &
holder=$!
e2e_wait_until "$E2E_LIMIT" "the lock on 1.bbs was not taken" \
  sh -c "! flock -n -x '$E2E_DIR/1.bbs' true"
e2e_keys F4
e2e_wait_for "Waiting for 1.bbs..."
e2e_keys "$key"
touch "$E2E_DIR/.let-go"
wait "$holder"

case $key in
  F1) prompt="<A>ppend to old files or <O>ver-write them ?" ;;
  F2) prompt="<Enter Text>" ;;
  F3) prompt="How many users do you have ?" ;;
  *) e2e_fail "no such key case: $key" ;;
esac
e2e_wait_for "$prompt"

today="$(date +%m-%d-%Y)"
separator="$(printf '%077d' 0 | tr 0 -)"
# The message line: each entered line as its 75-character field and a CR,
# the empty line that ended the entry among them.
record() { printf '%s\r\n%-75s\r%-75s\r\r\n%s\r\n%s\r\n' "$today" Hello "" "$separator" "$separator"; }
{ printf 'old 1\r\n%s\r\n' "$separator"; record; } >"$E2E_DIR/.want1"
cmp -s "$E2E_DIR/.want1" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs is not written while the $key prompt is open"
for n in 2 3; do
  [ "$(cat "$E2E_DIR/$n.bbs")" = "$(printf 'old %s\r\n' "$n")" ] ||
    e2e_fail "$n.bbs was written before the $key prompt was answered"
done
pid="$(e2e_pid)"
for fd in /proc/"$pid"/fd/*; do
  case "$(readlink "$fd")" in
    */1.bbs | */1.bbs.quorvex-*) e2e_fail "1.bbs is still open while the $key prompt is open" ;;
  esac
done

case $key in
  F1)  # the later files are over-written
    e2e_keys -l O
    e2e_keys Enter
    e2e_wait_for "You have selected Over-write Thank You"
    e2e_keys x
    want() { record; }
    ;;
  F2)  # the later files carry the longer text
    e2e_keys -l More
    e2e_keys Enter Enter
    e2e_confirm_message
    want() {
      printf 'old %s\r\n%s\r\n%s\r\n%-75s\r%-75s\r%-75s\r%-75s\r\r\n%s\r\n%s\r\n' "$1" "$separator" \
        "$today" Hello "" More "" "$separator" "$separator"
    }
    ;;
  F3)  # the running F4 keeps its count: 2.bbs and 3.bbs are appended to
    e2e_keys -l 1
    e2e_keys Enter
    want() { printf 'old %s\r\n%s\r\n' "$1" "$separator"; record; }
    ;;
esac
written() { e2e_hides "is ready!" && [ "$(wc -c <"$E2E_DIR/3.bbs")" -gt 10 ]; }
e2e_wait_until "$E2E_LIMIT" "F4 did not go on to 3.bbs and clear its lines" written
for n in 2 3; do
  want "$n" >"$E2E_DIR/.want$n"
  cmp -s "$E2E_DIR/.want$n" "$E2E_DIR/$n.bbs" || e2e_fail "$n.bbs does not hold what the answer asks"
done

e2e_keys F10
e2e_expect_exit 0
echo "PASS: $key during F4: 1.bbs written and closed when the prompt opened; the files after it as answered"
