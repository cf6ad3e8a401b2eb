#!/bin/sh
# Builds with warnings as errors and runs every test: the formatting check, unit, integration and
# GUI tests, then the end-to-end installs in QEMU (Legacy BIOS, UEFI, and the wizard driven by keys
# on the live X session) with the binary just built; the three share one live image.
set -eu
cd "$(dirname "$0")/.."
scripts/check-format
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
stage=$(pwd)/build/ci/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install build/ci --prefix /usr >/dev/null
# Virtual disks and debootstrap need root.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO env QV_E2E_STAGE="$stage" scripts/e2e bios uefi gui
