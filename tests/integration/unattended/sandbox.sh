#!/bin/sh
# Runs the installer inside a private mount namespace so that nothing it writes at a fixed path
# reaches the machine: tmpfs on /mnt, /var/log, /tmp, /boot, /sys/firmware and /proc/sys/vm, stubs
# first on PATH. Usage: sandbox.sh WORK UID BINARY ARGS...
# WORK holds stubs/ (the stub programs), cfg/ (their behaviour), and receives log/ (recorded calls),
# stdout, stderr, status, installer.log and log.stat (the live log's mode and owner), kept.log and
# kept.stat (the target's own log), shadow,
# authorized_keys (the user's), target.list, target.modes and target.owners (the files left below
# /mnt/target) and mounts (what is still mounted
# there). Paths below /tmp that the run needs (WORK, the binary, the catalogue and templates, the
# stub script) are bound back over the fresh /tmp.
# With cfg/stderr-closed the installer's standard error is a pipe whose reader has gone; with
# cfg/no-zoneinfo the live system has no /usr/share/zoneinfo; cfg/locales names the locales it
# has besides en_US.UTF-8.
# The sandbox's own failures end it with status 2 and no status file.
set -eu
work=$1 uid=$2
shift 2
exec unshare --mount --propagation private --fork sh -s "$work" "$uid" "$@" <<'INNER'
set -eu
work=$1 uid=$2
shift 2

# The first component below /tmp of every path the run needs.
keep=""
for p in "$work" "$(readlink -f "$work/stubs/rsync" 2>/dev/null || true)" "$@"; do
  case $p in
    /tmp/?*)
      top=${p#/tmp/}
      keep="$keep /tmp/${top%%/*}"
      ;;
  esac
done
# Descriptor 9 keeps the machine's /tmp reachable once the tmpfs covers it.
exec 9< /tmp
mount -t tmpfs qv-tmp /tmp
for top in $keep; do
  [ -d "$top" ] && continue
  mkdir -p "$top"
  # No canonicalising: it would resolve the descriptor to the new, empty /tmp.
  mount --no-canonicalize --bind "/proc/self/fd/9/${top#/tmp/}" "$top"
done
exec 9<&-

mount -t tmpfs qv-mnt /mnt
mount -t tmpfs qv-log /var/log
mount -t tmpfs qv-fw /sys/firmware
mount -t tmpfs qv-vm /proc/sys/vm
# A small stand-in kernel instead of whatever this machine keeps in /boot.
mount -t tmpfs qv-boot /boot
echo 'not a kernel' > /boot/vmlinuz-6.1.0-qvtest
[ -f "$work/cfg/uefi" ] && mkdir -p /sys/firmware/efi
# A live system without time zone data: the zone directory is gone from this namespace's /usr/share.
if [ -f "$work/cfg/no-zoneinfo" ]; then
  mount -t tmpfs qv-share /usr/share
fi
# The live system's compiled locales, as a live medium has them generated: the default locale, the
# machine's own C.utf8, and those cfg/locales names (one a line); whatever else this machine has
# is hidden, so the runs do not depend on it.
exec 8< /usr/lib/locale
mount -t tmpfs qv-locale /usr/lib/locale
[ -d /proc/self/fd/8/C.utf8 ] && cp -a /proc/self/fd/8/C.utf8 /usr/lib/locale/
exec 8<&-
for name in en_US.utf8 $(cat "$work/cfg/locales" 2>/dev/null); do
  mkdir -p "/usr/lib/locale/$name"
  : > "/usr/lib/locale/$name/LC_CTYPE"
done
# A stand-in list of active swap, bound over the kernel's for this namespace only.
[ -f "$work/cfg/proc-swaps" ] && mount --bind "$work/cfg/proc-swaps" /proc/swaps
mkdir -p "$work/log"
chmod 1777 /var/log "$work/log"
chmod 0755 "$work"
[ -f "$work/cfg/umask" ] && umask "$(cat "$work/cfg/umask")"
[ -x "$1" ] || { echo "sandbox: cannot run $1" >&2; exit 2; }
export QV_STUB_CFG="$work/cfg" QV_STUB_LOG="$work/log" PATH="$work/stubs:$PATH"
run() {
  if [ "$uid" = 0 ]; then
    "$@"
  else
    setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
  fi
}
status=0
if [ -f "$work/cfg/stderr-closed" ]; then
  : > "$work/stderr"
  # The reader ends before the installer starts, so its log lines meet a closed pipe.
  { sleep 0.5; run "$@" 2>&1 > "$work/stdout" || echo $? > "$work/status.pipe"; } | true
  [ -f "$work/status.pipe" ] && status=$(cat "$work/status.pipe")
else
  run "$@" > "$work/stdout" 2> "$work/stderr" || status=$?
fi
echo "$status" > "$work/status"
cp /var/log/installer.log "$work/installer.log" 2>/dev/null || true
stat -c '%a %u' /var/log/installer.log > "$work/log.stat" 2>/dev/null || true
cp /mnt/target/etc/shadow "$work/shadow" 2>/dev/null || true
cat /mnt/target/home/*/.ssh/authorized_keys > "$work/authorized_keys" 2>/dev/null || true
# The log the installed system keeps, with its mode and owner.
if [ -f /mnt/target/var/log/installer.log ]; then
  cp /mnt/target/var/log/installer.log "$work/kept.log"
  stat -c '%a %u' /mnt/target/var/log/installer.log > "$work/kept.stat"
fi
(cd /mnt && find . | sort) > "$work/target.list"
(cd /mnt && find . -printf '%m %p\n' | sort -k2) > "$work/target.modes"
(cd /mnt && find . -printf '%U:%G %p\n' | sort -k2) > "$work/target.owners"
awk '$2 ~ "^/mnt/target" { print $2 }' /proc/self/mounts > "$work/mounts"
INNER
