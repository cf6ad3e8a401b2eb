#!/bin/sh
# The wizard as a screen-reader user meets it: Xvfb with Openbox, a session bus with the
# accessibility bus on it, Orca recording what it says (--debug-file, no sound needed) and a
# pyatspi client recording every event the wizard sends, while xdotool presses the keys a person
# would; reader.py starts the wizard once Orca listens. A stub lsblk lists a disk holding Windows and an empty one (devices that do not exist);
# /var/log and /mnt are private to the run, and so are its processes: `orca --replace` kills every
# other Orca of the user it sees, a person's own screen reader or a second run's among them. reader.py judges what was said and sent.
# Usage: run.sh INSTALLER OUT_DIR      Exit 77 when a tool is missing.
set -eu
bin=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox orca xdotool dbus-run-session unshare /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || { echo "screen reader test: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "screen reader test: no pyatspi"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "screen reader test: needs root for its mount namespace"; exit 77; }

rm -rf "$out"
mkdir -p "$out/stubs" "$out/home"
printf '#!/bin/sh\nexec cat %s/lsblk.json\n' "$here" >"$out/stubs/lsblk"
chmod +x "$out/stubs/lsblk"

exec unshare --mount --propagation private --pid --mount-proc --fork sh -s "$bin" "$out" "$here" <<'INNER'
set -eu
bin=$1 out=$2 here=$3
mount -t tmpfs qv-log /var/log
mount -t tmpfs qv-mnt /mnt
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
i=0
while [ ! -s "$out/display" ] && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
export DISPLAY=":$(cat "$out/display")" HOME="$out/home" PATH="$out/stubs:$PATH"
export LANG=C.UTF-8 NO_AT_BRIDGE=0
status=0
dbus-run-session -- sh -c '
  out=$1 bin=$2 here=$3
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/at-spi.log" 2>&1 &
  openbox >/dev/null 2>&1 &
  orca --replace --debug-file="$out/orca.log" >"$out/orca.out" 2>&1 &
  echo $! >"$out/orca.pid"
  exec /usr/bin/python3 "$here/reader.py" "$out" "$bin"
' sh "$out" "$bin" "$here" || status=$?
exit "$status"
INNER
