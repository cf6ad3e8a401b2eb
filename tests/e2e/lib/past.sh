# shellcheck shell=bash
# Disks with a past. What a target holds before the installation (the scenario table's `past`
# column) is made on the host from image files before the live machine starts; a second disk
# with an earlier Quenvora stands beside the installed one on some of its starts; and every
# installed disk must hold its new table and file systems and nothing a tool could mistake for
# something else. Sourced by scripts/e2e.

# The signature types libblkid finds on a whole disk image, sorted, on one line.
disk_signatures() {
  wipefs --noheadings --output TYPE "$1" 2>/dev/null | sort -u | paste -sd' '
}

# Writes a past onto a fresh target image and checks that libblkid sees it there.
# Usage: prepare_target IMAGE PAST   (adds to `problems`)
#   -         nothing: an empty disk
#   live-iso  a former live stick: the run's live ISO written over the disk's start with dd
#   zfs-md    an old ZFS label near the disk's end and an md 0.90 RAID superblock at its end
prepare_target() {
  local img=$1 past=$2 want found t
  case $past in
    -) return 0 ;;
    live-iso)
      dd if="$LIVE_ISO" of="$img" bs=4M conv=notrunc,sparse status=none || {
        problem "the live ISO could not be written onto the target"
        return
      }
      want=iso9660
      ;;
    zfs-md)
      python3 "$E2E_DIR/past.py" zfs-md "$img" || {
        problem "the ZFS label and md superblock could not be written onto the target"
        return
      }
      want="linux_raid_member zfs_member"
      ;;
    *)
      problem "unknown past '$past' of the target"
      return
      ;;
  esac
  found=$(disk_signatures "$img")
  printf '%s\n' "$found" >"$(dirname "$img")/past.txt"
  for t in $want; do
    [[ " $found " == *" $t "* ]] || problem "the prepared target shows no $t (wipefs: ${found:-nothing})"
  done
  return 0
}

# An earlier Quenvora on a second disk: the same GPT layout, partition names and labels as an
# installation in Legacy BIOS mode, other UUIDs, and a root file system with no init, so that a
# system that took it for its own would not start.
# Usage: make_earlier_quenvora IMAGE
make_earlier_quenvora() {
  local img=$1 tree swap_off root_off root_size
  rm -f "$img"
  truncate -s 1G "$img"
  printf '%s\n' 'label: gpt' \
    'size=1M, type=21686148-6449-6E6F-744E-656564454649, name=bios_boot' \
    'size=100M, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F, name=swap' \
    'type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=root' | sfdisk -q "$img" >/dev/null || return 1
  swap_off=$(part_offset "$img" "$(part_named "$img" swap)")
  read -r root_off root_size < <(part_bounds "$img" "$(part_named "$img" root)")
  python3 "$E2E_DIR/past.py" swap "$img" "$swap_off" || return 1
  tree=$(mktemp -d)
  mkdir -p "$tree/etc"
  echo qv-earlier >"$tree/etc/hostname"
  mkfs.ext4 -q -F -L quenvora -d "$tree" -E "offset=$root_off" "$img" "$((root_size / 1024))k" >/dev/null 2>&1
  local rc=$?
  rm -rf "$tree"
  return "$rc"
}

# The installed disk holds the new table and the file systems of the plan and nothing else: the
# whole disk shows only the GPT (with its protective MBR), and each partition, probed within its
# own bounds, only its own file system (none on the BIOS boot partition) with no second one,
# RAID superblock or partition table inside it; and the disk's first and last MiB hold no ZFS
# uberblock or md superblock, not even the few libblkid no longer reports.
# Usage: check_signatures IMAGE   (the partitions are the run's, see read_partitions; adds to
# `problems`)
check_signatures() {
  local img=$1 found t n want offset size probe rc
  found=$(disk_signatures "$img")
  for t in $found; do
    case $t in gpt | PMBR) ;; *) problem "the installed disk still shows a $t signature (wipefs: $found)" ;; esac
  done
  t=$(python3 "$E2E_DIR/past.py" leftovers "$img")
  [ "$t" = 0 ] || problem "the installed disk's ends still hold $t ZFS uberblocks or md superblocks"
  for n in $(partition_table "$img" | awk '{ print $1 }'); do
    case $n in
      "${partitions[root]}") want=ext4 ;;
      "${partitions[swap]}") want=swap ;;
      "${partitions[efi]}") want=vfat ;;
      "${partitions[bios_boot]}") want= ;;
      *) want=unexpected ;;
    esac
    read -r offset size < <(part_bounds "$img" "$n")
    probe=$(blkid -p -O "$offset" -S "$size" -o export "$img" 2>&1)
    rc=$?
    [ "$rc" -eq 8 ] && problem "partition $n shows more than one signature (blkid: ambivalent result)"
    t=$(sed -n 's/^TYPE=//p' <<<"$probe")
    [ "$t" = "$want" ] || problem "partition $n shows '${t:-nothing}', not '${want:-nothing}'"
    grep -q '^PTTYPE=' <<<"$probe" && problem "partition $n holds a partition table ($(sed -n 's/^PTTYPE=//p' <<<"$probe"))"
  done
  return 0
}

# The installer's log names every kind of signature the prepared target showed as wiped.
# Usage: check_wiped DIR   (reads DIR/past.txt and DIR/stderr.txt; adds to `problems`)
check_wiped() {
  local dir=$1 t types
  [ -s "$dir/past.txt" ] || return 0
  read -ra types <"$dir/past.txt"
  for t in "${types[@]}"; do
    grep -qE "\] Wiped $t signature at offset 0x[0-9a-f]+ on /dev/" "$dir/stderr.txt" ||
      problem "the installer logged no 'Wiped $t signature ...' line for what the target held"
  done
  return 0
}
