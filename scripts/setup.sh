#!/bin/sh
# Installs every Debian 12 package the build, the tests and the end-to-end harness need.
set -eu
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake ninja-build g++ pkg-config git ca-certificates clang-format shellcheck \
  libyaml-dev nlohmann-json3-dev libfmt-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev libx11-dev libfontconfig-dev libgl-dev man-db groff-base bsdextrautils \
  xvfb openbox x11-utils x11-xserver-utils xdotool fonts-dejavu-core \
  dbus dbus-x11 at-spi2-core python3-pyatspi orca speech-dispatcher espeak-ng \
  util-linux fdisk e2fsprogs dosfstools rsync openssl busybox-static cpio gzip kmod \
  debootstrap qemu-system-x86 ovmf mtools sbsigntool python3 libxml2-utils \
  squashfs-tools xorriso grub-common grub-pc-bin grub-efi-amd64-bin \
  libcap2-bin clang-19 libfuzzer-19-dev libclang-rt-19-dev \
  locales
