#!/usr/bin/env bash
# quorvex.exe under Wine in a terminal: F4 and forty y typed in one burst
# (more than the keyboard buffer holds), and F4 meets a folder called 2.bbs.
# The keys reach the console with F4, before the report is up; they are
# thrown away with every key typed ahead, wherever they wait, so the report
# stands until a key pressed after it.
#
#   report_burst.sh BUILD/quorvex.exe WINE-RUN
source "$(dirname "$0")/../e2e/harness.sh"
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
wine_run="$2"
E2E_LIMIT=90  # the first start of Wine in a build directory is slow

e2e_scratch
cat >"$E2E_DIR/.quorvex" <<RUN
#!/bin/sh
exec "$wine_run" "$exe" "\$@"
RUN
chmod +x "$E2E_DIR/.quorvex"
mkdir "$E2E_DIR/2.bbs"

e2e_start_to_main "$E2E_DIR/.quorvex"
e2e_answer_user_count 3
e2e_keys F4 $(printf 'y %.0s' {1..40})
e2e_wait_for "Path/File access error in module QUORVEX"
e2e_wait_for "Hit any key to return to system"
e2e_still_shows "Hit any key to return to system" 2
e2e_keys y
e2e_expect_exit 75
[ "$(stat -c %s "$E2E_DIR/1.bbs")" = 172 ] || e2e_fail "1.bbs is not one whole record"
[ -d "$E2E_DIR/2.bbs" ] && [ ! -e "$E2E_DIR/3.bbs" ] || e2e_fail "files behind the error: $(ls "$E2E_DIR")"
echo "PASS: a key typed with F4 does not end the report under Wine"
