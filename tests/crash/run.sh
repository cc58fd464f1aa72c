#!/bin/bash
# The power-cut test: for each file system (ext4, XFS, Btrfs), each kind of
# run (append, append to hard-linked files, new files, over-write) and each
# load (quiet, another program writing and flushing a file meanwhile), one
# virtual machine records every write of one batch run of this build's
# quorvex through device-mapper's log-writes target, replays the log to the
# states a power cut can leave and checks every message file in each (see
# cell.sh and crash_replay.cpp). Prints the table of broken states.
#
#   tests/crash/run.sh BUILD-DIR [CELL...]    a cell: FS-MODE-LOAD, e.g. xfs-append-fsync
#
# Settings (environment):
#   CRASH_STRICT=0       end with status 0 even when states are broken (default 1: status 1)
#   CRASH_RECOVER_HOOK   the command run in each mounted state before it is checked
#                        ($QUORVEX, $BOARD: the directory, $USERS); default
#                        '"$QUORVEX" --recover -C "$BOARD"', what the next run
#                        does first; empty: the states as the cut left them
#   CRASH_USERS          users per run (default 100; 50 below 8 cores)
#   CRASH_BUDGET         states sampled per cell besides every flush and FUA state
#   CRASH_JOBS           virtual machines side by side (default: the cores, at most 15,
#                        and no more than the free memory holds)
#   CRASH_SEED           the seed of the sampled subsets (default 1: runs repeat)
#   CRASH_ACCEL          kvm or tcg (default: KVM when a probe boot works within 10 s)
#   CRASH_SCRATCH        the scratch folder (default BUILD-DIR/crash-test; emptied first)
#   CRASH_STALL          seconds without progress after which a virtual machine is
#                        stopped and its cell run once more (default 300)
#
# Sampling by cores: each cell checks the state after every flush and FUA
# write (up to 2 x BUDGET of them, evenly spread beyond that) and BUDGET
# further states, half of them the states after single writes (spread evenly
# over the run), half random subsets of the writes between two flushes.
# BUDGET is 12 states per core (CRASH_JOBS), at least 24 and at most 150; with
# 15 cores that is 150 (the 24 cells, some 4,000 states, take about 9
# minutes), with 2 cores 24 and 50 users (some 1,300 states, about 8 minutes).
# Status 77: the test cannot run here (it says why): no qemu-system-x86_64,
# no kernel in /boot with its modules, no busybox-static.
set -u
build=$(cd "${1:?usage: run.sh BUILD-DIR [CELL...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/vm.sh"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(uname -s)-$(uname -m)" = Linux-x86_64 ] || skip "the virtual machine is an x86_64 Linux one"
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64 (tools/deps-test installs qemu-system-x86)"
kernel=$(crash_kernel) || skip "no readable kernel in /boot with its modules (tools/deps-test installs linux-image-amd64)"
version=${kernel#/boot/vmlinuz-}
file -L /bin/busybox 2>/dev/null | grep -q 'statically linked' ||
  skip "no static /bin/busybox (tools/deps-test installs busybox-static)"
for tool in dmsetup mkfs.ext4 mkfs.xfs mkfs.btrfs btrfs; do
  command -v $tool >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v $tool >/dev/null ||
    skip "no $tool (tools/deps-test installs dmsetup, e2fsprogs, xfsprogs, btrfs-progs)"
done
for f in quorvex crash_replay; do
  [ -x "$build/$f" ] || { echo "FAIL: no $build/$f (build it first)"; exit 1; }
done

# A virtual machine takes some 700 MiB (512 MiB of memory, qemu's own and
# its translated code): no more of them side by side than the memory free
# now holds, leaving 2 GiB to the rest.
cores=$(nproc)
memory_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
fit=$(((memory_mib - 2048) / 700))
[ "$fit" -ge 1 ] || fit=1
jobs=$((cores < 15 ? cores : 15))
jobs=${CRASH_JOBS:-$((jobs < fit ? jobs : fit))}
users=${CRASH_USERS:-$((cores < 8 ? 50 : 100))}
budget=${CRASH_BUDGET:-$((jobs * 12 < 24 ? 24 : jobs * 12 > 150 ? 150 : jobs * 12))}
seed=${CRASH_SEED:-1}
scratch=${CRASH_SCRATCH:-$build/crash-test}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

cells=("$@")
if [ ${#cells[@]} -eq 0 ]; then  # the cells with the most states first
  for load in fsync quiet; do
    for fs in btrfs ext4 xfs; do
      for mode in over new linked append; do cells+=("$fs-$mode-$load"); done
    done
  done
fi

crash_make_initramfs "$scratch" "$version" "$here/init.sh"
accel=$(crash_accel "$kernel" "$scratch/initramfs.cpio" "$scratch")
echo "crash test: kernel $version, accel $accel, ${#cells[@]} cells, $users users," \
  "$budget sampled states per cell, $jobs VMs side by side, seed $seed"
printf '%s\r\n' 'The board will be down on Sunday from 2 to 4 for the new disk.' \
  'Your messages are safe: nothing is lost.' '' 'The sysop' >"$scratch/message.txt"

run_cell_once() {  # cell
  local dir=$scratch/cells/$1 fs mode load
  IFS=- read -r fs mode load <<<"$1"
  mkdir -p "$dir"
  cp "$scratch/message.txt" "$dir/message.txt"
  truncate -s 512M "$dir/data.img" "$dir/base.img"
  truncate -s 1G "$dir/log.img"
  truncate -s 256M "$dir/cow.img"
  {
    echo "FS=$fs MODE=$mode LOAD=$load USERS=$users BUDGET=$budget SEED=$seed"
    printf 'QUORVEX=%q REPLAY=%q MESSAGE=%q\n' "$build/quorvex" "$build/crash_replay" "$dir/message.txt"
    printf 'HOOK=%q\n' "${CRASH_RECOVER_HOOK-\"\$QUORVEX\" --recover -C \"\$BOARD\"}"
  } >"$dir/cell.env"
  local disks=() d
  for d in data log base cow; do
    disks+=(-drive "file=$dir/$d.img,if=virtio,format=raw,cache=unsafe")
  done
  crash_boot "$accel" "$kernel" "$scratch/initramfs.cpio" "$dir" "$here/cell.sh" "$dir/console.log" \
    3000 "${disks[@]}"
  rm -f "$dir"/*.img
  grep -q 'crash-vm: status 0' "$dir/console.log" && [ -f "$dir/states.txt" ]
}

# A cell whose virtual machine did not get to the end (the host short of
# memory killed it, say) is run once more from the start; the first try's
# console stays beside it.
run_cell() {  # cell
  run_cell_once "$1" && return 0
  local dir=$scratch/cells/$1
  mv "$dir/console.log" "$dir/console-first-try.log" 2>/dev/null
  rm -f "$dir/states.txt"
  run_cell_once "$1"
}

# Stopped from outside (a timeout, Ctrl-C): the virtual machines go too.
trap 'trap - TERM INT; kill 0' TERM INT
start=$SECONDS
running=0
for cell in "${cells[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_cell "$cell" &
  running=$((running + 1))
done
wait

# The table: a row for each file system and load, a column for each kind.
errors=0 broken_total=0
declare -A cell_text=()
for cell in "${cells[@]}"; do
  dir=$scratch/cells/$cell
  if [ -f "$dir/states.txt" ] && grep -q 'crash-vm: status 0' "$dir/console.log"; then
    total=$(wc -l <"$dir/states.txt")
    broken=$(grep -c ' broken ' "$dir/states.txt")
    cell_text[$cell]="$broken of $total"
    broken_total=$((broken_total + broken))
  else
    cell_text[$cell]="error"
    errors=$((errors + 1))
    echo "FAIL: cell $cell did not finish; its log:"
    tail -20 "$dir/cell.log" "$dir/console.log" 2>/dev/null
  fi
done
echo
echo "| file system | append | append, hard-linked (in place) | new files | over-write |"
echo "|---|---|---|---|---|"
for fs in ext4 xfs btrfs; do
  for load in quiet fsync; do
    line="" any=0
    for mode in append linked new over; do
      text=${cell_text[$fs-$mode-$load]:-}
      [ -n "$text" ] && any=1
      line="$line | ${text:--}"
    done
    label=$fs
    label=${label/xfs/XFS}
    label=${label/btrfs/Btrfs}
    [ "$load" = fsync ] && label="$label, another program fsyncing meanwhile" || label="$label, quiet"
    [ $any = 1 ] && echo "| $label$line |"
  done
done
echo "(B of S: B of the S states checked had a message file that is neither its old bytes nor whole)"
echo
for cell in "${cells[@]}"; do
  f=$scratch/cells/$cell/states.txt
  [ -f "$f" ] && grep -m2 ' broken ' "$f" | sed "s/^/$cell: state /" | cut -c1-400
done
echo "crash test: $((SECONDS - start)) s; the states of each cell in $scratch/cells/*/states.txt"
[ $errors -eq 0 ] || exit 1
if [ "$broken_total" -gt 0 ]; then
  if [ "${CRASH_STRICT:-1}" != 0 ]; then
    echo "FAIL: $broken_total broken states"
    exit 1
  fi
  echo "NOTE: $broken_total broken states; not failing (CRASH_STRICT=0)"
fi
exit 0
