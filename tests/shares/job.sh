#!/bin/bash
# The share test inside the virtual machine (as root, in the host's root
# read-only over 9p, started by tests/crash/init.sh): an ext4 disk exported
# over NFS (knfsd) and SMB3 (Samba) to clients in the same machine over
# loopback, then the rows (tests/shares/rows) one after another, and with
# MEASURE=1 the timings of 500-user runs and the calls they make. $1 is the
# scratch folder (read-write over 9p): it holds shares.env and gets
# job.log, results.txt (a line a row: name, ok or broken, what was seen),
# rows/NAME/ (the board's log, the runs' standard error, the check's list
# of faults and the first broken files) and measure.txt.
set -u
scratch=$1
. "$scratch/shares.env"   # QUORVEX BOARD ROWS_FILE ROWS USERS RUNS MEASURE MEASURE_USERS TRACE
exec >"$scratch/job.log" 2>&1
fail() { echo "shares: $*"; exit 1; }
# Waits until a command succeeds: up to LIMIT seconds, a try every tenth.
wait_for() {  # limit, command...
  local until=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}

at=/run/shares
export_dir=$at/export
mkdir -p $at/{export,v3,v3b,v4,v4b,smb,smbb,smbn,ref,nfs,samba} || fail "no $at"
[ -e /dev/fd ] || ln -s /proc/self/fd /dev/fd
ip link set lo up || fail "no loopback"
hostname shares-vm

# The modules, loaded now rather than on the first request.
for m in ext4 nfsd nfs nfsv3 nfsv4 cifs cmac ccm gcm aes_generic sha256_generic sha512_generic \
         md5 hmac ecb; do
  modprobe "$m" 2>/dev/null || echo "shares: module $m not loaded"
done

mkfs.ext4 -q -F -E nodiscard /dev/vda || fail "mkfs.ext4"
mount -t ext4 /dev/vda $export_dir || fail "the export's disk does not mount"

# --- the NFS server: its state on a tmpfs, lease and grace times of 10 s.
cp -a /var/lib/nfs/. $at/nfs/
mount --bind $at/nfs /var/lib/nfs
: >$at/exports
mount --bind $at/exports /etc/exports
mount -t rpc_pipefs sunrpc /var/lib/nfs/rpc_pipefs 2>/dev/null
mount -t nfsd nfsd /proc/fs/nfsd || fail "no nfsd file system"
echo 10 >/proc/fs/nfsd/nfsv4leasetime
echo 10 >/proc/fs/nfsd/nfsv4gracetime
echo 10 >/proc/sys/fs/nfs/nlm_grace_period 2>/dev/null
rpcbind -w || fail "rpcbind"
rpc.statd --no-notify || fail "rpc.statd"
exportfs -i -o rw,sync,no_subtree_check,no_root_squash,insecure,fsid=0 127.0.0.1:$export_dir ||
  fail "exportfs"
rpc.mountd || fail "rpc.mountd"
rpc.nfsd 8 || fail "rpc.nfsd"

# --- the SMB server: Samba with its own smb.conf, every folder on a tmpfs.
s=$at/samba
mkdir -p $s/{private,lock,state,cache,pid,ncalrpc,bind,log}
cat >$s/smb.conf <<EOF
[global]
  server role = standalone server
  interfaces = 127.0.0.1/8
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB3
  private dir = $s/private
  lock directory = $s/lock
  state directory = $s/state
  cache directory = $s/cache
  pid directory = $s/pid
  ncalrpc dir = $s/ncalrpc
  binddns dir = $s/bind
  log file = $s/log/%m.log
  passdb backend = tdbsam
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[board]
  path = $export_dir
  read only = no
EOF
mount --bind $s /var/lib/samba 2>/dev/null
printf 'board\nboard\n' | smbpasswd -c $s/smb.conf -s -a root >/dev/null || fail "smbpasswd"
smbd -D -s $s/smb.conf -l $s/log || fail "smbd"

# --- the clients.
# The second machine's mounts: a client of its own (another address of the
# server, so the kernel keeps a client apart from the first one's, with
# nosharecache its own caches), made under another host name (an NFSv4
# client is known to the server by it; with the same name the server would
# take the two for one, and the kernel would merge them).
mount -t nfs -o vers=3 127.0.0.1:$export_dir $at/v3 || fail "NFSv3 mount"
mount -t nfs -o vers=4.2 127.0.0.1:/ $at/v4 || fail "NFSv4.2 mount"
unshare --uts sh -c "hostname shares-second &&
  mount -t nfs -o vers=3,nosharecache 127.0.0.2:$export_dir $at/v3b &&
  mount -t nfs -o vers=4.2,nosharecache 127.0.0.2:/ $at/v4b" || fail "the second machine's NFS mounts"
