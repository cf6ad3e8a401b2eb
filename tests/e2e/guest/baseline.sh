#!/bin/sh
# The installer's heavy work done by hand with the same tools on a second, identical disk of the
# same machine: the reference its own run is compared with. Prints "<name> <seconds>" lines.
# Usage: baseline.sh DISK   (Legacy BIOS layout, like the installer on that machine)
disk=$1
[ -b "$disk" ] || {
  echo "no disk $disk" >&2
  exit 1
}
case $disk in *[0-9]) sep=p ;; *) sep= ;; esac
mnt=/mnt/baseline

now() {
  read -r up _ </proc/uptime
  echo "$up"
}
timed() {
  name=$1
  shift
  t0=$(now)
  "$@" >/dev/null
  rc=$?
  t1=$(now)
  echo "$name $(echo "$t0 $t1" | awk '{ printf "%.2f", $2 - $1 }') rc=$rc"
}
flush() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
partition() {
  mib=$(($(cat "/sys/block/${disk##*/}/size") / 2048))
  swap=$((mib / 10))
  [ "$swap" -gt 4096 ] && swap=4096
  printf 'label: gpt\nsize=1M, type=21686148-6449-6E6F-744E-656564454649, name=bios_boot\nsize=%sM, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F, name=swap\ntype=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root\n' "$swap" |
    sfdisk --force "$disk" && partprobe "$disk"
}
# -xx as the installer: live-boot mounts the medium again below /usr/lib/live/mount.
copy_usr() { rsync -a -xx /usr/ "$mnt/usr/" && flush; }
copy_etc() {
  rsync -a --exclude=passwd --exclude=shadow --exclude=group --exclude=gshadow \
    --exclude=subuid --exclude=subgid --exclude=hostname --exclude=hosts /etc/ "$mnt/etc/" && flush
}
copy_kernel() {
  mkdir -p "$mnt/boot" "$mnt/usr/lib/modules"
  find /boot -maxdepth 1 -type f -exec cp {} "$mnt/boot/" \;
  rsync -a --exclude=build --exclude=source /lib/modules/ "$mnt/usr/lib/modules/" && flush
}

flush
start=$(now)
timed partition partition
timed mkswap mkswap -L swap "$disk${sep}2"
timed mkfs.ext4 mkfs.ext4 -F -L quenvora "$disk${sep}3"
mkdir -p "$mnt"
timed mount mount "$disk${sep}3" "$mnt"
timed rsync-usr copy_usr
timed rsync-etc copy_etc
timed copy-kernel copy_kernel
timed grub-install grub-install --target=i386-pc --boot-directory="$mnt/boot" "$disk"
timed umount umount "$mnt"
flush
echo "total $(echo "$start $(now)" | awk '{ printf "%.2f", $2 - $1 }')"
