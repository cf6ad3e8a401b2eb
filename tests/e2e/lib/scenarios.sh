# shellcheck shell=bash
# The end-to-end scenarios, one row each with the line under it saying what it proves (`scripts/e2e
# --list` prints them). A new scenario is a new row and its line, plus at most a check function
# named check_<name> (dashes as underscores) below the table, which the harness runs on the
# installed disk before it boots. Sourced by scripts/e2e.
#
# Columns:
#   name      what `scripts/e2e NAME` runs
#   firmware  bios (SeaBIOS) or uefi (OVMF)
#   size      the target disk's size
#   target    how the target disk is attached, during the install and when it boots alone:
#             sata (AHCI), nvme, virtio-blk, virtio-scsi, usb (usb-storage on xHCI)
#   live      how the live ISO is attached: cd (a CD-ROM drive on AHCI) or usb (a removable USB
#             stick on xHCI)
#   cross     other interfaces the installed disk is also started from, to runit stage 2 ("-": none)
#   reboot    1: on the last of them the user logs in on console 2 and types `sudo reboot`; the
#             machine must come back to the log-in
#   dm        1: a stand-in qvrdm in the live system, so the display-manager branch is installed
#   gui       1: the wizard on the live X session, driven by keys, instead of --unattended
#   baseline  1: the same work done by hand on a second disk, to measure the installer against
#   first     1: a first installation (another user and host) onto the disk before the scenario's
#   disk      1: the unattended run is given --disk; 0: it chooses the disk itself; boot: nobody
#             starts it: GRUB's entry for an answer stick boots the live medium with
#             quenvora.answers=, and the run takes every answer (the disk by its /dev/disk/by-id
#             name, a password hash, the text session, a script, an SSH key, power off after)
#             from a second USB stick labelled QV-ANSWERS (tests/e2e/lib/answers.sh); beside it a
#             second fixed disk the answers do not name, which a dry run without --disk chooses
#   outcome   success; failure (every step runs, the run ends with status 1, "Installation
#             incomplete"); refused (status 1 before anything is written to the disk)
#   fault     "-", or the sectors of the target where every write fails (QEMU's blkdebug), as a
#             disk with bad sectors has them
#   past      what the target holds before the installation, made on the host (tests/e2e/lib/
#             past.sh): "-" nothing; live-iso the run's live ISO written with dd (a former live
#             stick); zfs-md an old ZFS label near its end and an md 0.90 RAID superblock
#   earlier   1: on the cross starts a second disk with an earlier Quenvora (same layout and
#             labels, other UUIDs) is attached beside the installed one on the same interface,
#             before it on the first start, after it on the next, and so on
#   secure    1: Secure Boot on (OVMF with Microsoft's keys enrolled, as PCs come), for the live
#             medium and the installed disk; uefi only
#   sectors   the target's logical (and physical) sector size: 512, or 4096 for a 4Kn disk
#   refuse4k  1: a second, small disk with 4096-byte sectors on the live machine, which
#             `--unattended --disk` must refuse before anything is written (Legacy BIOS), before
#             the scenario's own run
#   keys      the keyboard layout chosen on the wizard's Welcome page ("-": the live default, us);
#             from then on the harness types with that layout's key codes, in the wizard and on the
#             installed console and desktop, so a log-in works only if both got the layout
# fail: on a 4 GiB disk in Legacy BIOS mode the root partition starts at 411 MiB (1 MiB gap,
# 1 MiB BIOS boot, 409 MiB swap). ext4 places /usr in one of its two 2 GiB flex groups and fills
# it from the start: 200 MiB into each is data that only the copy writes, never mkfs.
readonly FAIL_SECTORS=$(((411 + 200) * 2048)),$(((411 + 2048 + 200) * 2048))
readonly SCENARIO_TABLE="
# name    firmware size target      live cross                                    reboot dm gui baseline first disk outcome fault past     earlier secure sectors refuse4k keys
bios      bios     4G   sata        cd   usb,virtio-scsi,lsi53c895a,megasas,virtio-blk 1 0  0   1        0     1    success -        live-iso 1       0      512     1        -
          Legacy BIOS, CD onto SATA over a former live stick, --disk, timed against the work by hand; a 4Kn disk refused first; the disk then starts from five other controllers, beside an earlier Quenvora
uefi      uefi     4G   nvme        usb  -                                        0      0  0   0        0     boot success -        zfs-md   0       1      4096    0        -
          UEFI with Secure Boot (shim, signed GRUB), USB stick onto a 4Kn NVMe disk with an old ZFS label and md superblock, started by the medium from an answer stick with nobody at it, a text session; a dry run beside it passes over the live stick
dm        bios     4G   usb         cd   -                                        0      1  0   0        0     1    success -        -        0       0      512     0        -
          Legacy BIOS, CD onto USB, a stand-in display manager on the live system: the display-manager branch installed
