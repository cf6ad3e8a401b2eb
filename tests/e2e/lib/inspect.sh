# shellcheck shell=bash
# Reading what the guests reported on their second serial port, and reading the installed disk
# image from the host without loop devices or mounts. Sourced by scripts/e2e.

# Prints the text between "QVE2E-BEGIN NAME" and "QVE2E-END NAME".
serial_block() {
  tr -d '\r' <"$1" | awk -v n="$2" '$0 == "QVE2E-END " n { on = 0 } on { print } $0 == "QVE2E-BEGIN " n { on = 1 }'
}

# Prints the value of the last "QVE2E KEY value" line.
serial_value() {
  tr -d '\r' <"$1" | awk -v k="$2" '$1 == "QVE2E" && $2 == k { $1 = ""; $2 = ""; v = substr($0, 3) } END { print v }'
}

# The logical sector size of a disk image with a GPT: where its header ("EFI PART") is, in the
# second sector.
image_sector_size() {
  local size
  for size in 512 4096; do
    [ "$(dd if="$1" bs=1 skip="$size" count=8 status=none 2>/dev/null | tr -d '\0')" = "EFI PART" ] && {
      echo "$size"
      return
    }
  done
  echo 512
}

# The partition table of an image: one "number start_sector sectors type name" line each, in the
# image's own sectors. Read from the GPT itself: the host's sfdisk takes every image file for a
# disk with 512-byte sectors.
partition_table() {
  python3 - "$1" "$(image_sector_size "$1")" <<'PY'
import struct, sys, uuid
path, sector = sys.argv[1], int(sys.argv[2])
with open(path, "rb") as f:
    f.seek(sector)
    h = f.read(92)
    if h[:8] != b"EFI PART":
        sys.exit(0)
    entries_lba, count, size = struct.unpack_from("<QII", h, 72)
    f.seek(entries_lba * sector)
    table = f.read(count * size)
n = 0
for i in range(count):
    e = table[i * size:(i + 1) * size]
    if e[:16] == bytes(16):
        continue
    n = i + 1
    first, last = struct.unpack_from("<QQ", e, 32)
    name = e[56:128].decode("utf-16-le").rstrip("\0") or "-"
    print(n, first, last - first + 1, str(uuid.UUID(bytes_le=e[:16])).upper(), name)
PY
}

# Byte offset and size of partition N of an image, on one line, in whole digits: the shell
# multiplies, since awk prints large products in floating point (4.29706e+09).
part_bounds() {
  local start count
  read -r start count < <(partition_table "$1" | awk -v n="$2" '$1 == n { print $2, $3 }')
  [ -n "$start" ] || return 1
  local sector
  sector=$(image_sector_size "$1")
  echo "$((start * sector)) $((count * sector))"
}

# The number of the partition named NAME in an image's table. Usage: part_named IMAGE NAME
part_named() { partition_table "$1" | awk -v n="$2" '$5 == n { print $1; exit }'; }

# Byte offset of partition N of an image.
part_offset() {
  local bounds
  bounds=$(part_bounds "$1" "$2") && echo "${bounds%% *}"
}

# The UUID of the file system of partition N, probed within the partition's bounds: without a
# size blkid probes to the end of the image, and a signature there (a RAID superblock, a ZFS
# label) hides the file system. Usage: part_uuid IMAGE N
part_uuid() {
  local offset size
  read -r offset size < <(part_bounds "$1" "$2")
  [ -n "$offset" ] || return 1
  blkid -p -O "$offset" -S "$size" -s UUID -o value "$1" 2>/dev/null
}

# The installation's partitions by what they hold, as their numbers on the target disk: root,
# swap and efi ("" in Legacy BIOS mode) as the run's own line names them ("Partitioning complete:
# root=DEVICE, efi=None or Some("DEVICE"), swap=..."), and bios_boot, which that line leaves out:
# in Legacy BIOS mode the disk's one partition besides root and swap. Set by read_partitions.
declare -A partitions=([root]="" [swap]="" [efi]="" [bios_boot]="")

