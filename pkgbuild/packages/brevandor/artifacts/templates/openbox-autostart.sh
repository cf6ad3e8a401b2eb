# ~/.config/openbox/autostart: read by sh when the Openbox session starts.
# Every program goes to the background, or the session would wait for it.

if command -v hsetroot >/dev/null 2>&1; then
  hsetroot -solid "#2b303b" &
fi

if command -v picom >/dev/null 2>&1; then
  picom --config "$HOME/.config/picom/picom.conf" &
fi

if command -v tint2 >/dev/null 2>&1; then
  tint2 -c "$HOME/.config/tint2/tint2rc" &
fi

# The dock, when the system has it.
if command -v vodovev >/dev/null 2>&1; then
  vodovev &
fi
