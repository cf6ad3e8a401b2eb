#!/bin/sh
# runit service: the login prompt on text console {{TTY_NUM}}.
exec 2>&1

tty=tty{{TTY_NUM}}
# The console must exist before a getty can open it.
[ -c "/dev/$tty" ] || exit 1

# The getty must lead a session of its own, or the console cannot become the controlling
# terminal of the login shell (no job control, and sudo finds no terminal to ask on).
if command -v chpst >/dev/null 2>&1; then
  leader="chpst -P"
else
  leader=setsid
fi

if command -v agetty >/dev/null 2>&1; then
  exec $leader agetty --noclear "$tty" linux
fi
exec $leader busybox getty 38400 "$tty" linux
