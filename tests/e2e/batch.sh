#!/usr/bin/env bash
# Batch runs of the real program against real directories: the files byte
# for byte, the summary, a dry run that changes nothing, -q, -C with a
# message named from where the program started, refused messages, and a
# real error (a directory named 2.bbs) with its status and line.
#   batch.sh PROGRAM
set -uo pipefail
export LC_ALL=C  # reads UTF-8, as cron's locale does
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
dir="$scratch/bbs"

# run DIR ARGS...: the program in DIR, standard input from $scratch/in.
run() {
  local where="$1"
  shift
  (cd "$where" && "$program" "$@" <"$scratch/in" >"$scratch/out" 2>"$scratch/err")
  status=$?
  out="$(cat "$scratch/out")"
  err="$(cat "$scratch/err")"
}
fresh() { rm -rf "$dir" && mkdir "$dir"; }
listing() { (cd "$dir" && for f in *; do printf '%s %s\n' "$f" "$(sha256sum <"$f" 2>/dev/null || echo dir)"; done); }

# The record's pieces, as the files hold them.
dashes="$(printf '%077d' 0 | tr 0 -)"
field() { printf '%-75s\r' "$1"; }
new_record() {  # date, message field bytes...
  local date="$1"
  shift
  printf '%s\r\n' "$date"
  printf '%s' "$@"
  printf '\r\n%s\r\n%s\r\n' "$dashes" "$dashes"
}
append_record() { printf '%s\r\n' "$dashes"; new_record "$@"; }
same_bytes() {  # file, expected bytes file
  cmp -s "$1" "$2" || fail "$(basename "$1") differs: $(od -c "$1" | head -3)"
}
# Today's date as the records write it; read before and after a run, so a
# run across midnight is seen as such instead of failing.
today() { date +%m-%d-%Y; }

# ----- appending: old files kept, a mark covered, missing files created ----
fresh
printf 'old\r\n' >"$dir/1.bbs"
printf 'old\r\n\032' >"$dir/3.bbs"
printf 'Hello\r\nWorld\n' >"$scratch/in"
before="$(today)"
run "$dir" --users 4 --append
after="$(today)"
[ "$status" = 0 ] || fail "append run: status $status, $err"
[ "$out" = "4 message files written: 2 appended, 2 created, 0 replaced" ] || fail "summary: $out"
[ -z "$err" ] || fail "append run wrote to standard error: $err"
ok=0
for d in "$before" "$after"; do
  msg="$(field Hello; field World; field '')"
  { printf 'old\r\n'; append_record "$d" "$msg"; } >"$scratch/1"
  new_record "$d" "$msg" >"$scratch/2"
  { printf 'old\r\n'; append_record "$d" "$msg"; } >"$scratch/3"
  cmp -s "$dir/1.bbs" "$scratch/1" && cmp -s "$dir/2.bbs" "$scratch/2" &&
    cmp -s "$dir/3.bbs" "$scratch/3" && cmp -s "$dir/4.bbs" "$scratch/2" && ok=1
done
[ "$ok" = 1 ] || { same_bytes "$dir/1.bbs" "$scratch/1"; same_bytes "$dir/3.bbs" "$scratch/3"; fail "append files"; }

# ----- over-writing from a file named from the start directory, with -C -----
fresh
printf 'old\r\n' >"$dir/2.bbs"
printf 'Board down\tSunday\n' >"$scratch/notice.txt"
: >"$scratch/in"
run "$scratch" --users 2 --over-write --message notice.txt -C bbs
[ "$status" = 0 ] && [ "$out" = "2 message files written: 0 appended, 1 created, 1 replaced" ] ||
  fail "over-write with -C: status $status, out $out, err $err"
d="$(today)"
new_record "$d" "$(field 'Board down      Sunday'; field '')" >"$scratch/expected"
same_bytes "$dir/1.bbs" "$scratch/expected"
same_bytes "$dir/2.bbs" "$scratch/expected"

# ----- an empty message: refused, or with --allow-empty and -q nothing said ----
fresh
: >"$scratch/in"
run "$dir" --users 3 --over-write -q
[ "$status" = 2 ] && [ "$err" = "quorvex: standard input: the message is empty (--allow-empty writes it)" ] ||
  fail "empty message: status $status, err '$err'"
[ -z "$(ls -A "$dir")" ] || fail "an empty message wrote files"
run "$dir" --users 3 --over-write -q --allow-empty
[ "$status" = 0 ] && [ -z "$out$err" ] || fail "-q: status $status, out '$out', err '$err'"
[ "$(cat "$dir"/*.bbs | wc -c)" = $((3 * 172)) ] || fail "-q: $(ls -l "$dir")"

# ----- a dry run looks at everything and changes nothing ----------------------
fresh
printf 'old\r\n' >"$dir/1.bbs"
printf 'caf\xc3\xa9 \xe2\x95\x90\xe2\x95\x90\n' >"$scratch/in"
chmod 0640 "$dir/1.bbs"
listed="$(listing)"
run "$dir" --users 3 --append --dry-run
[ "$status" = 0 ] || fail "dry run: status $status, $err"
[ "$(listing)" = "$listed" ] || fail "the dry run changed the directory: $(ls -l "$dir")"
[ "$(sed -n 1p "$scratch/out")" = "3 message files would be written: 1 appended, 2 created, 0 replaced" ] ||
  fail "dry run plan: $out"
grep -qF "$(printf 'caf\xc3\xa9 \xe2\x95\x90\xe2\x95\x90')" "$scratch/out" || fail "dry run record not in UTF-8: $out"
grep -qxe "$dashes" "$scratch/out" || fail "dry run record has no separator: $out"
grep -qx "[0-1][0-9]-[0-3][0-9]-[0-9][0-9][0-9][0-9]" "$scratch/out" || fail "dry run record has no date: $out"

