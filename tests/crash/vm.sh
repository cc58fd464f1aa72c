# The crash test's virtual machine, made at run time from what the host has
# (sourced by run.sh): Debian's kernel from /boot, an initramfs of
# busybox-static, the modules the test needs from /lib/modules and init.sh,
# and qemu-system-x86_64 with KVM where /dev/kvm can run that kernel, else
# with software emulation (TCG).

# Prints the newest kernel in /boot whose modules are installed.
crash_kernel() {
  local k v
  for k in $(ls -v /boot/vmlinuz-* 2>/dev/null | sort -rV); do
    v=${k#/boot/vmlinuz-}
    [ -r "$k" ] && [ -f "/lib/modules/$v/modules.dep" ] && { echo "$k"; return 0; }
  done
  return 1
}

# The modules, each after those it needs (modules.dep lists a module's
# needs, the ones it needs first last), as paths under /lib/modules/VERSION.
crash_module_order() {  # version, module names...
  local dir=/lib/modules/$1; shift
  declare -A seen=()
  local order=()
  add() {
    local path=$1 line deps i
    [ -n "${seen[$path]:-}" ] && return 0
    seen[$path]=1
    line=$(grep -m1 "^$path:" "$dir/modules.dep") || return 0
    read -ra deps <<<"${line#*:}"
    for ((i = ${#deps[@]} - 1; i >= 0; i--)); do add "${deps[i]}"; done
    order+=("$path")
  }
  local m path
  for m in "$@"; do
    path=$(grep -m1 -E "(^|/)(${m}|${m//-/_})\.ko(\.[a-z]+)?:" "$dir/modules.dep" | cut -d: -f1) || true
    [ -n "$path" ] && add "$path"
  done
  printf '%s\n' "${order[@]}"
}

# Makes DIR/initramfs.cpio for the kernel's version.
crash_make_initramfs() {  # dir, version, init script
  local dir=$1 version=$2 init=$3 root=$1/initramfs m name
  rm -rf "$root"
  mkdir -p "$root"/{bin,proc,sys,dev,modules}
  cp /bin/busybox "$root/bin/busybox"
  for name in sh mount insmod sed poweroff mkdir chroot sync cat echo; do
    ln -s busybox "$root/bin/$name"
  done
  cp "$init" "$root/init"
  chmod 755 "$root/init"
  : >"$root/modules.order"
  # crc32c, sha256, blake2b, xxhash and crc32 are what ext4, XFS, Btrfs and
  # f2fs ask the kernel's crypto layer for; the nls tables are the FAT
  # file systems' character sets; the rest is the disks, 9p and
  # device-mapper.
  for m in $(crash_module_order "$version" virtio_pci virtio_blk 9pnet_virtio 9p \
               crc32c_generic crc32c-intel sha256_generic blake2b_generic xxhash_generic \
               crc32_generic dm-mod dm-log-writes dm-snapshot ext4 xfs btrfs f2fs \
               nls_cp437 nls_ascii nls_iso8859-1 nls_utf8 fat vfat exfat); do
    name=$(basename "$m")
    case "$name" in
      *.ko.xz) xz -dc "/lib/modules/$version/$m" >"$root/modules/${name%.xz}"; name=${name%.xz} ;;
      *.ko.zst) zstd -qdc "/lib/modules/$version/$m" >"$root/modules/${name%.zst}"; name=${name%.zst} ;;
      *.ko.gz) gzip -dc "/lib/modules/$version/$m" >"$root/modules/${name%.gz}"; name=${name%.gz} ;;
      *) cp "/lib/modules/$version/$m" "$root/modules/$name" ;;
    esac
    echo "$name" >>"$root/modules.order"
  done
  (cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$dir/initramfs.cpio"
}

# Boots the VM once: runs JOB (a script in the host's root) with the scratch
# folder as its argument; the console goes to LOG. Extra arguments are
# qemu's (the disks). Ends with timeout's status when it takes too long.
# The host does not judge a machine by its files' times but by what the
# guest says of itself in SCRATCH/now, "CLOCK STEP (for N s)" every 5 s
# of its own clock (cell.sh): a machine that reports a hung state
# (SCRATCH/hung) is stopped at once (status 125); one whose clock stands
# still for CRASH_STALL host seconds (default 300; also before it first
# says anything), or that reports one step for CRASH_STALL of its own
# seconds, is stopped with status 124: a slow machine's clock and steps
# move on, a hung one's do not.
crash_boot() {  # accel, kernel, initramfs, scratch, job, log, timeout-s, qemu args...
  local accel=$1 kernel=$2 initrd=$3 scratch=$4 job=$5 log=$6 limit=$7; shift 7
  local machine=(-accel tcg,tb-size=64 -cpu max)
  [ "$accel" = kvm ] && machine=(-accel kvm -cpu host)
  rm -f "$scratch/now" "$scratch/hung"
  # The disks without virtio's event index: with it, under emulation on a
  # busy host, a disk's requests (4 to 256 at once, always on the COW disk
  # of the snapshot) were left in flight for good, qemu idle and the guest
  # waiting, and a state's mount hung; some 5 times in 7 runs of the four
  # XFS cells side by side, and in none of 10 since.
  timeout --foreground -k 5 "$limit" qemu-system-x86_64 "${machine[@]}" -m 512 -smp 1 \
    -display none -monitor none -serial stdio -no-reboot -nodefaults \
    -kernel "$kernel" -initrd "$initrd" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 crashjob=$job crashscratch=$scratch" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs local,path="$scratch",mount_tag=scratch,security_model=none,multidevs=remap \
    -global virtio-blk-pci.event_idx=off "$@" </dev/null >"$log" 2>&1 &
  local vm=$! stall=${CRASH_STALL:-300} now clock="" seen=$SECONDS step_s why=""
  # Looked at each time the machine has run 5 more seconds, or at its end.
  while ! timeout 5 tail --pid="$vm" -f /dev/null; do
    now=$(head -c 300 "$scratch/now" 2>/dev/null)
    if [ -n "$now" ] && [ "${now%% *}" != "$clock" ]; then
      clock=${now%% *}
      seen=$SECONDS
    fi
    step_s=${now##*(for }
    step_s=${step_s%% *}
    if [ -f "$scratch/hung" ]; then
      why="reported a hung state: $(head -c 300 "$scratch/hung")"
    elif [ $((SECONDS - seen)) -gt "$stall" ]; then
      why="stalled: the guest's clock stood still for $stall s${now:+ at: $now}"
    elif [[ $step_s =~ ^[0-9]+$ ]] && [ "$step_s" -gt "$stall" ]; then
      why="stalled: no progress for $stall s of the guest's clock: $now"
    else
      continue
    fi
    echo "crash-vm: $why" >>"$log"
    pkill -KILL -P "$vm" 2>/dev/null
    kill -KILL "$vm" 2>/dev/null
    wait "$vm" 2>/dev/null
    [ -f "$scratch/hung" ] && return 125
    return 124
  done
  wait "$vm"
}

# Prints io_uring when qemu opens a disk with it here, else threads (qemu's
# pool of workers). Either way a machine's requests were seen left in
# flight for good while the disks used virtio's event index (see
# crash_boot); io_uring is the way the suite was checked without it.
crash_aio() {  # scratch
  truncate -s 1M "$1/aio-probe.img"
  timeout 2 qemu-system-x86_64 -accel tcg -display none -monitor none -serial none -nodefaults -S \
    -drive "file=$1/aio-probe.img,if=virtio,format=raw,cache=unsafe,aio=io_uring" >/dev/null 2>&1
  local status=$?
  rm -f "$1/aio-probe.img"
  [ $status = 124 ] && echo io_uring || echo threads
}

# Prints kvm when /dev/kvm boots the kernel to its first process within a
# few seconds, else tcg. CRASH_ACCEL=kvm or tcg decides without a probe.
crash_accel() {  # kernel, initramfs, scratch
  case "${CRASH_ACCEL:-auto}" in
    kvm|tcg) echo "$CRASH_ACCEL"; return ;;
  esac
  if [ -w /dev/kvm ] && crash_boot kvm "$1" "$2" "$3" probe "$3/kvm-probe.log" 10 &&
     grep -q 'crash-vm: probe ok' "$3/kvm-probe.log"; then
    echo kvm
  else
    echo tcg
  fi
}
