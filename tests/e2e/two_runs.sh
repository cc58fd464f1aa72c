#!/usr/bin/env bash
# Two runs in one directory at once: a long over-write (its renames slowed
# by 2 ms each, as a slow disk makes them) while short one-user runs start
# again and again beside it, each with the recovery every run starts with.
# No run removes or takes what belongs to another: the long run ends with
# status 0, every file holds one whole new record, and nothing of either
# is left behind.
set -u
program="$1"
users=600
command -v strace >/dev/null || { echo "FAIL: strace is not installed (tools/deps-test installs it)" >&2; exit 1; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
printf 'The board moves on Sunday.\n' >"$dir/message.txt"
for ((n = 1; n <= users; n++)); do printf 'old %s\r\n' "$n" >"$dir/$n.bbs"; done

# (A sanitizer build's leak check cannot run under strace, ptrace.)
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
  -e inject=rename,renameat,renameat2:delay_enter=2000 \
  "$program" -q -C "$dir" --users "$users" --over-write --message "$dir/message.txt" \
  2>"$dir/long.err" &
long=$!
short=0
short_failed=0
while kill -0 "$long" 2>/dev/null; do
  "$program" -q -C "$dir" --users 1 --over-write --message "$dir/message.txt" 2>>"$dir/short.err" ||
    short_failed=$((short_failed + 1))
  short=$((short + 1))
done
wait "$long"
status=$?
[ "$status" = 0 ] || fail "the long run ended with $status: $(head -3 "$dir/long.err")"
[ "$short_failed" = 0 ] || fail "$short_failed of $short short runs failed: $(head -3 "$dir/short.err")"
[ "$short" -ge 3 ] || fail "only $short short runs beside the long one"
today="$(date +%m-%d-%Y)"
separator="$(printf '%077d' 0 | tr 0 -)"
{
  # The line, and the empty line that ends the message, as F2 ends it.
  printf '%s\r\n%-75s\r%-75s\r\r\n%s\r\n%s\r\n' "$today" "The board moves on Sunday." "" \
    "$separator" "$separator"
} >"$dir/.record"
for ((n = 1; n <= users; n++)); do
  cmp -s "$dir/.record" "$dir/$n.bbs" || fail "$n.bbs is not one whole new record"
done
left=$(cd "$dir" && find . -maxdepth 1 \( -name '*.bbs.quorvex-*' -o -name 'quorvex-undo-*' \) | wc -l)
[ "$left" = 0 ] || fail "$left files of the runs left behind"
echo "PASS: a $users-user over-write beside $short one-user runs: status 0, every file one whole record"
