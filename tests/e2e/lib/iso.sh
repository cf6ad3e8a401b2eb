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

# Writes the hybrid ISO. LAYERS are squashfs files stacked over filesystem.squashfs in the given
# order (the last one on top).
# Usage: make_iso BASE OUT "KERNEL ARGS" LAYER...
make_iso() {
  local base=$1 out=$2 args=$3 layer dir
  shift 3
  dir=$(mktemp -d)
  mkdir -p "$dir/live" "$dir/boot/grub"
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
  grub-mkrescue -o "$out" "$dir" -- -volid QUENVORA_LIVE >"$out.log" 2>&1
  local rc=$?
  rm -rf "$dir"
  [ "$rc" -eq 0 ] && rm -f "$out.log"
  return "$rc"
}
