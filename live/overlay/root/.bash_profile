# /root/.bash_profile of the live medium: the first console logs root in by itself (agetty
# --autologin) and starts the graphical session there.
if [ -z "$DISPLAY" ] && [ "$(tty)" = /dev/tty1 ]; then
  exec startx
fi
