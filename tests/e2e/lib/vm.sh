# shellcheck shell=bash
# QEMU machines of the end-to-end scenarios: the live system that installs, and the installed
# disk booting on its own. Sourced by scripts/e2e.

OVMF_CODE=${QV_E2E_OVMF_CODE:-/usr/share/OVMF/OVMF_CODE_4M.fd}
OVMF_VARS=${QV_E2E_OVMF_VARS:-/usr/share/OVMF/OVMF_VARS_4M.fd}
# Secure Boot as PCs come: Debian's OVMF built with it, and variables with Microsoft's keys
# enrolled and Secure Boot on.
OVMF_CODE_SB=${QV_E2E_OVMF_CODE_SB:-/usr/share/OVMF/OVMF_CODE_4M.ms.fd}
OVMF_VARS_SB=${QV_E2E_OVMF_VARS_SB:-/usr/share/OVMF/OVMF_VARS_4M.ms.fd}
SECURE_BOOT=0        # 1: the machines of the running scenario start with Secure Boot on
TARGET_SECTORS=512   # the running scenario's target disk's logical and physical sector size

# kvm when KVM really runs a guest here, tcg otherwise (QV_E2E_ACCEL overrides). A /dev/kvm can
# open and still never run a guest (seen with nested virtualisation), so the probe boots KERNEL
# and waits for its first console line.
# Usage: detect_accel KERNEL
detect_accel() {
  if [ -n "${QV_E2E_ACCEL:-}" ]; then
    echo "$QV_E2E_ACCEL"
    return
  fi
  local accel=tcg log
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    log=$(mktemp)
    timeout 20 qemu-system-x86_64 -machine q35,accel=kvm -cpu host -m 256 -display none \
      -monitor none -serial "file:$log" -no-reboot -kernel "$1" \
      -append "console=ttyS0 panic=-1" >/dev/null 2>&1
    grep -q 'Linux version' "$log" && accel=kvm
    rm -f "$log"
  fi
  echo "$accel"
}

# Options shared by every machine: firmware, accelerator, memory, no reboot.
# Usage: machine_args FIRMWARE VARS_FILE  (fills the array qemu_args)
machine_args() {
  local firmware=$1 vars=$2
  # The random device lets the kernel's random pool start at once: without it, the first tools
  # that want random UUIDs (sfdisk, mkfs) wait for it, for about a minute under TCG.
  qemu_args=(-machine "q35,accel=$ACCEL" -m "${QV_E2E_MEM:-2048}" -smp 2 -device virtio-rng-pci)
  # A guest's reboot ends QEMU, unless the machine is to restart (QV_REBOOTS=1 for it).
  [ "${QV_REBOOTS:-0}" = 1 ] || qemu_args+=(-no-reboot)
  sata_ports=(0 1 3 4 5)
  scsi_controller=0
  usb_controller=0
  [ "$ACCEL" = kvm ] && qemu_args+=(-cpu host)
  if [ "$firmware" = uefi ] && [ "$SECURE_BOOT" = 1 ]; then
    # The firmware's variables (and with them its keys) are writable only from System Management
    # Mode: q35 with SMM and the flash locked to it, as on a real board.
    qemu_args[1]="q35,smm=on,accel=$ACCEL"
    qemu_args+=(-global "driver=cfi.pflash01,property=secure,value=on"
      -drive "if=pflash,format=raw,unit=0,readonly=on,file=$OVMF_CODE_SB"
      -drive "if=pflash,format=raw,unit=1,file=$vars")
  elif [ "$firmware" = uefi ]; then
    qemu_args+=(-drive "if=pflash,format=raw,unit=0,readonly=on,file=$OVMF_CODE"
      -drive "if=pflash,format=raw,unit=1,file=$vars")
  fi
}

# A fresh copy of the firmware's variables for one machine. Usage: fresh_vars FILE
fresh_vars() {
  if [ "$SECURE_BOOT" = 1 ]; then cp "$OVMF_VARS_SB" "$1"; else cp "$OVMF_VARS" "$1"; fi
}

# Kernel command line of the guests: a panic or a hang ends the machine instead of the time-out.
PANIC_ARGS="panic=-1 softlockup_panic=1 hung_task_panic=1"

