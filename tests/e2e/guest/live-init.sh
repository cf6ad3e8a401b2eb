#!/bin/bash
# The scenario's runit service on the live system (booted from the live ISO: live-boot's overlay
# root, runit as PID 1): installs Quenvora onto the empty target disk with the unattended mode,
# reports everything on the second serial port (the first one is the kernel console) and powers
# the machine off. Its settings come from /qv-e2e/scenario.conf.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022

exec 3>/dev/ttyS1
say() { printf 'QVE2E %s\n' "$*" >&3; }

# A file with an ACL in the running system: squashfs keeps no ACLs (and overlayfs cannot set one
# on a file whose lower copy has none to read), so the file is made here, in the overlay's RAM
# layer, as a user's own changes to a live system are; the installer's copy must keep its ACL.
# First of all: an installation the medium starts by itself copies /etc a few minutes later.
mkdir -p /etc/qv-e2e-copy
printf 'readable by nobody through its ACL\n' >/etc/qv-e2e-copy/acl-file
setfacl -m u:nobody:r /etc/qv-e2e-copy/acl-file
getfacl -c /etc/qv-e2e-copy/acl-file 2>/dev/null | grep -q '^user:nobody:r--' && acl_set=1

# runit's stage 1 started the device manager; the installer must find every disk it found.
udevadm settle --timeout=60 2>/dev/null

# A block of text for the host: framed so that it can be cut out of the serial log.
block() {
  printf 'QVE2E-BEGIN %s\n' "$1" >&3
  cat "$2" >&3 2>/dev/null
  printf 'QVE2E-END %s\n' "$1" >&3
}
# Waits SECONDS (fractions too) without starting a process: under TCG each process start costs
# the machine tens of milliseconds of processor time, which the installation being watched would
# miss. bash's read times out on a pipe nobody writes to.
mkfifo /tmp/qv-pause
exec 8<>/tmp/qv-pause
pause() { read -r -t "$1" -u 8 _ || :; }
now() {
  read -r up _ </proc/uptime
  echo "$up"
}
# Prefixes each line with the uptime (10 ms resolution), so steps can be timed finer than the
# log's whole seconds.
stamp() {
  while IFS= read -r line; do
    read -r up _ </proc/uptime
    printf '%s %s\n' "$up" "$line"
  done
}
# The whole machine's counters: the processors' time by kind, and the memory manager's swap,
# fault and reclaim counts. Two of them, from before and after a run, say where its time went.
machine_counters() {
  read -r _ user nice system idle iowait irq softirq _ </proc/stat
  printf 'user %s\nnice %s\nsystem %s\nidle %s\niowait %s\nirq %s\nsoftirq %s\n' \
    "$user" "$nice" "$system" "$idle" "$iowait" "$irq" "$softirq"
  grep -E '^(pswpin|pswpout|pgmajfault|pgscan_kswapd|pgscan_direct|allocstall_normal) ' /proc/vmstat
  grep -E '^(pgpgin|workingset_refault_file|thp_collapse_alloc) ' /proc/vmstat
}
# Every process's own CPU time and that of its reaped children (clock ticks): "pid name self
# children". The installer's tools (rsync, mkfs, gzip) end within the run and count as children of
# the process that waited for them.
process_times() {
  local stat line rest
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    rest=${line##*) }
    # After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    # utime stime cutime cstime
    # shellcheck disable=SC2086  # split into its fields on purpose
    set -- $rest
    line=${line%%) *}
    printf '%s\t%s\t%s\t%s\n' "${line%% *}" "${line#*(}" "$((${12} + ${13}))" "$((${14} + ${15}))"
  done
}
# Usage: process_change BEFORE AFTER   (files of process_times; the twenty processes that used
# the most CPU between them, with their reaped children, in seconds)
process_change() {
  awk -F '\t' -v hz="$(getconf CLK_TCK)" '
    NR == FNR { self[$1] = $3; kids[$1] = $4; next }
    {
      s = ($3 - self[$1]) / hz
      c = ($4 - kids[$1]) / hz
      if (s + c >= 0.1) printf "%8.1f %8.1f  %s %s\n", s + c, c, $1, $2
    }' "$1" "$2" | sort -rn | head -20
}
# Usage: machine_change BEFORE AFTER   (files of machine_counters; times in seconds)
machine_change() {
  awk -v hz="$(getconf CLK_TCK)" '
    NR == FNR { was[$1] = $2; next }
    $1 in was {
      if ($1 ~ /^(user|nice|system|idle|iowait|irq|softirq)$/) printf "%s %.1f\n", $1, ($2 - was[$1]) / hz
      else printf "%s %d\n", $1, $2 - was[$1]
    }' "$1" "$2"
}
# The machine's and every process's counters as a run starts; at its end, what changed, as the
# report's machine and processes blocks.
counters_at_start() {
  machine_counters >/tmp/machine-start.txt
  process_times >/tmp/processes-start.txt
}
report_counters() {
  machine_counters >/tmp/machine-end.txt
  machine_change /tmp/machine-start.txt /tmp/machine-end.txt >/tmp/machine.txt
  block machine /tmp/machine.txt
  process_times >/tmp/processes-end.txt
  process_change /tmp/processes-start.txt /tmp/processes-end.txt >/tmp/processes.txt
  block processes /tmp/processes.txt
}
poweroff_now() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 600
}
trap poweroff_now EXIT

