#!/bin/sh
# runit service: qvrdm, the graphical login of Quenvora, on the first console.
exec 2>&1

# X needs its configuration for this machine's video card and input devices first.
if [ -x /usr/local/sbin/generate-xorg-conf ]; then
  /usr/local/sbin/generate-xorg-conf || echo "qvrdm: generate-xorg-conf failed; X will guess"
fi

exec /usr/bin/qvrdm
