#!/bin/sh
# Start-up figures of the wizard on a private Xvfb with Openbox: the time from process start to
# the first painted frame (Qt's own paint log, stamped with the wall clock) and the peak resident
# memory (/usr/bin/time -v). Only the Welcome page is shown, so nothing is scanned or logged.
# Usage: scripts/measure-wizard.sh path/to/quenvora-installer [runs]
set -eu
BIN=${1:?path to quenvora-installer}
RUNS=${2:-10}
WORK=$(mktemp -d)
trap 'kill "$OB_PID" "$XVFB_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
while [ ! -s "$WORK/display" ]; do sleep 0.1; done
DISPLAY=":$(cat "$WORK/display")"
export DISPLAY
HOME=$WORK openbox >/dev/null 2>&1 &
OB_PID=$!
sleep 1

echo "first painted frame (ms after exec), $RUNS runs:"
for _ in $(seq "$RUNS"); do
  start=$(date +%s%3N)
  QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}' \
    QT_LOGGING_RULES='qt.widgets.painting=true' \
    timeout -s TERM 2 "$BIN" 2>"$WORK/paint.log" || true
  first=$(grep -m1 'Painting and flushing' "$WORK/paint.log" | cut -d' ' -f1)
  echo $(( $(date -d "$first" +%s%3N) - start ))
done | sort -n | tr '\n' ' '
echo

echo "peak resident memory:"
/usr/bin/time -v timeout -s TERM 3 "$BIN" 2>&1 | grep 'Maximum resident' || true