# ----- refused messages: line and column named, status 2, nothing written --------
fresh
while IFS='|' read -r bytes problem; do
  printf "$bytes" >"$scratch/msg.txt"
  : >"$scratch/in"
  run "$scratch" --users 2 --append --message msg.txt -C bbs
  [ "$status" = 2 ] || fail "message '$bytes': status $status"
  [ "$err" = "quorvex: msg.txt: $problem" ] || fail "message '$bytes': $err"
  [ -z "$(ls -A "$dir")" ] || fail "message '$bytes': files written"
done <<'CASES'
1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n|line 16: more than 15 lines; a message has at most 15
ok\n%076d\n|line 2, column 76: longer than 75 characters
5 \342\202\254 only\n|line 1, column 3: '€' (U+20AC) is not in code page 437
ring\a\n|line 1, column 5: control character U+0007
caf\351\n|line 1, column 4: not valid UTF-8
CASES
printf 'x\n' | (cd "$dir" && "$program" --users 1 --append --message "$scratch/none.txt" 2>"$scratch/err")
[ "$?" = 2 ] && [ "$(cat "$scratch/err")" = "quorvex: $scratch/none.txt: No such file or directory" ] ||
  fail "missing message file: $(cat "$scratch/err")"
[ -z "$(ls -A "$dir")" ] || fail "a missing message file wrote files"
# Inputs without an end are refused where they go wrong, not read for ever.
for source in "--message /dev/zero|quorvex: /dev/zero: line 1, column 1: control character U+0000" \
  "--message $scratch|quorvex: $scratch: Is a directory"; do
  read -ra argv <<<"${source%%|*}"
  (cd "$dir" && "$program" --users 1 --append "${argv[@]}" </dev/null 2>"$scratch/err")
  [ "$?" = 2 ] && [ "$(cat "$scratch/err")" = "${source#*|}" ] || fail "${source%%|*}: $(cat "$scratch/err")"
done
yes | (cd "$dir" && "$program" --users 1 --append 2>"$scratch/err")
[ "$(cat "$scratch/err")" = "quorvex: standard input: line 16: more than 15 lines; a message has at most 15" ] ||
  fail "an endless pipe: $(cat "$scratch/err")"
[ -z "$(ls -A "$dir")" ] || fail "an endless input wrote files"

# ----- the message from standard input with "-" --------------------------------
fresh
printf 'Piped\r\n' >"$scratch/in"
run "$dir" --users 1 --append --message - -q
new_record "$(today)" "$(field Piped; field '')" >"$scratch/expected"
[ "$status" = 0 ] || fail "--message -: status $status, $err"
same_bytes "$dir/1.bbs" "$scratch/expected"

# ----- a real error: a directory named 2.bbs -------------------------------------
for mode in --append --over-write; do
  fresh
  mkdir "$dir/2.bbs"
  printf 'Hi\n' >"$scratch/in"
  # A dry run meets the same error and writes nothing.
  run "$dir" --users 3 "$mode" --dry-run
  [ "$status" = 75 ] && [ "$err" = "quorvex: 2.bbs: Is a directory (Path/File access error)" ] ||
    fail "dry run with 2.bbs a directory ($mode): status $status, $err"
  [ "$(ls -A "$dir")" = 2.bbs ] || fail "the dry run wrote: $(ls -A "$dir")"
  run "$dir" --users 3 "$mode"
  [ "$status" = 75 ] || fail "2.bbs a directory ($mode): status $status"
  [ "$err" = "quorvex: 2.bbs: Is a directory (Path/File access error)
quorvex: 1.bbs has the message; 2.bbs to 3.bbs do not (--first 2 goes on there)" ] ||
    fail "2.bbs ($mode): $err"
  [ -z "$out" ] || fail "2.bbs ($mode): a summary after an error: $out"
  [ "$(stat -c %s "$dir/1.bbs")" = $((172 + 2 * 76)) ] || fail "1.bbs not whole ($mode)"
  [ ! -e "$dir/3.bbs" ] || fail "3.bbs written after the error ($mode)"
  [ -d "$dir/2.bbs" ] || fail "2.bbs is no longer a directory"
done

# ----- a message in the locale's own character set ----------------------------------
if localedef -f ISO-8859-1 -i en_US "$scratch/en_US.ISO-8859-1" >/dev/null 2>&1; then
  fresh
  printf 'caf\351 \243\n' >"$scratch/in"
  (cd "$dir" && LOCPATH="$scratch" LC_ALL=en_US.ISO-8859-1 "$program" --users 1 --append -q \
    <"$scratch/in" 2>"$scratch/err")
  [ "$?" = 0 ] || fail "Latin-1 message: $(cat "$scratch/err")"
  new_record "$(today)" "$(field "$(printf 'caf\202 \234')"; field '')" >"$scratch/expected"
  same_bytes "$dir/1.bbs" "$scratch/expected"
  # A dry run shows the record in that set too.
  (cd "$dir" && LOCPATH="$scratch" LC_ALL=en_US.ISO-8859-1 "$program" --users 1 --append \
    --dry-run <"$scratch/in" >"$scratch/out")
  grep -q "$(printf '^caf\351 \243 *$')" "$scratch/out" || fail "Latin-1 dry run: $(od -c "$scratch/out" | head)"
else
  echo "note: no ISO-8859-1 locale could be made; the Latin-1 case is left out"
fi

echo "PASS: batch runs"
