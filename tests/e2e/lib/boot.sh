# shellcheck shell=bash
# The installed disk booting on its own: firmware, GRUB, kernel, initramfs, runit, a log-in on the
# console typed through the QEMU monitor, and sudo. Sourced by scripts/e2e.

T_STAGE2=${QV_E2E_T_STAGE2:-300}   # disk to runit stage 2: 33-38 s seen under TCG
T_SUDO=${QV_E2E_T_SUDO:-240}       # typing, log-in and sudo: under 45 s under TCG
T_DESKTOP=${QV_E2E_T_DESKTOP:-180} # log-in on tty1 to the Openbox desktop: about 30 s under TCG

# What the sudo report writes to the second serial port: the system, then X's configuration and
# log (the server started by the user runs without root rights on a DRM device and keeps its log
# in the user's home). Typed on the console, so it is short.
REPORT="exec >/dev/ttyS1; echo QVE2E-BEGIN sudo; id; cat /proc/cmdline /proc/mounts; ps -eo args;\
 echo QVE2E-END sudo; echo QVE2E-BEGIN xorg-conf; grep -H ^ /etc/X11/xorg.conf.d/*;\
 echo QVE2E-END xorg-conf; echo QVE2E-BEGIN xorg-log; cat /var/log/Xorg.0.log /home/*/.local/share/xorg/Xorg.0.log;\
 echo QVE2E-END xorg-log; echo QVE2E-BEGIN dmesg; dmesg; echo QVE2E-END dmesg;\
 echo QVE2E-BEGIN typed-in-x; cat /home/*/typed-in-x; echo QVE2E-END typed-in-x"

# Prints the VGA text memory as lines (Legacy BIOS machines; UEFI ones draw in graphics). The
# console scrolls through the whole 32 KiB window, so it holds the screen and some lines before.
vga_screen() { qmon "$1/mon.sock" vgatext 2>/dev/null; }

# Logs in on the foreground console and runs a command with sudo that reports on ttyS1.
# Usage: console_login DIR USER PASSWORD FIRMWARE
console_login() {
  local dir=$1 user=$2 pass=$3 firmware=$4 pause=6
  [ "$ACCEL" = kvm ] && pause=2
  console_credentials "$dir" "$user" "$pass" "$firmware"
  sleep $((pause * 2))
  qmon "$dir/mon.sock" type "sudo sh -c '$REPORT'\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$pass\n"
}

# Types the user name and the password at the login prompt of the foreground console. The prompt
# cannot be waited for on the VGA text screen: by runit stage 2 udev has loaded the DRM driver of
# the standard VGA, and the console is drawn in graphics on every firmware (waiting for it cost
# Legacy BIOS machines a minute a log-in).
# Usage: console_credentials DIR USER PASSWORD FIRMWARE
console_credentials() {
  local dir=$1 user=$2 pass=$3 pause=6
  [ "$ACCEL" = kvm ] && pause=2
  sleep $((pause * 3))
  qmon "$dir/mon.sock" type "$user\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$pass\n"
}

# The log-in on the first console starts X: the desktop must appear, and Super+Return, Openbox's
# key for a terminal, must open one. Then the foreground goes to console 2, whose log-in does
# the sudo report. Usage: desktop_session DIR USER PASSWORD FIRMWARE   (adds to `problems`)
desktop_session() {
  local dir=$1 user=$2 pass=$3 firmware=$4 got
  console_credentials "$dir" "$user" "$pass" "$firmware"
  if got=$(wait_screen_state "$dir" desktop "$T_DESKTOP"); then
    # The panel and the compositor come up after the root window's colour.
    sleep 10
    shot "$dir" installed-desktop
    keys "$dir" meta_l-ret
    got=$(wait_screen_state "$dir" "desktop terminal" 60) ||
      problem "desktop: Super+Return opened no terminal (the screen shows '$got')"
    # Letters the layouts place differently, typed into the terminal: the report reads them back.
    sleep 2
    QMON_KEY_DELAY=0.15 qmon "$dir/mon.sock" type "echo zy@ >typed-in-x\n"
    shot "$dir" installed-terminal
  else
    shot "$dir" installed-no-desktop
    problem "desktop: the log-in on tty1 showed no Openbox desktop (the screen shows '$got')"
  fi
  keys "$dir" ctrl-alt-f2
  sleep 3
}

