#!/usr/bin/env bash
# SIGTERM while F4 writes 400 message files afresh, in the middle of the
# second group's renames: the run stops, but every message file on disk is
# whole, and none of the new files the run had made ready is left beside
# them. strace delivers the SIGTERM as the program enters its 150th rename,
# so the signal comes at that moment on a quiet or a busy machine alike.
source "$(dirname "$0")/harness.sh"
program="$1"
users=400
command -v strace >/dev/null || { echo "FAIL: strace is not installed (tools/deps-test installs it)" >&2; exit 1; }

e2e_scratch
cat >"$E2E_DIR/.termed-at.sh" <<RUN
#!/bin/sh
ulimit -n 416  # groups of 128 files: (416 - 32) / 3
# A sanitizer build's leak check cannot run under strace (ptrace).
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"
exec strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
  -e inject=rename,renameat,renameat2:signal=TERM:when=150 "$program"
RUN
chmod +x "$E2E_DIR/.termed-at.sh"
e2e_start_to_main "$E2E_DIR/.termed-at.sh"
e2e_keys F1
e2e_wait_for "<A>ppend to old files"
e2e_keys O Enter
e2e_wait_for "Press any key to continue."
e2e_keys x
e2e_wait_gone "You have selected"
e2e_keys F3
e2e_wait_for "How many users do you have"
e2e_keys "$users" Enter
e2e_wait_gone "How many users do you have"
e2e_keys F4
e2e_expect_exit 143
count=$(find "$E2E_DIR" -name '*.bbs' | wc -l)
[ "$count" -ge 149 ] && [ "$count" -lt "$users" ] ||
  e2e_fail "$count message files: the signal did not come in the middle of the run"
sizes=$(find "$E2E_DIR" -name '*.bbs' -printf '%s\n' | sort -u)
[ "$(echo "$sizes" | wc -l)" -eq 1 ] || e2e_fail "message files of different sizes: $(echo $sizes)"
left=$(find "$E2E_DIR" -name '*.bbs.quorvex-*' | wc -l)
[ "$left" = 0 ] || e2e_fail "$left new files left beside the names"
echo "PASS: SIGTERM during F4 left $count whole message files of $sizes bytes"
