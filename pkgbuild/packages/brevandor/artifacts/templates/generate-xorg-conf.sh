#!/bin/sh
# Writes the X configuration for this machine before the display manager starts X: the video
# driver that fits the hardware and, when no udev daemon announces input devices, the devices
# themselves, with the keyboard layout chosen at installation.

conf_dir=/etc/X11/xorg.conf.d
conf=$conf_dir/10-quenvora.conf
drivers=/usr/lib/xorg/modules/drivers
inputs=/usr/lib/xorg/modules/input

has_driver() {
  [ -e "$drivers/$1_drv.so" ]
}

# Kernel mode setting first, then the plain framebuffer, then the BIOS.
video_driver() {
  for card in /sys/class/drm/card[0-9]*; do
    if [ -e "$card/device" ] && has_driver modesetting; then
      echo modesetting
      return
    fi
  done
  if [ -c /dev/fb0 ] && has_driver fbdev; then
    echo fbdev
    return
  fi
  if [ ! -d /sys/firmware/efi ] && has_driver vesa; then
    echo vesa
  fi
}

# The layout chosen at installation, from its own file (00-keyboard.conf, which X reads too);
# a value that is not a plain xkb name is skipped. Usage: keyboard_option XkbLayout|XkbVariant
keyboard_option() {
  [ -r "$conf_dir/00-keyboard.conf" ] || return
  value=$(sed -n "s/^[[:space:]]*Option \"$1\" \"\([^\"]*\)\"[[:space:]]*$/\1/p" \
    "$conf_dir/00-keyboard.conf" | head -n 1)
  case "$value" in
    *[!a-z0-9_-]*) return ;;
  esac
  echo "$value"
}

input_driver() {
  if [ -e "$inputs/libinput_drv.so" ]; then
    echo libinput
  elif [ -e "$inputs/evdev_drv.so" ]; then
    echo evdev
  fi
}

# A udev daemon that runs now, not its database: an initramfs that ran udev leaves /run/udev/data
# behind when it hands over to the system, and X would wait for devices no daemon announces. The
# daemon's control socket tells: only root can make it (/run/udev is root's), and the daemon removes
# it when it ends. A process's name proves nothing, since any user may run a program of any name.
udev_running() {
  [ -S /run/udev/control ] && [ ! -L /run/udev/control ] &&
    [ "$(stat -c %u /run/udev/control 2>/dev/null)" = 0 ] &&
    [ "$(stat -c %u /run/udev 2>/dev/null)" = 0 ]
}

driver=$(video_driver)
layout=$(keyboard_option XkbLayout)
variant=$(keyboard_option XkbVariant)
input=$(input_driver)

mkdir -p "$conf_dir" || exit 1
tmp=$conf.new
{
  echo "# Written by generate-xorg-conf at boot and at each start of the display manager; edits are lost."
  if [ -n "$driver" ]; then
    printf 'Section "Device"\n  Identifier "Card0"\n  Driver "%s"\nEndSection\n\n' "$driver"
    printf 'Section "Screen"\n  Identifier "Screen0"\n  Device "Card0"\nEndSection\n\n'
  fi
  if ! udev_running && [ -n "$input" ]; then
    # Without udev X hears of no input device, so each event device is named here.
    n=0
    devices=
    for dev in /dev/input/event*; do
      [ -c "$dev" ] || continue
      printf 'Section "InputDevice"\n  Identifier "Input%s"\n  Driver "%s"\n' "$n" "$input"
      printf '  Option "Device" "%s"\n' "$dev"
      # The layout's own InputClass applies to the devices X finds itself, not to these.
      [ -n "$layout" ] && printf '  Option "XkbLayout" "%s"\n' "$layout"
      [ -n "$variant" ] && printf '  Option "XkbVariant" "%s"\n' "$variant"
      printf 'EndSection\n\n'
      devices="$devices Input$n"
      n=$((n + 1))
    done
    printf 'Section "ServerLayout"\n  Identifier "Quenvora"\n'
    if [ -n "$driver" ]; then
      printf '  Screen "Screen0"\n'
    fi
    # The layout must name a core keyboard and a core pointer, or X adds its own with the kbd and
    # mouse drivers, which this system does not have, and opens the first device twice. Every
    # evdev device feeds the core devices, so the first one stands for both.
    core=' "CoreKeyboard" "CorePointer"'
    for id in $devices; do
      printf '  InputDevice "%s"%s\n' "$id" "$core"
      core=
    done
    printf '  Option "AutoAddDevices" "false"\nEndSection\n'
  fi
} >"$tmp" && mv "$tmp" "$conf"
