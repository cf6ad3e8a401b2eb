#!/bin/sh
# /root/.xinitrc of the live medium: an Openbox session, as on the installed system, under one
# session bus for all of it: the accessibility bus a screen reader and the wizard meet on is
# started through it, and Qt and GTK need not start buses of their own.
# Super+Alt+S starts the Orca screen reader (the key GNOME uses for it): Openbox reads a copy of
# its own configuration with that key added.
mkdir -p "$HOME/.config/openbox"
sed 's|<keyboard>|<keyboard><keybind key="W-A-s"><action name="Execute"><command>orca --replace</command></action></keybind>|' \
  /etc/xdg/openbox/rc.xml >"$HOME/.config/openbox/rc.xml"
exec dbus-launch --exit-with-session openbox-session
