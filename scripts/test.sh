#!/bin/sh
# Builds with warnings as errors and runs every test: the formatting check, unit, integration and
# GUI tests; then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# wizard's threads under ThreadSanitizer, a short run of every fuzz target, and the end-to-end
# installs in QEMU, each booting the live ISO made from one cached live image with the binary
# just built (Legacy BIOS from a CD-ROM onto SATA, its disk also started from USB, virtio-scsi
# and virtio-blk; UEFI from a USB stick onto NVMe; a disk too small refused; and the wizard
# driven by keys on the live X session, UEFI from a CD-ROM onto SATA).
set -eu
cd "$(dirname "$0")/.."
# Virtual disks and debootstrap need root.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# The live image (debootstrap: mostly network and disk; then the live ISO's parts) is made while
# the compilers work.
image_log=$(mktemp)
$SUDO scripts/e2e-image >"$image_log" 2>&1 &
image_pid=$!
trap 'kill "$image_pid" 2>/dev/null || true; rm -f "$image_log"' EXIT

scripts/check-format
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
for preset in asan tsan; do
  cmake --preset $preset
  cmake --build --preset $preset
  ctest --preset $preset
done
scripts/fuzz all 10
stage=$(pwd)/build/ci/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install build/ci --prefix /usr >/dev/null
wait "$image_pid" || {
  cat "$image_log" >&2
  echo "test.sh: the live image could not be built" >&2
  exit 1
}
# Without the work by hand that bios measures the installer against (`scripts/e2e bios` and the
# demo do it): the two copy /usr from the live ISO twice more, over two minutes under TCG, to
# check nothing; the test command stays under an hour on two cores.
$SUDO env QV_E2E_STAGE="$stage" QV_E2E_BASELINE=none scripts/e2e bios uefi small gui
