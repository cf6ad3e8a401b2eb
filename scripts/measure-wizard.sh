#!/bin/sh
# The wizard's start-up beside its floor, a bare Qt window of the same libraries and plugins
# (bench/bare_window.cpp), in one run on one private Xvfb (1280x800) with Openbox and a session
# bus, as the live session has: rounds of one wizard and one bare window each, the order turned
# round every other round so neither always runs on a warmer machine. For each run:
#   to the window  milliseconds from exec to the first frame painted into the window (Qt's own
#                  paint log, stamped with the wall clock);
#   peak memory    VmHWM of the process 3 s after exec (the wizard's focus task has ended).
# Only the Welcome page is shown, so nothing is scanned or logged. One unrecorded run of each
# comes first, so the font cache and the page cache are warm for every recorded one.
#
# Usage: scripts/measure-wizard.sh [BUILD_DIR] [ROUNDS]
#   BUILD_DIR  a build of the bench preset (default build/bench: `cmake --preset bench &&
#              cmake --build --preset bench --target quenvora-installer bare_window`)
#   ROUNDS     default 10
# Run it on quiet processors (taskset -c A,B scripts/measure-wizard.sh): the programs, Xvfb and
# Openbox then share them.
set -eu
BUILD=${1:-build/bench}
ROUNDS=${2:-10}
WIZARD=$BUILD/src/main/quenvora-installer
FLOOR=$BUILD/bench/bare_window
for bin in "$WIZARD" "$FLOOR"; do
  [ -x "$bin" ] || {
    echo "measure-wizard: $bin is missing; build the bench preset first" >&2
    exit 2
  }
done
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
[ "$build_type" = Release ] || echo "measure-wizard: warning: $BUILD is a '$build_type' build, not Release" >&2

WORK=$(mktemp -d)
XVFB_PID='' OB_PID='' BUS_PID=''
cleanup() {
  for pid in $OB_PID $BUS_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
while [ ! -s "$WORK/display" ]; do sleep 0.1; done
DISPLAY=":$(cat "$WORK/display")"
export DISPLAY
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$WORK/bus" 4>"$WORK/bus.pid"
BUS_PID=$(cat "$WORK/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(cat "$WORK/bus")
export DBUS_SESSION_BUS_ADDRESS
HOME=$WORK openbox >/dev/null 2>&1 &
OB_PID=$!
sleep 1

# One run of $1: prints "MS KB", MS being "-" when the program painted nothing.
run_one() {
  QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}' \
    QT_LOGGING_RULES='qt.widgets.painting=true' \
    perl -MTime::HiRes=time -e 'printf "%.6f\n", time; exec { $ARGV[0] } @ARGV or exit 127' \
    "$1" >"$WORK/start" 2>"$WORK/paint.log" &
  pid=$!
  sleep 3
  kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  painted=$(grep -m1 'Painting and flushing' "$WORK/paint.log" | cut -d' ' -f1 || true)
  ms=-
  if [ -n "$painted" ]; then
    at=$(date -d "$painted" +%s.%3N)
    ms=$(awk -v a="$at" -v s="$(head -n1 "$WORK/start")" 'BEGIN { printf "%.0f", (a - s) * 1000 }')
  fi
  echo "$ms ${kb:--}"
}

run_one "$WIZARD" >/dev/null
run_one "$FLOOR" >/dev/null
: >"$WORK/wizard"
: >"$WORK/floor"
echo "round  wizard ms  wizard kB   floor ms  floor kB"
round=1
while [ "$round" -le "$ROUNDS" ]; do
  if [ $((round % 2)) -eq 1 ]; then
    w=$(run_one "$WIZARD")
    f=$(run_one "$FLOOR")
  else
    f=$(run_one "$FLOOR")
    w=$(run_one "$WIZARD")
  fi
  echo "$w" >>"$WORK/wizard"
  echo "$f" >>"$WORK/floor"
  # shellcheck disable=SC2086
  printf '%5d %10s %10s %10s %9s\n' "$round" $w $f
  round=$((round + 1))
done

# Median and range of column $1 of file $2 over the runs that gave a figure; nothing when none did.
stats() {
  awk -v c="$1" '$c != "-" { print $c }' "$2" | sort -n | awk '
    { v[NR] = $1 }
    END {
      if (NR == 0) exit
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%s %s %s %d\n", m, v[1], v[NR], NR
    }'
}

# One line of the summary: what, column, unit, divisor for the unit.
summary() {
  w=$(stats "$2" "$WORK/wizard")
  f=$(stats "$2" "$WORK/floor")
  if [ -z "$w" ] || [ -z "$f" ]; then
    echo "$1: no figure (a program painted nothing or ended early in every run)"
    return
  fi
  echo "$w $f" | awk -v what="$1" -v unit="$3" -v d="$4" -v rounds="$ROUNDS" '{
    printf "%s: wizard %.1f %s (%.1f-%.1f), floor %.1f %s (%.1f-%.1f), ratio %.3f", what,
      $1 / d, unit, $2 / d, $3 / d, $5 / d, unit, $6 / d, $7 / d, $1 / $5
    if ($4 < rounds || $8 < rounds) printf " (of %d and %d runs with a figure)", $4, $8
    printf "\n"
  }'
}

echo "median (min-max) of $ROUNDS interleaved rounds:"
summary "to the window" 1 ms 1
summary "peak memory" 2 MB 1000
