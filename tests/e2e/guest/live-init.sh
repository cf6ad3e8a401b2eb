#!/bin/sh
# Runs as init of the stand-in live system: installs Quenvora onto the empty target disk with the
# unattended mode, reports everything on the second serial port (the first one is the kernel
# console) and powers the machine off. Its settings come from /qv-e2e/scenario.conf.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022

is_mounted() { grep -q " $1 " /proc/mounts 2>/dev/null; }
is_mounted /proc || mount -t proc proc /proc
is_mounted /sys || mount -t sysfs sysfs /sys
is_mounted /dev || mount -t devtmpfs devtmpfs /dev
mount -o remount,rw /
is_mounted /run || mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts 2>/dev/null
[ -d /sys/firmware/efi/efivars ] && mount -t efivarfs efivarfs /sys/firmware/efi/efivars 2>/dev/null

# A live medium runs a device manager, as the installed system's runit stage 1 does at every
# boot: with a distribution kernel it loads the drivers of the machine's devices, the random
# device's (see vm.sh), the input devices' and the graphics card's DRM driver among them, before
# the X configuration below is written for what the machine has.
for udevd in /lib/systemd/systemd-udevd /usr/lib/systemd/systemd-udevd /sbin/udevd; do
  [ -x "$udevd" ] || continue
  "$udevd" --daemon
  udevadm trigger --action=add --type=subsystems
  udevadm trigger --action=add --type=devices
  udevadm settle --timeout=60
  break
done

exec 3>/dev/ttyS1
say() { printf 'QVE2E %s\n' "$*" >&3; }
# A block of text for the host: framed so that it can be cut out of the serial log.
block() {
  printf 'QVE2E-BEGIN %s\n' "$1" >&3
  cat "$2" >&3 2>/dev/null
  printf 'QVE2E-END %s\n' "$1" >&3
}
now() {
  read -r up _ </proc/uptime
  echo "$up"
}
# Prefixes each line with the uptime (10 ms resolution), so steps can be timed finer than the
# log's whole seconds.
stamp() {
  while IFS= read -r line; do
    read -r up _ </proc/uptime
    printf '%s %s\n' "$up" "$line"
  done
}
poweroff_now() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 600
}
trap poweroff_now EXIT

say "BOOTED $(now)"
. /qv-e2e/scenario.conf

# The disk whose serial number is $1, on whatever bus the scenario attached it (the order of
# controllers is not fixed; serial numbers are): virtio-blk shows it beside the disk, NVMe and
# USB on a device above it, SCSI and SATA disks in their VPD page 0x80.
disk_by_serial() {
  for b in /sys/block/*; do
    s=
    [ -r "$b/serial" ] && s=$(cat "$b/serial")
    if [ -z "$s" ] && [ -e "$b/device" ]; then
      d=$(readlink -f "$b/device")
      while [ -n "$d" ] && [ "$d" != /sys/devices ] && [ "$d" != /sys ]; do
        if [ -r "$d/serial" ]; then
          s=$(cat "$d/serial")
          break
        fi
        d=${d%/*}
      done
    fi
    if [ -z "$s" ] && [ -r "$b/device/vpd_pg80" ]; then
      s=$(tail -c +5 "$b/device/vpd_pg80" | tr -d '\000')
    fi
    if [ "$(printf '%s' "$s" | tr -d ' ')" = "$1" ]; then
      echo "/dev/${b##*/}"
      return 0
    fi
  done
  return 1
}
target=$(disk_by_serial "$TARGET_SERIAL")
say "TARGET ${target:-none}"
if [ -d /sys/firmware/efi ]; then say "FIRMWARE UEFI"; else say "FIRMWARE BIOS"; fi
lsblk -o NAME,SIZE,RM,TYPE,MODEL >/tmp/lsblk.txt 2>&1
block lsblk /tmp/lsblk.txt

# What the live medium does at every boot before anything starts X: write the X configuration
# for this machine with the installer's own generator. The copy of /etc takes it to the
# installed system, whose first X server then starts through it.
sh /usr/share/brevandor/templates/generate-xorg-conf.sh 2>/tmp/xorg-conf.err
say "XORG-CONF $(ls /etc/X11/xorg.conf.d 2>/dev/null | paste -sd' ' -)"

[ "${GUI:-0}" = 1 ] && . /qv-e2e/live-gui.sh

set -- --unattended
[ "${PASS_DISK:-1}" = 1 ] && set -- "$@" --disk "$target"
set -- "$@" --username "$QV_USER" --password "$QV_PASSWORD" --hostname "$QV_HOSTNAME" \
  --timezone "$QV_TIMEZONE"

# The same heavy work by hand on a second disk, before and after the installer's run: the host's
# load drifts, and the mean of the two brackets it.
baseline() {
  [ -n "${BASELINE_SERIAL:-}" ] || return 0
  sh /qv-e2e/baseline.sh "$(disk_by_serial "$BASELINE_SERIAL")" >/tmp/baseline.txt 2>/tmp/baseline.err
  block "baseline-$1" /tmp/baseline.txt
  block "baseline-$1-err" /tmp/baseline.err
}
baseline before

# reinstall: a first installation with other answers onto the same disk, left as it is; the
# scenario's own installation then goes over its partitions and signatures.
if [ -n "${FIRST_USER:-}" ]; then
  {
    quenvora-installer --unattended --disk "$target" --username "$FIRST_USER" \
      --password "$QV_PASSWORD" --hostname "$FIRST_HOST" --timezone UTC >/tmp/first.out
    echo $? >/tmp/first.rc
  } 2>&1 | stamp >/tmp/first.err
  say "FIRST-EXIT $(cat /tmp/first.rc)"
  block first-stderr /tmp/first.err
  say "FIRST-MOUNTS-LEFT $(grep -c ' /mnt/target' /proc/mounts)"
  say "FIRST-SWAPS-LEFT $(($(wc -l </proc/swaps) - 1))"
fi

say "INSTALL-START $(now)"
{
  quenvora-installer "$@" >/tmp/installer.out
  echo $? >/tmp/installer.rc
} 2>&1 | stamp >/tmp/installer.err
say "INSTALL-END $(now)"
say "EXIT $(cat /tmp/installer.rc)"
block stdout /tmp/installer.out
block stderr /tmp/installer.err
block log /var/log/installer.log
grep ' /mnt/target' /proc/mounts >/tmp/mounts.txt
say "MOUNTS-LEFT $(wc -l </tmp/mounts.txt)"
block mounts /tmp/mounts.txt
say "SWAPS-LEFT $(($(wc -l </proc/swaps) - 1))"
du -sm --apparent-size /usr /etc /lib/modules >/tmp/du.txt 2>/dev/null
block sizes /tmp/du.txt

baseline after
say "DONE $(now)"