cifs=username=root,password=board,vers=3.1.1
wait_for 30 smbclient -s $s/smb.conf //127.0.0.1/board -U root%board -c ls ||
  fail "smbd does not answer"
mount -t cifs -o $cifs //127.0.0.1/board $at/smb || fail "SMB3 mount"
mount -t cifs -o $cifs,nosharesock //127.0.0.1/board $at/smbb || fail "second SMB3 mount"
mount -t cifs -o $cifs,nosharesock,nobrl //127.0.0.1/board $at/smbn || fail "SMB3 nobrl mount"
# The servers' grace periods are over once a lock taken on each NFS mount is given.
touch $export_dir/ready
for m in v3 v3b v4 v4b smb smbb smbn; do
  wait_for 60 flock -n -s $at/$m/ready true || fail "no lock on $m"
done
rm $export_dir/ready
echo "shares: serving after $SECONDS s ($(nproc) cores, $(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo) MiB)"

# The records as the run writes them: appended, and into a new file.
msg=$scratch/message.txt
: >$at/ref/1.bbs
"$QUORVEX" -q -C $at/ref --users 1 --append --message "$msg" && mv $at/ref/1.bbs $at/rec-append &&
  "$QUORVEX" -q -C $at/ref --users 1 --over-write --message "$msg" &&
  mv $at/ref/1.bbs $at/rec-over || fail "no reference records"

# A command of a row, with TRACE=1 under strace: its file calls, each with
# its time, into the row's trace.NAME.
traced() {  # trace file, command...
  local out=$1; shift
  if [ "${TRACE:-0}" = 1 ]; then
    strace -f -tt -T -v -y -e trace=%file,%desc,flock,fcntl -o "$out" "$@"
  else
    "$@"
  fi
}

share_dir() {  # share
  case $1 in server) echo $export_dir ;; *) echo $at/$1 ;; esac
}
second_of() {  # share
  case $1 in v3) echo v3b ;; v4) echo v4b ;; *) echo smbb ;; esac
}

