#!/usr/bin/env bash
# The command line of the real program without a terminal: --help and
# --version, every kind of usage mistake (one line, the hint, status 2,
# nothing written: batch mode's numbers in plain digits, a --first beyond
# --users among them), -C checked first, "needs a terminal" only when no
# batch option is given, and --recover's one line when there is nothing to
# put back (none with -q).
#   command_line.sh PROGRAM VERSION
set -uo pipefail
program="$1"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the program in an empty directory of its own with stdin from
# /dev/null; leaves status, out and err.
run() {
  rm -rf "$scratch/run" && mkdir "$scratch/run"
  (cd "$scratch/run" && "$program" "$@" </dev/null >"$scratch/out" 2>"$scratch/err")
  status=$?
  out="$(cat "$scratch/out")"
  err="$(cat "$scratch/err")"
}
nothing_written() { [ -z "$(ls -A "$scratch/run")" ]; }

run --help
[ "$status" = 0 ] || fail "--help: status $status"
[ -z "$err" ] || fail "--help wrote to standard error: $err"
[[ "$out" == "Usage: quorvex [-C DIR]"* ]] || fail "--help: $out"
for word in --directory --users --append --over-write --message --dry-run --quiet --version; do
  grep -qe "$word" "$scratch/out" || fail "--help does not name $word"
done

# The short forms print the same.
help="$out"
run -h
[ "$status" = 0 ] && [ "$out" = "$help" ] && [ -z "$err" ] || fail "-h: status $status, out '$out'"

licence="Copyright (C) 2026 The QUORVEX developers
License: MIT <https://opensource.org/licenses/MIT>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."
for word in --version -V; do
  run "$word"
  [ "$status" = 0 ] && [ "$out" = "quorvex $version
$licence" ] && [ -z "$err" ] ||
    fail "$word: status $status, out '$out', err '$err'"
done

# A full standard output is an error, not a silent success.
if [ -w /dev/full ]; then
  (cd "$scratch" && "$program" --help >/dev/full 2>"$scratch/err")
  [ "$?" = 1 ] && grep -q "quorvex: standard output:" "$scratch/err" ||
    fail "--help into a full device: $(cat "$scratch/err")"
fi

# Usage mistakes: the problem, then the hint; status 2; nothing written.
while IFS='|' read -r words problem; do
  read -ra argv <<<"$words"
  run "${argv[@]}"
  expected="$(printf '%s\n%s' "$problem" "Try 'quorvex --help'.")"
  [ "$status" = 2 ] || fail "'$words': status $status"
  [ "$err" = "$expected" ] || fail "'$words': standard error was: $err"
  [ -z "$out" ] || fail "'$words': wrote to standard output"
  nothing_written || fail "'$words': wrote $(ls -A "$scratch/run")"
done <<'CASES'
--bogus|quorvex: unknown option '--bogus'
-z|quorvex: unknown option '-z'
--users|quorvex: option '--users' needs a value
-C|quorvex: option '-C' needs a value
--users 3|quorvex: batch mode needs '--append' or '--over-write'
--users 3 --append --over-write|quorvex: options '--append' and '--over-write' exclude each other
--users 99999 --append|quorvex: --users '99999': out of range; N runs from -32768 to 32767
--users 40000 --over-write|quorvex: --users '40000': out of range; N runs from -32768 to 32767
--users three --over-write|quorvex: --users 'three': not a whole number in decimal digits from -32768 to 32767
--users 1e1 --append|quorvex: --users '1e1': not a whole number in decimal digits from -32768 to 32767
--users 2.5 --append|quorvex: --users '2.5': not a whole number in decimal digits from -32768 to 32767
--users 5 --append --first 6|quorvex: --first 6 is beyond --users 5: there is no 6.bbs to begin with
--users 4 --append --first 1e0|quorvex: --first '1e0': not a whole number in decimal digits from 1 to 32767
--recover --dry-run|quorvex: option '--recover' takes only -C DIR and -q
--append|quorvex: option '--append' needs --users N (batch mode)
--dry-run -C .|quorvex: option '--dry-run' needs --users N (batch mode)
--allow-empty|quorvex: option '--allow-empty' needs --users N (batch mode)
--d .|quorvex: option '--d' is ambiguous
--users 2 --append extra|quorvex: unexpected argument 'extra'
--users 2 --append -- -q|quorvex: unexpected argument '-q'
CASES

# -C: a directory that is not there, or is no directory, before anything
# else; for the full-screen program as for a batch run.
touch "$scratch/plain"
for args in "-C $scratch/missing" "-C $scratch/plain" "-C $scratch/missing --users 1 --append"; do
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ "$status" = 2 ] || fail "'$args': status $status"
  [[ "$err" == "quorvex: cannot use the directory '$scratch/"*"': "* ]] || fail "'$args': $err"
  [ "$(wc -l <"$scratch/err")" = 1 ] || fail "'$args': more than one line: $err"
  nothing_written || fail "'$args' wrote files"
