# shellcheck shell=bash
# The end-to-end scenarios, one row each. A new scenario is a new row, plus at most a check
# function named check_<name> (dashes as underscores) that scripts/e2e calls after its install.
# Sourced by scripts/e2e.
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
#   disk      1: the unattended run is given --disk; 0: it chooses the disk itself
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
uefi      uefi     4G   nvme        usb  -                                        0      0  0   0        0     0    success -        zfs-md   0       1      4096    0        -
dm        bios     4G   usb         cd   -                                        0      1  0   0        0     1    success -        -        0       0      512     0        -
fail      bios     4G   nvme        cd   -                                        0      0  0   0        0     1    failure $FAIL_SECTORS - 0  0      512     0        -
small     bios     320M nvme        cd   -                                        0      0  0   0        0     1    refused -        -        0       0      512     0        -
gui       uefi     4G   sata        cd   -                                        0      0  1   0        0     1    success -        -        0       0      512     0        de
gui-uefi  uefi     4G   nvme        usb  -                                        0      0  1   0        0     1    success -        -        0       0      512     0        -
reinstall bios     4G   virtio-scsi cd   -                                        0      0  0   0        1     1    success -        -        0       0      512     0        -
"
# What `scripts/e2e` runs when no scenario is named.
readonly DEFAULT_SCENARIOS="bios uefi dm fail gui"

# The scenario names, in table order.
scenario_names() { awk '!/^#/ && NF { print $1 }' <<<"$SCENARIO_TABLE"; }

# One setting of a scenario. Usage: scen SCENARIO COLUMN
scen() {
  awk -v name="$1" -v col="$2" '
    /^# name/ { for (i = 2; i <= NF; i++) idx[$i] = i - 1 }
    !/^#/ && NF && $1 == name { print $(idx[col]); exit }
  ' <<<"$SCENARIO_TABLE"
}

# The installed system's root device when its disk, alone, is attached through INTERFACE.
root_device() {
  case $1 in
    nvme) echo /dev/nvme0n1p3 ;;
    virtio-blk) echo /dev/vda3 ;;
    *) echo /dev/sda3 ;;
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
