#!/usr/bin/env bash
# The example batch file for the Task Scheduler, send-message.cmd as the zip
# holds it, run by Wine's cmd with quorvex.exe beside it: with the folder set
# with a trailing backslash it writes what the Linux build writes for the
# same message; a failing run leaves its status and QUORVEX's own error line
# in the log beside the message files and nothing on standard error, and
# when that folder is missing it says on standard error where the log would
# be, with the same lines, and nothing more. And
# quorvex.exe itself takes -C "FOLDER\" from a batch file.
#   send_message.sh BUILD/quorvex.exe WINE-RUN LINUX-BUILD/quorvex
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe="$1"
wine_run="$2"
linux="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$linux" ] || fail "no Linux build to compare with at $linux"
if locale -a 2>/dev/null | grep -ix 'en_US.utf-\?8' >/dev/null; then export LANG=en_US.UTF-8; else export LANG=C.UTF-8; fi
unset LC_ALL LC_CTYPE

# Wine's prefix is the build's (wine-run finds none beside cmd.exe).
export QUORVEX_WINEPREFIX="${QUORVEX_WINEPREFIX:-$(cd "$(dirname "$exe")" && pwd)/wine-prefix}"
windows() { printf 'Z:%s' "$1" | tr / '\\'; }  # the Windows name of a path here
mkdir "$scratch/bin" "$scratch/bbs" "$scratch/linux"
cp "$exe" "$scratch/bin/quorvex.exe"

# send-message.cmd with the board's three lines set; run where quorvex.exe is
# (the task's "Start in"). Its status, standard output and error.
send() {  # folder as set, users, message file
  local line
  while IFS= read -r line; do
    case "$line" in
      "set BBS="*) line="set BBS=$1" ;;
      "set USERS="*) line="set USERS=$2" ;;
      "set MESSAGE="*) line="set MESSAGE=$(windows "$3")" ;;
    esac
    printf '%s\r\n' "${line%$'\r'}"
  done <"$root/doc/windows/send-message.cmd" >"$scratch/bin/send-message.cmd"
  (cd "$scratch/bin" && "$wine_run" cmd.exe /c send-message.cmd >"$scratch/out" 2>"$scratch/err")
  status=$?
}

# A folder with a trailing backslash: the files the Linux build writes.
printf 'Board down\r\nSunday\r\n' >"$scratch/motd.txt"
printf 'old\r\n' >"$scratch/bbs/2.bbs"
cp "$scratch/bbs/2.bbs" "$scratch/linux/"
send "$(windows "$scratch/bbs")\\" 3 "$scratch/motd.txt"
[ "$status" = 0 ] || fail "with a trailing backslash: status $status: $(cat "$scratch/err")"
(cd "$scratch/linux" && LC_ALL=C.UTF-8 "$linux" --users 3 --append -q --message "$scratch/motd.txt") ||
  fail "the Linux build ended with $?"
diff -r "$scratch/linux" "$scratch/bbs" >/dev/null || fail "the files differ from the Linux build's: $(ls "$scratch/bbs")"
echo "ok: a folder set with a trailing backslash"

# A run that fails: its status and the program's own line in the log.
printf 'one\x1atwo\r\n' >"$scratch/bad.txt"
send "$(windows "$scratch/bbs")" 3 "$scratch/bad.txt"
[ "$status" = 2 ] || fail "a refused message: status $status"
log="$scratch/bbs/quorvex.log"
[ -f "$log" ] || fail "no log: $(ls "$scratch/bbs")"
[ "$(grep -c 'quorvex ended with status 2' "$log")" = 1 ] || fail "the log has not one status: $(cat "$log")"
grep -qF 'line 1, column 4: control character U+001A' "$log" || fail "the log has no error line: $(cat "$log")"
# ... and nothing on standard error, where the log was written.
[ ! -s "$scratch/err" ] || fail "standard error after a logged run: $(cat "$scratch/err")"
echo "ok: a failed run's status and error line in the log, nothing on standard error"

# A missing folder: no log to write, and standard error says where it is.
send "$(windows "$scratch/gone")\\" 3 "$scratch/motd.txt"
[ "$status" = 2 ] || fail "a missing folder: status $status"
tr -d '\r' <"$scratch/err" >"$scratch/err.text"
# Standard error: the log's name, the status and the program's line, each
# once and in this order.
mapfile -t said <"$scratch/err.text"
[ "${#said[@]}" = 3 ] || fail "standard error has ${#said[@]} lines: $(cat "$scratch/err.text")"
[ "${said[0]}" = "send-message.cmd: cannot write the log \"$(windows "$scratch/gone")\\quorvex.log\"" ] ||
  fail "standard error does not name the log first: $(cat "$scratch/err.text")"
case "${said[1]}" in *" quorvex ended with status 2") ;; *) fail "no status: ${said[1]}" ;; esac
case "${said[2]}" in "quorvex: cannot use the directory "*) ;; *) fail "not the program's line: ${said[2]}" ;; esac
[ ! -s "$scratch/out" ] || fail "standard output: $(cat "$scratch/out")"
[ ! -e "$scratch/gone" ] || fail "the missing folder was made"
echo "ok: a missing folder names the log it cannot write"

# quorvex.exe itself: -C "FOLDER\" from a batch file.
mkdir "$scratch/direct"
printf '@quorvex.exe -C "%s\\" --users 2 --over-write -q --message "%s"\r\n' \
  "$(windows "$scratch/direct")" "$(windows "$scratch/motd.txt")" >"$scratch/bin/direct.cmd"
(cd "$scratch/bin" && "$wine_run" cmd.exe /c direct.cmd >"$scratch/out" 2>"$scratch/err") ||
  fail "-C with a trailing backslash: status $?: $(cat "$scratch/err")"
[ -f "$scratch/direct/1.bbs" ] && [ -f "$scratch/direct/2.bbs" ] || fail "-C \"FOLDER\\\" wrote nothing there"
echo "ok: -C \"FOLDER\\\" in a batch file"
echo "PASS: send-message.cmd under Wine's cmd works with a trailing backslash and logs why a run failed"
