#!/usr/bin/env bash
# Terminal keys reach the PC as the right keystroke words: cursor keys and
# function keys with Shift, Ctrl and Alt, Esc then a digit (two presses),
# Alt with a digit (Esc and the digit at once), control characters and the
# Ctrl-Break key. Runs the key probe; E2E_TERM picks the terminal type.
source "$(dirname "$0")/harness.sh"
probe="$1"

# tmux key name(s) to send | the word the program reads
cases=(
  "Up|4800"
  "C-Left|7300"
  "C-Right|7400"
  "Home|4700"
  "C-End|7500"
  "DC|5300"
  "IC|5200"
  "F5|3F00"
  "S-F1|5400"
  "C-F2|5F00"
  "M-F3|6A00"
  "S-F10|5D00"
  "BTab|0F00"
  "Escape 1|3B00"
  "Escape 0|4400"
  "M-1|7800"
  "M-0|8100"
  "M-x|2D00"
  "C-c|2E03"
  "C-s|1F13"
  "C-z|2C1A"
  "BSpace|0E08"
  "C-h|0E08"
  "Enter|1C0D"
  "a|1E61"
)

e2e_start "$probe"
e2e_wait_for "Key probe ready"
n=0
for c in "${cases[@]}"; do
  keys="${c%%|*}" word="${c##*|}"
  if [[ "$keys" == "Escape "[0-9] ]]; then
    e2e_esc_digit "${keys#Escape }"
  else
    e2e_keys "$keys"
  fi
  n=$((n + 1))
  e2e_wait_for "KEY $n: $word"
done
# Ctrl-\ is Ctrl-Break: the break word 0000.
e2e_bytes 1c
e2e_wait_for "KEY $((n + 1)): 0000"
e2e_keys q
e2e_expect_exit 0
echo "PASS: keys on $E2E_TERM"
