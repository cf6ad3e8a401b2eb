#!/bin/sh
# Stand-in for an external program: records its argv (one tab-separated line per call) and, for
# programs that read input, its standard input; then replays what the test configured for it.
name=$(basename "$0")
cfg="$QV_STUB_CFG"
log="$QV_STUB_LOG"
n=$(cat "$log/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" > "$log/count"
line="$name"
for arg in "$@"; do line="$line	$arg"; done
printf '%s\n' "$line" >> "$log/calls"
if [ -f "$cfg/$name.stdin" ]; then cat > "$log/stdin.$n.$name"; fi
# Signals the installer (the stub's parent) and then runs on, as a long copy would, until stopped.
if [ -f "$cfg/$name.signal" ]; then
  kill -s "$(cat "$cfg/$name.signal")" "$PPID"
  exec sleep 30
fi
if [ -f "$cfg/$name.exec" ]; then
  if [ -f "$log/stdin.$n.$name" ]; then exec "$(cat "$cfg/$name.exec")" "$@" < "$log/stdin.$n.$name"; fi
  exec "$(cat "$cfg/$name.exec")" "$@"
fi
[ -f "$cfg/$name.stdout" ] && cat "$cfg/$name.stdout"
[ -f "$cfg/$name.stderr" ] && cat "$cfg/$name.stderr" >&2
exit "$(cat "$cfg/$name.exit" 2>/dev/null || echo 0)"
