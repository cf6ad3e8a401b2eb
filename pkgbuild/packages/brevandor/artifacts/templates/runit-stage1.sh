#!/bin/sh
# runit stage 1: bring the system up once, then let stage 2 start the services.
# Failures here are reported and skipped: a machine that boots with something missing is easier
# to repair than one that stops.

PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022

echo "Quenvora is starting up..."

is_mounted() {
  [ -r /proc/mounts ] || return 1
  while read -r _ mnt _; do
    [ "$mnt" = "$1" ] && return 0
  done </proc/mounts
  return 1
}

mount_once() {  # type options source mountpoint
  is_mounted "$4" && return 0
  mkdir -p "$4"
  mount -t "$1" -o "$2" "$3" "$4" || echo "stage 1: could not mount $4"
}

# The initramfs hands /dev, /proc and /sys over already mounted; a boot without it does not.
mount_once proc nosuid,nodev,noexec proc /proc
mount_once sysfs nosuid,nodev,noexec sysfs /sys
mount_once devtmpfs mode=0755,nosuid devtmpfs /dev
mount_once devpts mode=0620,gid=5,nosuid,noexec devpts /dev/pts
mount_once tmpfs mode=1777,nosuid,nodev tmpfs /dev/shm
mount_once tmpfs mode=0755,nosuid,nodev tmpfs /run
mkdir -p /run/lock /run/runit
chmod 1777 /run/lock

mount -o remount,rw / || echo "stage 1: could not remount / read-write"

# Directories that programs expect but the installation leaves out.
mkdir -p /var/lib /var/spool /var/mail /var/lib/xkb /var/log
[ -e /var/run ] || [ -L /var/run ] || ln -s /run /var/run
[ -e /var/lock ] || [ -L /var/lock ] || ln -s /run/lock /var/lock

# Device events: loads drivers and gives input and video devices the groups X relies on.
udevd=
for candidate in /usr/lib/systemd/systemd-udevd /lib/systemd/systemd-udevd /usr/sbin/udevd /sbin/udevd; do
  if [ -x "$candidate" ]; then
    udevd=$candidate
    break
  fi
done
if [ -n "$udevd" ] && command -v udevadm >/dev/null 2>&1; then
  "$udevd" --daemon
  udevadm trigger --action=add --type=subsystems
  udevadm trigger --action=add --type=devices
  udevadm settle --timeout=30
elif command -v mdev >/dev/null 2>&1; then
  echo /sbin/mdev >/proc/sys/kernel/hotplug
  mdev -s
fi

# This machine's X configuration, whether the display manager or the login shell starts X (the
# display manager writes it again at each start).
if [ -x /usr/local/sbin/generate-xorg-conf ]; then
  /usr/local/sbin/generate-xorg-conf || echo "stage 1: generate-xorg-conf failed; X will guess"
fi

# Filesystems of /etc/fstab other than the root, then swap.
mount -a || echo "stage 1: some filesystems of /etc/fstab could not be mounted"
swapon -a 2>/dev/null

if [ -r /etc/hostname ]; then
  read -r host </etc/hostname
  [ -n "$host" ] && echo "$host" >/proc/sys/kernel/hostname
fi

ip link set dev lo up 2>/dev/null || ifconfig lo 127.0.0.1 up 2>/dev/null

hwclock --hctosys --utc 2>/dev/null || hwclock -s -u 2>/dev/null

# The console keymap, read as data rather than run as a script, and never taken as an option.
if [ -r /etc/vconsole.conf ] && command -v loadkeys >/dev/null 2>&1; then
  keymap=$(sed -n 's/^KEYMAP=//p' /etc/vconsole.conf | head -n 1)
  case "$keymap" in
    '' | -*) ;;
    *) loadkeys -q -- "$keymap" 2>/dev/null || echo "stage 1: could not load the keymap $keymap" ;;
  esac
fi

# Seed the kernel's random pool from the previous boot.
if [ -r /var/lib/random-seed ]; then
  cat /var/lib/random-seed >/dev/urandom
fi

# Keys that identify this machine: the installation carries none of the live medium's, so the
# first boot makes the ones its programs need.
if [ -d /etc/ssh ] && command -v ssh-keygen >/dev/null 2>&1; then
  ssh-keygen -A >/dev/null 2>&1 || echo "stage 1: could not make the SSH host keys"
fi
if [ -d /etc/dropbear ] && command -v dropbearkey >/dev/null 2>&1; then
  for type in rsa ecdsa ed25519; do
    key=/etc/dropbear/dropbear_${type}_host_key
    [ -e "$key" ] || dropbearkey -t "$type" -f "$key" >/dev/null 2>&1 ||
      echo "stage 1: could not make $key"
  done
fi
if [ ! -e /etc/ssl/private/ssl-cert-snakeoil.key ] && command -v make-ssl-cert >/dev/null 2>&1; then
  make-ssl-cert generate-default-snakeoil >/dev/null 2>&1 ||
    echo "stage 1: could not make the snakeoil certificate"
fi

# A supervise directory linked into /run (as packaged services do) needs its target again.
for link in /etc/sv/*/supervise /etc/sv/*/log/supervise; do
  [ -L "$link" ] || continue
  target=$(readlink "$link")
  case "$target" in
    /run/*) mkdir -p "$target" ;;
  esac
done

dmesg -n 3 2>/dev/null

echo "Quenvora $(uname -r) on $(cat /proc/sys/kernel/hostname 2>/dev/null): starting services"
exit 0