# Checks the installed system's X session in the sudo report: the programs, the generated
# configuration and the server's log. Usage: check_desktop DIR   (adds to `problems`)
check_desktop() {
  local dir=$1 s1=$1/boot-ttyS1.log
  serial_block "$s1" xorg-conf >"$dir/xorg-conf.txt"
  serial_block "$s1" xorg-log >"$dir/Xorg.0.log"
  grep -qE '^([^ ]*/)?(X|Xorg)( |$)' "$dir/sudo.txt" || problem "desktop: no X server running"
  grep -qE '^(/usr/bin/)?openbox ' "$dir/sudo.txt" || problem "desktop: no openbox running"
  grep -qE '^tint2 ' "$dir/sudo.txt" || problem "desktop: no tint2 panel running"
  grep -qE '^xterm( |$)' "$dir/sudo.txt" || problem "desktop: no xterm running (keys did not reach Openbox)"
  grep -q '^/etc/X11/xorg.conf.d/10-quenvora.conf:# Written by generate-xorg-conf' "$dir/xorg-conf.txt" ||
    problem "desktop: no generated /etc/X11/xorg.conf.d/10-quenvora.conf"
  # The layout chosen at installation, in the installed system's own file.
  grep -q '^/etc/X11/xorg.conf.d/00-keyboard.conf:  Option "XkbLayout"' "$dir/xorg-conf.txt" ||
    problem "desktop: no keyboard layout in /etc/X11/xorg.conf.d/00-keyboard.conf"
  [ "$(serial_block "$s1" typed-in-x)" = "zy@" ] ||
    problem "desktop: the terminal got '$(serial_block "$s1" typed-in-x | paste -sd'|')' for the keys of zy@"
  if [ "${KEYS:--}" != - ]; then
    grep -qiE "Option \"xkb_?layout\" \"$KEYS\"" "$dir/Xorg.0.log" ||
      problem "desktop: the X server's log does not show the layout $KEYS"
  fi
  grep -q 'Using config directory: "/etc/X11/xorg.conf.d"' "$dir/Xorg.0.log" ||
    problem "desktop: X did not read /etc/X11/xorg.conf.d"
  # The driver the inherited configuration names is the one the server ran.
  if grep -q 'Driver "modesetting"' "$dir/xorg-conf.txt"; then
    grep -q 'modeset(0): ' "$dir/Xorg.0.log" || problem "desktop: X did not run the modesetting driver it was configured with"
  fi
  local ee
  ee=$(grep -F '(EE)' "$dir/Xorg.0.log" | grep -vE "$(explained_x_errors)" | head -n 3 | paste -sd'|')
  [ -z "$ee" ] || problem "desktop: X server errors: $ee"
}

# "(EE)" lines of the X server's log that are not faults, as one extended regex:
#  - the legend that explains the markers;
#  - the D-Bus system bus, which X asks for a seat manager: Quenvora runs neither (root rights
#    come from the Xorg.wrap wrapper, the input devices from the generated configuration);
#  - the fbdev driver's first probe, by PCI device: UEFI's framebuffer (efifb) belongs to no PCI
#    device, so that probe finds none, the driver falls back to /dev/fb0, and the screen of the
#    failed probe is dropped.
explained_x_errors() {
  printf '%s' '\(EE\) error, \(NI\) not implemented|dbus-core: error connecting to system bus'
  printf '%s' '|\(EE\) Unable to find a valid framebuffer device$'
  printf '%s' '|\(EE\) Screen 0 deleted because of no matching config section\.$'
}

# The console line that says why the installed system's initramfs gave up, when it did.
# Usage: rescue_reason CONSOLE_LOG
rescue_reason() {
  tr -d '\r' <"$1" | grep -B1 -m1 'initramfs: The installed system cannot be started' |
    head -n 1 | sed 's/^initramfs: //'
}

