#!/usr/bin/env bash
# A batch run at the edges of the process's life:
#   stop    SIGTERM, SIGINT or SIGHUP in the middle of a long run ends it
#           with 128 + the signal once the file being written is whole; no
#           file is cut short and nothing else is left in the directory
#   memory  with too little address space the program says "not enough
#           memory" and ends with 1, at every limit from the one where it
#           can start at all upwards, until it has enough and works
#   batch_limits.sh PROGRAM CASE
set -uo pipefail
export LC_ALL=C
program="$1"
case_name="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$case_name" in
  stop)
    for i in $(seq 15); do printf 'Line %02d %066d\n' "$i" 0; done >"$scratch/msg.txt"
    whole=$((172 + 15 * 76))
    for signal in TERM INT HUP; do
      rm -rf "$scratch/bbs" && mkdir "$scratch/bbs"
      (cd "$scratch/bbs" && exec "$program" --users 32767 --over-write -q --message ../msg.txt \
        2>"$scratch/err") &
      pid=$!
      for ((i = 0; i < 2000; i++)); do [ -e "$scratch/bbs/2.bbs" ] && break; sleep 0.01; done
      [ -e "$scratch/bbs/2.bbs" ] || fail "the run did not begin"
      kill -"$signal" "$pid"
      wait "$pid"
      status=$?
      count="$(find "$scratch/bbs" -mindepth 1 | wc -l)"
      if [ "$status" = 0 ]; then
        [ "$count" = 32767 ] || fail "status 0 with $count files"
        echo "note: the run ended before SIG$signal arrived"
      else
        expected=$((128 + $(kill -l "$signal")))
        [ "$status" = "$expected" ] || fail "SIG$signal: status $status, expected $expected"
      fi
      # 1.bbs up to n.bbs, each whole, and nothing else.
      n="$(find "$scratch/bbs" -name '*.bbs' -size "${whole}c" | wc -l)"
      [ "$n" = "$count" ] || fail "SIG$signal: $count entries, $n whole message files"
      [ -e "$scratch/bbs/$n.bbs" ] && [ ! -e "$scratch/bbs/$((n + 1)).bbs" ] ||
        fail "SIG$signal: the files are not 1.bbs to $n.bbs"
      # The last words say so, and where to go on.
      words="quorvex: 1.bbs to $n.bbs have the message; $((n + 1)).bbs to 32767.bbs do not (--first $((n + 1)) goes on there)"
      [ "$n" != 1 ] || words="quorvex: 1.bbs has the message; 2.bbs to 32767.bbs do not (--first 2 goes on there)"
      [ "$status" = 0 ] && words=""
      [ "$(cat "$scratch/err")" = "$words" ] || fail "SIG$signal: $(cat "$scratch/err")"
    done
    ;;
  memory)
    # The smallest limit (KiB) at which the program starts at all.
    start=""
    for ((kb = 2048; kb <= 65536; kb += 256)); do
      if (ulimit -v "$kb" && "$program" --version >/dev/null 2>&1); then start=$kb; break; fi
    done
    if [ -z "$start" ]; then
      echo "note: the program does not start under any limit up to 64 MiB (a sanitizer build?); nothing to test"
      exit 0
    fi
    said=0
    worked=0
    for ((kb = start; kb <= start + 16384; kb += 128)); do
      rm -rf "$scratch/bbs" && mkdir "$scratch/bbs"
      (cd "$scratch/bbs" && ulimit -v "$kb" &&
        exec "$program" --users 1 --over-write -q --allow-empty </dev/null >"$scratch/out" 2>"$scratch/err")
      status=$?
      err="$(cat "$scratch/err")"
      if [ "$status" = 1 ] && [ "$err" = "quorvex: not enough memory" ]; then
        said=1
        [ ! -e "$scratch/bbs/1.bbs" ] || [ "$(stat -c %s "$scratch/bbs/1.bbs")" = 172 ] ||
          fail "$kb KiB: 1.bbs cut short"
      elif [ "$status" = 0 ] && [ -z "$err" ]; then
        worked=1
        [ "$(stat -c %s "$scratch/bbs/1.bbs")" = 172 ] || fail "$kb KiB: 1.bbs not written"
      else
        fail "$kb KiB: status $status, standard error: $err"
      fi
    done
    [ "$said" = 1 ] || fail "no limit from $start KiB on made the program run short of memory"
    [ "$worked" = 1 ] || fail "the program never had enough memory up to $((start + 16384)) KiB"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
