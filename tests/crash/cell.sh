#!/bin/bash
# One cell of the crash test, run inside the virtual machine (as root, in the
# host's root read-only over 9p): a file system on a device-mapper
# log-writes target over the data disk, the board's old files, one batch run
# of quorvex, then every planned state of the log replayed, mounted with the
# file system's own recovery and checked. $1 is the scratch folder of the
# cell (read-write over 9p), which holds cell.env and gets states.txt.
#
# The kinds of state (KIND in cell.env):
#   cut        the disk as a power cut during the run left it
#   moved      the same, mounted under other device numbers than the run's
#              (a disk that comes back as another device after the reboot)
#   recovery   a cut during the recovery: the recovery command's own writes
#              on a state of the run recorded too, and their states checked
#
# What the cell does goes to the host as it goes, by the guest's own clock:
# scratch/now (the guest's clock and the step, every 5 s), scratch/progress
# (a line per state). A state whose check stands at one step for $HUNG s
# with a task blocked in the kernel is reported hung (scratch/hung) and the
# machine powers off; the host starts another, which goes on from the next
# state (scratch/next) with the recorded run kept in scratch/work.
set -u
scratch=$1
. "$scratch/cell.env" # FS MODE LOAD KIND USERS BUDGET SEED QUORVEX REPLAY MESSAGE HOOK HUNG RECOVERY_STATES RECOVERY_BUDGET
exec >>"$scratch/cell.log" 2>&1
data=/dev/vda log=/dev/vdb base=/dev/vdc cow=/dev/vdd recovery_log=/dev/vde
fail() { echo "cell: $*"; exit 1; }
dm() { dmsetup --noudevsync --verifyudev "$@"; }
clock() { local t rest; read -r t rest </proc/uptime; echo "$t"; }
progress() { echo "$(clock) $*" >>"$scratch/progress"; }
[ -d /dev/mapper ] || mkdir /dev/mapper
work=/run/crash-cell   # the cell's own files (the VM's /tmp shows the host's folders)
saved=$scratch/work    # what a machine that goes on from the next state needs
mkdir -p $work
export CRASH_PHASE=$work/phase

