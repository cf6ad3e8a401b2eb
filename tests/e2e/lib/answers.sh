# shellcheck shell=bash
# The installation a live medium starts by itself at boot (GRUB's entry for an answer stick, the
# boot parameter quenvora.answers=): the second USB stick with the answers, and what the machine
# shows and leaves behind with nobody at it. Sourced by scripts/e2e.

# What the answers give that the command line of the other scenarios does not.
ANSWERS_SESSION=text
ANSWERS_KEY="ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHF1ZW52b3JhLWUyZS1hbnN3ZXJzLWtleQ qv-e2e@fleet"
# The link udev makes for the scenario's NVMe disk, from its model and its serial (t0).
ANSWERS_DISK=/dev/disk/by-id/nvme-QEMU_NVMe_Ctrl_t0
ANSWERS_MARK="run-after ran as 0 with /proc/1: yes"
ANSWERS_HASH= # made by make_answer_stick, as the fleet's administrator makes it

# The answer stick: a FAT file system labelled QV-ANSWERS, as a stick from a shop is, holding
# answers.conf, the site's script and the key file the answers name. The password is a hash made
# beforehand with `openssl passwd -6`, never the password; the disk is named by the link udev
# makes for the scenario's NVMe disk (model and serial), as a fleet names its disks.
# Usage: make_answer_stick DIR SCENARIO   (writes DIR/answers.img, sets ANSWERS_HASH)
make_answer_stick() {
  local dir=$1 scen=$2 files=$1/answer-files
  ANSWERS_HASH=$(printf '%s\n' "$QV_PASSWORD" | openssl passwd -6 -stdin) || return 1
  rm -rf "$files"
  mkdir -p "$files"
  cat >"$files/answers.conf" <<CONF
# The answers of scripts/e2e's $scen scenario.
disk = $ANSWERS_DISK
username = $QV_USER
password-hash = $ANSWERS_HASH
hostname = $(host_of "$scen")
timezone = $QV_TIMEZONE
session = $ANSWERS_SESSION
ssh-authorized-keys-file = keys.pub
run-after = after-install.sh
after = poweroff
CONF
  printf '# the fleet'"'"'s key\n%s\n' "$ANSWERS_KEY" >"$files/keys.pub"
  cat >"$files/after-install.sh" <<'SCRIPT'
#!/bin/sh
# A site's own script: runs as root inside the installed system, /proc bound.
echo "after-install: on $(cat /etc/hostname) as $(id -u)"
printf 'run-after ran as %s with /proc/1: %s\n' "$(id -u)" "$(test -d /proc/1 && echo yes)" \
  >/etc/qv-e2e-run-after
SCRIPT
  rm -f "$dir/answers.img"
  mkfs.vfat -C -n QV-ANSWERS "$dir/answers.img" 8192 >/dev/null || return 1
  mcopy -i "$dir/answers.img" "$files/answers.conf" "$files/keys.pub" "$files/after-install.sh" ::/ ||
    return 1
  rm -rf "$files"
}

# What the first serial console showed of the run: the installer's lines and the medium's own
# (quenvora: ...), cut out of the kernel's. Usage: boot_run_lines CONSOLE_LOG
boot_run_lines() {
  tr -d '\r' <"$1" |
    grep -E '^\[[^]]*\] \[(INFO|WARN|ERROR)\] |^Error: |^Installation completed successfully$|^quenvora: '
}

# The installer's start to its success line, in the log's whole seconds. Usage: boot_run_seconds LINES
boot_run_seconds() {
  local a b
  a=$(grep -m1 '\] \[INFO\] Starting unattended installation' "$1" | cut -c2-20)
  b=$(grep -m1 '\] \[INFO\] Installation completed successfully' "$1" | cut -c2-20)
  if [ -n "$a" ] && [ -n "$b" ]; then
    echo $(($(date -d "$b" +%s) - $(date -d "$a" +%s)))
  else
    echo "?"
  fi
}

