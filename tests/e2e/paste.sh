#!/usr/bin/env bash
# A bracketed paste into F2 of more lines than a message holds, with LF,
# CR LF and CR line ends, an empty line inside and a tab: one message line
# per pasted line (the empty one too), far more keys than the keyboard
# buffer holds, none of them lost; the tab is blanks up to the next multiple
# of 8; what goes beyond the fifteenth line is dropped, and the entry ends
# only when Enter is typed. A paste into F3 gives its first line as the
# answer, taken when Enter is typed. 1.bbs is compared byte for byte, and
# with what batch mode writes for the same text.
source "$(dirname "$0")/harness.sh"
program="$1"

lines=()
for i in $(seq 1 14); do
  lines+=("Line $i of the paste: the quick brown fox jumps over the lazy dog")
done
lines[7]=""  # an empty line inside the message (behind a LF, ended by CR LF)
ends=($'\n' $'\r\n' $'\r')
# The same lines as a message file for batch mode, which takes LF and CR LF
# (a lone CR, which a terminal may paste for a line end, is no line end in a
# text file).
file_ends=($'\n' $'\r\n' $'\r\n')
text=""
message=""
for i in "${!lines[@]}"; do
  text+="${lines[$i]}${ends[$((i % 3))]}"
  message+="${lines[$i]}${file_ends[$((i % 3))]}"
done
text+=$'with a\ttab\n'
message+=$'with a\ttab\n'
text+=$'y\nbeyond the fifteenth line\n'  # dropped: never the answer to the question

e2e_start_to_main "$program"
flags="$(e2e_tmux display -p -t "$E2E_TARGET" '#{mouse_any_flag}')"
e2e_keys F2
e2e_wait_for "<Enter Text>"
e2e_paste "$text"
e2e_wait_for "# 15with a  tab"
e2e_hides "Are you sure" || e2e_fail "the paste ended the entry"
e2e_keys Enter
e2e_confirm_message
e2e_keys F3
e2e_wait_for "How many users do you have ?"
e2e_paste $'2\n7\n'
e2e_wait_for "How many users do you have ? 2"
e2e_keys Enter
e2e_wait_gone "How many users do you have ?"
today="$(date +%m-%d-%Y)"
e2e_keys F4
e2e_wait_for_file 2.bbs
e2e_wait_gone "is ready!"
[ ! -e "$E2E_DIR/3.bbs" ] || e2e_fail "3.bbs was written: the user count is not the pasted 2"

separator="$(printf '%077d' 0 | tr 0 -)"
{
  printf '%s\r\n' "$today"
  for line in "${lines[@]}" "with a  tab"; do printf '%-75s\r' "$line"; done
  printf '\r\n%s\r\n%s\r\n' "$separator" "$separator"
} >"$E2E_DIR/.want1"
cmp "$E2E_DIR/.want1" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs does not hold the pasted message"

e2e_keys F10
e2e_expect_exit 0
[ "$flags" = 1 ] || e2e_fail "mouse reporting was not on while the program ran"

# The same fifteen lines given to batch mode write the same bytes.
mkdir "$E2E_DIR/batch"
printf '%s' "$message" >"$E2E_DIR/batch/.message"
"$program" -q -C "$E2E_DIR/batch" --users 2 --append --message "$E2E_DIR/batch/.message" ||
  e2e_fail "batch mode ended with status $?"
cmp "$E2E_DIR/1.bbs" "$E2E_DIR/batch/1.bbs" || e2e_fail "batch mode wrote other bytes than the paste"
echo "PASS: a pasted message is in 1.bbs byte for byte, as batch mode writes it"