# Attaches a raw disk image as a PCs and VMs attach disks, adding the controller it needs once.
# Usage: attach_disk INTERFACE ID FILE SERIAL [BOOTINDEX] [SECTOR_SIZE]   (adds to qemu_args)
#   sata (q35's AHCI), nvme, virtio-blk, virtio-scsi or scsi (a disk on virtio-scsi), usb (a
#   usb-storage disk on an xHCI controller), lsi53c895a (LSI's SCSI host adapter) or megasas
#   (a MegaRAID SAS controller); SECTOR_SIZE 4096 makes a 4Kn disk (nvme, virtio-blk)
attach_disk() {
  local iface=$1 id=$2 file=$3 serial=$4 boot=${5:+,bootindex=$5} sectors=${6:-512}
  [ "$sectors" != 512 ] && boot+=",logical_block_size=$sectors,physical_block_size=$sectors"
  qemu_args+=(-drive "if=none,id=$id,file=$file,format=raw")
  case $iface in
    lsi53c895a | megasas)
      qemu_args+=(-device "$iface,id=$id-hba" -device "scsi-hd,bus=$id-hba.0,drive=$id,serial=$serial$boot")
      ;;
    sata)
      # One disk per AHCI port; port 2 is where QEMU puts its default CD-ROM drive.
      qemu_args+=(-device "ide-hd,drive=$id,bus=ide.${sata_ports[0]},serial=$serial$boot")
      sata_ports=("${sata_ports[@]:1}")
      ;;
    nvme) qemu_args+=(-device "nvme,drive=$id,serial=$serial$boot") ;;
    virtio-blk) qemu_args+=(-device "virtio-blk-pci,drive=$id,serial=$serial$boot") ;;
    virtio-scsi | scsi)
      [ "$scsi_controller" = 1 ] || qemu_args+=(-device "virtio-scsi-pci,id=vscsi")
      scsi_controller=1
      qemu_args+=(-device "scsi-hd,bus=vscsi.0,drive=$id,serial=$serial$boot")
      ;;
    usb) attach_usb_storage "$id" "serial=$serial$boot" ;;
    *)
      echo "attach_disk: unknown interface $iface" >&2
      return 1
      ;;
  esac
}

# A usb-storage device on the machine's one xHCI controller, added with the first.
# Usage: attach_usb_storage DRIVE_ID PROPERTIES  (adds to qemu_args)
attach_usb_storage() {
  [ "$usb_controller" = 1 ] || qemu_args+=(-device "qemu-xhci,id=xhci")
  usb_controller=1
  qemu_args+=(-device "usb-storage,bus=xhci.0,drive=$1,$2")
}

# blkdebug's rules for a disk whose writes fail with EIO wherever they touch one of the sectors.
# Usage: blkdebug_rules SECTOR[,SECTOR...]
blkdebug_rules() {
  local sector
  for sector in ${1//,/ }; do
    printf '[inject-error]\nevent = "write_aio"\nerrno = "5"\nsector = "%s"\nonce = "off"\n\n' "$sector"
  done
}

# Attaches the live ISO as people boot it, first in the boot order: a CD-ROM on q35's AHCI (the
# port QEMU gives its default CD-ROM drive), or a USB stick on an xHCI controller, removable and
# read-only as a stick with its write-protect switch on.
# Usage: attach_medium cd|usb FILE  (adds to qemu_args)
attach_medium() {
  local kind=$1 file=$2
  case $kind in
    cd)
      qemu_args+=(-drive "if=none,id=live,file=$file,format=raw,media=cdrom,readonly=on"
        -device "ide-cd,drive=live,bus=ide.2,bootindex=0")
      ;;
    usb)
      qemu_args+=(-drive "if=none,id=live,file=$file,format=raw,readonly=on")
      attach_usb_storage live "removable=on,serial=live0,bootindex=0"
      ;;
    *)
      echo "attach_medium: unknown medium $kind" >&2
      return 1
      ;;
  esac
}

# The live system, booted from DIR/live.iso, installing onto target.img (and, for the baseline,
# baseline.img). Usage: start_live DIR FIRMWARE MEDIUM TARGET_INTERFACE [FAULT_SECTORS]
# (MEDIUM: cd or usb; writes live-ttyS0.log and live-ttyS1.log in DIR; sets qemu_pid and
# live_started, the host's SECONDS at power-on)
start_live() {
  local dir=$1 firmware=$2 medium=$3 target_if=$4 fault=${5:-}
  machine_args "$firmware" "$dir/vars-live.fd"
  [ "$firmware" = uefi ] && fresh_vars "$dir/vars-live.fd"
  rm -f "$dir/mon.sock" "$dir/qmp.sock"
  # The standard VGA as on the installed machine: the live system writes its X configuration for
  # it, and the graphical scenarios show the wizard on it. QMP tells what the machine did to its
  # drives (the CD-ROM's tray opened).
  qemu_args+=(-display none -vga std -monitor "unix:$dir/mon.sock,server=on,wait=off"
    -qmp "unix:$dir/qmp.sock,server=on,wait=off"
    -serial "file:$dir/live-ttyS0.log" -serial "file:$dir/live-ttyS1.log")
  attach_medium "$medium" "$dir/live.iso"
  local target=$dir/target.img
  if [ -n "$fault" ] && [ "$fault" != - ]; then
    blkdebug_rules "$fault" >"$dir/blkdebug.conf"
    target=blkdebug:$dir/blkdebug.conf:$dir/target.img
  fi
  attach_disk "$target_if" t "$target" t0 "" "$TARGET_SECTORS"
  [ -f "$dir/baseline.img" ] && attach_disk nvme b "$dir/baseline.img" b0
  [ -f "$dir/refuse4k.img" ] && attach_disk virtio-blk k "$dir/refuse4k.img" k0 "" 4096
  [ -f "$dir/other.img" ] && attach_disk virtio-blk o "$dir/other.img" o0
  # The answer stick, plugged in beside the live one.
  if [ -f "$dir/answers.img" ]; then
    qemu_args+=(-drive "if=none,id=answers,file=$dir/answers.img,format=raw")
    attach_usb_storage answers "removable=on,serial=answers0"
  fi
  : >"$dir/live-ttyS0.log"
  : >"$dir/live-ttyS1.log"
  printf '%q ' qemu-system-x86_64 "${qemu_args[@]}" >"$dir/live-qemu.cmd"
  # In the run directory: the monitor names files relative to it (see qmon.py).
  (cd "$dir" && exec qemu-system-x86_64 "${qemu_args[@]}" >"$dir/live-qemu.out" 2>&1) &
  qemu_pid=$!
  live_started=$SECONDS
}

