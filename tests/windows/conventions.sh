#!/usr/bin/env bash
# quorvex.exe under Wine as a Windows user runs it, against the Linux
# build: the help for /? and -h in the console's words; a message in a file
# (named, or redirected to standard input) in the ANSI page (1252), piped in
# without a console in the ANSI page too, or in UTF-16 with its byte order
# mark, writes the bytes the Linux build writes for the same characters in
# UTF-8 (the console's page, 437, for a pipe that shares a console is
# console_text.sh's); a 1Ah byte inside is refused as on Linux, a trailing
# one ends the text and makes it a DOS editor's, in the OEM page (437); a set
# named with --charset is read as on Linux; a dry run's report to a pipe is
# the Linux one; a Cyrillic -C folder and a path of over 300 characters work.
#   conventions.sh BUILD/quorvex.exe WINE-RUN LINUX-BUILD/quorvex
set -uo pipefail
exe="$1"
wine_run="$2"
linux="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$linux" ] || fail "no Linux build to compare with at $linux"
# A US Windows (code pages 437 and 1252); Wine reads UTF-8 names and
# arguments only in a UTF-8 locale the system has.
if locale -a 2>/dev/null | grep -ix 'en_US.utf-\?8' >/dev/null; then export LANG=en_US.UTF-8; else export LANG=C.UTF-8; fi
unset LC_ALL LC_CTYPE

win() { "$wine_run" "$exe" "$@"; }

# The help: /? and -h say the same, in the console's words.
win '/?' >"$scratch/slash" 2>&1 || fail "/? ended with $?"
win -h >"$scratch/h" 2>&1 || fail "-h ended with $?"
cmp -s "$scratch/slash" "$scratch/h" || fail "/? and -h differ: $(diff "$scratch/slash" "$scratch/h")"
grep -q '^Usage: quorvex' "$scratch/h" || fail "-h shows no help: $(head -3 "$scratch/h")"
grep -q 'runs in the console' "$scratch/h" || fail "the help does not speak of the console"
grep -q 'README.txt' "$scratch/h" || fail "the help does not send the reader to the README"
! grep -q 'terminal\|quorvex(1)' "$scratch/h" || fail "the help speaks of a terminal: $(grep 'terminal\|quorvex(1)' "$scratch/h")"
echo "ok: /? and -h"

# name | bytes Windows reads (printf format) | the same characters in UTF-8 | how it gets them | arguments
cases=(
  "sharp_s_piped_without_a_console|Stra\xdfe\n|Stra\xc3\x9fe\n|pipe|--users 1 --over-write"
  "umlauts_redirected_from_a_file|Gr\xfc\xdfe aus K\xf6ln\n|Gr\xc3\xbc\xc3\x9fe aus K\xc3\xb6ln\n|redirect|--users 2 --over-write"
  "utf8_piped|Stra\xc3\x9fe \xe2\x95\x94\n|Stra\xc3\x9fe \xe2\x95\x94\n|pipe|--users 1 --append"
  "ansi_file|W\xf6rld \xa3\n|W\xc3\xb6rld \xc2\xa3\n|file|--users 1 --over-write"
  "utf8_file_with_bom|\xef\xbb\xbfW\xc3\xb6rld\n|\xef\xbb\xbfW\xc3\xb6rld\n|file|--users 1 --over-write"
  "utf16le_file|\xff\xfeW\x00\xf6\x00r\x00l\x00d\x00 \x00T\x25\r\x00\n\x00|W\xc3\xb6rld \xe2\x95\x94\r\n|file|--users 2 --append"
  "utf16be_piped|\xfe\xff\x00S\x00t\x00r\x00a\x00\xdf\x00e\x00\n|Stra\xc3\x9fe\n|pipe|--users 1 --over-write"
  "end_of_file_byte|one\x1atwo\n|one\x1atwo\n|pipe|--users 1 --over-write"
  "end_of_file_mark_at_the_end|one\r\n\x1a|one\r\n\x1a|file|--users 1 --over-write"
  "end_of_file_marks_piped|one\r\n\x1a\x1a|one\r\n\x1a\x1a|pipe|--users 1 --over-write"
  "dos_text_ending_in_1ah_file|\xc4\xc4\xc4 \xb0\xb1\xb2 \xc4\xc4\xc4\r\nStra\xe1e\r\n\x1a|\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93 \xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\r\nStra\xc3\x9fe\r\n\x1a|file|--users 1 --over-write"
  "dos_text_ending_in_1ah_piped|Stra\xe1e\r\n\x1a|Stra\xc3\x9fe\r\n\x1a|pipe|--users 1 --over-write"
  "named_cp850|\xb0\xb1\xb2 Stra\xe1e \x9c\n|\xb0\xb1\xb2 Stra\xe1e \x9c\n|file|--users 1 --over-write --charset cp850"
  "named_cp1252_piped|Stra\xdfe \x83\n|Stra\xdfe \x83\n|pipe|--users 1 --over-write --charset CP1252"
  "named_latin1_refused|caf\xe9 \x85\n|caf\xe9 \x85\n|pipe|--users 1 --over-write --charset latin1"
  "named_utf16_without_a_mark|S\x00t\x00r\x00a\x00\xdf\x00e\x00\n\x00|S\x00t\x00r\x00a\x00\xdf\x00e\x00\n\x00|file|--users 1 --over-write --charset utf-16"
  "dry_run_report|\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 caf\xc3\xa9\n|\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 caf\xc3\xa9\n|pipe|--users 2 --append --dry-run"
)

