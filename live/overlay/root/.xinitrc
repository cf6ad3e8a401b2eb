#!/bin/sh
# /root/.xinitrc of the live medium: an Openbox session, as on the installed system.
exec openbox-session
