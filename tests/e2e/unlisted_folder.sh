#!/usr/bin/env bash
# A message folder that can be written but not listed (mode 300), or not
# even entered (mode 000), is refused at the start with one line that names
# the missing permission and status 2, before a message is read or typed
# and with nothing written: in batch mode, by --recover, and by the
# full-screen program before it draws anything (in tmux), named with -C or
# as the current directory. Runs as a plain user, since root ignores the
# permission bits.
#   unlisted_folder.sh PROGRAM
set -uo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$(id -u)" = 0 ]; then
  exec bash "$here/../scripts/as_plain_user.sh" /bin/bash "$here/unlisted_folder.sh" "$program"
fi
[ -x "$program" ] || { echo "SKIP: $(id -un) cannot run $program"; exit 77; }
source "$here/harness.sh"
set +e
e2e_scratch
scratch="$E2E_DIR"
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; e2e_cleanup' EXIT
printf 'The board is down on Sunday.\n' >"$scratch/notice.txt"

# Each case: the folder's mode, and how it is named (-C, or as the current
# directory), for every kind of run.
listing="listing it needs read permission, r"
entering="entering it needs search permission, x"
expect_refused() {  # what, words, status err-file
  local what="$1" words="$2" status="$3" err="$4"
  [ "$status" = 2 ] || e2e_fail "$what: status $status, $(cat "$err")"
  [ "$(wc -l <"$err")" = 1 ] || e2e_fail "$what: not one line: $(cat "$err")"
  grep -qF -- "$words" "$err" || e2e_fail "$what: the words do not name the permission: $(cat "$err")"
}
nothing_in() {  # what, folder, mode
  chmod 700 "$2"
  [ -z "$(ls -A "$2")" ] || e2e_fail "$1: wrote $(ls -A "$2")"
  chmod "$3" "$2"
}

while IFS='|' read -r mode words; do
  box="$scratch/box$mode"
  mkdir "$box" && chmod "$mode" "$box"
  for named in option current; do
    for run in "--users 3 --append --message $scratch/notice.txt" "--recover"; do
      read -ra argv <<<"$run"
      what="mode $mode, $named, $run"
      if [ "$named" = option ]; then
        "$program" -C "$box" "${argv[@]}" </dev/null >"$scratch/out" 2>"$scratch/err"
        status=$?
        grep -qF "cannot use the directory '$box'" "$scratch/err" || e2e_fail "$what: $(cat "$scratch/err")"
      elif [ "$mode" = 000 ]; then
        continue  # no process can stand in a folder it cannot enter
      else
        (cd "$box" && "$program" "${argv[@]}" </dev/null >"$scratch/out" 2>"$scratch/err")
        status=$?
        grep -qF "cannot use the current directory" "$scratch/err" || e2e_fail "$what: $(cat "$scratch/err")"
      fi
      expect_refused "$what" "$words" "$status" "$scratch/err"
      [ ! -s "$scratch/out" ] || e2e_fail "$what: wrote to standard output"
      nothing_in "$what" "$box" "$mode"
    done
  done
done <<CASES
300|$listing
000|$entering
CASES

# The full-screen program: refused before it draws a thing, the terminal as
# it was.
box="$scratch/box300"
cat >"$scratch/in-box.sh" <<RUN
#!/bin/sh
exec "$program" -C "$box"
RUN
chmod +x "$scratch/in-box.sh"
e2e_start "$scratch/in-box.sh"
e2e_expect_exit 2
expect_refused "full screen, mode 300" "$listing" 2 "$E2E_DIR/.stderr"
e2e_hides "QUORVEX" || e2e_fail "full screen, mode 300: drew the screen"
nothing_in "full screen" "$box" 300

echo "PASS: a folder that cannot be listed or entered is refused at the start"
