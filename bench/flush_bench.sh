#!/bin/bash
# The cost of a run's flushes on ext4, XFS and Btrfs, each on a loop device
# of its own, idle and beside a dd writer on the same file system: the
# message-file benchmark (bench/message_files_bench.cpp) for each, the
# program in batch mode against the loop of the same calls and the raw loop
# without flushes; the tmpfs rows once, at the start. Run by hand as root
# (it makes, mounts and removes the images), never by the test suite:
#
#   bench/flush_bench.sh [-b BUILD] [-u USERS] [-r REPEATS] [-f "ext4 xfs btrfs"]
#                        [-l "idle direct buffered"] [-c "append new"]
#                        [-p "PROGRAM..."] [-- BENCH OPTIONS]
#
# BUILD (default build) holds quorvex, message_files_baseline and
# message_files_bench (cmake --build BUILD --target quorvex
# message_files_baseline message_files_bench). The loads: idle; direct, dd
# writing 256 MiB again and again with oflag=direct; buffered, the same
# through the page cache. BENCH OPTIONS go to message_files_bench as they
# are: --flush syncfs for a writer that flushes the whole file system,
# --group N, --screen, --median. Without --flush the same-calls loop makes
# the program's flush points: one commit of the log on ext4 and XFS
# (message_files_baseline's "commit"), fdatasync of each file side by side
# elsewhere. PROGRAM: the programs to measure (default
# BUILD/quorvex), for example an older build beside this one: each in turn
# on the same file system under the same load, against BUILD's loops. The
# images (QUORVEX_BENCH_SIZE, 4 GiB by default, sparse: three folders of
# 32767 files beside dd's 256 MiB filled 2 GiB of ext4) live in a folder of
# their own under /var/tmp (QUORVEX_BENCH_DIR), removed at the end.
set -euo pipefail

build=build
users=32767
repeats=3
systems="ext4 xfs btrfs"
loads="idle direct buffered"
cases="append new"
programs=""
while getopts "b:u:r:f:l:c:p:" option; do
  case "$option" in
    b) build="$OPTARG" ;;
    u) users="$OPTARG" ;;
    r) repeats="$OPTARG" ;;
    f) systems="$OPTARG" ;;
    l) loads="$OPTARG" ;;
    c) cases="$OPTARG" ;;
    p) programs="$OPTARG" ;;
    *) sed -n '2,27p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "$(id -u)" = 0 ] || { echo "flush_bench.sh: needs root (loop devices, mounts)" >&2; exit 2; }
for program in quorvex message_files_baseline message_files_bench; do
  [ -x "$build/$program" ] || { echo "flush_bench.sh: no $build/$program" >&2; exit 2; }
done
build="$(cd "$build" && pwd)"
[ -n "$programs" ] || programs="$build/quorvex"
for program in $programs; do
  [ -x "$program" ] || { echo "flush_bench.sh: no program $program" >&2; exit 2; }
done

work="$(mktemp -d "${QUORVEX_BENCH_DIR:-/var/tmp}/quorvex-flush-bench.XXXXXX")"
# The RAM rows in a folder of this run's own (another benchmark may use
# /dev/shm/quorvex-bench at the same time).
ram_dir="$(mktemp -d /dev/shm/quorvex-flush-bench.XXXXXX)"
writer=""
mounted=""
stop_writer() {
  if [ -n "$writer" ]; then
    kill -- -"$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    writer=""
  fi
}
clean_up() {
  stop_writer
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted" || true; fi
  rm -rf "$work" "$ram_dir"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

make_system() {  # make_system KIND: a fresh file system of that kind, mounted at $work/KIND
  local kind="$1" image="$work/$1.img" dir="$work/$1"
  truncate -s "${QUORVEX_BENCH_SIZE:-4G}" "$image"
  case "$kind" in
    ext4) mkfs.ext4 -q -F -i 4096 "$image" ;;  # inodes for three folders of 32767 files and more
    xfs) mkfs.xfs -q -f "$image" ;;
    btrfs) mkfs.btrfs -q -f "$image" >/dev/null ;;
    *) echo "flush_bench.sh: no file system $kind" >&2; exit 2 ;;
  esac
  mkdir -p "$dir"
  mount -o loop "$image" "$dir"
  mounted="$dir"
}

start_writer() {  # start_writer LOAD DIR: dd on DIR, again and again, in a group of its own
  local load="$1" dir="$2" flags=""
  [ "$load" = idle ] && return
  [ "$load" = direct ] && flags="oflag=direct"
  setsid bash -c "while :; do dd if=/dev/zero of='$dir/big' bs=1M count=256 $flags status=none; done" &
  writer=$!
  sleep 2  # the writer well under way before the clock runs
}

ram_done=0
for kind in $systems; do
  make_system "$kind"
  for load in $loads; do
    start_writer "$load" "$work/$kind"
    for name in $cases; do
      for program in $programs; do
        echo "== $kind, $load, $name, $program"
        ram=--no-ram
        [ "$ram_done" = 0 ] && [ "$load" = idle ] && ram=""
        "$build/message_files_bench" "$program" "$build/message_files_baseline" \
          "$users" "$repeats" "$ram_dir" "$work/$kind" "$name" $ram "$@" || true
        echo
      done
    done
    [ "$load" = idle ] && ram_done=1
    stop_writer
    rm -f "$work/$kind/big"
  done
  # A writer just stopped may hold its file for a moment still.
  for ((tries = 1; tries <= 50; tries++)); do umount "$work/$kind" 2>/dev/null && break; sleep 0.2; done
  mountpoint -q "$work/$kind" && umount -l "$work/$kind"
  mounted=""
  rm -f "$work/$kind.img"
done
