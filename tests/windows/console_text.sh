#!/usr/bin/env bash
# quorvex.exe under Wine in a terminal, its standard input and output the
# console: a message typed at the console in its code page (437) ends with
# Ctrl-Z and Enter and writes the bytes the Linux build writes for the same
# characters, and so does one piped in there, by a program or by cmd; a dry
# run's report on the console shows every character.
#
#   console_text.sh BUILD/quorvex.exe WINE-RUN LINUX-BUILD/quorvex
source "$(dirname "$0")/../e2e/harness.sh"
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
wine_run="$2"
linux="$3"
E2E_LIMIT=90  # the first start of Wine in a build directory is slow
[ -x "$linux" ] || e2e_fail "no Linux build to compare with at $linux"

prompted() { grep -qF "Ctrl-Z and Enter on a new line ends it" "$E2E_DIR/.stderr" 2>/dev/null; }

console_run() {  # arguments...
  e2e_scratch
  # The terminal's own Ctrl-Z (suspend) is off while Wine runs, so that
  # the key reaches the console as it does on Windows.
  cat >"$E2E_DIR/.quorvex" <<RUN
#!/bin/sh
stty susp undef
"$wine_run" "$exe" $*
status=\$?
stty susp ^Z
exit \$status
RUN
  chmod +x "$E2E_DIR/.quorvex"
  e2e_start "$E2E_DIR/.quorvex"
}

console_run --users 2 --over-write
e2e_wait_until "$E2E_LIMIT" "no prompt for the message on standard error" prompted
e2e_keys -l "Wörld Straße"
e2e_keys Enter
e2e_keys C-z Enter
e2e_expect_exit 0
mkdir "$E2E_DIR/.linux"
(cd "$E2E_DIR/.linux" && printf 'W\xc3\xb6rld Stra\xc3\x9fe\n' |
  LC_ALL=C.UTF-8 "$linux" --users 2 --over-write) || e2e_fail "the Linux build ended with $?"
for n in 1 2; do
  cmp "$E2E_DIR/.linux/$n.bbs" "$E2E_DIR/$n.bbs" || e2e_fail "$n.bbs differs from the Linux build's"
done
echo "ok: a message typed at the console"
e2e_cleanup
E2E_DIR=""

# Piped in from a program that shares the console: in the console's code
# page, 437 (E1h is its sharp s).
e2e_scratch
cat >"$E2E_DIR/.quorvex" <<RUN
#!/bin/sh
printf 'Stra\\341e\\n' | "$wine_run" "$exe" --users 1 --over-write
RUN
chmod +x "$E2E_DIR/.quorvex"
e2e_start "$E2E_DIR/.quorvex"
e2e_expect_exit 0
mkdir "$E2E_DIR/.linux"
(cd "$E2E_DIR/.linux" && printf 'Stra\xc3\x9fe\n' | LC_ALL=C.UTF-8 "$linux" --users 1 --over-write) ||
  e2e_fail "the Linux build ended with $?"
cmp "$E2E_DIR/.linux/1.bbs" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs differs from the Linux build's"
echo "ok: a message piped in on the console"
e2e_cleanup
E2E_DIR=""

# Piped in by cmd, which makes a pipe of a file in the folder for temporary
# files (Wine's cmd does): its echo writes the console's page there too, and
# the file is read as the pipe it stands for.
e2e_scratch
cat >"$E2E_DIR/.quorvex" <<RUN
#!/bin/sh
QUORVEX_WINEPREFIX="$(dirname "$exe")/wine-prefix" "$wine_run" cmd /c \
  "echo Straße| $(printf 'Z:%s' "$exe" | tr / '\\') --users 1 --over-write"
RUN
chmod +x "$E2E_DIR/.quorvex"
e2e_start "$E2E_DIR/.quorvex"
e2e_expect_exit 0
mkdir "$E2E_DIR/.linux"
(cd "$E2E_DIR/.linux" && printf 'Stra\xc3\x9fe\n' | LC_ALL=C.UTF-8 "$linux" --users 1 --over-write) ||
  e2e_fail "the Linux build ended with $?"
cmp "$E2E_DIR/.linux/1.bbs" "$E2E_DIR/1.bbs" || e2e_fail "1.bbs from cmd's pipe differs from the Linux build's"
echo "ok: a message piped in by cmd on the console"
e2e_cleanup
E2E_DIR=""

console_run --users 2 --append --dry-run
e2e_wait_until "$E2E_LIMIT" "no prompt for the message on standard error" prompted
e2e_keys -l "╔═╗ café"
e2e_keys Enter
e2e_keys C-z Enter
e2e_expect_exit 0
# The line as typed, and again in the report's record.
[ "$(e2e_screen | grep -cx '╔═╗ café *')" = 2 ] ||
  e2e_fail "the report does not show the message as typed: $(e2e_screen)"
echo "PASS: text typed at the console and a report on it as on Linux"
