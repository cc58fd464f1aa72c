#!/bin/bash
# The power-cut test: for each file system (ext4, XFS, Btrfs, f2fs, vfat,
# exFAT), each kind of run (append, append to hard-linked files, new files,
# over-write) and each load (quiet, another program writing and flushing a
# file meanwhile), one virtual machine records every write of one batch run
# of this build's quorvex through device-mapper's log-writes target,
# replays the log to the states a power cut can leave and checks every
# message file in each (see cell.sh and crash_replay.cpp). Prints the table
# of broken states. A state is broken when a message file is neither its
# old bytes nor whole with the new record, or, in a state that holds every
# write that was on the disk for good when the run had ended with status 0
# (the log is marked then), when a file is not whole with the new record:
# a run that ended must not fall back.
#
#   tests/crash/run.sh BUILD-DIR [CELL...]
#
# A cell: FS-MODE-LOAD[-KIND], e.g. xfs-append-fsync or ext4-over-quiet-moved;
# FS ext4 xfs btrfs f2fs vfat exfat, MODE append linked new over (no linked
# on vfat and exFAT: no hard links), LOAD quiet fsync, KIND (cell.sh):
# cut (the default: the states a cut during the run leaves), moved (the
# same, mounted under another device number), recovery (a cut during the
# recovery). Without cells: the cut cells of ext4, XFS and Btrfs.
#
# Settings (environment):
#   CRASH_STRICT=0       end with status 0 even when states are broken (default 1: status 1)
#   CRASH_RECOVER_HOOK   the command run in each mounted state before it is checked
#                        ($QUORVEX, $BOARD: the directory, $USERS); default
#                        '"$QUORVEX" --recover -C "$BOARD"', what the next run
#                        does first; empty: the states as the cut left them
#   CRASH_USERS          users per run (default 100; 50 below 8 cores)
#   CRASH_BUDGET         states sampled per cell besides every flush and FUA state
#   CRASH_RECOVERY_STATES, CRASH_RECOVERY_BUDGET
#                        a recovery cell's states of the run whose recovery is
#                        recorded (default BUDGET / 4, at least 6) and the states
#                        sampled of each recovery (default 6)
#   CRASH_JOBS           virtual machines side by side (default: the cores, at most 15,
#                        and no more than the free memory holds)
#   CRASH_SEED           the seed of the sampled subsets (default 1: runs repeat)
#   CRASH_ACCEL          kvm or tcg (default: KVM when a probe boot works within 10 s)
#   CRASH_SCRATCH        the scratch folder (default BUILD-DIR/crash-test; emptied first)
#   CRASH_HUNG           guest seconds one step of a state's check may take while a task
#                        stays blocked in the kernel before the state counts as hung
#                        (default 120; a state takes about a second)
#   CRASH_STALL          seconds after which a machine whose clock stands still, or that
#                        reports no progress, is stopped (default 300)
#   CRASH_MAX_HUNG       hung states a cell may have before it counts as failed (default 5)
#   CRASH_KEEP_DISKS=1   keep each cell's disk images (the recorded log among them)
#
# A hung state (a mount that never returns, say) is the kernel's, not the
# message files': the machine is stopped, the cell goes on from the next
# state in a new machine, and the state is named in the table's notes.
#
# Sampling by cores: each cell checks the state after every flush and FUA
# write (up to 2 x BUDGET of them, evenly spread beyond that) and BUDGET
# further states, half of them the states after single writes (spread evenly
# over the run), half random subsets of the writes between two flushes.
# BUDGET is 12 states per core (CRASH_JOBS), at least 24 and at most 150; with
# 15 cores that is 150, with 2 cores 24 and 50 users (the 32 cells of
# tests/crash.cmake, some 1,650 states, took 8.5 minutes on two cores).
# Status 77: the test cannot run here (it says why): no qemu-system-x86_64,
# no kernel in /boot with its modules, no busybox-static, no mkfs of a
# file system that a cell asks for.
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
cells=("$@")
if [ ${#cells[@]} -eq 0 ]; then  # the cells with the most states first
  for load in fsync quiet; do
    for fs in btrfs ext4 xfs; do
      for mode in over new linked append; do cells+=("$fs-$mode-$load"); done
    done
  done
fi
declare -A package=([dmsetup]=dmsetup [mkfs.ext4]=e2fsprogs [mkfs.xfs]=xfsprogs
  [mkfs.btrfs]=btrfs-progs [btrfs]=btrfs-progs [mkfs.f2fs]=f2fs-tools [mkfs.vfat]=dosfstools
  [mkfs.exfat]=exfatprogs)
have() { command -v "$1" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$1" >/dev/null; }
have dmsetup || skip "no dmsetup (tools/deps-test installs dmsetup)"
# A cell whose file system this host cannot make is left out, saying so;
# the test skips when no cell is left.
kept=() missing=""
for cell in "${cells[@]}"; do
  IFS=- read -r fs mode load kind <<<"$cell"
  case $fs in ext4 | xfs | btrfs | f2fs | vfat | exfat) ;; *) echo "FAIL: no file system $fs ($cell)"; exit 1 ;; esac
  case $mode in append | linked | new | over) ;; *) echo "FAIL: no kind of run $mode ($cell)"; exit 1 ;; esac
  case $load in quiet | fsync) ;; *) echo "FAIL: no load $load ($cell)"; exit 1 ;; esac
  case ${kind:-cut} in cut | moved | recovery) ;; *) echo "FAIL: no kind of state $kind ($cell)"; exit 1 ;; esac
  case $fs-$mode in vfat-linked | exfat-linked) echo "FAIL: $fs has no hard links ($cell)"; exit 1 ;; esac
  tool=mkfs.$fs
  [ "$fs" = btrfs ] && ! have btrfs && tool=btrfs
  if have "$tool"; then
    kept+=("$cell")
  elif [[ $missing != *"$tool "* ]]; then
    missing+="$tool "
    echo "NOTE: the $fs cells are left out: no $tool (tools/deps-test installs ${package[$tool]})"
  fi
