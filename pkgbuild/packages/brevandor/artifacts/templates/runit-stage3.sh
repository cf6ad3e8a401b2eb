#!/bin/sh
# runit stage 3: stop the services and leave the disks clean before the machine halts or reboots.

PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
exec 2>&1

echo "Stopping services..."
sv -w 10 force-stop /etc/sv/* >/dev/null 2>&1
sv exit /etc/sv/* >/dev/null 2>&1

# Whatever is still running gets a moment to finish, then is ended.
kill -TERM -1 2>/dev/null
sleep 1
kill -KILL -1 2>/dev/null

if [ -w /var/lib ]; then
  dd if=/dev/urandom of=/var/lib/random-seed bs=512 count=1 2>/dev/null
  chmod 600 /var/lib/random-seed 2>/dev/null
fi

hwclock --systohc --utc 2>/dev/null || hwclock -w -u 2>/dev/null

echo "Unmounting filesystems..."
swapoff -a 2>/dev/null
sync
umount -a -r -t nosysfs,noproc,nodevtmpfs,nodevpts,notmpfs 2>/dev/null
mount -o remount,ro / 2>/dev/null
sync
echo "Ready to power off."
exit 0
