#!/bin/sh
# The installer's heavy work done by hand with the same tools on a second, identical disk of the
# same machine: the reference its own run is compared with. Prints "<name> <seconds>" lines, and
# "initramfs-modules <count>" and "initramfs-bytes <size>".
# Usage: baseline.sh DISK   (Legacy BIOS layout, like the installer on that machine)
disk=$1
[ -b "$disk" ] || {
  echo "no disk $disk" >&2
  exit 1
}
mnt=/mnt/baseline

# The timing starts no process while the work runs (under TCG each start costs tens of
# milliseconds, which the installer's side does not pay): the uptime goes into $up, the times are
# kept and printed at the end.
clock() { read -r up _ </proc/uptime; }
times=
timed() {
  name=$1
  shift
  clock
  t0=$up
  "$@" >/dev/null
  rc=$?
  clock
  times="$times$name $t0 $up rc=$rc
"
}
# The partition named NAME in the table just written, by the name the kernel read from it (each
# partition's uevent has its PARTNAME): the steps follow the table, not numbers of their own.
# Reads files only, starting no process, unless udev is still reading the new table again (it
# drops the disk's partitions and adds them back): then it waits for them, up to 10 s.
# Sets $dev. Usage: named_partition NAME
named_partition() {
  dev=
  tries=0
  while [ -z "$dev" ] && [ "$tries" -lt 100 ]; do
    [ "$tries" -gt 0 ] && sleep 0.1
    tries=$((tries + 1))
    for p in /sys/block/"${disk##*/}"/"${disk##*/}"*; do
      [ -r "$p/uevent" ] || continue
      while IFS= read -r line; do
        [ "$line" = "PARTNAME=$1" ] && dev=/dev/${p##*/}
      done <"$p/uevent"
    done
  done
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
# The installer's flags: hard links, ACLs and extended attributes (file capabilities) kept; -xx as
# the installer: live-boot mounts the medium again below /usr/lib/live/mount.
copy_usr() { rsync -a -H -A -X -xx /usr/ "$mnt/usr/" && flush; }
copy_etc() {
  rsync -a -H -A -X -xx --exclude=passwd --exclude=shadow --exclude=group --exclude=gshadow \
    --exclude=subuid --exclude=subgid --exclude=hostname --exclude=hosts /etc/ "$mnt/etc/" && flush
}
copy_kernel() {
  mkdir -p "$mnt/boot" "$mnt/usr/lib/modules"
  find /boot -maxdepth 1 -type f -exec cp {} "$mnt/boot/" \;
  rsync -a --exclude=build --exclude=source /lib/modules/ "$mnt/usr/lib/modules/" && flush
}
# The initramfs as the installer makes it: the same tree (busybox with the init script's applets,
# the init script with the root's UUID, the generic disk and file system drivers with what they
# need, as modprobe resolves them) packed by the same archive command. The drivers are the
# installer's list; the bios scenario compares the two module counts.
staging=/tmp/baseline-initramfs
modules_list=/tmp/baseline-modules
boot_drivers="ahci ata_piix ata_generic pata_acpi nvme virtio_pci virtio_blk virtio_scsi sym53c8xx
  mptspi mptsas mpt3sas megaraid_sas hpsa smartpqi aacraid vmw_pvscsi hv_storvsc xen_blkfront sd_mod
  usb_storage uas xhci_pci ehci_pci ohci_pci uhci_hcd mmc_block sdhci_pci sdhci_acpi ext4"
stage_initramfs() {
  read -r kver </proc/sys/kernel/osrelease
  rm -rf "$staging"
  mkdir -p "$staging/bin" "$staging/sbin" "$staging/dev" "$staging/proc" "$staging/sys" \
    "$staging/newroot" "$staging/tmp" "$staging/etc"
  # shellcheck disable=SC2086  # one name each
  modprobe -a -S "$kver" --show-depends $boot_drivers 2>/dev/null |
    awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$modules_list"
  # From the copy just made, as the installer reads them.
  (cd "$mnt/usr" && sed 's|^/||' "$modules_list" | xargs cp --parents -t "$staging")
  cp "$modules_list" "$staging/etc/modules"
  cp /usr/bin/busybox "$staging/bin/busybox"
  for a in sh mount umount switch_root sleep cat echo ls mkdir blkid findfs insmod; do
    ln -s busybox "$staging/bin/$a"
  done
  uuid=$(blkid -s UUID -o value "$root_dev")
  sed "s/{{ROOT_UUID}}/$uuid/g" /usr/share/brevandor/templates/initramfs-init.sh >"$staging/init"
  chmod 0755 "$staging/init"
}
build_initramfs() {
  mkdir -p "$mnt/boot"
  sh -c "cd $staging && find . | cpio -o -H newc 2>/dev/null | gzip -9 > $mnt/boot/initramfs.img"
  rm -rf "$staging"
}

flush
clock
start=$up
timed partition partition
named_partition swap
swap_dev=$dev
named_partition root
root_dev=$dev
timed mkswap mkswap -L swap "$swap_dev"
timed mkfs.ext4 mkfs.ext4 -F -L quenvora "$root_dev"
mkdir -p "$mnt"
timed mount mount "$root_dev" "$mnt"
timed rsync-usr copy_usr
timed rsync-etc copy_etc
timed copy-kernel copy_kernel
timed initramfs-stage stage_initramfs
timed initramfs-archive build_initramfs
timed grub-install grub-install --target=i386-pc --boot-directory="$mnt/boot" "$disk"
timed umount umount "$mnt"
flush
clock
printf '%s' "$times" | awk '{ printf "%s %.2f %s\n", $1, $3 - $2, $4 }'
echo "initramfs-modules $(wc -l <"$modules_list")"
mount "$root_dev" "$mnt" && echo "initramfs-bytes $(wc -c <"$mnt/boot/initramfs.img")" && umount "$mnt"
echo "total $(echo "$start $up" | awk '{ printf "%.2f", $2 - $1 }')"
