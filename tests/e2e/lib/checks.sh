# shellcheck shell=bash
# The checks every scenario's run goes through on the host, from what the live machine reported
# on its second serial port: the installation's outcome, the live system it ran on, and the
# scenario's own check_NAME (beside the table in scenarios.sh). The installed disk's checks are
# in inspect.sh and boot.sh. Sourced by scripts/e2e.

# Checks the live machine's report of the installation. Usage: check_install DIR SCENARIO FIRMWARE
check_install() {
  local dir=$1 scen=$2 firmware=$3 s1=$1/live-ttyS1.log
  serial_block "$s1" stdout >"$dir/stdout.txt"
  serial_block "$s1" stderr >"$dir/stderr.txt"
  serial_block "$s1" log >"$dir/installer.log"
  serial_block "$s1" sizes >"$dir/sizes.txt"
  serial_block "$s1" machine >"$dir/machine.txt"
  serial_block "$s1" processes >"$dir/processes.txt"
  serial_block "$s1" baseline-before >"$dir/baseline-before.txt"
  serial_block "$s1" baseline-after >"$dir/baseline-after.txt"
  grep -q '^QVE2E DONE' <(tr -d '\r' <"$s1") || {
    problem "the live run did not finish its report"
    return
  }
  local want_fw=BIOS
  [ "$firmware" = uefi ] && want_fw=UEFI
  [ "$(serial_value "$s1" FIRMWARE)" = "$want_fw" ] || problem "live system did not boot as $want_fw"
  check_secure_live "$dir" "$scen"
  [ "$(scen "$scen" refuse4k)" = 1 ] && check_refused_4k "$dir"
  local status outcome
  status=$(serial_value "$s1" EXIT)
  outcome=$(scen "$scen" outcome)
  if [ "$outcome" = refused ]; then
    # Refused before anything is written: one Error line, no step, and the disk as it was.
    [ "$status" = 1 ] || problem "exit status $status, not 1"
    [ "$(grep -c '^[0-9.]* Error: ' "$dir/stderr.txt")" = 1 ] || problem "not exactly one 'Error: ' line on standard error"
    grep -qE 'Partitioning|\[ *[0-9]+%\]' "$dir/stderr.txt" && problem "the refused run partitioned or began the steps"
    [ -s "$dir/stdout.txt" ] && problem "standard output is not empty"
    cmp -s -n "$(stat -c %s "$dir/target.img")" "$dir/target.img" /dev/zero ||
      problem "the refused disk was written to"
    return 0
  fi
  local pcts
  pcts=$(grep -oE '\] \[ *[0-9]+%\]' "$dir/stderr.txt" | tr -dc '0-9\n' | paste -sd' ')
  [ "$pcts" = "5 10 25 40 50 60 62 65 68 70 75 80 83 95 98" ] ||
    problem "progress lines were '$pcts', not the fifteen steps"
  [ "$(serial_value "$s1" MOUNTS-LEFT)" = 0 ] || problem "something stayed mounted below /mnt/target"
  [ "$(serial_value "$s1" SWAPS-LEFT)" = 0 ] || problem "swap stayed active"
  grep -q 'Failed to read template' "$dir/stderr.txt" &&
    problem "missing templates: $(grep -o 'Failed to read template [^:]*' "$dir/stderr.txt" | sort -u | cut -d' ' -f5 | paste -sd' ')"
  if [ "$outcome" = failure ]; then
    [ "$status" = 1 ] || problem "exit status $status, not 1"
    grep -q 'Error: Installation failed: Installation incomplete: ' "$dir/stderr.txt" ||
      problem "no 'Installation incomplete: ...' error"
    [ -s "$dir/stdout.txt" ] && problem "standard output is not empty"
  else
    [ "$status" = 0 ] || problem "exit status $status, not 0"
    grep -qx 'Installation completed successfully' "$dir/stdout.txt" || problem "no success line on standard output"
    grep -q '\[ERROR\]' "$dir/stderr.txt" && problem "ERROR lines: $(grep '\[ERROR\]' "$dir/stderr.txt" | head -n 3 | cut -d' ' -f5- | paste -sd'|')"
  fi
  if [ "$(scen "$scen" first)" = 1 ]; then
    serial_block "$s1" first-stderr >"$dir/first-stderr.txt"
    [ "$(serial_value "$s1" FIRST-EXIT)" = 0 ] || problem "the first installation ended with $(serial_value "$s1" FIRST-EXIT), not 0"
    [ "$(serial_value "$s1" FIRST-MOUNTS-LEFT)" = 0 ] || problem "the first installation left something mounted"
    [ "$(serial_value "$s1" FIRST-SWAPS-LEFT)" = 0 ] || problem "the first installation left swap active"
  fi
  return 0
}