# The tasks blocked in the kernel (state D) now and at the last look, 5 s
# ago: "PID NAME" lines. (A task that waits for a block device's answer
# wakes up now and then to keep off the kernel's hung-task report, so its
# count of context switches is no sign.)
declare -A blocked_before=()
blocked_tasks() {
  local stat pid name state rest line
  declare -A now=()
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    pid=${line%% *}
    name=${line#*(}
    name=${name%)*}
    rest=${line##*) }
    state=${rest%% *}
    [ "$state" = D ] || continue
    now[$pid]=1
    [ -n "${blocked_before[$pid]:-}" ] && echo "$pid $name"
  done
  blocked_before=()
  for pid in "${!now[@]}"; do blocked_before[$pid]=1; done
}

# Every 5 s: the guest's clock and the step to scratch/now; a step that
# has lasted HUNG s while a task stays blocked is a hung state.
watch_cell() {
  local step="" since t doing phase blocked pid name trace nudged="" q reads writes r2 w2
  since=$(clock)
  while :; do
    t=$(clock)
    doing=$(cat $work/doing 2>/dev/null)
    phase=$(cat $work/phase 2>/dev/null)
    if [ "$doing|$phase" != "$step" ]; then
      step="$doing|$phase"
      since=$t
    fi
    echo "$t ${doing:-recording the run}${phase:+: ${phase#* }} (for $(awk "BEGIN { print int($t - $since) }") s)" \
      >"$scratch/now"
    # Requests a disk has had in flight since the step began: one read of
    # its own sent to that disk, which makes the device look at its queue
    # again and the guest at the device's answers (a notice of either way
    # lost leaves them waiting for good; seen under emulation on a busy
    # host, always on the snapshot's COW disk). In the log: what it freed.
    if [ -n "$doing" ] && [ "$nudged" != "$step" ] &&
       awk "BEGIN { exit !($t - $since >= ${NUDGE:-15}) }"; then
      nudged=$step
      for q in /sys/block/vd*; do
        read -r reads writes <"$q/inflight"
        [ $((reads + writes)) -gt 0 ] || continue
        dd if=/dev/${q##*/} of=/dev/null bs=4096 count=1 iflag=direct status=none &
        sleep 2
        read -r r2 w2 <"$q/inflight"
        progress "nudge: ${q##*/} had $reads reads and $writes writes in flight for $(awk "BEGIN { print int($t - $since) }") s at $doing, ${phase#* }; after one read of its own: $r2 and $w2"
      done
    fi
    blocked_tasks >$work/blocked
    blocked=$(cat $work/blocked)
    # Hung: one step for HUNG s with a task blocked in the kernel, or for
    # twice as long in any case.
    if [ -n "$doing" ] && awk -v age="$(awk "BEGIN { print $t - $since }")" -v hung="$HUNG" \
         -v blocked="${blocked:+1}" 'BEGIN { exit !(age >= 2 * hung || (blocked && age >= hung)) }'; then
      pid="" name="no task"
      read -r pid name <<<"$blocked"
      trace=$(awk '{ print $2 }' "/proc/$pid/stack" 2>/dev/null | head -12 | tr '\n' ' ')
      {
        dmesg
        echo "-- requests in flight (read write), the block layer's view of each disk:"
        for q in /sys/block/*/inflight; do echo "$q: $(cat "$q")"; done
        mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null
        for q in /sys/kernel/debug/block/vd*/hctx0; do
          for f in busy dispatch dispatched queued run tags; do echo "$q/$f: $(cat "$q/$f" 2>/dev/null | head -5 | tr '\n' ' ')"; done
        done
      } >"$scratch/hung-dmesg.log" 2>&1
      echo "$(cat $work/current)hung: ${phase#* } for $(awk "BEGIN { print int($t - $since) }") s," \
        "$name blocked in the kernel: ${trace:-no stack}" >>"$scratch/states.txt.part"
      echo $(($(cat $work/number) + 1)) >"$scratch/next"
      rm -f "$scratch/current"
      progress "hung: $doing, ${phase#* }; $name ($pid) blocked: $trace"
      echo "hung: $doing, ${phase#* }; $name ($pid) blocked: $trace" >"$scratch/hung"
      sync
      echo o >/proc/sysrq-trigger  # the host stops the machine too
      return
    fi
    sleep 5
  done
}
watch_cell &

if [ ! -f "$saved/plan" ]; then
  progress "recording the run"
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
    f2fs) mkfs.f2fs -q -f -t 0 $lw ;;
    vfat) mkfs.vfat $lw >/dev/null ;;
    exfat) mkfs.exfat $lw >/dev/null ;;
  esac || fail "mkfs.$FS failed"
  dm message lw 0 mark mkfs
  mount -t "$FS" $lw /mnt || fail "the new $FS does not mount"
  mkdir /mnt/board /mnt/outside /mnt/outside/deeper /mnt/load
  printf 'the board program, not written by the run\n' >/mnt/outside/bbs.cfg
  head -c 70000 /dev/urandom >/mnt/outside/deeper/users.dat
  links=-
  [ "$MODE" = linked ] && { mkdir /mnt/links; links=/mnt/links; }
  mkdir -p $work/old $work/new
  [ "$MODE" = new ] || "$REPLAY" board /mnt/board $links $work/old "$USERS" || fail "old files not made"
  cp -a /mnt/outside $work/outside
  # The board as it was before the run on the disk for good: written out
  # and a cache flush sent to the disk (a flush of the device itself: vfat
  # sends none, so without it log-writes holds every write of the cell as
  # one that a cut may still lose, the old files' too).
  sync
  dd if=/dev/null of=$lw conv=notrunc,fsync status=none || fail "no flush of the disk"
  dm message lw 0 mark run

  if [ "$LOAD" = fsync ]; then
    "$REPLAY" fsync-loop /mnt/load/busy $work/stop-load &
    loader=$!
  fi
  case $MODE in over) how=--over-write ;; *) how=--append ;; esac
  start=$EPOCHREALTIME
  "$QUORVEX" -q -C /mnt/board --users "$USERS" $how --message "$MESSAGE"
  status=$?
  # The run has ended well, every flush point returned: the mark goes into
  # the log at once, behind every write that is on the disk for good now
  # (a write that completed without a flush comes later, with the flush
  # that takes it). Every state that holds what lies before it must have
  # each message file whole with the new record.
  [ $status = 0 ] && { dm message lw 0 mark ended || fail "no mark at the run's end"; }
  echo "run: status $status in $(awk "BEGIN { print $EPOCHREALTIME - $start }") s"
  [ $status = 0 ] || fail "the run failed"
  if [ "$LOAD" = fsync ]; then
    touch $work/stop-load
    wait $loader
  fi
  cp -a /mnt/board/. $work/new/
  umount /mnt || fail "umount after the run"
  dd if=/dev/null of=$lw conv=notrunc,fsync status=none || fail "no flush of the disk"
  dm message lw 0 mark end
  dm remove lw || fail "the log-writes target cannot be removed"

  "$REPLAY" plan $log run end "$BUDGET" "$SEED" ended >$work/plan || fail "no plan"
  echo "plan: $(wc -l <$work/plan) states of $("$REPLAY" list $log | wc -l) log entries"
  mkdir -p "$saved.part"
  cp -a $work/old $work/new $work/outside $work/plan "$saved.part/" || fail "the run's files not kept"
  mv "$saved.part" "$saved"
  : >"$scratch/states.txt.part"
  echo 1 >"$scratch/next"