# One row: prints "NAME ok|broken what was seen" into results.txt.
run_row() {  # name share mode board does lock holds
  local name=$1 share=$2 mode=$3 board=$4 does=$5 lock=$6 holds=$7
  local dir=$export_dir/$name work=$scratch/rows/$name where
  mkdir -p "$dir" "$work"
  "$BOARD" old "$dir" "$USERS" || fail "old files of $name"
  case $board in
    same) where=$share ;;
    second) where=$(second_of "$share") ;;
    *) where=$board ;;
  esac
  local log=- pid=
  if [ "$board" != none ]; then
    log=$work/board.log
    traced "$work/trace.board" "$BOARD" run "$(share_dir "$where")/$name" "$USERS" "$does" \
      "${lock/-/none}" b1 "$work/stop" "$log" &
    pid=$!
    wait_for 30 grep -q '^# started' "$log" || fail "the board of $name does not start"
  fi
  # Over-writing, a second board on the server only looks at the names, as
  # fast as it can, counting those missing.
  local watcher=
  if [ "$mode" = over ]; then
    "$BOARD" run "$dir" "$USERS" watch none w1 "$work/stop" "$work/watch.log" &
    watcher=$!
    wait_for 30 grep -q '^# started' "$work/watch.log" || fail "the watcher of $name does not start"
  fi
  local how=--append rec=$at/rec-append
  [ "$mode" = over ] && how=--over-write rec=$at/rec-over
  # RUNS batch runs one after another, while the board goes on; the first
  # that fails ends the row.
  local start=$EPOCHREALTIME status=0 run
  for ((run = 1; run <= RUNS && status == 0; run++)); do
    traced "$work/trace.run$run" timeout -k 10 300 "$QUORVEX" -q -C "$at/$share/$name" \
      --users "$USERS" $how --message "$msg" 2>>"$work/stderr"
    status=$?
  done
  local took=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
  touch "$work/stop"
  [ -n "$pid" ] && wait "$pid"
  [ -n "$watcher" ] && wait "$watcher"
  local check missing=0 lines=0 err
  check=$("$BOARD" check "$dir" "$USERS" "${how#--}" "$rec" "$log" "$RUNS" 2>"$work/check.txt")
  local check_status=$?
  # The first files that broke, kept beside the row's logs as they are.
  grep -o '^[0-9]*\.bbs' "$work/check.txt" | head -3 | while read -r f; do
    cp "$dir/$f" "$work/$f" 2>/dev/null
  done
  local f n m
  for f in "$log" "$work/watch.log"; do
    [ -f "$f" ] || continue
    read -r _ _ n _ m _ <<<"$(tail -1 "$f")"
    [ "${n:-0}" -gt 0 ] && lines=$n
    missing=$((missing + ${m:-0}))
  done
  err=$(head -1 "$work/stderr")
  local broken=() verdict
  [ "$status" = 0 ] || broken+=("status $status${err:+ \"$err\"}")
  [ "$check_status" = 0 ] || broken+=("$check")
  [ "${missing:-0}" = 0 ] || broken+=("a name missing $missing times")
  [ ${#broken[@]} -eq 0 ] && [ -n "$err" ] && broken+=("standard error \"$err\"")
  if [ "$holds" = said ]; then
    # What no client can see holds when the run says it (naming the lock a
    # board there must take); the loss is shown either way.
    local seen="${broken[*]:-nothing lost}"
    # The run, or the check a SysOp runs on the directory (--check).
    "$QUORVEX" --check -C "$at/$share/$name" >"$work/check-said.txt" 2>&1
    if grep -qiE 'fcntl|lockf' "$work/stderr" "$work/check-said.txt"; then
      verdict="ok (said \"$err\"; $seen)"
    else
      verdict="broken not said; $(printf '%s; ' "${broken[@]:-nothing lost}")"
      verdict=${verdict%; }
    fi
  elif [ ${#broken[@]} -eq 0 ]; then
    verdict="ok ($took s, ${lines:-0} board lines)"
  else
    verdict="broken $(printf '%s; ' "${broken[@]}")"
    verdict=${verdict%; }
  fi
  echo "$name $verdict" >>"$scratch/results.txt"
  echo "row $name: status $status in $took s; check: $check; board: $lines lines, $missing missing"
  sed 's/^/  stderr: /' "$work/stderr" | head -5
  head -5 "$work/check.txt" | sed 's/^/  check: /'
}

: >"$scratch/results.txt"
while read -r name share mode board does lock holds _; do
  case " $ROWS " in *" $name "*) ;; *) continue ;; esac
  run_row "$name" "$share" "$mode" "$board" "$does" "$lock" "$holds"
done < <(grep -v '^#' "$ROWS_FILE")

# --- the timings: MEASURE_USERS files, appended then over-written, then
# made new (over-writing and appending), on the VM's own ext4 and on each
# share, with the calls each client made.
# NFS: the mount's per-operation counts in /proc/self/mountstats; SMB: the
# client's SMB2 command counts in /proc/fs/cifs/Stats (all its sessions).
nfs_ops() {  # mount point
  awk -v m="$1" '$1 == "device" { on = ($5 == m) } on && /^[ \t]*[A-Z_0-9]+: [0-9]/ { sub(":", "", $1); print $1, $2 }' \
    /proc/self/mountstats
}
smb_ops() {
  awk '/^[A-Za-z]+: [0-9]+ (sent|total)/ { sub(":", "", $1); n[$1] += $2 } END { for (k in n) print k, n[k] }' \
    /proc/fs/cifs/Stats
}
ops_diff() {  # before after users
  join -a2 <(sort "$1") <(sort "$2") | awk -v u="$3" \
    'NF == 3 && $3 > $2 { printf "%s %.2f, ", $1, ($3 - $2) / u } NF == 2 && $2 > 0 { printf "%s %.2f, ", $1, $2 / u }'
}
if [ "${MEASURE:-0}" = 1 ]; then
  : >"$scratch/measure.txt"
  for share in server v3 v4 smb smbn; do
    "$BOARD" old "$(mkdir -p $export_dir/measure-$share && echo $export_dir/measure-$share)" \
      "$MEASURE_USERS"
    mkdir -p $export_dir/measure-$share-new $export_dir/measure-$share-none
    for what in append over-write new new-append; do
      folder=measure-$share how=$what
      [ $what = new ] && folder=measure-$share-new how=over-write
      # Appending where no file is yet: each name is found missing, and on
      # NFS looked for again (the one case whose calls differ there).
      if [ $what = new-append ]; then
        case $share in smb*) continue ;; esac
        folder=measure-$share-none how=append
      fi
      case $share in
        v3 | v4) nfs_ops "$at/$share" >$at/before ;;
        smb*) smb_ops >$at/before ;;
        *) : >$at/before ;;
      esac
      start=$EPOCHREALTIME
      "$QUORVEX" -q -C "$(share_dir "$share")/$folder" --users "$MEASURE_USERS" --$how \
        --message "$msg" 2>$at/measure-err
      status=$?
      took=$(awk "BEGIN { printf \"%.2f\", $EPOCHREALTIME - $start }")
      case $share in
        v3 | v4) nfs_ops "$at/$share" >$at/after ;;
        smb*) smb_ops >$at/after ;;
        *) : >$at/after ;;
      esac
      echo "$share $what: $took s, status $status; calls per file:" \
        "$(ops_diff $at/before $at/after "$MEASURE_USERS") $(head -1 $at/measure-err)" \
        >>"$scratch/measure.txt"
    done
  done
fi

# Nothing stays: the clients let go before the servers stop.
umount $at/smb $at/smbb $at/smbn $at/v3 $at/v3b $at/v4 $at/v4b
echo "shares: done in $SECONDS s"
