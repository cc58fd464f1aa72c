#!/bin/sh
# The first process of the crash test's virtual machine (busybox, in the
# initramfs that vm.sh makes). It loads the modules, mounts the host's root
# read-only and the test's scratch folder read-write over 9p, runs the job
# named on the kernel command line in the host's root (so the VM runs the
# host's own programs), prints its status and powers off.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "crash-vm: up"
arg() { sed -n "s/.*\bcrash$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
job=$(arg job)
scratch=$(arg scratch)
if [ "$job" = probe ]; then
  echo "crash-vm: probe ok"
  poweroff -f
fi
while read -r m; do
  insmod "/modules/$m" 2>/dev/null || echo "crash-vm: module $m not loaded"
done </modules.order
# No writeback throttling on the disks: under emulation on a busy host its
# latency targets are missed all the time, and it holds writes back behind
# any request that is slow to come back (a replayed XFS state's mount was
# first seen hung in wbt_wait, behind requests left in flight: see
# crash_boot in vm.sh). The kernel's report of a task blocked for half a
# minute goes to the console.
for q in /sys/block/vd*/queue; do
  echo 0 >"$q/wbt_lat_usec" 2>/dev/null || echo "crash-vm: writeback throttling stays on for $q"
done
echo 30 >/proc/sys/kernel/hung_task_timeout_secs 2>/dev/null
mkdir -p /host
opts=trans=virtio,version=9p2000.L,msize=512000
if ! mount -t 9p -o "$opts,cache=loose,ro" hostroot /host; then
  echo "crash-vm: the host's root cannot be mounted"
  poweroff -f
fi
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mount -t devtmpfs dev /host/dev
# A fresh /tmp; the folders of the host's own /tmp that the job and the
# scratch folder stand in (a CI clone, its build) are put back into it.
mkdir -p /hosttmp
mount -o bind /host/tmp /hosttmp
mount -t tmpfs tmp /host/tmp
for p in "$job" "$scratch"; do
  case $p in /tmp/?*) ;; *) continue ;; esac
  top=${p#/tmp/}
  top=${top%%/*}
  [ -d "/host/tmp/$top" ] && continue
  mkdir -p "/host/tmp/$top"
  mount -o bind "/hosttmp/$top" "/host/tmp/$top" || echo "crash-vm: /tmp/$top not reached"
done
mount -t tmpfs run /host/run
mkdir -p "/host$scratch"
mount -t 9p -o "$opts" scratch "/host$scratch"
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp \
  chroot /host /bin/bash "$job" "$scratch"
echo "crash-vm: status $?"
sync
poweroff -f