# A line of its own: the firmware (OVMF) writes its screen to every serial port.
printf '\n' >&3
say "BOOTED $(now)"
# shellcheck source=/dev/null  # written by the harness for each scenario
. /qv-e2e/scenario.conf

# The disk whose serial number is $1, on whatever bus the scenario attached it (the order of
# controllers is not fixed; serial numbers are): virtio-blk shows it beside the disk, NVMe and
# USB on a device above it, SCSI and SATA disks in their VPD page 0x80.
disk_by_serial() {
  for b in /sys/block/*; do
    s=
    [ -r "$b/serial" ] && s=$(cat "$b/serial")
    if [ -z "$s" ] && [ -e "$b/device" ]; then
      d=$(readlink -f "$b/device")
      while [ -n "$d" ] && [ "$d" != /sys/devices ] && [ "$d" != /sys ]; do
        if [ -r "$d/serial" ]; then
          s=$(cat "$d/serial")
          break
        fi
        d=${d%/*}
      done
    fi
    if [ -z "$s" ] && [ -r "$b/device/vpd_pg80" ]; then
      s=$(tail -c +5 "$b/device/vpd_pg80" | tr -d '\000')
    fi
    if [ "$(printf '%s' "$s" | tr -d ' ')" = "$1" ]; then
      echo "/dev/${b##*/}"
      return 0
    fi
  done
  return 1
}
target=$(disk_by_serial "$TARGET_SERIAL")
say "TARGET ${target:-none}"
if [ -d /sys/firmware/efi ]; then say "FIRMWARE UEFI"; else say "FIRMWARE BIOS"; fi
# Secure Boot as the firmware reports it: the last byte of its SecureBoot variable.
secure_boot() {
  local var=/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c
  [ -d /sys/firmware/efi ] || return 0
  [ -e "$var" ] || mount -t efivarfs efivarfs /sys/firmware/efi/efivars 2>/dev/null
  [ -r "$var" ] && od -An -tu1 -j4 -N1 "$var" | tr -d ' '
}
say "SECUREBOOT $(secure_boot)"
lsblk -o NAME,SIZE,RM,TYPE,MODEL >/tmp/lsblk.txt 2>&1
block lsblk /tmp/lsblk.txt

# The live medium's stage 2 wrote the X configuration for this machine before it started the
# services; the copy of /etc takes it to the installed system.
say "XORG-CONF $(find /etc/X11/xorg.conf.d -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | sort | paste -sd' ' -)"
say "INIT $(tr '\0' ' ' </proc/1/cmdline)"
say "ROOT $(awk '$2 == "/" { print $3 }' /proc/mounts | tail -n 1)"
grep -E ' /run/live/(medium|rootfs/[^ ]*) ' /proc/mounts >/tmp/live-mounts.txt
block live-mounts /tmp/live-mounts.txt
[ "${acl_set:-0}" = 1 ] && say "ACL-SET 1"

# shellcheck source=tests/e2e/guest/live-gui.sh
[ "${GUI:-0}" = 1 ] && . /qv-e2e/live-gui.sh

set -- --unattended
[ "${PASS_DISK:-1}" = 1 ] && set -- "$@" --disk "$target"
set -- "$@" --username "$QV_USER" --password "$QV_PASSWORD" --hostname "$QV_HOSTNAME" \
  --timezone "$QV_TIMEZONE"

# What the run will do, told by the dry run first (uefi: it must name the signed boot chain).
if [ "${DRY_RUN_FIRST:-0}" = 1 ]; then
  quenvora-installer "$@" --dry-run >/tmp/dry-run.out 2>/tmp/dry-run.err
  say "DRY-RUN-EXIT $?"
  block dry-run /tmp/dry-run.out
  # The log the host reads and the installed system keeps is the real run's alone.
  mv /var/log/installer.log /tmp/dry-run-installer.log 2>/dev/null
fi

