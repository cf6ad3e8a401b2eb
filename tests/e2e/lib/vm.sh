# shellcheck shell=bash
# QEMU machines of the end-to-end scenarios: the live system that installs, and the installed
# disk booting on its own. Sourced by scripts/e2e.

OVMF_CODE=${QV_E2E_OVMF_CODE:-/usr/share/OVMF/OVMF_CODE_4M.fd}
OVMF_VARS=${QV_E2E_OVMF_VARS:-/usr/share/OVMF/OVMF_VARS_4M.fd}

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
  qemu_args=(-machine "q35,accel=$ACCEL" -m "${QV_E2E_MEM:-2048}" -smp 2 -no-reboot
    -device virtio-rng-pci)
  [ "$ACCEL" = kvm ] && qemu_args+=(-cpu host)
  if [ "$firmware" = uefi ]; then
    qemu_args+=(-drive "if=pflash,format=raw,unit=0,readonly=on,file=$OVMF_CODE"
      -drive "if=pflash,format=raw,unit=1,file=$vars")
  fi
}

# Kernel command line of the guests: a panic or a hang ends the machine instead of the time-out.
PANIC_ARGS="panic=-1 softlockup_panic=1 hung_task_panic=1"

# The live system installing onto target.img (and, for the baseline, baseline.img).
# Usage: start_live DIR FIRMWARE  (DIR holds live.img, target.img, optional baseline.img, vmlinuz,
# initrd.img; writes live-ttyS0.log and live-ttyS1.log there; sets qemu_pid)
start_live() {
  local dir=$1 firmware=$2
  machine_args "$firmware" "$dir/vars-live.fd"
  [ "$firmware" = uefi ] && cp "$OVMF_VARS" "$dir/vars-live.fd"
  rm -f "$dir/mon.sock"
  # The standard VGA as on the installed machine: the live system writes its X configuration for
  # it, and the graphical scenarios show the wizard on it.
  qemu_args+=(-display none -vga std -monitor "unix:$dir/mon.sock,server=on,wait=off"
    -serial "file:$dir/live-ttyS0.log" -serial "file:$dir/live-ttyS1.log"
    -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img"
    -append "root=LABEL=qvlive rw console=ttyS0,115200 init=/qv-e2e/live-init.sh $PANIC_ARGS")
  if [ "$firmware" = uefi ]; then
    # The live medium listed as a fixed disk, as some USB sticks and card readers are: the
    # automatic disk choice must pass it over because the running system is on it.
    qemu_args+=(-device virtio-scsi-pci,id=scsi
      -drive "if=none,id=live,file=$dir/live.img,format=raw"
      -device scsi-hd,bus=scsi.0,drive=live)
  else
    qemu_args+=(-drive "if=none,id=live,file=$dir/live.img,format=raw"
      -device virtio-blk-pci,drive=live)
  fi
  qemu_args+=(-drive "if=none,id=t,file=$dir/target.img,format=raw" -device nvme,serial=t0,drive=t)
  if [ -f "$dir/baseline.img" ]; then
    qemu_args+=(-drive "if=none,id=b,file=$dir/baseline.img,format=raw"
      -device nvme,serial=b0,drive=b)
  fi
  : >"$dir/live-ttyS0.log"
  : >"$dir/live-ttyS1.log"
  printf '%q ' qemu-system-x86_64 "${qemu_args[@]}" >"$dir/live-qemu.cmd"
  # In the run directory: the monitor names files relative to it (see qmon.py).
  (cd "$dir" && exec qemu-system-x86_64 "${qemu_args[@]}" >"$dir/live-qemu.out" 2>&1) &
  qemu_pid=$!
}

# The installed disk alone, with a monitor socket for keys and screenshots.
# Usage: start_installed DIR FIRMWARE  (writes boot-ttyS0.log, boot-ttyS1.log, mon.sock)
start_installed() {
  local dir=$1 firmware=$2
  machine_args "$firmware" "$dir/vars-boot.fd"
  [ "$firmware" = uefi ] && cp "$OVMF_VARS" "$dir/vars-boot.fd"
  rm -f "$dir/mon.sock"
  qemu_args+=(-display none -vga std -monitor "unix:$dir/mon.sock,server=on,wait=off"
    -serial "file:$dir/boot-ttyS0.log" -serial "file:$dir/boot-ttyS1.log"
    -drive "if=none,id=t,file=$dir/target.img,format=raw" -device nvme,serial=t0,drive=t,bootindex=1)
  : >"$dir/boot-ttyS0.log"
  : >"$dir/boot-ttyS1.log"
  printf '%q ' qemu-system-x86_64 "${qemu_args[@]}" >"$dir/boot-qemu.cmd"
  # In the run directory: the monitor names files relative to it (see qmon.py).
  (cd "$dir" && exec qemu-system-x86_64 "${qemu_args[@]}" >"$dir/boot-qemu.out" 2>&1) &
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
