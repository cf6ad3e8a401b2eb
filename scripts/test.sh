#!/bin/sh
# Builds with warnings as errors and runs every test: the formatting check, unit, integration and
# GUI tests, then the end-to-end installs in QEMU (Legacy BIOS and UEFI) with the binary just built.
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
$SUDO env QV_E2E_STAGE="$stage" scripts/e2e bios uefi
