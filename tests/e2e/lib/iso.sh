# shellcheck shell=bash
# The live ISO: the cached parts of scripts/e2e-image (kernel, live-boot initramfs, the tree as
# filesystem.squashfs) with squashfs layers stacked on top (the installer built for the run, then
# each scenario's own), and GRUB for Legacy BIOS and UEFI, written as one hybrid image that boots
# from a CD-ROM and from a USB stick. Sourced by scripts/e2e.

LIVE_DIR=${LIVE_DIR:-$REPO/live}  # the live medium's own files: overlay/ and grub.cfg.in

# The installer as `cmake --install` lays it out, ready to be copied over the live system.
build_stage() {
  if [ -n "${QV_E2E_STAGE:-}" ]; then
    STAGE=$QV_E2E_STAGE
    return
  fi
  local build=${QV_E2E_BUILD_DIR:-$REPO/build/e2e}
  STAGE=$build/stage
  say "building the installer in $build"
  mkdir -p "$build"
  { cmake -S "$REPO" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
    -DQV_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >"$build.log" 2>&1 &&
    cmake --build "$build" -j2 >>"$build.log" 2>&1; } || {
    tail -n 40 "$build.log" >&2
    die "build failed, log: $build.log"
  }
  rm -rf "$STAGE"
  DESTDIR=$STAGE cmake --install "$build" >>"$build.log" 2>&1 || die "install failed, log: $build.log"
}

# Packages that hold the installer's libraries missing from the live system, if any.
missing_runtime_packages() {
  local root=$1 lib path
  ldd "$STAGE/usr/bin/quenvora-installer" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' |
    while read -r path; do
      lib=${path##*/}
      [ -e "$root/usr/lib/x86_64-linux-gnu/$lib" ] || [ -e "$root/lib/x86_64-linux-gnu/$lib" ] ||
        dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1
    done | sort -u | paste -sd' '
}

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
# GRUB starts the entry whose id is LIVE_DEFAULT_ENTRY (default live, the live session; answers:
# the installation from an answer stick), so nobody has to choose one.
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
  sed "s|@KERNEL_ARGS@|$args|; s|@DEFAULT_ENTRY@|${LIVE_DEFAULT_ENTRY:-live}|" \
    "$LIVE_DIR/grub.cfg.in" >"$dir/boot/grub/grub.cfg"
  QV_SIGNED_EFI_IMAGE=$dir.efi.img grub-mkrescue --xorriso="$LIVE_DIR/xorriso-signed-efi" \
    -o "$out" "$dir" -- -volid QUENVORA_LIVE >>"$out.log" 2>&1
  local rc=$?
  # The UEFI boot image that went in is the signed one.
  if [ "$rc" -eq 0 ]; then
    { xorriso -osirrox on -indev "$out" -extract /efi.img "$dir.efi.check" >>"$out.log" 2>&1 &&
      cmp -s "$dir.efi.img" "$dir.efi.check"; } || {
      echo "make_iso: the ISO's efi.img is not the signed chain's" >>"$out.log"
      rc=1
    }
  fi
  rm -rf "$dir" "$dir.efi.img" "$dir.efi.check"
  [ "$rc" -eq 0 ] && rm -f "$out.log"
  return "$rc"
}

# The scenario's own layer of the live medium, on top of the run's: its script as a runit
# service, its settings, and files whose copy must be faithful (a file capability and a hard-linked
# pair; the file with an ACL is made by the script on the running system: squashfs keeps none). The
# unattended scenarios keep the live session's console down: the installer runs from the
# service, with no X beside it; where the medium starts the installation from an answer stick,
# that console is where it runs.
make_scenario_layer() {
  local dir=$1 scen=$2 tree=$1/e2e-layer
  rm -rf "$tree"
  mkdir -p "$tree/qv-e2e" "$tree/var/lib/quenvora-live/service/qv-e2e" "$tree/usr/lib/qv-e2e-copy"
  cp "$E2E_DIR/guest/live-init.sh" "$E2E_DIR/guest/baseline.sh" "$E2E_DIR/guest/live-gui.sh" \
    "$tree/qv-e2e/"
  chmod 0755 "$tree/qv-e2e/live-init.sh"
  printf '#!/bin/sh\nexec /qv-e2e/live-init.sh >/dev/console 2>&1\n' \
    >"$tree/var/lib/quenvora-live/service/qv-e2e/run"
  chmod 0755 "$tree/var/lib/quenvora-live/service/qv-e2e/run"
  if ! is_gui "$scen" && ! started_at_boot "$scen"; then
    mkdir -p "$tree/var/lib/quenvora-live/service/getty-tty1"
    : >"$tree/var/lib/quenvora-live/service/getty-tty1/down"
  fi
  if [ "$(scen "$scen" dm)" = 1 ]; then
    mkdir -p "$tree/usr/bin"
    install -m 0755 "$E2E_DIR/guest/qvrdm" "$tree/usr/bin/qvrdm"
  fi
  printf 'copied with its capability\n' >"$tree/usr/lib/qv-e2e-copy/capable"
  setcap cap_net_raw+ep "$tree/usr/lib/qv-e2e-copy/capable" || return 1
  printf 'one file, two names\n' >"$tree/usr/lib/qv-e2e-copy/linked-a"
  ln "$tree/usr/lib/qv-e2e-copy/linked-a" "$tree/usr/lib/qv-e2e-copy/linked-b"
  {
    printf 'QV_USER=%q\nQV_PASSWORD=%q\nQV_HOSTNAME=%q\nQV_TIMEZONE=%q\n' \
      "$QV_USER" "$QV_PASSWORD" "$(host_of "$scen")" "$QV_TIMEZONE"
    echo "TARGET_SERIAL=t0"
    echo "PASS_DISK=$(scen "$scen" disk)"
    [ "$(scen "$scen" baseline)" = 1 ] && printf 'BASELINE_SERIAL=b0\nBASELINE_WHEN=%q\n' "$BASELINE_WHEN"
    [ "$(scen "$scen" first)" = 1 ] && printf 'FIRST_USER=%q\nFIRST_HOST=%q\n' "$FIRST_USER" qv-first
    is_gui "$scen" && echo "GUI=1"
    # A dry run before the installation the medium starts could not keep out of its way: the
    # service runs one beside it instead.
    [ "$(scen "$scen" secure)" = 1 ] && ! started_at_boot "$scen" && echo "DRY_RUN_FIRST=1"
    [ "$(scen "$scen" refuse4k)" = 1 ] && echo "REFUSE_SERIAL=k0"
  } >"$tree/qv-e2e/scenario.conf"
  squash_dir "$tree" "$dir/e2e.squashfs" || return 1
  rm -rf "$tree"
}

# The scenario's live ISO: the run's medium with the scenario's layer on top; GRUB starts the
# entry for an answer stick where the medium starts the scenario's installation.
make_live_medium() {
  local dir=$1 scen=$2 entry=live
  make_scenario_layer "$dir" "$scen" || return 1
  started_at_boot "$scen" && entry=answers
  LIVE_DEFAULT_ENTRY=$entry make_iso "$BASE" "$dir/live.iso" \
    "console=tty0 console=ttyS0,115200 $PANIC_ARGS" "$RUN/live.squashfs" "$dir/e2e.squashfs" ||
    return 1
  rm -f "$dir/e2e.squashfs"
}
