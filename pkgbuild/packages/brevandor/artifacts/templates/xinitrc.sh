#!/bin/sh
# ~/.xinitrc: the X session of startx, an Openbox desktop.

if [ -r "$HOME/.Xresources" ]; then
  xrdb -merge "$HOME/.Xresources"
fi

# Desktop programs talk over a session bus when one can be had.
if [ -z "$DBUS_SESSION_BUS_ADDRESS" ] && command -v dbus-launch >/dev/null 2>&1; then
  exec dbus-launch --exit-with-session openbox-session
fi
exec openbox-session
