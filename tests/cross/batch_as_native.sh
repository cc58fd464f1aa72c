#!/usr/bin/env bash
# Batch runs of the cross-built program under qemu-user against those of the
# native build, for a table of messages: the same message, options and old
# files in two fresh directories; the exit status, standard output, standard
# error and every file must be byte for byte the same. The table leans on
# what differs between machines: char is unsigned on ARM and signed on x86,
# armhf has 32-bit pointers and sizes, so every byte above 127 (the whole
# upper half of code page 437, in UTF-8 and in a Latin-1 locale), the
# longest lines and messages, the largest user count and the refusals that
# name a column are in it.
#   batch_as_native.sh RUN-ON-TARGET NATIVE-BUILD/quorvex
set -uo pipefail
export LC_ALL=C
target="$1"
native="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$native" ] || fail "no native build to compare with at $native"

source "$(dirname "$0")/../scripts/old_message_files.sh"

# Every character of code page 437's upper half (128 to 255) in UTF-8,
# across lines of up to 75 characters, and the same as Latin-1 text where
# that set has the character.
upper_half="$(printf '\\u%04x' 0xc7 0xfc 0xe9 0xe2 0xe4 0xe0 0xe5 0xe7 0xea 0xeb 0xe8 0xef 0xee 0xec 0xc4 0xc5 \
  0xc9 0xe6 0xc6 0xf4 0xf6 0xf2 0xfb 0xf9 0xff 0xd6 0xdc 0xa2 0xa3 0xa5 0x20a7 0x192 \
  0xe1 0xed 0xf3 0xfa 0xf1 0xd1 0xaa 0xba 0xbf 0x2310 0xac 0xbd 0xbc 0xa1 0xab 0xbb)"
boxes="$(printf '\\u%04x' $(seq 0x2591 0x2593) 0x2502 0x2524 0x2561 0x2562 0x2556 0x2555 0x2563 0x2551 0x2557 \
  0x255d 0x255c 0x255b 0x2510 0x2514 0x2534 0x252c 0x251c 0x2500 0x253c 0x255e 0x255f 0x255a 0x2554 \
  0x2569 0x2566 0x2560 0x2550 0x256c 0x2567 0x2568 0x2564 0x2565 0x2559 0x2558 0x2552 0x2553 0x256b \
  0x256a 0x2518 0x250c 0x2588 0x2584 0x258c 0x2590 0x2580)"
greek="$(printf '\\u%04x' 0x3b1 0xdf 0x393 0x3c0 0x3a3 0x3c3 0xb5 0x3c4 0x3a6 0x398 0x3a9 0x3b4 0x221e 0x3c6 0x3b5 \
  0x2229 0x2261 0xb1 0x2265 0x2264 0x2320 0x2321 0xf7 0x2248 0xb0 0x2219 0xb7 0x221a 0x207f 0xb2 0x25a0 0xa0)"

# name | message bytes (printf format) | old files | arguments
cases=(
  "two_lines_append|Hello\r\nWorld\n|old|--users 4 --append"
  "over_write|Hello\nWorld\n|old|--users 3 --over-write"
  "mark_covered|one line\n|mark|--users 2 --append"
  "old_high_bytes|after them\n|high|--users 1 --append"
  "empty_message|||--users 2 --over-write"
  "fifteen_full_lines|$(for i in $(seq 15); do printf '%02d%073d\\n' "$i" 0; done)|none|--users 2 --append"
  "letters_437|$upper_half\n|old|--users 2 --append"
  "boxes_437|$boxes\n|none|--users 1 --over-write"
  "greek_437|$greek\n|none|--users 1 --over-write"
  "all_upper_half_dry_run|$upper_half\n$boxes\n$greek\n|old|--users 2 --append --dry-run"
  "tab_to_a_stop|a\tb\tc\n|none|--users 1 --over-write"
  "most_users|x\n|none|--users 32767 --over-write -q"
  "too_many_users|x\n|none|--users 32768 --over-write"
  "no_users|text\n|old|--users 0 --append"
  "too_many_lines|$(printf '%s\\n' $(seq 16))|old|--users 2 --append"
  "line_too_long|$(printf '%076d' 7)\n|old|--users 2 --append"
  "not_in_437|5 \xe2\x82\xac\n|old|--users 2 --append"
  "not_utf8|caf\xe9\n|old|--users 2 --append"
  "control|ring\a\n|old|--users 2 --append"
  "a_folder_in_the_way|text\n|folder|--users 3 --over-write"
  "no_mode|text\n|old|--users 2"
)