done
[[ "$err" == *"No such file or directory" ]] || fail "missing directory: $err"
run -C "$scratch/plain"
[[ "$err" == *"Not a directory" ]] || fail "plain file as directory: $err"

# An empty message, or one of blank lines, is refused naming where it came
# from, unless --allow-empty is given; then every file gets its record.
printf '' >"$scratch/empty.txt"
printf '\n  \n\t\r\n' >"$scratch/blank.txt"
for file in empty.txt blank.txt -; do
  run --users 2 --append --message "$( [ "$file" = - ] && echo - || echo "$scratch/$file")"
  name="$scratch/$file"
  [ "$file" = - ] && name="standard input"
  [ "$status" = 2 ] || fail "empty message $file: status $status"
  [ "$err" = "quorvex: $name: the message is empty (--allow-empty writes it)" ] ||
    fail "empty message $file: $err"
  nothing_written || fail "empty message $file: wrote $(ls -A "$scratch/run")"
done
run --users 2 --over-write --allow-empty -q --message "$scratch/empty.txt"
[ "$status" = 0 ] && [ -z "$err" ] || fail "--allow-empty: status $status, $err"
for n in 1 2; do
  [ "$(stat -c %s "$scratch/run/$n.bbs")" = 172 ] || fail "--allow-empty: $n.bbs is not a record"
done

# Without a terminal: the full-screen program says so; batch mode does not care.
run -C .
[ "$status" = 1 ] && [ "$err" = "QUORVEX needs an interactive terminal." ] ||
  fail "no terminal, -C .: status $status, $err"
run --users 1 --over-write -q --allow-empty
[ "$status" = 0 ] && [ -z "$err$out" ] || fail "batch without a terminal: status $status, $err"
[ "$(stat -c %s "$scratch/run/1.bbs")" = 172 ] || fail "batch without a terminal wrote no 1.bbs"

# A value with a blank inside, as a script's unquoted variables give it.
run --users "1 2" --append
[ "$status" = 2 ] && [ "$(head -1 "$scratch/err")" = \
  "quorvex: --users '1 2': not a whole number in decimal digits from -32768 to 32767" ] ||
  fail "--users '1 2': status $status, $err"
nothing_written || fail "--users '1 2' wrote $(ls -A "$scratch/run")"

# --recover with nothing to put back says so in one line, and nothing with -q.
run --recover
[ "$status" = 0 ] && [ -z "$out" ] &&
  [ "$err" = "quorvex: nothing to put back: no cut run left a message file half written" ] ||
  fail "--recover in an empty directory: status $status, out '$out', err '$err'"
run --recover -q
[ "$status" = 0 ] && [ -z "$out" ] && [ -z "$err" ] ||
  fail "--recover -q: status $status, out '$out', err '$err'"
nothing_written || fail "--recover wrote $(ls -A "$scratch/run")"
echo "PASS: command line"