done
[ ${#kept[@]} -gt 0 ] || skip "no cell's file system can be made here: no ${missing% }"
cells=("${kept[@]}")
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
recovery_states=${CRASH_RECOVERY_STATES:-$((budget / 4 < 6 ? 6 : budget / 4))}
recovery_budget=${CRASH_RECOVERY_BUDGET:-6}
scratch=${CRASH_SCRATCH:-$build/crash-test}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

crash_make_initramfs "$scratch" "$version" "$here/init.sh"
accel=$(crash_accel "$kernel" "$scratch/initramfs.cpio" "$scratch")
aio=$(crash_aio "$scratch")
echo "crash test: kernel $version, accel $accel, ${#cells[@]} cells, $users users," \
  "$budget sampled states per cell, $jobs VMs side by side, seed $seed, disks' I/O by $aio"
printf '%s\r\n' 'The board will be down on Sunday from 2 to 4 for the new disk.' \
  'Your messages are safe: nothing is lost.' '' 'The sysop' >"$scratch/message.txt"

# Boots the cell's machine: the first (fresh) records the run and checks
# its states; a later one (resume) goes on from the state after the one
# that hung, with the recorded run the first one kept. Status 0 when the
# machine checked every state.
run_cell_once() {  # cell, fresh|resume, console log
  local dir=$scratch/cells/$1 fs mode load kind
  IFS=- read -r fs mode load kind <<<"$1"
  mkdir -p "$dir"
  if [ "$2" = fresh ]; then
    rm -rf "$dir/work" "$dir/next" "$dir/states.txt" "$dir/states.txt.part" "$dir/progress" "$dir/current"
    cp "$scratch/message.txt" "$dir/message.txt"
    rm -f "$dir"/*.img
    truncate -s 512M "$dir/data.img"
    truncate -s 1G "$dir/log.img"
  fi
  rm -f "$dir/base.img" "$dir/cow.img" "$dir/recovery-log.img"  # a new machine's base is empty
  truncate -s 512M "$dir/base.img"
  truncate -s 256M "$dir/cow.img" "$dir/recovery-log.img"
  {
    echo "FS=$fs MODE=$mode LOAD=$load KIND=${kind:-cut} USERS=$users BUDGET=$budget SEED=$seed"
    echo "HUNG=${CRASH_HUNG:-120} RECOVERY_STATES=$recovery_states RECOVERY_BUDGET=$recovery_budget"
    printf 'QUORVEX=%q REPLAY=%q MESSAGE=%q\n' "$build/quorvex" "$build/crash_replay" "$dir/message.txt"
    printf 'HOOK=%q\n' "${CRASH_RECOVER_HOOK-\"\$QUORVEX\" --recover -C \"\$BOARD\"}"
  } >"$dir/cell.env"
  local disks=() d
  for d in data log base cow recovery-log; do
    disks+=(-drive "file=$dir/$d.img,if=virtio,format=raw,cache=unsafe,aio=$aio")
  done
  crash_boot "$accel" "$kernel" "$scratch/initramfs.cpio" "$dir" "$here/cell.sh" "$3" \
    3000 "${disks[@]}"
  grep -q 'crash-vm: status 0' "$3" && [ -f "$dir/states.txt" ]
}

# A cell whose machine stopped before its states (the host short of memory
# killed it, say) is run once more from the start; the first try's console
# stays beside it. One that stopped in a state, hung (the guest said so) or
# stalled (its clock stood still), goes on from the next state in a new
# machine, the state named hung in states.txt, up to CRASH_MAX_HUNG times.
run_cell() {  # cell
  local dir=$scratch/cells/$1 boots=1 fresh_tries=1 hung=0 console
  console=$dir/console.log
  until run_cell_once "$1" "$([ $boots = 1 ] || [ ! -f "$dir/work/plan" ] && echo fresh || echo resume)" \
    "$console"; do
    boots=$((boots + 1))
    if [ ! -f "$dir/work/plan" ] || [ ! -f "$dir/next" ]; then
      [ $fresh_tries -ge 2 ] && return 1
      fresh_tries=$((fresh_tries + 1))
      mv "$console" "$dir/console-first-try.log" 2>/dev/null
      console=$dir/console.log
      continue
    fi
    hung=$((hung + 1))
    [ $hung -le "${CRASH_MAX_HUNG:-5}" ] || return 1
    if [ ! -f "$dir/hung" ] && [ -f "$dir/current" ]; then
      # The machine said nothing of a hang: the state it was at (NUMBER, a
      # tab, the start of its line) is the hung one.
      local current
      current=$(cat "$dir/current")
      echo "${current#*$'\t'}hung: the machine stopped ($(grep 'crash-vm: stalled' "$console" |
        tail -1 | cut -c1-200))" >>"$dir/states.txt.part"
      echo $((${current%%$'\t'*} + 1)) >"$dir/next"
      rm -f "$dir/current"
    fi
    mv "$dir/hung" "$dir/hung-$hung.txt" 2>/dev/null
    mv "$dir/hung-dmesg.log" "$dir/hung-$hung-dmesg.log" 2>/dev/null
    console=$dir/console-resumed-$hung.log
  done
  [ -n "${CRASH_KEEP_DISKS:-}" ] || rm -f "$dir"/*.img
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

# The table: a row for each file system, load and kind of state, a column
# for each kind of run.
errors=0 broken_total=0 hung_total=0 ended_total=0 ended_broken_total=0
declare -A cell_text=()
for cell in "${cells[@]}"; do
  dir=$scratch/cells/$cell
  if [ -f "$dir/states.txt" ]; then
    total=$(wc -l <"$dir/states.txt")
    broken=$(grep -c ' broken ' "$dir/states.txt")
    hung=$(grep -c ' hung: ' "$dir/states.txt")
    # The states that hold all the run had put on the disk when it ended
    # (kind "ended", "flush-ended", ...): their files must be the new ones.
    ended=$(awk '$2 ~ /ended$/ && !/ hung: /' "$dir/states.txt" | wc -l)
    ended_broken=$(awk '$2 ~ /ended$/ && / broken /' "$dir/states.txt" | wc -l)
    cell_text[$cell]="$broken of $total ($ended_broken of $ended after the end)"
    ended_total=$((ended_total + ended)) ended_broken_total=$((ended_broken_total + ended_broken))
    [ "$hung" -gt 0 ] && cell_text[$cell]+=", $hung hung"
    broken_total=$((broken_total + broken))
    hung_total=$((hung_total + hung))
  else
    cell_text[$cell]="error"
    errors=$((errors + 1))
    echo "FAIL: cell $cell did not finish; its log:"
    tail -20 "$dir/cell.log" "$dir"/console*.log 2>/dev/null
  fi
done
echo
echo "| file system | append | append, hard-linked (in place) | new files | over-write |"
echo "|---|---|---|---|---|"
for fs in ext4 xfs btrfs f2fs vfat exfat; do
  for kind in cut moved recovery; do
    for load in quiet fsync; do
      line="" any=0
      for mode in append linked new over; do
        name=$fs-$mode-$load
        [ $kind = cut ] || name+=-$kind
        text=${cell_text[$name]:-}
        [ $kind = cut ] && [ -z "$text" ] && text=${cell_text[$name-cut]:-}
        [ -n "$text" ] && any=1
        line="$line | ${text:--}"
      done
      case $fs in xfs) label=XFS ;; btrfs) label=Btrfs ;; exfat) label=exFAT ;; *) label=$fs ;; esac
      [ "$load" = fsync ] && label+=", another program fsyncing meanwhile" || label+=", quiet"
      [ $kind = moved ] && label+=", another device number after the cut"
      [ $kind = recovery ] && label+=", a cut during the recovery"
      [ $any = 1 ] && echo "| $label$line |"
    done
  done
done
echo "(B of S: B of the S states checked had a message file that is neither its old bytes nor whole;"
echo " (D of E after the end): E of the S hold every write on the disk for good when the run had ended"
echo " (it marks the log then), and D of them, counted in B too, have a file that is not whole with the"
echo " new record; H hung: states whose mount or check hung in the kernel, named below, not counted as broken)"
echo
for cell in "${cells[@]}"; do
  f=$scratch/cells/$cell/states.txt
  [ -f "$f" ] || continue
  # Two broken states, and one after the run's end when neither is.
  awk '/ broken / && (++n <= 2 || (!shown && $2 ~ /ended$/)) { print; shown = shown || $2 ~ /ended$/ }
       n >= 2 && shown { exit }' "$f" | sed "s/^/$cell: state /" | cut -c1-400
  grep ' hung: ' "$f" | sed "s/^/$cell: state /" | cut -c1-600
done
echo "crash test: $((SECONDS - start)) s; $ended_total states after the run's end, $ended_broken_total of them broken;" \
  "the states of each cell in $scratch/cells/*/states.txt"
[ "$hung_total" -gt 0 ] &&
  echo "NOTE: $hung_total states hung in the kernel (above); each cell went on from the next state"
[ $errors -eq 0 ] || exit 1
if [ "$broken_total" -gt 0 ]; then
  if [ "${CRASH_STRICT:-1}" != 0 ]; then
    echo "FAIL: $broken_total broken states"
    exit 1
  fi
  echo "NOTE: $broken_total broken states; not failing (CRASH_STRICT=0)"
fi
exit 0
