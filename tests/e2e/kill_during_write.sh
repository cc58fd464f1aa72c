#!/usr/bin/env bash
# SIGKILL while F4 writes 400 message files (four groups of files) with a
# 15-line message, in one mode (O: over-write, A: append), at several
# moments of the run: in the middle of the first and of the second group's
# renames (O) or writes in place (A), and just before the second group's
# first and second flush. strace delivers the SIGKILL as the program enters
# the system call named, so each trial kills at its moment on a quiet or a
# busy machine alike. Every file holds its old contents or the whole new
# record, never a part of it; the files before the one being written are
# whole and those after it untouched; at most the new files of one group of
# files are left beside the names, with the run's journal, and the next
# run's first step removes them and changes no file.
#
#   kill_during_write.sh QUORVEX O|A
source "$(dirname "$0")/harness.sh"
program="$1"
mode="$2"
users=400
command -v strace >/dev/null || { echo "FAIL: strace is not installed (tools/deps-test installs it)" >&2; exit 1; }
# The system calls that write a group's files: the renames of new files
# over the names, or the records' writes in place.
if [ "$mode" = O ]; then
  writes=rename,renameat,renameat2
else
  writes=pwrite64,pwritev,pwritev2
fi

separator="$(printf '%077d' 0 | tr 0 -)"
typed_line() { printf 'Line %02d of a notice that fills most of the field to show the record' "$1"; }
old_contents() { printf 'old news for this user\r\n%-176s\x1a' "kept"; }

# One trial in a scratch directory of its own; it goes when the trial ends.
trial() {  # number, the system calls, which of their calls is killed
  local number="$1" calls="$2" when="$3"
  E2E_DIR=""
  e2e_scratch
  local dir="$E2E_DIR"
  old_contents >"$dir/.old"
  local n
  for ((n = 1; n <= users; n++)); do old_contents >"$dir/$n.bbs"; done
  cat >"$dir/.killed-at.sh" <<RUN
#!/bin/sh
ulimit -n 416  # groups of 128 files: (416 - 32) / 3
# A sanitizer build's leak check cannot run under strace (ptrace).
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"
exec strace -f -qq -o /dev/null -e trace=$calls -e inject=$calls:signal=KILL:when=$when "$program"
RUN
  chmod +x "$dir/.killed-at.sh"
  e2e_start_to_main "$dir/.killed-at.sh"
  e2e_keys F1
  e2e_wait_for "<A>ppend to old files"
  e2e_keys -l "$mode"
  e2e_keys Enter
  e2e_wait_for "Press any key to continue."
  e2e_keys x
  e2e_wait_gone "Press any key to continue."
  e2e_keys F2
  e2e_wait_for "<Enter Text>"
  local i
  for ((i = 1; i <= 15; i++)); do
    e2e_keys -l "$(typed_line "$i")"
    e2e_keys Enter
  done
  e2e_wait_for "Are you sure (y/n) ?"
  e2e_keys -l y
  e2e_keys Enter
  e2e_wait_gone "Are you sure (y/n) ?"
  e2e_keys F3
  e2e_wait_for "How many users do you have"
  e2e_keys -l "$users"
  e2e_keys Enter
  e2e_wait_gone "How many users do you have"
  local old_size
  old_size="$(stat -c %s "$dir/.old")"
  e2e_keys F4
  local status
  status="$(e2e_wait_exit)"
  [ "$status" = 137 ] || e2e_fail "exit status $status after SIGKILL"

  # What each file should be: its old contents, or them with the record.
  local today record
  today="$(date +%m-%d-%Y)"
  {
    [ "$mode" = O ] || printf '%s\r\n' "$separator"
    printf '%s\r\n' "$today"
    for ((i = 1; i <= 15; i++)); do printf '%-75s\r' "$(typed_line "$i")"; done
    printf '\r\n%s\r\n%s\r\n' "$separator" "$separator"
  } >"$dir/.record"
  if [ "$mode" = O ]; then
    cp "$dir/.record" "$dir/.new"
  else
    { head -c $((old_size - 1)) "$dir/.old"; cat "$dir/.record"; } >"$dir/.new"
  fi
  local new_size
  new_size="$(stat -c %s "$dir/.new")"
  # Sizes in file order: whole files, then untouched ones, nothing between.
  local report
  report="$(find "$dir" -maxdepth 1 -name '*.bbs' -printf '%f %s\n' | sort -n |
    awk -v old="$old_size" -v new="$new_size" -v users="$users" '
      $1 != NR ".bbs" { bad = bad " " NR ".bbs:missing"; exit }
      $2 == new { if (seen_old) bad = bad " " $1 ":written-after-untouched"; whole++; next }
      $2 == old { seen_old = 1; untouched++; next }
      { bad = bad " " $1 ":" $2 "-bytes" }
      END { if (NR != users) bad = bad " " NR "-files"; printf "%d %d%s\n", whole, untouched, bad }')"
  read -r whole untouched bad <<<"$report"
  [ -z "$bad" ] || e2e_fail "trial $number: files neither old nor whole:$bad"
  [ "$whole" -gt 0 ] && [ "$untouched" -gt 0 ] ||
    e2e_fail "trial $number: $whole whole, $untouched untouched: the kill came too early or late"
  # The whole ones hold exactly the record, the others exactly the old bytes.
  for n in 1 "$whole" $((whole + 1)) "$users"; do
    if ((n <= whole)); then
      cmp -s "$dir/.new" "$dir/$n.bbs" || e2e_fail "trial $number: $n.bbs differs from the record"
    else
      cmp -s "$dir/.old" "$dir/$n.bbs" || e2e_fail "trial $number: $n.bbs differs from its old bytes"
    fi
  done
  local left
  left="$(cd "$dir" && find . -maxdepth 1 -name '*.bbs.quorvex-*' | wc -l)"
  # A run writes its files in groups of up to 128: a group's new files
  # stand beside the names until they are renamed, and the next run
  # removes what a kill left.
  ((left <= 128)) || e2e_fail "trial $number: $left new files left beside the names"
  # The next run's first step (here alone, --recover) leaves the files as
  # they are and removes what the killed run left, its journal too.
  local sums_before sums_after
  sums_before="$(cd "$dir" && cat -- 1.bbs "$whole.bbs" "$((whole + 1)).bbs" | cksum)"
  "$program" --recover -C "$dir" || e2e_fail "trial $number: --recover ended with $?"
  sums_after="$(cd "$dir" && cat -- 1.bbs "$whole.bbs" "$((whole + 1)).bbs" | cksum)"
  [ "$sums_before" = "$sums_after" ] || e2e_fail "trial $number: --recover changed whole files"
  local still
  still="$(cd "$dir" && find . -maxdepth 1 \( -name '*.bbs.quorvex-*' -o -name 'quorvex-undo-*' \) | wc -l)"
  [ "$still" = 0 ] || e2e_fail "trial $number: $still files of the killed run left after --recover"
  echo "trial $number: killed at $calls call $when: $whole whole files, $untouched untouched, $left left beside"
  e2e_cleanup
  trap - EXIT
}

# One flush point for each group, ended by the directory's flush: the
# second is the second group's, the third the third's.
trial 1 "$writes" 60
trial 2 "$writes" 200
trial 3 fsync 2
trial 4 fsync 3
echo "PASS: SIGKILL during F4 ($mode) left every file old or whole at four moments"