# The live machine nobody touches: the medium starts the installation, whose answers power the
# machine off at its end. Waits for that and sets figures[power_on] (power-on to the medium's
# start of the installation). Usage: wait_boot_install DIR PID LIMIT   (adds to problems)
wait_boot_install() {
  local dir=$1 pid=$2 limit=$3 con=$1/live-ttyS0.log shot_taken=0 end=$((SECONDS + $3))
  wait_for "$con" 'quenvora: Installing from the answers' "$limit" "$pid" "$con" &&
    figures[power_on]=$((SECONDS - live_started))
  # The medium's script ends with "Press Enter for the live session" when the installer returns
  # without ending the machine: after a failure, or when the power-off was refused.
  while [ "$SECONDS" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
    grep -qE 'Kernel panic|Call Trace' "$con" && break
    grep -q 'Press Enter for the live session' "$con" && break
    # What the first console shows while the installation runs, for people.
    if [ "$shot_taken" = 0 ] && grep -q '^QVE2E TARGET-IN-USE' "$dir/live-ttyS1.log"; then
      shot "$dir" live-answers-console
      shot_taken=1
    fi
    sleep 1
  done
  if grep -q 'quenvora: The installation failed' "$con"; then
    problem "the installation the medium started failed: $(tr -d '\r' <"$con" | grep -m1 -E '^Error: ')"
  elif ! grep -q '^Installation completed successfully' <(tr -d '\r' <"$con"); then
    problem "live run: no success line on the console within $limit s"
  fi
  # The answers ask for the power-off: runit's stage 3 ends the machine, nobody else.
  wait_exit "$pid" 120 || problem "the live machine did not power itself off as the answers ask"
}

# The run nobody started or watched: started by the medium from the stick, on the first console
# (the process list the scenario's service took beside it), its lines on the serial console in
# order and complete, no error, the success line, the power-off it was asked for through runit's
# stage 3, and no secret anywhere. The installed disk's kept log stands for the live one, which
# went with the machine. Usage: check_boot_install DIR SCENARIO FIRMWARE   (the live machine has
# ended)
check_boot_install() {
  local dir=$1 scen=$2 firmware=$3 s0=$1/live-ttyS0.log s1=$1/live-ttyS1.log pcts
  boot_run_lines "$s0" >"$dir/stderr.txt"
  read_partitions "$dir/stderr.txt" "$dir/target.img" "$firmware" &&
    rootfs "$dir/target.img" 'cat /var/log/installer.log' >"$dir/installer.log"
  serial_block "$s1" answers-ps >"$dir/answers-ps.txt"
  serial_block "$s1" answers-fds >"$dir/answers-fds.txt"
  grep -q '^quenvora: Installing from the answers in QV-ANSWERS:/answers.conf' "$dir/stderr.txt" ||
    problem "the live medium did not start the installation from the answer stick"
  check_first_console "$dir/answers-fds.txt"
  grep -qE '^([^ ]*/)?(X|Xorg|xinit|startx)( |$)' "$dir/answers-ps.txt" &&
    problem "X ran beside the installation from the answers"
  pcts=$(grep -oE '\] \[ *[0-9]+%\]' "$dir/stderr.txt" | tr -dc '0-9\n' | paste -sd' ')
  [ "$pcts" = "5 10 25 40 50 60 62 65 68 70 75 80 83 95 98" ] ||
    problem "the serial console showed the progress lines '$pcts', not the fifteen steps"
  grep -q '\[INFO\] Read 9 answers from /run/quenvora-answers/answers.conf' "$dir/stderr.txt" ||
    problem "no 'Read 9 answers' line"
  grep -qF "[INFO] Disk $ANSWERS_DISK is /dev/nvme0n1" "$dir/stderr.txt" ||
    problem "the disk's by-id name did not lead to /dev/nvme0n1"
  grep -qF "[INFO] run-after: after-install: on $(host_of "$scen") as 0" "$dir/stderr.txt" ||
    problem "the script's output is not in the log"
  grep -qE '\[(ERROR|WARN)\]' "$dir/stderr.txt" && problem "ERROR or WARN lines: $(grep -E '\[(ERROR|WARN)\]' "$dir/stderr.txt" | head -n 3 | paste -sd'|')"
  grep -qx 'Installation completed successfully' "$dir/stderr.txt" || problem "no success line on the console"
  grep -q '\[INFO\] Powering off' "$dir/stderr.txt" || problem "the run did not power the machine off"
  # Whether the medium's own last line comes out before init stops it is a matter of timing; a
  # prompt for Enter must not.
  grep -q 'Press Enter for the live session' "$dir/stderr.txt" &&
    problem "the medium asked for Enter while the machine powered off"
  if ! grep -q 'runit: enter stage: /etc/runit/3' "$s0" || ! grep -q 'Unmounting filesystems' "$s0"; then
    problem "the live machine did not end through runit's stage 3"
  fi
  grep -qF -- "$ANSWERS_HASH" "$s0" "$s1" "$dir/installer.log" && problem "the password hash reached a console or the log"
  grep -qF -- "$QV_PASSWORD" "$s0" "$dir/installer.log" && problem "the password reached the console or the log"
  check_secure_live "$dir" "$scen"
  check_beside_boot_install "$dir"
  return 0
}

# The installer ran from the stick's answers with its output into the pipe of a tee that writes
# to the first console and the serial console. Usage: check_first_console FDS   (lines of "pid
# stdin stdout args" of the installers and tees, from the scenario's service)
check_first_console() {
  local pipe
  pipe=$(awk '$4 == "quenvora-installer" && $0 ~ / --at-boot --answers \/run\/quenvora-answers\/answers\.conf$/ { print $3 }' "$1")
  [[ $pipe == pipe:* ]] || {
    problem "no installer from the stick's answers writing into a pipe ($(paste -sd'|' "$1"))"
    return
  }
  awk -v p="$pipe" '$2 == p && $3 == "/dev/tty1" && $4 == "tee" && / \/dev\/ttyS0$/' "$1" | grep -q . ||
    problem "the installer's lines did not go to the first console and the serial console ($(paste -sd'|' "$1"))"
}

# The dry run the scenario's service started beside the installation, once its target was
# mounted, without --disk: it passed over the live stick (its medium is mounted) and the disk
# being installed, and chose the other fixed disk. Nothing was written to that disk.
# Usage: check_beside_boot_install DIR
check_beside_boot_install() {
  local dir=$1 s1=$1/live-ttyS1.log
  serial_block "$s1" dry-run-stderr >"$dir/dry-run-stderr.txt"
  [ "$(serial_value "$s1" DRY-RUN-EXIT)" = 0 ] ||
    problem "the dry run beside the installation ended with '$(serial_value "$s1" DRY-RUN-EXIT)', not 0"
  # live-boot mounts the medium at /run/live/medium and again at /usr/lib/live/mount/medium.
  grep -qE 'Passed over disk: /dev/sd[a-z] .*/live/(mount/)?medium$' "$dir/dry-run-stderr.txt" ||
    problem "the automatic choice did not pass over the live USB stick as the mounted medium"
  grep -qE 'Passed over disk: /dev/nvme0n1 (has a file system mounted at /mnt/target|holds active swap)' \
    "$dir/dry-run-stderr.txt" ||
    problem "the automatic choice did not pass over the disk being installed"
  grep -qE 'Auto-selected disk: /dev/vda ' "$dir/dry-run-stderr.txt" ||
    problem "the automatic choice did not take the other fixed disk (virtio-blk)"
  cmp -s -n "$(stat -c %s "$dir/other.img")" "$dir/other.img" /dev/zero ||
    problem "the disk the answers do not name was written to"
}

# The answers in the installed system: the hash as given, the script's mark (and the script
# gone), the key with sshd's modes and the user as owner. Usage: check_answers_target IMAGE USER
check_answers_target() {
  local img=$1 user=$2 ssh=/home/$2/.ssh
  rootfs "$img" 'cat /etc/shadow' | grep -qF -- "$user:$ANSWERS_HASH:" ||
    problem "etc/shadow does not hold the answers' hash for $user"
  [ "$(rootfs "$img" 'cat /etc/qv-e2e-run-after')" = "$ANSWERS_MARK" ] ||
    problem "the run-after script's mark is not in the installed system"
  rootfs "$img" 'stat /root/.quenvora-run-after' | grep -q 'Type:' &&
    problem "the run-after script was left in the installed system"
  rootfs "$img" "cat $ssh/authorized_keys" | grep -qxF -- "$ANSWERS_KEY" ||
    problem "$ssh/authorized_keys lacks the answers' key"
  rootfs "$img" "stat $ssh" | grep -qE 'Mode: +0700' || problem "$ssh is not mode 0700"
  rootfs "$img" "stat $ssh" | grep -qE 'User: +1000 +Group: +1000' || problem "$ssh is not $user's"
  rootfs "$img" "stat $ssh/authorized_keys" | grep -qE 'Mode: +0600' ||
    problem "$ssh/authorized_keys is not mode 0600"
  rootfs "$img" "stat $ssh/authorized_keys" | grep -qE 'User: +1000 +Group: +1000' ||
    problem "$ssh/authorized_keys is not $user's"
  return 0
}
