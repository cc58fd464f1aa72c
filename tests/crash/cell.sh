#!/bin/bash
# One cell of the crash test, run inside the virtual machine (as root, in the
# host's root read-only over 9p): a file system on a device-mapper
# log-writes target over the data disk, the board's old files, one batch run
# of quorvex, then every planned state of the log replayed, mounted with the
# file system's own recovery and checked. $1 is the scratch folder of the
# cell (read-write over 9p), which holds cell.env and gets states.txt.
set -u
scratch=$1
. "$scratch/cell.env"   # FS MODE LOAD USERS BUDGET SEED QUORVEX REPLAY MESSAGE HOOK
exec >"$scratch/cell.log" 2>&1
data=/dev/vda log=/dev/vdb base=/dev/vdc cow=/dev/vdd
fail() { echo "cell: $*"; exit 1; }
dm() { dmsetup --noudevsync --verifyudev "$@"; }
[ -d /dev/mapper ] || mkdir /dev/mapper

sectors=$(blockdev --getsz $data)
dm create lw --table "0 $sectors log-writes $data $log" || fail "no log-writes target"
lw=/dev/mapper/lw
# Made without a discard of the whole (empty) disk, and ext4's inode tables
# and journal written now rather than by a thread in the background during
# the run, as on a board's file system made long ago; the file systems'
# options are their defaults.
case $FS in
  ext4) mkfs.ext4 -q -F -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 $lw ;;
  xfs) mkfs.xfs -q -f -K $lw ;;
  btrfs) mkfs.btrfs -q -f -K $lw ;;
esac || fail "mkfs.$FS failed"
dm message lw 0 mark mkfs
mount -t "$FS" $lw /mnt || fail "the new $FS does not mount"
mkdir /mnt/board /mnt/outside /mnt/outside/deeper /mnt/load
printf 'the board program, not written by the run\n' >/mnt/outside/bbs.cfg
head -c 70000 /dev/urandom >/mnt/outside/deeper/users.dat
links=-
[ "$MODE" = linked ] && { mkdir /mnt/links; links=/mnt/links; }
work=/run/crash-cell   # the cell's own files (the VM's /tmp shows the host's folders)
mkdir -p $work/old $work/new
[ "$MODE" = new ] || "$REPLAY" board /mnt/board $links $work/old "$USERS" || fail "old files not made"
cp -a /mnt/outside $work/outside
sync
dm message lw 0 mark run

if [ "$LOAD" = fsync ]; then
  "$REPLAY" fsync-loop /mnt/load/busy $work/stop-load &
  loader=$!
fi
case $MODE in over) how=--over-write ;; *) how=--append ;; esac
start=$EPOCHREALTIME
"$QUORVEX" -q -C /mnt/board --users "$USERS" $how --message "$MESSAGE"
status=$?
echo "run: status $status in $(awk "BEGIN { print $EPOCHREALTIME - $start }") s"
[ $status = 0 ] || fail "the run failed"
if [ "$LOAD" = fsync ]; then
  touch $work/stop-load
  wait $loader
fi
cp -a /mnt/board/. $work/new/
umount /mnt || fail "umount after the run"
dm message lw 0 mark end
dm remove lw || fail "the log-writes target cannot be removed"

"$REPLAY" plan $log run end "$BUDGET" "$SEED" >$work/plan || fail "no plan"
echo "plan: $(wc -l <$work/plan) states of $("$REPLAY" list $log | wc -l) log entries"
: >"$scratch/states.txt.part"
checking=$EPOCHREALTIME
at=0
while read -r prefix kind extra; do
  # One crash_replay per state: the log replayed onto the base up to the
  # state, a snapshot of it with the state's extra writes, mounted, the
  # recovery command, the check (crash_replay.cpp says how).
  # shellcheck disable=SC2086
  result=$(CRASH_HOOK=$HOOK QUORVEX=$QUORVEX USERS=$USERS "$REPLAY" state "$FS" $log $base $cow /mnt \
    "$USERS" $work/old $work/new $work/outside $at "$prefix" $extra)
  [ $? -le 1 ] || fail "state $prefix $kind cannot be checked: $result"
  [ "$prefix" -gt "$at" ] && at=$prefix
  echo "$prefix $kind ${extra:+(+$(echo $extra | wc -w) writes) }$result" >>"$scratch/states.txt.part"
done <$work/plan
mv "$scratch/states.txt.part" "$scratch/states.txt"
echo "cell: done; the states checked in $(awk "BEGIN { print $EPOCHREALTIME - $checking }") s"