# run DIR PROGRAM...: status, standard output and error beside DIR.
run() {
  local dir="$1"
  shift
  (cd "$dir" && "$@" --message "$scratch/message" >"$dir.out" 2>"$dir.err" </dev/null)
  echo $? >"$dir.status"
}

compare() {  # case name
  local name="$1" a b
  for a in status out err; do
    cmp -s "$scratch/native.$a" "$scratch/target.$a" ||
      fail "$name: $a differs: $(diff "$scratch/native.$a" "$scratch/target.$a" | head -5)"
  done
  diff -r "$scratch/native" "$scratch/target" >"$scratch/diff" ||
    fail "$name: the files differ: $(head -5 "$scratch/diff")"
  # The same bytes, also in the files' names and sizes.
  a="$(cd "$scratch/native" && find . -type f -exec sha256sum {} + | sort)"
  b="$(cd "$scratch/target" && find . -type f -exec sha256sum {} + | sort)"
  [ "$a" = "$b" ] || fail "$name: the files' sums differ"
  echo "ok: $name (status $(cat "$scratch/native.status"), $(find "$scratch/native" -type f | wc -l) files)"
}

for c in "${cases[@]}"; do
  IFS='|' read -r name message kind args <<<"$c"
  LC_ALL=C.UTF-8 printf "$message" >"$scratch/message"
  # Both runs on the same day, so that the records carry the same date: once
  # more when midnight fell between them.
  for attempt in 1 2; do
    rm -rf "$scratch/native" "$scratch/target"
    mkdir "$scratch/native" "$scratch/target"
    old_files "$scratch/native" "$kind"
    old_files "$scratch/target" "$kind"
    day="$(date +%F)"
    # shellcheck disable=SC2086  # the arguments are words
    run "$scratch/native" "$native" $args
    # shellcheck disable=SC2086
    run "$scratch/target" "$target" $args
    [ "$(date +%F)" = "$day" ] && break
  done
  compare "$name"
done

# The same upper half as Latin-1 text in a Latin-1 locale, where that set has
# the characters.
if localedef -f ISO-8859-1 -i en_US "$scratch/en_US.ISO-8859-1" >/dev/null 2>&1; then
  # The upper half's letters less the three that Latin-1 lacks (Pts, f with
  # a hook, the reversed not sign).
  latin1="$(LC_ALL=C.UTF-8 printf "$upper_half" | sed 's/\xe2\x82\xa7//; s/\xc6\x92//; s/\xe2\x8c\x90//')"
  printf '%s\n' "$latin1" | iconv -f UTF-8 -t ISO-8859-1 >"$scratch/message" ||
    fail "the Latin-1 message could not be made"
  for args in "--users 2 --append" "--users 1 --append --dry-run"; do
    rm -rf "$scratch/native" "$scratch/target"
    mkdir "$scratch/native" "$scratch/target"
    old_files "$scratch/native" old
    old_files "$scratch/target" old
    # shellcheck disable=SC2086
    LOCPATH="$scratch" LC_ALL=en_US.ISO-8859-1 run "$scratch/native" "$native" $args
    # shellcheck disable=SC2086
    LOCPATH="$scratch" LC_ALL=en_US.ISO-8859-1 run "$scratch/target" "$target" $args
    compare "latin1 $args"
  done
else
  echo "note: no ISO-8859-1 locale could be made; the Latin-1 cases are left out"
fi
echo "PASS: the cross-built program writes what the native one writes, byte for byte"