# Waits for the installed system started from DIR's NAME machine to reach runit stage 2 (or its
# initramfs to give up), and sets figures[grub_to_stage2] to the seconds between GRUB's first line
# on the serial console and stage 2. Returns a WAIT_ code; a rescue shell is WAIT_STOPPED with a problem.
# Usage: wait_stage2 DIR NAME PID WHAT
wait_stage2() {
  local dir=$1 con=$1/$2-ttyS0.log pid=$3 what=$4 rc t_grub
  figures[grub_to_stage2]="?"
  wait_for "$con" 'GNU GRUB|Booting|Linux version' "$T_STAGE2" "$pid" "$con"
  t_grub=$SECONDS
  wait_for "$con" 'runit: enter stage: /etc/runit/2|initramfs: The installed system cannot be started' \
    "$T_STAGE2" "$pid" "$con"
  rc=$?
  if grep -q 'initramfs: The installed system cannot be started' "$con"; then
    problem "$what: the initramfs opened its rescue shell: $(rescue_reason "$con")"
    return "$WAIT_STOPPED"
  fi
  case $rc in
    "$WAIT_FOUND") figures[grub_to_stage2]=$((SECONDS - t_grub)) ;;
    "$WAIT_TIMEOUT") problem "$what: no runit stage 2 within ${T_STAGE2} s" ;;
    "$WAIT_STOPPED") problem "$what: the machine stopped before runit stage 2" ;;
    "$WAIT_PANIC") problem "$what: kernel panic or oops on the console" ;;
  esac
  return "$rc"
}

# Starts DIR/target.img on another interface, to runit stage 2 only: the disk must boot
# wherever it is moved. With REBOOT 1 the user then logs in on console 2 and types `sudo reboot`:
# runit's stage 3 restarts the machine, which must come back to the log-in. With EARLIER (before
# or after), DIR/earlier.img, a disk with an earlier Quenvora, is attached on the same interface
# before or after it: the system must still find its own root (by UUID), whichever disk the
# kernel names first.
# Usage: cross_boot DIR FIRMWARE INTERFACE [REBOOT] [EARLIER]   (adds to problems and to
# figures[cross_boots])
cross_boot() {
  local dir=$1 firmware=$2 iface=$3 reboot=${4:-0} earlier=${5:-} name=cross-$3 main=${figures[grub_to_stage2]}
  local what="installed disk on $iface${earlier:+ (an earlier Quenvora attached $earlier it)}"
  QV_REBOOTS=$reboot start_installed "$dir" "$firmware" "$iface" "$name" "$earlier"
  local pid=$qemu_pid
  wait_stage2 "$dir" "$name" "$pid" "$what" &&
    figures[cross_boots]+="$iface${earlier:+ (earlier Quenvora $earlier it)} ${figures[grub_to_stage2]} s from GRUB to runit stage 2; " &&
    [ "$reboot" = 1 ] && reboot_from_console "$dir" "$name" "$pid"
  figures[grub_to_stage2]=$main
  stop_vm "$pid"
  grep -m1 'initramfs: loaded modules:' "$dir/$name-ttyS0.log" | tr -d '\r' >"$dir/$name-modules.txt"
}