else
  cp -a "$saved/." $work/ || fail "the run's files not read back"
  echo "cell: a new machine goes on from state $(cat "$scratch/next")"
fi

next=$(cat "$scratch/next")
total=$(wc -l <$work/plan)
[ "$KIND" = moved ] && export CRASH_MOVED=1
checking=$EPOCHREALTIME
at=0
number=0

# The state PREFIX [EXTRA...] of the run checked (with the second log in
# $CRASH_THEN, if any); prints the check's line. A state of a kind that
# ends in "ended" holds all the run had put on the disk when it ended: its
# files must be the new ones (crash_replay's plan says which).
check_state() { # prefix kind extra...
  local prefix=$1 ended=0
  case $2 in *ended) ended=1 ;; esac
  shift 2
  CRASH_ENDED=$ended CRASH_HOOK=$HOOK QUORVEX=$QUORVEX USERS=$USERS "$REPLAY" state "$FS" $log \
    $base $cow /mnt "$USERS" $work/old $work/new $work/outside $at "$prefix" "$@"
}

# A cut during the recovery: the recovery command's writes on the state
# recorded, their states planned and each checked (after the recovery the
# next run starts with). One line each: the run's state / the recovery's.
check_recovery() { # prefix kind extra...
  local prefix=$1 kind=$2 recorded plan rprefix rkind rextra result
  shift 2
  # shellcheck disable=SC2068
  recorded=$(CRASH_HOOK=$HOOK QUORVEX=$QUORVEX USERS=$USERS "$REPLAY" record-recovery "$FS" $log \
    $base $cow $recovery_log /mnt $at "$prefix" "$@") ||
    { echo "$(cat $work/current)broken 0 files: [recording the recovery: $recorded]" >>"$scratch/states.txt.part"; return; }
  at=$prefix
  plan=$("$REPLAY" plan $recovery_log recovery end "$RECOVERY_BUDGET" "$SEED") || fail "no plan of the recovery"
  echo "state $prefix $kind: the recovery: $recorded; $(echo "$plan" | wc -l) states of it"
  while read -r rprefix rkind rextra; do
    # shellcheck disable=SC2086
    result=$(CRASH_THEN="$recovery_log $rprefix $rextra" check_state "$prefix" "$kind" "$@")
    [ $? -le 1 ] || fail "state $prefix $kind / $rprefix $rkind cannot be checked: $result"
    echo "$(cat $work/current)/ $rprefix $rkind ${rextra:+(+$(echo $rextra | wc -w) writes) }$result" \
      >>"$scratch/states.txt.part"
  done <<<"$plan"
  progress "state $number of $total, $prefix $kind: its recovery's $(echo "$plan" | wc -l) states checked"
}

# The run's states for the recovery: RECOVERY_STATES of them, evenly spread.
if [ "$KIND" = recovery ]; then
  awk -v n="$RECOVERY_STATES" -v total="$total" \
    'BEGIN { for (k = 0; k < n && k < total; k++) pick[int(k * total / (n < total ? n : total)) + 1] = 1 }
     pick[NR]' $work/plan >$work/plan.recovery
  mv $work/plan.recovery $work/plan
  total=$(wc -l <$work/plan)
fi

while read -r prefix kind extra; do
  number=$((number + 1))
  [ $number -lt "$next" ] && continue
  # One crash_replay per state: the log replayed onto the base up to the
  # state, a snapshot of it with the state's extra writes, mounted, the
  # recovery command, the check (crash_replay.cpp says how). The base
  # holds the log up to $at; a new machine's base is empty again.
  echo $number >$work/number
  echo "$prefix $kind ${extra:+(+$(echo $extra | wc -w) writes) }" >$work/current
  printf '%s\t%s' $number "$(cat $work/current)" >"$scratch/current"
  echo "state $number of $total ($prefix $kind)" >$work/doing
  if [ "$KIND" = recovery ]; then
    # shellcheck disable=SC2086
    check_recovery "$prefix" "$kind" $extra
  else
    # shellcheck disable=SC2086
    result=$(check_state "$prefix" "$kind" $extra)
    [ $? -le 1 ] || fail "state $prefix $kind cannot be checked: $result"
    echo "$(cat $work/current)$result" >>"$scratch/states.txt.part"
    progress "state $number of $total, $prefix $kind: $result"
  fi
  [ "$prefix" -gt "$at" ] && at=$prefix
  echo $((number + 1)) >"$scratch/next"
  rm -f "$scratch/current"
done <$work/plan
rm -f $work/doing
mv "$scratch/states.txt.part" "$scratch/states.txt"
echo "cell: done; the states checked in $(awk "BEGIN { print $EPOCHREALTIME - $checking }") s"
progress "done"