# Usage: read_partitions LOG IMAGE FIRMWARE   (LOG: the run's installer.log, whose last
# "Partitioning complete" line counts; adds to `problems` when it names no root)
read_partitions() {
  local log=$1 img=$2 firmware=$3 line role dev n others=()
  partitions=([root]="" [swap]="" [efi]="" [bios_boot]="")
  line=$(grep -o 'Partitioning complete: .*' "$log" 2>/dev/null | tail -n 1)
  for role in root efi swap; do
    dev=$(grep -oE "[ :]$role=(Some\(\")?/dev/[^\",)]+" <<<"$line" | grep -oE '/dev/.*')
    # The number is the digits that end the partition's name (after the "p" of an NVMe disk's).
    n=${dev##*[!0-9]}
    [ -n "$dev" ] && [ -n "$n" ] && partitions[$role]=$n
  done
  if [ -z "${partitions[root]}" ]; then
    problem "the installer's log names no root partition (no 'Partitioning complete: root=...' line)"
    return 1
  fi
  [ "$firmware" = uefi ] && return 0
  for n in $(partition_table "$img" | awk '{ print $1 }'); do
    [ "$n" = "${partitions[root]}" ] || [ "$n" = "${partitions[swap]}" ] || others+=("$n")
  done
  [ ${#others[@]} -eq 1 ] && partitions[bios_boot]=${others[0]}
  return 0
}

# The root file system of an installed image, as e2fsprogs' tools open it.
root_fs() { echo "$1?offset=$(part_offset "$1" "${partitions[root]}")"; }

# Runs one debugfs request on the root filesystem of an installed image.
rootfs() {
  # -c: bitmaps are not needed for reading, and a journal left by a boot does not get in the way.
  debugfs -c -R "$2" "$(root_fs "$1")" 2>/dev/null
}

# Collects failures of the checks of one scenario in the array `problems`.
problem() { problems+=("$*"); }

# Checks the installed disk image against what the installation promised, one named check for each
# part of the system, on the image file before the disk boots.
# Usage: inspect_target IMAGE FIRMWARE DM(0|1) USER HOSTNAME TIMEZONE
inspect_target() {
  local img=$1 firmware=$2 dm=$3 user=$4 host=$5 zone=$6
  local out root_uuid swap_uuid efi_uuid=
  out=$(dirname "$img")
  check_partition_types "$img" "$firmware"
  check_signatures "$img"
  e2fsck -fn "$(root_fs "$img")" >"$out/e2fsck.txt" 2>&1 ||
    problem "e2fsck -fn reports errors on the root filesystem"
  root_uuid=$(part_uuid "$img" "${partitions[root]}")
  swap_uuid=$(part_uuid "$img" "${partitions[swap]}")
  [ "$firmware" = uefi ] && efi_uuid=$(part_uuid "$img" "${partitions[efi]}")
  [ -n "$root_uuid" ] || problem "root filesystem has no UUID"
  check_fstab "$img" "$root_uuid" "$swap_uuid" "$efi_uuid"
  check_identity "$img" "$user" "$host" "$zone"
  check_session_start "$img" "$dm" "$user"
  check_boot_files "$img" "$root_uuid"
  check_kept_log "$img"
  check_services "$img" "$dm"
  check_boot_loader "$img" "$firmware"
  check_no_live_machinery "$img" "$user"
  check_faithful_copy "$img"
  check_signed_modules "$img"
}

# Every kernel module in the installed initramfs keeps the signature the distribution appended to
# it: a kernel that Secure Boot locks down loads no other.
check_signed_modules() {
  local img=$1 out ko count=0 unsigned=
  out=$(dirname "$img")/initramfs
  rm -rf "$out"
  mkdir -p "$out"
  rootfs "$img" "dump /boot/initramfs.img $out.img" >/dev/null
  (cd "$out" && gzip -dc "$out.img" | cpio -id --quiet 2>/dev/null)
  while IFS= read -r ko; do
    count=$((count + 1))
    [ "$(tail -c 28 "$ko")" = "~Module signature appended~" ] || unsigned+=" ${ko##*/}"
  done < <(find "$out/lib/modules" -name '*.ko' 2>/dev/null)
  [ "$count" -gt 0 ] || problem "the initramfs holds no kernel modules"
  [ -z "$unsigned" ] || problem "initramfs modules without their signature:$unsigned"
  rm -rf "$out" "$out.img"
}

# GPT types of the run's partitions: BIOS boot or EFI System, Linux swap, Linux filesystem.
check_partition_types() {
  local img=$1 firmware=$2 table role n t roles="bios_boot swap root"
  local -A gpt_type=([bios_boot]=21686148-6449-6E6F-744E-656564454649 [efi]=C12A7328-F81F-11D2-BA4B-00A0C93EC93B
    [swap]=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F [root]=0FC63DAF-8483-4772-8E79-3D69D8477DE4)
  local -A kind=([bios_boot]="BIOS boot" [efi]="EFI System" [swap]="Linux swap" [root]="Linux filesystem")
  [ "$firmware" = uefi ] && roles="efi swap root"
  table=$(partition_table "$img")
  printf '%s\n' "$table" >"$(dirname "$img")/partitions.txt"
  for role in $roles; do
    n=${partitions[$role]}
    if [ -z "$n" ]; then
      problem "the disk has no ${kind[$role]} partition"
      continue
    fi
    t=$(awk -v n="$n" '$1 == n { print $4 }' <<<"$table")
    [ "$t" = "${gpt_type[$role]}" ] || problem "partition $n type $t is not ${kind[$role]}"
  done
}

# fstab names this disk's root, swap and EFI partitions by UUID, and no other disk's.
check_fstab() {
  local img=$1 root_uuid=$2 swap_uuid=$3 efi_uuid=$4 fstab u
  fstab=$(rootfs "$img" 'cat /etc/fstab')
  printf '%s\n' "$fstab" >"$(dirname "$img")/fstab.txt"
  awk '$1 !~ /^#/ && $2 == "/" { print $1 }' <<<"$fstab" | grep -qx "UUID=$root_uuid" ||
    problem "fstab has no / entry for UUID=$root_uuid"
  if [ -n "$swap_uuid" ]; then
    awk '$1 !~ /^#/ && $3 == "swap" { print $1 }' <<<"$fstab" | grep -qx "UUID=$swap_uuid" ||
      problem "fstab has no swap entry for UUID=$swap_uuid"
  fi
  if [ -n "$efi_uuid" ]; then
    awk '$1 !~ /^#/ && $2 == "/boot/efi" { print $1 }' <<<"$fstab" | grep -qx "UUID=$efi_uuid" ||
      problem "fstab has no /boot/efi entry for UUID=$efi_uuid"
  fi
  while read -r u; do
    case " $root_uuid $swap_uuid $efi_uuid " in *" $u "*) ;; *) problem "fstab names UUID $u, not on this disk" ;; esac
  done < <(grep -oE 'UUID=[0-9A-Fa-f-]+' <<<"$fstab" | cut -d= -f2)
}

# The user's files, the machine's identity, its name and its zone.
check_identity() {
  local img=$1 user=$2 host=$3 zone=$4
  rootfs "$img" 'stat /etc/shadow' | grep -q 'Mode:  0600' || problem "etc/shadow is not mode 0600"
  rootfs "$img" "stat /home/$user" | grep -qE 'User: +1000 +Group: +1000' ||
    problem "home/$user is not owned by 1000:1000"
  rootfs "$img" 'cat /etc/machine-id' | grep -qxE '[0-9a-f]{32}' ||
    problem "etc/machine-id is not 32 hex digits"
  rootfs "$img" 'cat /etc/hostname' | grep -qx "$host" || problem "etc/hostname is not $host"
  rootfs "$img" 'stat /etc/localtime' | grep -q "Fast link dest: \"/usr/share/zoneinfo/$zone\"" ||
    problem "etc/localtime does not link to /usr/share/zoneinfo/$zone"
  [ "$(rootfs "$img" 'cat /etc/timezone')" = "$zone" ] ||
    problem "etc/timezone says '$(rootfs "$img" 'cat /etc/timezone' | head -n 1)', not $zone"
  check_locale "$img"
}

# The language of /etc/locale.conf is one the installed system has: compiled into its locale
# archive (localedef lists it, with the codeset written as the C library normalises it).
check_locale() {
  local img=$1 lang want tmp
  lang=$(rootfs "$img" 'cat /etc/locale.conf' | sed -n 's/^LANG=//p' | head -n 1)
  [ -n "$lang" ] || {
    problem "etc/locale.conf names no LANG"
    return
  }
  want=$lang
  if [[ $lang == *.* ]]; then
    local rest=${lang#*.} codeset
    codeset=${rest%%@*}
    want="${lang%%.*}.$(tr -cd 'A-Za-z0-9' <<<"$codeset" | tr '[:upper:]' '[:lower:]')${rest#"$codeset"}"
  fi
  # Built into the C library, or a directory of its own beside the archive.
  case $want in C | POSIX | C.utf8) return ;; esac
  tmp=$(mktemp -d)
  mkdir -p "$tmp/usr/lib/locale"
  rootfs "$img" "dump /usr/lib/locale/locale-archive $tmp/usr/lib/locale/locale-archive" >/dev/null
  localedef --prefix="$tmp" --list-archive 2>/dev/null | grep -qxF "$want" ||
    problem "LANG=$lang, but the installed system's locale archive has no $want"
  rm -rf "$tmp"
}

# X starts from the login shell only without the display manager, and never in a text session.
check_session_start() {
  local img=$1 dm=$2 user=$3
  if [ "$SESSION" = text ]; then
    rootfs "$img" "cat /home/$user/.bash_profile" | grep -q startx &&
      problem "the text session's profile starts X"
  elif [ "$dm" = 1 ]; then
    rootfs "$img" "cat /home/$user/.bash_profile" | grep -q startx &&
      problem "the profile starts X although the display manager is in use"
  else
    rootfs "$img" "cat /home/$user/.bash_profile" | grep -q startx ||
      problem "the profile does not start X on the first console"
  fi
}

# What GRUB and the kernel start from.
check_boot_files() {
  local img=$1 root_uuid=$2
  rootfs "$img" 'cat /boot/grub/grub.cfg' | grep -q "root=UUID=$root_uuid" ||
    problem "boot/grub/grub.cfg does not boot root=UUID=$root_uuid"
  rootfs "$img" 'stat /boot/vmlinuz' | grep -q 'Type: symlink' || problem "boot/vmlinuz is not a link"
  rootfs "$img" 'stat /boot/initramfs.img' | grep -q 'Type: regular' || problem "no boot/initramfs.img"
  rootfs "$img" 'stat /usr/sbin/init' | grep -q 'Type: symlink' || problem "usr/sbin/init is not a link"
}

# The installation's own log stays on the disk, root's and private, from the copy to the clean-up.
check_kept_log() {
  local img=$1 kept
  rootfs "$img" 'stat /var/log/installer.log' | grep -qE 'User: +0 +Group: +0' ||
    problem "var/log/installer.log is missing or not root's"
  rootfs "$img" 'stat /var/log/installer.log' | grep -q 'Mode:  0600' ||
    problem "var/log/installer.log is not mode 0600"
  kept=$(rootfs "$img" 'cat /var/log/installer.log')
  printf '%s\n' "$kept" >"$(dirname "$img")/kept-installer.log"
  { grep -q '\[ 25%\] Copying system files\.\.\.' <<<"$kept" &&
    grep -q '\[ 98%\] Cleaning up\.\.\.' <<<"$kept"; } ||
    problem "var/log/installer.log lacks the run's progress lines"
  if [ -n "${QV_PASSWORD:-}" ] && grep -qF -- "$QV_PASSWORD" <<<"$kept"; then
    problem "var/log/installer.log holds the password"
  fi
}

# runit's services: the display manager's with its files, or a getty on each of the first three
# consoles.
check_services() {
  local img=$1 dm=$2 f n
  if [ "$dm" = 1 ]; then
    for f in /etc/sv/qvrdm/run /usr/local/sbin/generate-xorg-conf /etc/pam.d/qvrdm \
      /etc/qvrdm/config.toml /etc/sv/getty-tty2/run /etc/sv/getty-tty3/run; do
      rootfs "$img" "stat $f" | grep -q 'Type: regular' || problem "dm: no $f"
    done
    for n in morning afternoon evening night; do
      rootfs "$img" "stat /usr/share/qvrdm/backgrounds/$n" | grep -q 'Type: directory' ||
        problem "dm: no usr/share/qvrdm/backgrounds/$n"
    done
    rootfs "$img" 'stat /etc/sv/getty-tty1' | grep -q 'Type:' && problem "dm: a getty for tty1"
  else
    for n in 1 2 3; do
      rootfs "$img" "stat /etc/sv/getty-tty$n/run" | grep -q 'Type: regular' ||
        problem "no etc/sv/getty-tty$n/run"
    done
    rootfs "$img" 'stat /etc/sv/qvrdm' | grep -q 'Type:' && problem "a qvrdm service without the display manager"
  fi
}

# GRUB's own part: on the EFI partition the signed chain the live system carries (Debian's shim
# at the removable-media path, the signed GRUB beside it as the grubx64.efi shim starts, and the
# grub.cfg that leads it to the root's boot/grub), or its core image in the BIOS boot partition.
check_boot_loader() {
  local img=$1 firmware=$2 esp out f
  if [ "$firmware" = uefi ]; then
    esp="$img@@$(part_offset "$img" "${partitions[efi]}")"
    out=$(dirname "$img")/esp
    rm -rf "$out"
    mkdir -p "$out"
    mdir -i "$esp" ::/EFI/BOOT >"$out/listing.txt" 2>&1
    for f in BOOTX64.EFI grubx64.efi grub.cfg; do
      mcopy -n -i "$esp" "::/EFI/BOOT/$f" "$out/$f" 2>>"$out/listing.txt" ||
        problem "no EFI/BOOT/$f on the EFI partition"
    done
    [ -f "$out/BOOTX64.EFI" ] && { cmp -s "$out/BOOTX64.EFI" "$BASE/root/usr/lib/shim/shimx64.efi.signed" ||
      problem "EFI/BOOT/BOOTX64.EFI is not Debian's signed shim"; }
    [ -f "$out/grubx64.efi" ] && { cmp -s "$out/grubx64.efi" "$BASE/root/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed" ||
      problem "EFI/BOOT/grubx64.efi is not Debian's signed GRUB"; }
    sbverify --list "$out/BOOTX64.EFI" >"$out/sbverify.txt" 2>&1
    grep -q 'Microsoft Corporation UEFI CA' "$out/sbverify.txt" ||
      problem "EFI/BOOT/BOOTX64.EFI carries no signature of the Microsoft UEFI CA"
  elif [ -n "${partitions[bios_boot]}" ]; then
    [ "$(dd if="$img" bs=512 skip=$(($(part_offset "$img" "${partitions[bios_boot]}") / 512)) count=2048 status=none | tr -d '\0' | head -c 64 | wc -c)" -gt 0 ] ||
      problem "the BIOS boot partition is empty (no grub core image)"
  fi
}

# Nothing of the live medium's machinery: live-boot's hooks and configuration (they live in the
# live ISO's initramfs only), the overlay or the medium in fstab, the live session's console
# that logs root in by itself, a user other than the one installed, the wizard's autostart.
check_no_live_machinery() {
  local img=$1 user=$2 path svc
  # live-boot mounts the medium and its layers again below /usr/lib/live/mount: the copy must
  # not have gone into them.
  for path in /usr/lib/live/boot /usr/lib/live/mount /usr/share/initramfs-tools/scripts/live \
    /usr/share/initramfs-tools/hooks/live /etc/live /var/lib/quenvora-live; do
    rootfs "$img" "stat $path" | grep -q 'Type:' && problem "live machinery on the installed system: $path"
  done
  rootfs "$img" 'cat /etc/fstab' | grep -vE '^[[:space:]]*(#|$)' |
    grep -qE 'overlay|squashfs|iso9660|/run/live|tmpfs[[:space:]]+/[[:space:]]' &&
    problem "etc/fstab names the live medium or its overlay"
  # ls -p: one "/inode/mode/uid/gid/name/size/" line per entry.
  for svc in $(rootfs "$img" 'ls -p /etc/sv' | awk -F/ '$6 != "" && $6 != "." && $6 != ".." { print $6 }'); do
    rootfs "$img" "cat /etc/sv/$svc/run" | grep -qE -- '--autologin|(^|[[:space:]])-a[[:space:]]' &&
      problem "etc/sv/$svc logs someone in without a password"
  done
  rootfs "$img" 'cat /etc/runit/2' | grep -q 'quenvora-live' && problem "etc/runit/2 is the live medium's"
  local users
  users=$(rootfs "$img" 'cat /etc/passwd' | awk -F: '$3 >= 1000 && $3 < 65534 { print $1 }' | paste -sd' ')
  [ "$users" = "$user" ] || problem "users other than $user in etc/passwd: '$users'"
  for path in /etc/xdg/openbox/autostart "/home/$user/.config/openbox/autostart"; do
    rootfs "$img" "cat $path" | grep -q 'quenvora-installer' && problem "$path starts the installer"
  done
  return 0
}

# What the copy from the live overlay must keep: a file capability, a hard-linked pair (one
# inode, two names) and an ACL set on the running system.
check_faithful_copy() {
  local img=$1 a b
  rootfs "$img" 'ea_list /usr/lib/qv-e2e-copy/capable' | grep -q 'security.capability' ||
    problem "usr/lib/qv-e2e-copy/capable lost its file capability"
  a=$(rootfs "$img" 'stat /usr/lib/qv-e2e-copy/linked-a' | awk '$1 == "Inode:" { print $2 }')
  b=$(rootfs "$img" 'stat /usr/lib/qv-e2e-copy/linked-b' | awk '$1 == "Inode:" { print $2 }')
  { [ -n "$a" ] && [ "$a" = "$b" ]; } || problem "linked-a and linked-b are not one file (inodes '$a' '$b')"
  rootfs "$img" 'ea_list /etc/qv-e2e-copy/acl-file' | grep -q 'posix_acl_access' ||
    problem "etc/qv-e2e-copy/acl-file lost its ACL"
}
