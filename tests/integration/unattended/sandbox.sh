#!/bin/sh
# Runs the installer inside a private mount namespace so that nothing it writes at a fixed path
# reaches the machine: tmpfs on /mnt, /var/log, /tmp, /boot, /sys/firmware and /proc/sys/vm, stubs first
# on PATH. Usage: sandbox.sh WORK UID BINARY ARGS...
# WORK holds stubs/ (the stub programs), cfg/ (their behaviour), and receives log/ (recorded calls),
# stdout, stderr, status, installer.log, kept.log and kept.stat (the target's own log), and target.list (the files left below /mnt/target).
set -eu
work=$1 uid=$2
shift 2
exec unshare --mount --propagation private --fork sh -s "$work" "$uid" "$@" <<'INNER'
set -u
work=$1 uid=$2
shift 2
mount -t tmpfs qv-mnt /mnt
mount -t tmpfs qv-log /var/log
mount -t tmpfs qv-tmp /tmp
mount -t tmpfs qv-fw /sys/firmware
mount -t tmpfs qv-vm /proc/sys/vm
# A small stand-in kernel instead of whatever this machine keeps in /boot.
mount -t tmpfs qv-boot /boot
echo 'not a kernel' > /boot/vmlinuz-6.1.0-qvtest
[ -f "$work/cfg/uefi" ] && mkdir -p /sys/firmware/efi
# A stand-in list of active swap, bound over the kernel's for this namespace only.
[ -f "$work/cfg/proc-swaps" ] && mount --bind "$work/cfg/proc-swaps" /proc/swaps
mkdir -p "$work/log"
chmod 1777 /var/log "$work/log"
chmod 0755 "$work"
[ -f "$work/cfg/umask" ] && umask "$(cat "$work/cfg/umask")"
export QV_STUB_CFG="$work/cfg" QV_STUB_LOG="$work/log" PATH="$work/stubs:$PATH"
if [ "$uid" = 0 ]; then
  "$@" > "$work/stdout" 2> "$work/stderr"
else
  setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@" > "$work/stdout" 2> "$work/stderr"
fi
echo $? > "$work/status"
cp /var/log/installer.log "$work/installer.log" 2>/dev/null || true
cp /mnt/target/etc/shadow "$work/shadow" 2>/dev/null || true
# The log the installed system keeps, with its mode and owner.
if [ -f /mnt/target/var/log/installer.log ]; then
  cp /mnt/target/var/log/installer.log "$work/kept.log"
  stat -c '%a %u' /mnt/target/var/log/installer.log > "$work/kept.stat"
fi
(cd /mnt && find . | sort) > "$work/target.list"
(cd /mnt && find . -printf '%m %p\n' | sort -k2) > "$work/target.modes"
INNER
