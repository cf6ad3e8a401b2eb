#!/bin/sh
# Builds with warnings as errors and runs every test: unit, component, integration and GUI; then
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the wizard's threads under
# ThreadSanitizer, a short run of every fuzz target, and the end-to-end installs in QEMU (Legacy
# BIOS and UEFI) with the binary just built.
set -eu
cd "$(dirname "$0")/.."
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
for preset in asan tsan; do
  cmake --preset $preset
  cmake --build --preset $preset
  ctest --preset $preset
done
scripts/fuzz all 15
stage=$(pwd)/build/ci/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install build/ci --prefix /usr >/dev/null
# Virtual disks and debootstrap need root.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO env QV_E2E_STAGE="$stage" scripts/e2e bios uefi