# The live system the ISO started: runit as PID 1, live-boot's overlay as its root, the medium
# mounted where live-boot mounts it, and the ACL the copy must keep in place. A CD is not a disk:
# the installer never names it. Usage: check_live_system DIR SCENARIO
check_live_system() {
  local dir=$1 scen=$2 s1=$1/live-ttyS1.log
  serial_block "$s1" live-mounts >"$dir/live-mounts.txt"
  serial_block "$s1" lsblk >"$dir/live-lsblk.txt"
  [[ "$(serial_value "$s1" INIT)" == *runit* ]] || problem "live system: PID 1 is '$(serial_value "$s1" INIT)', not runit"
  [ "$(serial_value "$s1" ROOT)" = overlay ] || problem "live system: its root is '$(serial_value "$s1" ROOT)', not live-boot's overlay"
  grep -q ' /run/live/medium ' "$dir/live-mounts.txt" || problem "live system: no medium mounted at /run/live/medium"
  grep -q ' squashfs ' "$dir/live-mounts.txt" || problem "live system: no squashfs layer mounted"
  [ "$(serial_value "$s1" ACL-SET)" = 1 ] || problem "live system: the ACL of etc/qv-e2e-copy/acl-file could not be set"
  grep -q 'no suitable video mode' "$dir/live-ttyS0.log" && problem "live GRUB: 'no suitable video mode found'"
  if [ "$(scen "$scen" live)" = cd ]; then
    grep -q '/dev/sr0 .*/run/live/medium' "$dir/live-mounts.txt" || problem "live system: the medium is not the CD-ROM"
    grep -qs '/dev/sr' "$dir/stderr.txt" "$dir/installer.log" && problem "the installer named the CD-ROM drive"
  fi
  return 0
}

# Secure Boot on the live machine: the firmware started the ISO's shim, the live kernel runs
# with Secure Boot on, and the dry run and the installation name the signed chain.
# Usage: check_secure_live DIR SCENARIO
check_secure_live() {
  local dir=$1 s1=$1/live-ttyS1.log
  [ "$(scen "$2" secure)" = 1 ] || return 0
  serial_block "$s1" dry-run >"$dir/dry-run.txt"
  [ "$(serial_value "$s1" SECUREBOOT)" = 1 ] || problem "live system: Secure Boot is not on ('$(serial_value "$s1" SECUREBOOT)')"
  grep -q 'secureboot: Secure boot enabled' "$dir/live-ttyS0.log" ||
    problem "live system: the kernel's log does not say Secure boot enabled"
  grep -qx 'Boot chain: signed boot chain (shim, GRUB)' "$dir/dry-run.txt" ||
    problem "the dry run does not name the signed boot chain: $(grep '^Boot chain' "$dir/dry-run.txt")"
  grep -q '\[INFO\] Boot chain: signed boot chain (shim, GRUB)' "$dir/installer.log" ||
    problem "the installation did not install the signed boot chain"
}

# The disk with 4096-byte sectors was refused for --disk in Legacy BIOS mode with its reason,
# before anything was written to it.
check_refused_4k() {
  local dir=$1 s1=$1/live-ttyS1.log disk
  serial_block "$s1" refuse-stderr >"$dir/refuse4k-stderr.txt"
  serial_block "$s1" refuse-stdout >"$dir/refuse4k-stdout.txt"
  disk=$(serial_value "$s1" REFUSE-DISK)
  [ "$(serial_value "$s1" REFUSE-SECTORS)" = 4096 ] || problem "4Kn disk: the live kernel shows $(serial_value "$s1" REFUSE-SECTORS)-byte sectors"
  [ "$(serial_value "$s1" REFUSE-EXIT)" = 1 ] || problem "4Kn disk: --disk $disk ended with $(serial_value "$s1" REFUSE-EXIT), not 1"
  grep -qx "[0-9.]* Error: Disk not eligible: $disk has 4096-byte sectors, which BIOS firmware cannot start from; start the live medium in UEFI mode" \
    "$dir/refuse4k-stderr.txt" || problem "4Kn disk: no refusal with its reason: $(grep 'Error' "$dir/refuse4k-stderr.txt" | head -n 1)"
  [ -s "$dir/refuse4k-stdout.txt" ] && problem "4Kn disk: standard output is not empty"
  cmp -s -n "$(stat -c %s "$dir/refuse4k.img")" "$dir/refuse4k.img" /dev/zero ||
    problem "4Kn disk: the refused disk was written to"
  return 0
}

# The scenario's own checks of the installation, when it has any (check_NAME, dashes as
# underscores). Usage: scenario_checks SCENARIO DIR
scenario_checks() {
  local check=check_${1//-/_}
  if declare -F "$check" >/dev/null; then "$check" "$2"; fi
  return 0
}