# The installed user restarts the machine from a text console as people do: log-in on console 2,
# `sudo reboot` and the password. Stage 3 runs, the machine starts again from its disk, and the
# user logs in on console 2 once more: a sudo there reports on the second serial port. (The VGA
# text screen cannot be read for the prompt: once udev has loaded the DRM driver the console is
# drawn in graphics.) Usage: reboot_from_console DIR NAME PID   (adds to problems)
reboot_from_console() {
  local dir=$1 name=$2 pid=$3 con=$1/$2-ttyS0.log t0=$SECONDS
  console_command "$dir" "sudo reboot"
  local end=$((SECONDS + T_STAGE2))
  while [ "$SECONDS" -lt "$end" ] && [ "$(grep -c 'runit: enter stage: /etc/runit/2' "$con")" -lt 2 ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if [ "$(grep -c 'runit: enter stage: /etc/runit/2' "$con")" -lt 2 ]; then
    problem "sudo reboot on console 2: the machine did not start again (see $name-ttyS0.log)"
    return 1
  fi
  grep -q 'Unmounting filesystems' "$con" || problem "sudo reboot: runit's stage 3 did not run"
  console_command "$dir" "sudo sh -c 'echo QVE2E BACK-AT-LOGIN >/dev/ttyS1'"
  wait_for "$dir/$name-ttyS1.log" '^QVE2E BACK-AT-LOGIN' "$T_SUDO" "$pid" "$con" ||
    problem "sudo reboot: no log-in and sudo on console 2 after the restart"
  figures[cross_boots]+="then sudo reboot and a log-in again in $((SECONDS - t0)) s; "
}

# Logs the installed user in on console 2 and types COMMAND there, answering sudo's password
# question. Usage: console_command DIR COMMAND
console_command() {
  local dir=$1 pause=6
  [ "$ACCEL" = kvm ] && pause=2
  sleep "$pause"
  qmon "$dir/mon.sock" keys alt-f2
  sleep "$pause"
  qmon "$dir/mon.sock" type "$QV_USER\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$QV_PASSWORD\n"
  sleep $((pause * 2))
  qmon "$dir/mon.sock" type "$2\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$QV_PASSWORD\n"
}

# The installed user powers the machine off from the desktop's own menu, as a person does:
# Super+Space opens it (a right click on the desktop does too), S opens System, P chooses Power
# Off, whose terminal asks for the password. Usage: power_off_from_menu DIR PID   (adds to problems)
power_off_from_menu() {
  local dir=$1 pid=$2 pause=4 t0=$SECONDS
  [ "$ACCEL" = kvm ] && pause=2
  figures[power_off_how]="Power Off from its menu"
  keys "$dir" alt-f1
  sleep "$pause"
  keys "$dir" meta_l-spc
  sleep "$pause"
  shot "$dir" installed-menu
  keys "$dir" s
  sleep 1
  keys "$dir" p
  sleep $((pause * 2))
  shot "$dir" installed-power-off
  type_text "$dir" "$QV_PASSWORD\n"
  check_powered_off "$dir" "$pid" "$t0"
}

# A text session has no desktop and no menu: the user, logged in on the first console, types
# `sudo poweroff` there and the password sudo asks for (-k: asked whatever sudo remembers of the
# report typed before). Usage: power_off_from_console DIR PID   (adds to problems)
power_off_from_console() {
  local dir=$1 pid=$2 pause=6 t0=$SECONDS
  [ "$ACCEL" = kvm ] && pause=2
  figures[power_off_how]="sudo poweroff typed at the console"
  qmon "$dir/mon.sock" type "sudo -k poweroff\n"
  sleep "$pause"
  qmon "$dir/mon.sock" type "$QV_PASSWORD\n"
  check_powered_off "$dir" "$pid" "$t0"
}

# After the power-off the user asked for at T0 (the host's SECONDS): the machine must end by
# itself within 120 s, runit's stage 3 must have run and left the root file system clean. Sets
# figures[power_off]. Usage: check_powered_off DIR PID T0   (adds to problems)
check_powered_off() {
  local dir=$1 pid=$2 t0=$3 img=$1/target.img how=${figures[power_off_how]}
  if ! wait_exit "$pid" 120; then
    shot "$dir" installed-power-off-not-done
    problem "$how: the machine is still running after 120 s"
    return 1
  fi
  figures[power_off]=$((SECONDS - t0))
  grep -q 'Unmounting filesystems' "$dir/boot-ttyS0.log" || problem "$how: runit's stage 3 did not run"
  e2fsck -fn "$(root_fs "$img")" >"$dir/e2fsck-after-power-off.txt" 2>&1 ||
    problem "$how: e2fsck -fn reports errors on the root filesystem afterwards"
  dumpe2fs -h "$(root_fs "$img")" 2>/dev/null >"$dir/dumpe2fs-after-power-off.txt"
  { grep -q '^Filesystem state: *clean$' "$dir/dumpe2fs-after-power-off.txt" &&
    ! grep -q 'needs_recovery' "$dir/dumpe2fs-after-power-off.txt"; } ||
    problem "$how: the root filesystem was not left clean (journal to recover or state not clean)"
}

# Boots DIR/target.img alone and checks what the console and the guest report.
# Usage: boot_installed DIR FIRMWARE INTERFACE DM(0|1) USER PASSWORD ROOT_UUID   (adds to
# `problems`)
boot_installed() {
  local dir=$1 firmware=$2 iface=$3 dm=$4 user=$5 pass=$6 root_uuid=$7 rc t0
  t0=$SECONDS
  start_installed "$dir" "$firmware" "$iface"
  local pid=$qemu_pid
  wait_stage2 "$dir" boot "$pid" "installed disk on $iface"
  rc=$?
  figures[boot]=$((SECONDS - t0))
  if [ "$rc" -eq "$WAIT_FOUND" ]; then
    if [ "$dm" = 1 ]; then
      # Console 1 belongs to the display manager: log in on console 2.
      qmon "$dir/mon.sock" keys alt-f2
    elif [ "$SESSION" = graphical ]; then
      desktop_session "$dir" "$user" "$pass" "$firmware"
    fi
    # A text session logs in on console 1 and stays there.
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
    figures[login]=$((SECONDS - t0))
    shot "$dir" installed-console
    vga_screen "$dir" >"$dir/installed-screen.txt" 2>/dev/null
    serial_block "$dir/boot-ttyS1.log" sudo >"$dir/sudo.txt"
    grep -q 'uid=0(root)' "$dir/sudo.txt" || problem "log-in as $user and sudo gave no root report on ttyS1"
    local root_dev
    root_dev=$(root_device "$iface" "${partitions[root]}")
    grep -qE "^$root_dev / ext4 [^ ]*rw" "$dir/sudo.txt" ||
      problem "/ is not $root_dev mounted read-write"
    if [ "$SESSION" = text ]; then
      grep -qE '^([^ ]*/)?(X|Xorg|startx|xinit)( |$)' "$dir/sudo.txt" && problem "text session: X runs after the log-in"
    elif [ "$dm" != 1 ]; then
      check_desktop "$dir"
    fi
    # dmesg colours its lines on a terminal, and ttyS1 is one.
    serial_block "$dir/boot-ttyS1.log" dmesg | sed 's/\x1b\[[0-9;]*m//g' >"$dir/dmesg.txt"
    if [ "$SECURE_BOOT" = 1 ]; then
      grep -q 'secureboot: Secure boot enabled' "$dir/dmesg.txt" ||
        problem "the installed kernel's log does not say Secure boot enabled"
    fi
    # The consoles logged in on have their getty replaced by login and the shell (X on 1, the
    # report on 2, or a text session's report on 1); the others wait.
    local n first=1 logged=" 1 2 "
    [ "$dm" = 1 ] && first=2 logged=" 2 "
    [ "$SESSION" = text ] && logged=" 1 "
    for n in 1 2 3; do
      if [ "$n" -ge "$first" ]; then
        grep -qx "runsv getty-tty$n" "$dir/sudo.txt" || problem "no getty service for tty$n"
        [[ $logged == *" $n "* ]] && continue
        grep -qE "^([^ ]*/)?(a?getty|busybox getty|chpst -P [^ ]*getty) .*tty$n( |$)" "$dir/sudo.txt" ||
          problem "no getty on tty$n"
      else
        grep -qE "getty-tty$n|getty .*tty$n( |$)" "$dir/sudo.txt" &&
          problem "a getty on tty$n, which belongs to the display manager"
      fi
    done
    if [ "$dm" = 1 ]; then
      grep -q 'QVE2E QVRDM-STARTED' "$dir/boot-ttyS1.log" || problem "the qvrdm service did not start"
    elif [ "$SESSION" = text ]; then
      power_off_from_console "$dir" "$pid"
    else
      power_off_from_menu "$dir" "$pid"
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
