#!/usr/bin/env bash
# A message as editors and DOS save it, given to the real program by
# --message and on standard input: UTF-16 with its byte order mark (little
# and big endian) and text behind a trailing end-of-file mark (1Ah, one or
# two) write the same files, byte for byte, as the same text in UTF-8; a
# 1Ah with text behind it is refused with status 2, naming where it stands.
#   batch_saved_text.sh PROGRAM
set -uo pipefail
export LC_ALL=C  # reads UTF-8, as cron's locale does
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v iconv >/dev/null || { echo "SKIPPED: no iconv"; exit 77; }

# run NAME MESSAGE-FILE HOW: the program in $scratch/runs/NAME, over 2.bbs of old text.
mkdir "$scratch/runs" "$scratch/messages"
m="$scratch/messages"
run() {
  local dir="$scratch/runs/$1" message="$2" how="$3"
  rm -rf "$dir" && mkdir "$dir" && printf 'old\r\n' >"$dir/2.bbs"
  if [ "$how" = stdin ]; then
    (cd "$dir" && "$program" --users 3 --over-write -q <"$message" 2>"$dir.err")
  else
    (cd "$dir" && "$program" --users 3 --over-write -q --message "$message" 2>"$dir.err" </dev/null)
  fi
  echo $? >"$dir.status"
}

# The same files as the UTF-8 text's, read in the same minute (a run across
# midnight dates its records differently: both are run again then).
same_as_utf8() {  # variant name, how
  local tries
  for tries in 1 2; do
    local day
    day="$(date +%F)"
    run utf8 "$m/utf8" "$2"
    run "$1" "$m/$1" "$2"
    [ "$(date +%F)" = "$day" ] && break
  done
  local r="$scratch/runs"
  [ "$(cat "$r/$1.status")" = 0 ] || fail "$1 by $2: status $(cat "$r/$1.status"): $(cat "$r/$1.err")"
  [ "$(ls "$r/$1")" = "$(printf '1.bbs\n2.bbs\n3.bbs')" ] || fail "$1 by $2: wrote $(ls "$r/$1")"
  diff -r "$r/utf8" "$r/$1" >/dev/null ||
    fail "$1 by $2: the files differ from the UTF-8 text's: $(od -c "$r/$1/1.bbs" | head -4)"
}

texts=(
  'Hello\r\nWorld\r\n'
  'Caf\xc3\xa9 \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xc2\xa3 5\n\tStra\xc3\x9fe\n'
  'no line end at the end'
)
for text in "${texts[@]}"; do
  printf "$text" >"$m/utf8"
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$m/utf8"; } >"$m/utf16le"
  { printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$m/utf8"; } >"$m/utf16be"
  { cat "$m/utf8"; printf '\x1a'; } >"$m/dos"
  { cat "$m/utf8"; printf '\x1a\x1a'; } >"$m/dos_twice"
  for variant in utf16le utf16be dos dos_twice; do
    for how in file stdin; do
      same_as_utf8 "$variant" "$how"
    done
  done
  echo "ok: $(head -c 20 "$m/utf8" | tr '\r\n\t' '   ')... in UTF-16 LE and BE and behind 1Ah"
done

# A 1Ah with text behind it is no end: refused, nothing written.
# name | message (printf format) | the refusal
refusals=(
  "inside_a_line|one\x1atwo\n|line 1, column 4: control character U+001A"
  "before_a_line_end|one\n\x1a\n|line 2, column 1: control character U+001A"
  "utf16_inside|\xff\xfeo\x00\x1a\x00k\x00|line 1, column 2: control character U+001A"
)
for r in "${refusals[@]}"; do
  IFS='|' read -r name bytes problem <<<"$r"
  printf "$bytes" >"$m/refused"
  r="$scratch/runs/refused"
  for how in file stdin; do
    run refused "$m/refused" "$how"
    [ "$(cat "$r.status")" = 2 ] || fail "$name by $how: status $(cat "$r.status")"
    grep -qF "$problem" "$r.err" || fail "$name by $how: $(cat "$r.err")"
    [ "$(ls "$r")" = 2.bbs ] && [ "$(cat "$r/2.bbs")" = $'old\r' ] ||
      fail "$name by $how: files were written"
  done
  echo "ok: refused, $name"
done
echo "PASS: UTF-16 and DOS text read as their UTF-8 text; a 1Ah inside refused"
