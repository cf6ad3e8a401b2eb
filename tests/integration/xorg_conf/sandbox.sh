#!/bin/sh
# Runs the shipped X configuration generator in private mount and PID namespaces, on a made-up
# machine: tmpfs over /dev, /run, /etc/X11 and /usr/lib/xorg, two input event devices, a
# framebuffer, the fbdev and evdev drivers, and optionally a udev database left by an initramfs
# and a running udev daemon, and the keyboard layout an installation chose (or a forged one).
# Prints the generated file.
# Usage: sandbox.sh GENERATOR WORK [stale-udev-db] [udevd-name] [udev-socket] [user-socket]
#                   [keyboard-de] [keyboard-forged]
set -eu
exec unshare --mount --propagation private --pid --fork --mount-proc sh -s "$@" <<'INNER'
set -eu
generator=$1 work=$2
shift 2
mount -t tmpfs qv-dev /dev
mknod -m 0666 /dev/null c 1 3
mkdir /dev/input
mknod /dev/input/event0 c 13 64
mknod /dev/input/event1 c 13 65
mknod /dev/fb0 c 29 0
mount -t tmpfs qv-run /run
mount -t tmpfs qv-x11 /etc/X11
mount -t tmpfs qv-xorg /usr/lib/xorg
mkdir -p /usr/lib/xorg/modules/drivers /usr/lib/xorg/modules/input
: >/usr/lib/xorg/modules/drivers/fbdev_drv.so
: >/usr/lib/xorg/modules/input/evdev_drv.so
for what in "$@"; do
  case $what in
    stale-udev-db)
      mkdir -p /run/udev/data
      echo 'E:ID_INPUT=1' >/run/udev/data/c13:64
      ;;
    udevd-name)
      # Any user may run a program under the daemon's name.
      cp "$(command -v sleep)" "$work/systemd-udevd"
      setpriv --reuid=65534 --regid=65534 --clear-groups "$work/systemd-udevd" 60 &
      ;;
    keyboard-de | keyboard-forged)
      mkdir -p /etc/X11/xorg.conf.d
      variant=nodeadkeys
      [ "$what" = keyboard-forged ] && variant='x" EndSection Section "Files'
      printf 'Section "InputClass"\n  Option "XkbLayout" "de"\n  Option "XkbVariant" "%s"\nEndSection\n' \
        "$variant" >/etc/X11/xorg.conf.d/00-keyboard.conf
      ;;
    udev-socket | user-socket)
      # The control socket a running daemon listens on, root's; or one a user made elsewhere
      # and linked in (/run/udev itself is root's).
      mkdir -p /run/udev
      sock=/run/udev/control
      [ "$what" = user-socket ] && sock=$work/control
      python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$sock"
      if [ "$what" = user-socket ]; then
        chown 65534:65534 "$sock"
        ln -s "$sock" /run/udev/control
      fi
      ;;
  esac
done
sh "$generator"
cat /etc/X11/xorg.conf.d/10-quenvora.conf
INNER