run() {  # dir, message file, how, program...
  local dir="$1" message="$2" how="$3"
  shift 3
  if [ "$how" = pipe ]; then
    (cd "$dir" && cat "$message" | "$@" >"$dir.out" 2>"$dir.err")
  elif [ "$how" = redirect ]; then
    (cd "$dir" && "$@" <"$message" >"$dir.out" 2>"$dir.err")
  else
    (cd "$dir" && "$@" --message "$message" >"$dir.out" 2>"$dir.err" </dev/null)
  fi
  echo $? >"$dir.status"
  tr -d '\r' <"$dir.out" >"$dir.text"
  tr -d '\r' <"$dir.err" >"$dir.errtext"
}

for c in "${cases[@]}"; do
  IFS='|' read -r name windows_bytes utf8_bytes how args <<<"$c"
  printf "$windows_bytes" >"$scratch/windows.message"
  printf "$utf8_bytes" >"$scratch/linux.message"
  rm -rf "$scratch/linux" "$scratch/windows"
  mkdir "$scratch/linux" "$scratch/windows"
  # shellcheck disable=SC2086  # the arguments are words
  LC_ALL=C.UTF-8 run "$scratch/linux" "$scratch/linux.message" "$how" "$linux" $args
  # shellcheck disable=SC2086
  run "$scratch/windows" "$scratch/windows.message" "$how" win $args
  for part in status text errtext; do
    cmp -s "$scratch/linux.$part" "$scratch/windows.$part" ||
      fail "$name: the $part differs: Linux '$(cat "$scratch/linux.$part")', Windows '$(cat "$scratch/windows.$part")'"
  done
  diff -r "$scratch/linux" "$scratch/windows" >"$scratch/diff" ||
    fail "$name: the files differ: $(head -5 "$scratch/diff")"
  echo "ok: $name (status $(cat "$scratch/linux.status"), $(ls "$scratch/linux" | wc -l) files)"
done

# Folders by their wide names: Cyrillic, and a path of more than 300
# characters, relative and as a Windows path from the drive.
cyrillic="$scratch/Сообщения"
mkdir "$cyrillic"
(cd "$scratch" && printf 'hi\n' | win -C 'Сообщения' --users 2 --over-write -q) ||
  fail "-C with a Cyrillic folder ended with $?"
[ -f "$cyrillic/1.bbs" ] && [ -f "$cyrillic/2.bbs" ] || fail "nothing written in the Cyrillic folder"
echo "ok: a Cyrillic -C folder"
part="$(printf 'long%.0s' {1..25})"  # 100 characters
long="$part/$part/$part"
mkdir -p "$scratch/$long"
(cd "$scratch" && printf 'hi\n' | win -C "$long" --users 1 --over-write -q) ||
  fail "-C with a 302-character relative path ended with $?"
drive_path="Z:$(printf '%s' "$scratch/$long" | tr / '\\')"
[ "${#drive_path}" -gt 300 ] || fail "the path is only ${#drive_path} characters"
printf 'hi\n' | win -C "$drive_path" --users 2 --append -q || fail "-C with a ${#drive_path}-character path ended with $?"
[ -f "$scratch/$long/2.bbs" ] || fail "nothing written at the end of the long path"
[ "$(grep -c -- '-----' "$scratch/$long/1.bbs")" -ge 3 ] || fail "1.bbs was not appended to"
echo "ok: paths of ${#long} and ${#drive_path} characters"
echo "PASS: quorvex.exe under Wine reads, writes and speaks as a Windows user expects"
