#!/bin/bash
# The share test: one virtual machine (the power-cut test's, tests/crash/vm.sh
# and init.sh) serves an ext4 disk over NFSv3, NFSv4.2 and SMB3 to clients
# in the same machine over loopback, and runs the rows of tests/shares/rows
# there (job.sh): a batch run of this build's quorvex on a share while a
# board (share_board) appends lines to the same files or replaces them
# under a lock, from the same client, a second mount standing for a second
# machine, or the file server itself; then every message file, board line
# and name is checked from the server's side. Prints a table: a row per
# share and case, "ok" or what broke.
#
#   tests/shares/run.sh BUILD-DIR [ROW...]    the rows by name (default: all; none: no row)
#
# Settings (environment):
#   SHARES_REQUIRE   the rows that must hold for the test to pass: "today" (the
#                    default: those the rows file marks as holding today),
#                    "all", or the names, separated by spaces or commas. The
#                    other rows are run and shown, and fail nothing.
#   SHARES_USERS     users per row (default 50)
#   SHARES_RUNS      batch runs one after another in each row (default 3)
#   SHARES_MEASURE   1: also time 500-user runs (SHARES_MEASURE_USERS) on the
#                    VM's ext4 and on each share, with the calls per file
#                    (measure.txt in the scratch folder, and printed)
#   SHARES_SMP       the virtual machine's cores (default 2; 1 or 2)
#   SHARES_TRACE     1: the runs and the boards under strace, each call with
#                    its time (rows/NAME/trace.* in the scratch folder)
#   SHARES_SCRATCH   the scratch folder (default BUILD-DIR/shares-test; emptied first)
#   CRASH_ACCEL      kvm or tcg (default: KVM when a probe boot works within 10 s)
# Status 77: the test cannot run here (it says why): no qemu-system-x86_64,
# no kernel with its modules, no busybox-static, or the share packages
# missing (nfs-kernel-server nfs-common rpcbind samba cifs-utils smbclient
# keyutils). Nothing of them runs on the host: the servers and the mounts
# are all inside the virtual machine.
set -u
build=$(cd "${1:?usage: run.sh BUILD-DIR [ROW...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../crash/vm.sh"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(uname -s)-$(uname -m)" = Linux-x86_64 ] || skip "the virtual machine is an x86_64 Linux one"
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64 (qemu-system-x86)"
kernel=$(crash_kernel) || skip "no readable kernel in /boot with its modules (linux-image-amd64)"
version=${kernel#/boot/vmlinuz-}
file -L /bin/busybox 2>/dev/null | grep -q 'statically linked' || skip "no static /bin/busybox (busybox-static)"
packages="nfs-kernel-server nfs-common rpcbind samba cifs-utils smbclient keyutils"
for tool in rpcbind rpc.statd rpc.mountd rpc.nfsd exportfs mount.nfs smbd smbpasswd smbclient \
            mount.cifs request-key mkfs.ext4 ip flock; do
  PATH=$PATH:/usr/sbin:/sbin command -v $tool >/dev/null || skip "no $tool (the test needs $packages)"
done
for m in nfsd nfsv4 cifs; do
  grep -qE "/$m\.ko" "/lib/modules/$version/modules.dep" || skip "kernel $version has no $m module"
done
for f in quorvex share_board; do
  [ -x "$build/$f" ] || { echo "FAIL: no $build/$f (build it first)"; exit 1; }
done

users=${SHARES_USERS:-50}
smp=${SHARES_SMP:-2}
scratch=${SHARES_SCRATCH:-$build/shares-test}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

# The rows: name, share, ..., today, case (tests/shares/rows).
declare -A share_of=() today_of=() case_of=()
names=()
while read -r name share _ _ _ _ _ today text; do
  names+=("$name")
  share_of[$name]=$share today_of[$name]=$today case_of[$name]=$text
done < <(grep -v '^#' "$here/rows")
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=("${names[@]}")
[ "${rows[*]}" = none ] && rows=()
for r in "${rows[@]}"; do
  [ -n "${share_of[$r]:-}" ] || { echo "FAIL: no row $r in $here/rows"; exit 2; }
done
declare -A required=()
case ${SHARES_REQUIRE:-today} in
  today) for r in "${names[@]}"; do [ "${today_of[$r]}" = holds ] && required[$r]=1; done ;;
  all) for r in "${names[@]}"; do required[$r]=1; done ;;
  *) for r in ${SHARES_REQUIRE//,/ }; do required[$r]=1; done ;;
esac

# The initramfs: busybox, the modules that reach the host's root over 9p
# (the lines of crash_make_initramfs, with fewer modules), the power-cut
# test's init, and a /sbin/modprobe that loads the rest from the host's root.
make_initramfs() {  # dir, version
  local dir=$1 version=$2 root=$1/initramfs m name
  mkdir -p "$root"/{bin,sbin,proc,sys,dev,modules}
  cp /bin/busybox "$root/bin/busybox"
  for name in sh mount insmod sed poweroff mkdir chroot sync cat echo; do
    ln -s busybox "$root/bin/$name"
  done
  cp "$here/../crash/init.sh" "$root/init"
  printf '#!/bin/sh\nexec /bin/chroot /host /sbin/modprobe "$@"\n' >"$root/sbin/modprobe"
  chmod 755 "$root/init" "$root/sbin/modprobe"
  : >"$root/modules.order"
  for m in $(crash_module_order "$version" virtio_pci virtio_blk 9pnet_virtio 9p); do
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

make_initramfs "$scratch" "$version"
accel=$(crash_accel "$kernel" "$scratch/initramfs.cpio" "$scratch")
echo "share test: kernel $version, accel $accel, $smp cores, ${#rows[@]} rows, $users users"
printf '%s\r\n' 'The board will be down on Sunday night for the new disk.' \
  'Your messages are safe: nothing is lost.' '' 'The sysop' >"$scratch/message.txt"
{
  printf 'QUORVEX=%q BOARD=%q ROWS_FILE=%q\n' "$build/quorvex" "$build/share_board" "$here/rows"
  printf 'ROWS=%q USERS=%q RUNS=%q MEASURE=%q MEASURE_USERS=%q TRACE=%q\n' "${rows[*]}" "$users" \
    "${SHARES_RUNS:-3}" "${SHARES_MEASURE:-0}" "${SHARES_MEASURE_USERS:-500}" "${SHARES_TRACE:-0}"
} >"$scratch/shares.env"
truncate -s 1G "$scratch/export.img"

# Stopped from outside (a timeout, Ctrl-C): the virtual machine goes too.
trap 'trap - TERM INT; kill 0' TERM INT
start=$SECONDS
crash_boot "$accel" "$kernel" "$scratch/initramfs.cpio" "$scratch" "$here/job.sh" \
  "$scratch/console.log" 1800 -smp "$smp" -m 768 \
  -drive "file=$scratch/export.img,if=virtio,format=raw,cache=unsafe"
rm -f "$scratch/export.img"
if ! grep -q 'crash-vm: status 0' "$scratch/console.log"; then
  echo "FAIL: the virtual machine did not get to the end; its logs:"
  tail -30 "$scratch/job.log" "$scratch/console.log" 2>/dev/null
  exit 1
fi

declare -A label=([smb]="SMB3" [smbn]="SMB3, nobrl" [v3]="NFSv3" [v4]="NFSv4.2")
echo
echo "| share | case | result |"
echo "|---|---|---|"
failed=0 newly=()
for r in "${rows[@]}"; do
  result=$(sed -n "s/^$r //p" "$scratch/results.txt")
  note=""
  if [ -z "$result" ]; then
    result="not run (see $scratch/job.log)"
    failed=$((failed + 1))
  elif [ -n "${required[$r]:-}" ]; then
    [ "${result%% *}" = ok ] || failed=$((failed + 1))
  else
    note=" (not required)"
    [ "${result%% *}" = ok ] && newly+=("$r")
  fi
  echo "| ${label[${share_of[$r]}]} | $r: ${case_of[$r]} | $result$note |"
done
if [ "${SHARES_MEASURE:-0}" = 1 ]; then
  echo
  echo "Timings, ${SHARES_MEASURE_USERS:-500} users (server: the VM's own ext4):"
  cat "$scratch/measure.txt"
fi
echo "share test: $((SECONDS - start)) s; the log in $scratch/job.log"
[ ${#newly[@]} -eq 0 ] || echo "NOTE: rows not required that hold now: ${newly[*]}"
[ $failed -eq 0 ] || { echo "FAIL: $failed required rows do not hold"; exit 1; }
exit 0