fail      bios     4G   nvme        cd   -                                        0      0  0   0        0     1    failure $FAIL_SECTORS - 0  0      512     0        -
          Legacy BIOS onto NVMe whose root partition fails writes in two places: every step runs, then status 1 and Installation incomplete
small     bios     320M nvme        cd   -                                        0      0  0   0        0     1    refused -        -        0       0      512     0        -
          a 320 MiB disk, too small for the copy: refused before anything is written
gui       uefi     4G   sata        cd   -                                        0      0  1   0        0     1    success -        -        0       0      512     0        de
          the wizard on the live X session, driven by keys from Welcome to Restart Now: UEFI, CD onto SATA, German keyboard
gui-uefi  uefi     4G   nvme        usb  -                                        0      0  1   0        0     1    success -        -        0       0      512     0        -
          the wizard as in gui with the US keyboard, from a USB stick onto NVMe
reinstall bios     4G   virtio-scsi cd   -                                        0      0  0   0        1     1    success -        -        0       0      512     0        -
          Legacy BIOS onto virtio-scsi: a first installation (bob, qv-first), then the scenario's over it with nothing unmounted between
"
# What `scripts/e2e` runs when no scenario is named.
readonly DEFAULT_SCENARIOS="bios uefi dm fail gui"

# The scenario names, in table order.
scenario_names() { awk '/^[^# ]/ { print $1 }' <<<"$SCENARIO_TABLE"; }

# The line under a scenario's row: what it proves. Usage: scenario_about SCENARIO
scenario_about() {
  awk -v name="$1" '
    found { sub(/^ +/, ""); print; exit }
    /^[^# ]/ && $1 == name { found = 1 }
  ' <<<"$SCENARIO_TABLE"
}

# One setting of a scenario. Usage: scen SCENARIO COLUMN
scen() {
  awk -v name="$1" -v col="$2" '
    /^# name/ { for (i = 2; i <= NF; i++) idx[$i] = i - 1 }
    /^[^# ]/ && $1 == name { print $(idx[col]); exit }
  ' <<<"$SCENARIO_TABLE"
}

is_gui() { [ "$(scen "$1" gui)" = 1 ]; }

# Nobody starts the installer: the live medium does, from an answer stick.
started_at_boot() { [ "$(scen "$1" disk)" = boot ]; }

# The host name the scenario's installation gets (typed in the wizard for gui).
host_of() { echo "qv-$1"; }

# The scenarios' own checks, run on the installed disk's image before it boots, with the
# scenario's run directory (check_NAME, dashes as underscores; see scenario_checks in checks.sh).

# uefi: everything the answer stick asked for is in the installed system (lib/answers.sh).
check_uefi() { check_answers_target "$1/target.img" "$QV_USER"; }

# gui: the layout chosen on the Welcome page is the installed console's and desktop's, and the
# live session typed with it.
check_gui() {
  local img=$1/target.img
  [ "$(rootfs "$img" 'cat /etc/vconsole.conf')" = "KEYMAP=de-latin1" ] ||
    problem "etc/vconsole.conf is '$(rootfs "$img" 'cat /etc/vconsole.conf' | paste -sd'|')', not KEYMAP=de-latin1"
  rootfs "$img" 'cat /etc/X11/xorg.conf.d/00-keyboard.conf' | grep -q '^ *Option "XkbLayout" "de"$' ||
    problem "etc/X11/xorg.conf.d/00-keyboard.conf does not name the X layout de"
  [ "$(rootfs "$img" 'cat /etc/locale.conf')" = "LANG=en_US.UTF-8" ] ||
    problem "etc/locale.conf is not LANG=en_US.UTF-8"
  rootfs "$img" 'stat /usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz' | grep -q 'Type: regular' ||
    problem "the installed system has no de-latin1 keymap for loadkeys"
  serial_block "$1/live-ttyS1.log" xkb >"$1/live-xkb.txt"
  grep -qE '^layout: +de$' "$1/live-xkb.txt" ||
    problem "live session: the X layout is not de after the Welcome page ($(paste -sd'|' "$1/live-xkb.txt"))"
}

# reinstall: nothing of the first installation's account is left on the second one.
check_reinstall() {
  rootfs "$1/target.img" 'cat /etc/passwd' | grep -q "^$FIRST_USER:" &&
    problem "the first installation's user $FIRST_USER is still in etc/passwd"
  return 0
}

# The device of partition NUMBER of the installed disk when it is attached alone through
# INTERFACE. Usage: root_device INTERFACE NUMBER
root_device() {
  case $1 in
    nvme) part_path /dev/nvme0n1 "$2" ;;
    virtio-blk) part_path /dev/vda "$2" ;;
    *) part_path /dev/sda "$2" ;;
  esac
}

# A partition's device as the installer names it: a "p" between a disk name ending in a digit
# and the number. Usage: part_path DISK NUMBER
part_path() {
  case $1 in
    *[0-9]) echo "${1}p$2" ;;
    *) echo "$1$2" ;;
  esac
}
