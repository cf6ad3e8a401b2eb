# shellcheck shell=bash
# The live ISO: the cached parts of scripts/e2e-image (kernel, live-boot initramfs, the tree as
# filesystem.squashfs) with squashfs layers stacked on top, and GRUB for Legacy BIOS and UEFI,
# written as one hybrid image that boots from a CD-ROM and from a USB stick. Sourced by
# scripts/e2e.

LIVE_DIR=${LIVE_DIR:-$REPO/live}  # the live medium's own files: overlay/ and grub.cfg.in

# A squashfs of a directory as root owns it (the checkout belongs to whoever cloned it); modes,
# hard links and extended attributes (file capabilities) are kept.
# Usage: squash_dir DIR OUT
squash_dir() {
  mksquashfs "$1" "$2" -comp lz4 -all-root -noappend -quiet -no-progress >/dev/null
}

# The layer that makes the tree a Quenvora live medium: the installer as `cmake --install` lays
# it out; runit's stages 1 and 3 of an installed Quenvora (the installer's own templates), so the
# live system comes up as the installed one will; the live medium's stage 2, its session service
# and root's session files.
# Usage: make_live_layer STAGE OUT
make_live_layer() {
  local stage=$1 out=$2 tree k
  tree=$(mktemp -d)
  cp -a "$stage/." "$tree/"
  cp -a "$LIVE_DIR/overlay/." "$tree/"
  for k in 1 3; do
    install -m 0755 "$stage/usr/share/brevandor/templates/runit-stage$k.sh" "$tree/etc/runit/$k" ||
      return 1
  done
  chmod 0700 "$tree/root"
  squash_dir "$tree" "$out"
  local rc=$?
  rm -rf "$tree"
  return "$rc"
}

# The UEFI boot image of the live medium, a FAT file system made without a loop device: Debian's
# shim (signed by the Microsoft UEFI CA) as the removable-media path's BOOTX64.EFI, the signed
# GRUB for CDs beside it under the name shim starts, and shim's MOK manager, which shim starts
# when a key is to be enrolled. The signed GRUB has its modules built in and finds the medium by
# its /.disk/info, then reads /boot/grub/grub.cfg; the kernel it starts is signed by the same key.
# Usage: make_signed_efi_image ROOT OUT   (ROOT: the live system's tree, which carries shim-signed
# and grub-efi-amd64-signed)
make_signed_efi_image() {
  local root=$1 out=$2 shim=$1/usr/lib/shim grub=$1/usr/lib/grub/x86_64-efi-signed f
  for f in "$shim/shimx64.efi.signed" "$shim/mmx64.efi.signed" "$grub/gcdx64.efi.signed"; do
    [ -f "$f" ] || {
      echo "make_signed_efi_image: no $f in the live tree" >&2
      return 1
    }
  done
  rm -f "$out"
  # 8 MiB: the three images take 5.5 MiB.
  mkfs.vfat -C -n QVLIVE_EFI "$out" 8192 >/dev/null &&
    mmd -i "$out" ::/EFI ::/EFI/BOOT &&
    mcopy -i "$out" "$shim/shimx64.efi.signed" ::/EFI/BOOT/BOOTX64.EFI &&
    mcopy -i "$out" "$grub/gcdx64.efi.signed" ::/EFI/BOOT/grubx64.efi &&
    mcopy -i "$out" "$shim/mmx64.efi.signed" ::/EFI/BOOT/mmx64.efi
}

# Writes the hybrid ISO. LAYERS are squashfs files stacked over filesystem.squashfs in the given
# order (the last one on top). Legacy BIOS starts grub-mkrescue's GRUB; UEFI the signed chain.
# Usage: make_iso BASE OUT "KERNEL ARGS" LAYER...
make_iso() {
  local base=$1 out=$2 args=$3 layer dir
  shift 3
  dir=$(mktemp -d)
  mkdir -p "$dir/live" "$dir/boot/grub" "$dir/.disk"
  echo "Quenvora live" >"$dir/.disk/info"
  make_signed_efi_image "$base/root" "$dir.efi.img" >"$out.log" 2>&1 || {
    rm -rf "$dir" "$dir.efi.img"
    return 1
  }
  # Hard links where the cache and the output share a file system: nothing is copied twice.
  cp -l "$base/live/filesystem.squashfs" "$dir/live/" 2>/dev/null ||
    cp "$base/live/filesystem.squashfs" "$dir/live/"
  cp "$base/live/vmlinuz" "$base/live/initrd.img" "$dir/live/"
  echo filesystem.squashfs >"$dir/live/filesystem.module"
  for layer in "$@"; do
    cp "$layer" "$dir/live/"
    basename "$layer" >>"$dir/live/filesystem.module"
  done
  sed "s|@KERNEL_ARGS@|$args|" "$LIVE_DIR/grub.cfg.in" >"$dir/boot/grub/grub.cfg"
  QV_SIGNED_EFI_IMAGE=$dir.efi.img grub-mkrescue --xorriso="$LIVE_DIR/xorriso-signed-efi" \
    -o "$out" "$dir" -- -volid QUENVORA_LIVE >>"$out.log" 2>&1
  local rc=$?
  # The UEFI boot image that went in is the signed one.
  if [ "$rc" -eq 0 ]; then
    xorriso -osirrox on -indev "$out" -extract /efi.img "$dir.efi.check" >>"$out.log" 2>&1 &&
      cmp -s "$dir.efi.img" "$dir.efi.check" || {
      echo "make_iso: the ISO's efi.img is not the signed chain's" >>"$out.log"
      rc=1
    }
  fi
  rm -rf "$dir" "$dir.efi.img" "$dir.efi.check"
  [ "$rc" -eq 0 ] && rm -f "$out.log"
  return "$rc"
}
