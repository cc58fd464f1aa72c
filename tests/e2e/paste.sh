#!/usr/bin/env bash
# A bracketed paste of fourteen lines into F2, with LF, CR LF and CR line
# ends and an empty line at the end: one message line per pasted line, far
# more keys than the keyboard buffer holds, none of them lost. A tab is the
# Tab key, which the message field refuses. 1.bbs is compared byte for byte.
source "$(dirname "$0")/harness.sh"
program="$1"

lines=()
for i in $(seq 1 14); do
  lines+=("Line $i of the paste: the quick brown fox jumps over the lazy dog")
done
ends=($'\n' $'\r\n' $'\r')
text=""
for i in "${!lines[@]}"; do text+="${lines[$i]}${ends[$((i % 3))]}"; done
text+=$'with a\ttab\n'
text+=$'\n'  # too many lines: the field takes 15, the 15th is "with atab"

e2e_start_to_main "$program"
flags="$(e2e_tmux display -p -t "$E2E_TARGET" '#{mouse_any_flag}')"
e2e_keys F2
e2e_wait_for "<Enter Text>"
e2e_paste "$text"
e2e_confirm_message
e2e_answer_user_count 1
today="$(date +%m-%d-%Y)"
e2e_keys F4
e2e_wait_for_file 1.bbs
e2e_wait_gone "is ready!"

separator="$(printf '%077d' 0 | tr 0 -)"
{
  printf '%s\r\n' "$today"
  for line in "${lines[@]}" "with atab"; do printf '%-75s\r' "$line"; done
  printf '\r\n%s\r\n%s\r\n' "$separator" "$separator"
} >"$E2E_DIR/.want1"
cmp "$E2E_DIR/.want1" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs does not hold the pasted message"

e2e_keys F10
e2e_expect_exit 0
[ "$flags" = 1 ] || e2e_fail "mouse reporting was not on while the program ran"
echo "PASS: a pasted message is in 1.bbs byte for byte"
