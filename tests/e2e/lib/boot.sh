# shellcheck shell=bash
# The installed disk booting on its own: firmware, GRUB, kernel, initramfs, runit, a log-in on the
# console typed through the QEMU monitor, and sudo. Sourced by scripts/e2e.

T_STAGE2=${QV_E2E_T_STAGE2:-300}   # disk to runit stage 2: 33-38 s seen under TCG
T_SUDO=${QV_E2E_T_SUDO:-240}       # typing, log-in and sudo: under 45 s under TCG

# Prints the VGA text memory as lines (Legacy BIOS machines; UEFI ones draw in graphics). The
# console scrolls through the whole 32 KiB window, so it holds the screen and some lines before.
vga_screen() { qmon "$1/mon.sock" vgatext 2>/dev/null; }

# Waits until the VGA text screen shows REGEX. Usage: wait_screen DIR REGEX SECONDS
wait_screen() {
  local end=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$end" ]; do
    vga_screen "$1" | grep -qE "$2" && return 0
    sleep 2
  done
  return 1
}

# Logs in on the foreground console and runs a command with sudo that reports on ttyS1.
# Usage: console_login DIR USER PASSWORD FIRMWARE
console_login() {
  local dir=$1 user=$2 pass=$3 firmware=$4 pause=6
  [ "$ACCEL" = kvm ] && pause=2
  if [ "$firmware" = bios ]; then
    wait_screen "$dir" 'login: *$' 120 || true
  else
    sleep $((pause * 3))
  fi
  qmon "$dir/mon.sock" type "$user\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$pass\n"
  sleep $((pause * 2))
  qmon "$dir/mon.sock" type "sudo sh -c 'exec >/dev/ttyS1; echo QVE2E-BEGIN sudo; id; cat /proc/cmdline /proc/mounts; ps -eo args; echo QVE2E-END sudo'\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$pass\n"
}

# Boots DIR/target.img alone and checks what the console and the guest report.
# Usage: boot_installed DIR FIRMWARE DM(0|1) USER PASSWORD ROOT_UUID   (adds to `problems`)
boot_installed() {
  local dir=$1 firmware=$2 dm=$3 user=$4 pass=$5 root_uuid=$6 rc t0
  t0=$SECONDS
  start_installed "$dir" "$firmware"
  local pid=$qemu_pid
  wait_for "$dir/boot-ttyS0.log" 'runit: enter stage: /etc/runit/2' "$T_STAGE2" "$pid" "$dir/boot-ttyS0.log"
  rc=$?
  boot_seconds=$((SECONDS - t0))
  case $rc in
    0) ;;
    1) problem "installed disk: no runit stage 2 within ${T_STAGE2} s" ;;
    2) problem "installed disk: the machine stopped before runit stage 2" ;;
    3) problem "installed disk: kernel panic or oops on the console" ;;
  esac
  if [ "$rc" -eq 0 ]; then
    if [ "$dm" = 1 ]; then
      # Console 1 belongs to the display manager: log in on console 2.
      qmon "$dir/mon.sock" keys alt-f2
    fi
    local attempt
    for attempt in 1 2; do
      console_login "$dir" "$user" "$pass" "$firmware"
      wait_for "$dir/boot-ttyS1.log" '^QVE2E-END sudo' "$T_SUDO" "$pid" "$dir/boot-ttyS0.log" && break
      qmon "$dir/mon.sock" cmd "screendump $dir/login-attempt-$attempt.png -f png" >/dev/null 2>&1
      # Whatever prompt the keys were lost at (user, password, shell) ends; a failed log-in
      # costs login its few seconds of delay before the next prompt.
      qmon "$dir/mon.sock" type "\n\n" 2>/dev/null
      sleep 10
    done
    login_seconds=$((SECONDS - t0))
    qmon "$dir/mon.sock" cmd "screendump $dir/installed-login.png -f png" >/dev/null
    vga_screen "$dir" >"$dir/installed-screen.txt" 2>/dev/null
    serial_block "$dir/boot-ttyS1.log" sudo >"$dir/sudo.txt"
    grep -q 'uid=0(root)' "$dir/sudo.txt" || problem "log-in as $user and sudo gave no root report on ttyS1"
    grep -qE "^/dev/nvme0n1p3 / ext4 [^ ]*rw" "$dir/sudo.txt" ||
      problem "/ is not /dev/nvme0n1p3 mounted read-write"
    # The console logged in on has its getty replaced by login and the shell; the others wait.
    local n first=1
    [ "$dm" = 1 ] && first=2
    for n in 1 2 3; do
      if [ "$n" -ge "$first" ]; then
        grep -qx "runsv getty-tty$n" "$dir/sudo.txt" || problem "no getty service for tty$n"
        [ "$n" -eq "$first" ] && continue
        grep -qE "^([^ ]*/)?(a?getty|busybox getty|chpst -P [^ ]*getty) .*tty$n( |$)" "$dir/sudo.txt" ||
          problem "no getty on tty$n"
      else
        grep -qE "getty-tty$n|getty .*tty$n( |$)" "$dir/sudo.txt" &&
          problem "a getty on tty$n, which belongs to the display manager"
      fi
    done
    if [ "$dm" = 1 ]; then
      grep -q 'QVE2E QVRDM-STARTED' "$dir/boot-ttyS1.log" || problem "the qvrdm service did not start"
    fi
  fi
  stop_vm "$pid"
  local con
  con=$(tr -d '\r' <"$dir/boot-ttyS0.log")
  grep -q 'GNU GRUB' <<<"$con" || problem "no GRUB menu on the serial console"
  grep -qE 'Kernel panic|Call Trace' <<<"$con" && problem "kernel panic or oops on the installed system's console"
  if [ -s "$dir/sudo.txt" ]; then
    grep -q '^BOOT_IMAGE=/boot/vmlinuz ' "$dir/sudo.txt" || problem "GRUB did not boot /boot/vmlinuz"
    grep -q "root=UUID=$root_uuid " "$dir/sudo.txt" || problem "the kernel was not given root=UUID=$root_uuid"
  fi
}
