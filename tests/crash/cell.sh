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
mkdir -p /tmp/old /tmp/new
[ "$MODE" = new ] || "$REPLAY" board /mnt/board $links /tmp/old "$USERS" || fail "old files not made"
cp -a /mnt/outside /tmp/outside
sync
dm message lw 0 mark run

if [ "$LOAD" = fsync ]; then
  "$REPLAY" fsync-loop /mnt/load/busy /tmp/stop-load &
  loader=$!
fi
case $MODE in over) how=--over-write ;; *) how=--append ;; esac
start=$EPOCHREALTIME
"$QUORVEX" -q -C /mnt/board --users "$USERS" $how --message "$MESSAGE"
status=$?
echo "run: status $status in $(awk "BEGIN { print $EPOCHREALTIME - $start }") s"
[ $status = 0 ] || fail "the run failed"
if [ "$LOAD" = fsync ]; then
  touch /tmp/stop-load
  wait $loader
fi
cp -a /mnt/board/. /tmp/new/
umount /mnt || fail "umount after the run"
dm message lw 0 mark end
dm remove lw || fail "the log-writes target cannot be removed"

"$REPLAY" plan $log run end "$BUDGET" "$SEED" >/tmp/plan || fail "no plan"
echo "plan: $(wc -l </tmp/plan) states of $("$REPLAY" list $log | wc -l) log entries"
: >"$scratch/states.txt.part"
at=0
while read -r prefix kind extra; do
  if [ "$prefix" -gt "$at" ]; then
    "$REPLAY" replay $log $base $at "$prefix" || fail "replay to $prefix"
    at=$prefix
  fi
  dm create state --table "0 $sectors snapshot $base $cow N 8" || fail "no snapshot"
  if [ -n "$extra" ]; then
    # shellcheck disable=SC2086
    "$REPLAY" replay $log /dev/mapper/state 0 0 $extra || fail "replay of a subset"
  fi
  [ "$FS" = btrfs ] && btrfs device scan --forget >/dev/null 2>&1
  if mount -t "$FS" /dev/mapper/state /mnt 2>/tmp/mount.err; then
    result=""
    if [ -n "$HOOK" ]; then
      QUORVEX=$QUORVEX BOARD=/mnt/board USERS=$USERS sh -c "$HOOK" >/tmp/hook.out 2>&1 ||
        result="broken 0 files: [the recovery command failed: $(tail -1 /tmp/hook.out)]"
    fi
    [ -n "$result" ] || result=$("$REPLAY" check /mnt "$USERS" /tmp/old /tmp/new /tmp/outside)
    umount /mnt || fail "umount of a state"
  else
    result="broken 0 files: [does not mount: $(tail -1 /tmp/mount.err)]"
  fi
  dm remove state || fail "the snapshot cannot be removed"
  echo "$prefix $kind ${extra:+(+$(echo $extra | wc -w) writes) }$result" >>"$scratch/states.txt.part"
done </tmp/plan
mv "$scratch/states.txt.part" "$scratch/states.txt"
echo "cell: done"