# The installation from an answer stick: the live medium started it on the first console at boot,
# and its answers power the machine off; this service only watches. Once the installation has its
# target mounted, the process list shows where it runs, and a dry run without --disk must pass
# over the live stick and that busy disk, choose the other fixed disk and name the signed boot
# chain. Its log lines go to the live log only: the installed system keeps the installation's own.
if [ "${PASS_DISK:-1}" = boot ]; then
  trap - EXIT
  target_in_use() {
    while read -r _ point _; do [ "$point" = /mnt/target ] && return 0; done </proc/mounts
    return 1
  }
  n=0
  until target_in_use; do
    [ "$n" -ge 1200 ] && exec sleep 100000
    pause 0.5
    n=$((n + 1))
  done
  say "TARGET-IN-USE $(now)"
  ps -eo args >/tmp/answers-ps.txt
  block answers-ps /tmp/answers-ps.txt
  # Where the installer's output goes: pid, standard input and output, arguments of it and of the
  # tee that shows its lines (runit gives neither a controlling terminal, so ps names none).
  for p in /proc/[0-9]*; do
    args=
    while IFS= read -r -d '' a; do args="$args$a "; done 2>/dev/null <"$p/cmdline"
    case $args in
      "quenvora-installer "* | "tee "*)
        printf '%s %s %s %s\n' "${p#/proc/}" "$(readlink "$p/fd/0")" "$(readlink "$p/fd/1")" "${args% }"
        ;;
    esac
  done >/tmp/answers-fds.txt
  block answers-fds /tmp/answers-fds.txt
  quenvora-installer "$@" --dry-run >/tmp/dry-run.out 2>/tmp/dry-run.err
  say "DRY-RUN-EXIT $?"
  block dry-run /tmp/dry-run.out
  block dry-run-stderr /tmp/dry-run.err
  say "WATCHED $(now)"
  exec sleep 100000
fi

# A disk with 4096-byte sectors, which Legacy BIOS cannot start from: --disk must refuse it before
# anything is written.
if [ -n "${REFUSE_SERIAL:-}" ]; then
  refused=$(disk_by_serial "$REFUSE_SERIAL")
  say "REFUSE-DISK ${refused:-none}"
  say "REFUSE-SECTORS $(cat "/sys/block/${refused##*/}/queue/logical_block_size" 2>/dev/null)"
  {
    quenvora-installer --unattended --disk "${refused:-/dev/none}" --username "$QV_USER" \
      --password "$QV_PASSWORD" --hostname "$QV_HOSTNAME" --timezone "$QV_TIMEZONE" >/tmp/refuse.out
    echo $? >/tmp/refuse.rc
  } 2>&1 | stamp >/tmp/refuse.err
  say "REFUSE-EXIT $(cat /tmp/refuse.rc)"
  block refuse-stdout /tmp/refuse.out
  block refuse-stderr /tmp/refuse.err
  mv /var/log/installer.log /tmp/refuse-installer.log 2>/dev/null
fi

# The same heavy work by hand on a second disk, before and after the installer's run: the host's
# load drifts, and the mean of the two brackets it.
baseline() {
  [ -n "${BASELINE_SERIAL:-}" ] || return 0
  case " ${BASELINE_WHEN:-before after} " in *" $1 "*) ;; *) return 0 ;; esac
  sh /qv-e2e/baseline.sh "$(disk_by_serial "$BASELINE_SERIAL")" >/tmp/baseline.txt 2>/tmp/baseline.err
  block "baseline-$1" /tmp/baseline.txt
  block "baseline-$1-err" /tmp/baseline.err
}
baseline before

# reinstall: a first installation with other answers onto the same disk, left as it is; the
# scenario's own installation then goes over its partitions and signatures.
if [ -n "${FIRST_USER:-}" ]; then
  {
    quenvora-installer --unattended --disk "$target" --username "$FIRST_USER" \
      --password "$QV_PASSWORD" --hostname "$FIRST_HOST" --timezone UTC >/tmp/first.out
    echo $? >/tmp/first.rc
  } 2>&1 | stamp >/tmp/first.err
  say "FIRST-EXIT $(cat /tmp/first.rc)"
  block first-stderr /tmp/first.err
  say "FIRST-MOUNTS-LEFT $(grep -c ' /mnt/target' /proc/mounts)"
  say "FIRST-SWAPS-LEFT $(($(wc -l </proc/swaps) - 1))"
fi

counters_at_start
say "INSTALL-START $(now)"
{
  quenvora-installer "$@" >/tmp/installer.out
  echo $? >/tmp/installer.rc
} 2>&1 | stamp >/tmp/installer.err
say "INSTALL-END $(now)"
report_counters
say "EXIT $(cat /tmp/installer.rc)"
block stdout /tmp/installer.out
block stderr /tmp/installer.err
block log /var/log/installer.log
grep ' /mnt/target' /proc/mounts >/tmp/mounts.txt
say "MOUNTS-LEFT $(wc -l </tmp/mounts.txt)"
block mounts /tmp/mounts.txt
say "SWAPS-LEFT $(($(wc -l </proc/swaps) - 1))"
# As the installer copies, without what live-boot mounts below /usr/lib/live/mount (not with -x:
# overlayfs gives the files of each squashfs layer a device number of its own).
du -sm --apparent-size --exclude=/usr/lib/live/mount /usr /etc /lib/modules >/tmp/du.txt 2>/dev/null
block sizes /tmp/du.txt

baseline after
say "DONE $(now)"
