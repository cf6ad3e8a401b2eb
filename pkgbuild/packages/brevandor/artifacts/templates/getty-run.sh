#!/bin/sh
# runit service: the login prompt on text console {{TTY_NUM}}.
exec 2>&1

tty=tty{{TTY_NUM}}
# The console must exist before a getty can open it.
[ -c "/dev/$tty" ] || exit 1

if command -v agetty >/dev/null 2>&1; then
  exec agetty --noclear "$tty" linux
fi
exec busybox getty 38400 "$tty" linux
