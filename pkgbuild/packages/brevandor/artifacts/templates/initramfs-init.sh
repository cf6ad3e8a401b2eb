#!/bin/sh
# First program of the Quenvora initramfs (run by busybox sh as PID 1): find the root filesystem
# by its UUID, mount it read-write and hand the machine over to the installed system's init.
# On any failure it explains what went wrong and opens a rescue shell instead of letting the
# kernel panic.

PATH=/bin:/sbin
export PATH

ROOT_UUID="{{ROOT_UUID}}"
NEWROOT=/newroot
# NVMe, USB and virtio disks can take a few seconds to appear after the kernel starts.
ROOT_WAIT_SECONDS=30

say() {
  echo "initramfs: $*"
  # With a serial console last on the kernel command line, /dev/console is the serial port; say
  # it on the screen too.
  if [ -c /dev/tty0 ]; then
    echo "initramfs: $*" >/dev/tty0 2>/dev/null
  fi
}

rescue() {
  say "$*"
  say "The installed system cannot be started. A rescue shell follows;"
  say "mount the root filesystem on $NEWROOT and run: exec switch_root $NEWROOT /sbin/init"
  # PID 1 must never exit, so the shell comes back whenever it is left.
  while :; do
    sh
  done
}

mount -t proc -o nosuid,nodev,noexec proc /proc
mount -t sysfs -o nosuid,nodev,noexec sysfs /sys
if ! mount -t devtmpfs -o mode=0755,nosuid devtmpfs /dev; then
  rescue "could not mount devtmpfs on /dev"
fi
# The kernel may have found no console in the archive; from here on /dev has one.
if [ -c /dev/console ]; then
  exec </dev/console >/dev/console 2>&1
fi

# Distribution kernels build the disk and file system drivers as modules: load the ones the
# installer put here (/etc/modules lists them, each after the modules it needs) before looking for
# the root. A kernel with everything built in has no list.
# The modules a module needs, from its own .modinfo ("depends=scsi_mod,hv_vmbus"), in the
# kernel's spelling (underscores).
module_needs() {
  tr '\0' '\n' <"$1" | sed -n 's/^depends=//p' | tr ',' ' '
}
# Whether a module needs one that refused this machine (hv_storvsc without Hyper-V's hv_vmbus).
needs_refused() {
  for need in $(module_needs "$1"); do
    case " $refused " in
      *" $need "*) return 0 ;;
    esac
  done
  return 1
}
load_modules() {
  loaded=
  failed=
  other=
  refused=
  while read -r module; do
    [ -n "$module" ] || continue
    name=${module##*/}
    name=${name%.ko}
    if why=$(insmod "$module" 2>&1); then
      loaded="$loaded $name"
    else
      case "$why" in
        # A variant for processor features this machine lacks (crct10dif-pclmul without
        # PCLMULQDQ), or a driver for a hypervisor it does not run on (hv_vmbus, xen-blkfront):
        # its module refuses the machine, and nothing here needs it.
        *"No such device"*) other="$other $name" ;;
        *)
          if needs_refused "$module"; then
            other="$other $name"
          else
            failed="$failed $name (${why:-insmod failed})"
          fi
          ;;
      esac
      case " $other " in
        *" $name "*) refused="$refused $(echo "$name" | tr '-' '_')" ;;
      esac
    fi
  done </etc/modules
  say "loaded modules:${loaded:- none}"
  if [ -n "$other" ]; then
    say "not for this machine:$other"
  fi
  if [ -n "$failed" ]; then
    say "modules that failed to load:$failed"
  fi
}
if [ -f /etc/modules ]; then
  load_modules
fi

# A root=UUID= on the kernel command line (edited in the boot menu) wins over the recorded one.
set -f
for arg in $(cat /proc/cmdline); do
  case "$arg" in
    root=UUID=?*) ROOT_UUID=${arg#root=UUID=} ;;
  esac
done
set +f

if [ -z "$ROOT_UUID" ]; then
  rescue "no root filesystem UUID was recorded at installation (ROOT_UUID is empty)"
fi

# The device that holds the filesystem with that UUID, by findfs or else by blkid's listing.
find_root() {
  dev=$(findfs "UUID=$ROOT_UUID" 2>/dev/null)
  if [ -n "$dev" ] && [ -b "$dev" ]; then
    echo "$dev"
    return 0
  fi
  blkid 2>/dev/null | while read -r name fields; do
    case " $fields " in
      *" UUID=\"$ROOT_UUID\""*)
        echo "${name%:}"
        break
        ;;
    esac
  done
}

say "looking for the root filesystem UUID=$ROOT_UUID"
root_dev=
waited=0
while :; do
  root_dev=$(find_root)
  if [ -n "$root_dev" ]; then
    break
  fi
  if [ "$waited" -ge "$ROOT_WAIT_SECONDS" ]; then
    rescue "no filesystem with UUID=$ROOT_UUID appeared within $ROOT_WAIT_SECONDS seconds"
  fi
  sleep 1
  waited=$((waited + 1))
done

mkdir -p "$NEWROOT"
if ! mount -o rw "$root_dev" "$NEWROOT" && ! mount -t ext4 -o rw "$root_dev" "$NEWROOT"; then
  rescue "could not mount $root_dev on $NEWROOT"
fi

# /sbin/init is runit-init; distributions keep it in different places.
init=
for candidate in /sbin/init /usr/sbin/runit-init /usr/lib/runit/runit-init /usr/sbin/runit; do
  if [ -x "$NEWROOT$candidate" ]; then
    init=$candidate
    break
  fi
done
if [ -z "$init" ]; then
  rescue "$root_dev holds no init program (looked for /sbin/init and runit-init)"
fi
# A failed exec would end PID 1, so make sure switch_root is there before the mounts move.
if ! command -v switch_root >/dev/null 2>&1; then
  rescue "switch_root is missing from the initramfs"
fi

say "starting $init from $root_dev"
for fs in /dev /proc /sys; do
  mkdir -p "$NEWROOT$fs"
  mount -o move "$fs" "$NEWROOT$fs" || mount --move "$fs" "$NEWROOT$fs"
done
exec switch_root "$NEWROOT" "$init"
