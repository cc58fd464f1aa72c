#!/usr/bin/env bash
# Batch runs of quorvex.exe under Wine against the Linux build's, for a
# table of inputs: the same message, options and old files in two fresh
# directories; the exit status, standard output and error (Windows ends
# their lines in CR LF: those CRs aside) and every file are compared byte
# for byte.
#   batch.sh BUILD/quorvex.exe WINE-RUN LINUX-BUILD/quorvex
set -uo pipefail
export LC_ALL=C
exe="$1"
wine_run="$2"
linux="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$linux" ] || fail "no Linux build to compare with at $linux"

source "$(dirname "$0")/../scripts/old_message_files.sh"

# name | message bytes (printf format) | old files | arguments
cases=(
  "two_lines_append|Hello\r\nWorld\n|old|--users 4 --append"
  "two_lines_over_write|Hello\nWorld\n|old|--users 3 --over-write"
  "mark_covered|one line\n|mark|--users 2 --append"
  "empty_message|||--users 2 --over-write"
  "empty_allowed|||--users 2 --over-write --allow-empty"
  "fifteen_lines|1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n|none|--users 1 --append"
  "full_width|$(printf '%075d' 7)\n|none|--users 2 --over-write"
  "code_page_437|caf\xc3\xa9 \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xc2\xa3\n|old|--users 3 --append"
  "tab_to_a_stop|a\tb\n|none|--users 1 --over-write"
  "no_users|text\n|old|--users 0 --append"
  "dry_run|text\n|old|--users 3 --append --dry-run"
  "quiet|text\n|old|--users 2 --over-write -q"
  "too_many_lines|1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n|old|--users 2 --append"
  "line_too_long|$(printf '%076d' 7)\n|old|--users 2 --append"
  "a_folder_in_the_way|text\n|folder|--users 3 --over-write"
  "no_mode|text\n|old|--users 2"
)

# run PROGRAM... in DIR: status, standard output without CRs, standard error.
run() {  # dir, program...
  local dir="$1"
  shift
  (cd "$dir" && "$@" --message "$scratch/message" >"$dir.out" 2>"$dir.err" </dev/null)
  echo $? >"$dir.status"
  tr -d '\r' <"$dir.out" >"$dir.text"
}

for c in "${cases[@]}"; do
  IFS='|' read -r name message kind args <<<"$c"
  printf "$message" >"$scratch/message"
  rm -rf "$scratch/linux" "$scratch/windows"
  mkdir "$scratch/linux" "$scratch/windows"
  old_files "$scratch/linux" "$kind"
  old_files "$scratch/windows" "$kind"
  # shellcheck disable=SC2086  # the arguments are words
  run "$scratch/linux" "$linux" $args
  # shellcheck disable=SC2086
  run "$scratch/windows" "$wine_run" "$exe" $args
  linux_status="$(cat "$scratch/linux.status")"
  windows_status="$(cat "$scratch/windows.status")"
  [ "$linux_status" = "$windows_status" ] ||
    fail "$name: status $windows_status on Windows, $linux_status on Linux: $(cat "$scratch/windows.err")"
  cmp -s "$scratch/linux.text" "$scratch/windows.text" ||
    fail "$name: standard output differs: $(diff "$scratch/linux.text" "$scratch/windows.text")"
  diff -r "$scratch/linux" "$scratch/windows" >"$scratch/diff" ||
    fail "$name: the files differ: $(head -5 "$scratch/diff")"
  # Refusals and file errors say the same on standard error.
  tr -d '\r' <"$scratch/windows.err" >"$scratch/windows.err.text"
  cmp -s "$scratch/linux.err" "$scratch/windows.err.text" ||
    fail "$name: standard error differs: $(cat "$scratch/linux.err") / $(cat "$scratch/windows.err")"
  echo "ok: $name (status $linux_status, $(ls "$scratch/linux" | wc -l) files)"
done
echo "PASS: quorvex.exe under Wine writes what the Linux build writes, byte for byte"