# The live ISO of DIR as a CD-ROM, until its kernel says it runs with Secure Boot on (the
# scenarios install from it as a USB stick; the CD's El Torito image is the other way in). Adds
# to problems. Usage: secure_boot_from_cd DIR
secure_boot_from_cd() {
  local dir=$1 con=$1/live-cd-ttyS0.log pid
  machine_args uefi "$dir/vars-cd.fd"
  fresh_vars "$dir/vars-cd.fd"
  qemu_args+=(-display none -vga std -monitor none -serial "file:$con")
  attach_medium cd "$dir/live.iso"
  : >"$con"
  qemu-system-x86_64 "${qemu_args[@]}" >"$dir/live-cd-qemu.out" 2>&1 &
  pid=$!
  wait_for "$con" 'secureboot: Secure boot enabled' 180 "$pid" "$con" ||
    problem "live ISO as a CD-ROM: its kernel did not start with Secure Boot on"
  stop_vm "$pid"
}

# The installed disk alone (or, with EARLIER before or after, beside DIR/earlier.img on the same
# interface, attached before or after it; the installed disk stays first in the boot order), with
# a monitor socket for keys and screenshots.
# Usage: start_installed DIR FIRMWARE INTERFACE [NAME] [EARLIER]  (writes NAME-ttyS0.log,
# NAME-ttyS1.log, mon.sock; NAME is boot unless given)
start_installed() {
  local dir=$1 firmware=$2 iface=$3 name=${4:-boot} earlier=${5:-}
  machine_args "$firmware" "$dir/vars-$name.fd"
  [ "$firmware" = uefi ] && fresh_vars "$dir/vars-$name.fd"
  rm -f "$dir/mon.sock"
  qemu_args+=(-display none -vga std -monitor "unix:$dir/mon.sock,server=on,wait=off"
    -serial "file:$dir/$name-ttyS0.log" -serial "file:$dir/$name-ttyS1.log")
  [ "$earlier" = before ] && attach_disk "$iface" e "$dir/earlier.img" e0
  attach_disk "$iface" t "$dir/target.img" t0 1 "$TARGET_SECTORS"
  [ "$earlier" = after ] && attach_disk "$iface" e "$dir/earlier.img" e0
  : >"$dir/$name-ttyS0.log"
  : >"$dir/$name-ttyS1.log"
  printf '%q ' qemu-system-x86_64 "${qemu_args[@]}" >"$dir/$name-qemu.cmd"
  # In the run directory: the monitor names files relative to it (see qmon.py).
  (cd "$dir" && exec qemu-system-x86_64 "${qemu_args[@]}" >"$dir/$name-qemu.out" 2>&1) &
  qemu_pid=$!
}

# Ends a machine this script started.
stop_vm() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# The return codes of wait_for.
readonly WAIT_FOUND=0    # the pattern is there
readonly WAIT_TIMEOUT=1  # the time ran out first
readonly WAIT_STOPPED=2  # the machine ended without it
readonly WAIT_PANIC=3    # the console shows a kernel panic or oops

# Waits until FILE matches the extended regex, the machine stops, or the time runs out.
# Returns one of the WAIT_ codes above.
# Usage: wait_for FILE REGEX SECONDS PID [CONSOLE]
wait_for() {
  local file=$1 re=$2 secs=$3 pid=$4 console=${5:-}
  local end=$((SECONDS + secs))
  while [ "$SECONDS" -lt "$end" ]; do
    grep -qE "$re" "$file" 2>/dev/null && return "$WAIT_FOUND"
    if [ -n "$console" ] && grep -qE 'Kernel panic|Call Trace' "$console" 2>/dev/null; then
      return "$WAIT_PANIC"
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      grep -qE "$re" "$file" 2>/dev/null && return "$WAIT_FOUND"
      return "$WAIT_STOPPED"
    fi
    sleep 1
  done
  return "$WAIT_TIMEOUT"
}

# Waits for the machine to stop by itself. Returns 0 when it did, 1 on time-out.
wait_exit() {
  local pid=$1 secs=$2
  local end=$((SECONDS + secs))
  while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$pid" 2>/dev/null || {
      wait "$pid" 2>/dev/null
      return 0
    }
    sleep 1
  done
  return 1
}

qmon() { python3 "$E2E_DIR/qmon.py" "$@"; }
