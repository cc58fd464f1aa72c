#!/usr/bin/env bash
# Without a terminal on standard input or output QUORVEX says so in one line
# on standard error and ends with status 1.
set -uo pipefail
program="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
check() {
  local what="$1" status lines
  shift
  "$@" 2>"$dir/err"
  status=$?
  lines="$(wc -l <"$dir/err")"
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "QUORVEX needs an interactive terminal" "$dir/err"; then
    echo "FAIL ($what): status $status, stderr:" >&2
    cat "$dir/err" >&2
    exit 1
  fi
}
check "input from /dev/null" sh -c "\"$program\" </dev/null >/dev/null"
check "output to a file" sh -c "\"$program\" >\"$dir/out\""
check "output to a pipe" bash -c 'set -o pipefail; "$0" | cat >/dev/null' "$program"
[ ! -s "$dir/out" ] || { echo "FAIL: wrote to standard output" >&2; exit 1; }
echo "PASS: not a terminal"
