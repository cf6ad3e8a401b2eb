# shellcheck shell=bash
# The graphical half of the live system, sourced by live-init.sh: the live medium's session
# starts from its own runit service (root logged in on the first console, startx, Openbox, whose
# autostart starts the wizard) and this script only watches. The installation itself is driven
# from the host through the QEMU monitor, key by key; this script reports what it sees on the
# second serial port, and then waits for the wizard's "Restart Now" to restart the machine.

export DISPLAY=:0 XAUTHORITY=/root/.Xauthority

# Prints the uptime at which COMMAND first succeeds, polled every 0.2 s for at most SECONDS.
first_success() {
  local secs=$1 up end
  shift
  read -r up _ </proc/uptime
  end=$((${up%.*} + secs))
  while [ "${up%.*}" -lt "$end" ]; do
    if "$@" >/dev/null 2>&1; then
      now
      return 0
    fi
    pause 0.2
    read -r up _ </proc/uptime
  done
  return 1
}
wizard_viewable() { xwininfo -name "Quenvora Installer" | grep -q 'Map State: IsViewable'; }
# Whether the installer's log has a line with TEXT, read by the shell itself.
logged() {
  local line
  while read -r line; do
    case $line in *"$1"*) return 0 ;; esac
  done </var/log/installer.log
  return 1
}
log_lines() {
  local n=0
  while read -r _; do n=$((n + 1)); done </var/log/installer.log
  echo "$n"
}
wizard_pid() { pidof quenvora-installer | cut -d' ' -f1; }
# The CPU seconds (user + system) a process has used so far.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }
# Where a process's resident memory is: the largest mappings by name (anonymous ones as [anon]).
memory_map() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anon]" }
       $1 == "Rss:" { rss[name] += $2 }
       END { for (n in rss) if (rss[n] > 0) printf "%8d kB %s\n", rss[n], n }' "/proc/$1/smaps" |
    sort -rn | head -30
}

# The disks in the order the wizard lists them (lsblk's order).
say "DISKS $(lsblk -dn -o NAME,TYPE | awk '$2 == "disk" && $1 !~ /^(loop|sr)/ { print $1 }' | paste -sd' ' -)"
say "SESSION-START $(now)"
t=$(first_success 600 wizard_viewable)
# What a screen reader needs of the session, said before WIZARD-MAPPED, which the host waits for:
# the wizard runs on the session's bus (the accessibility bus is found through it), and Orca is
# there with Openbox's key to start it.
if tr '\0' '\n' <"/proc/$(wizard_pid)/environ" | grep -q '^DBUS_SESSION_BUS_ADDRESS='; then
  say "SESSION-BUS yes"
else
  say "SESSION-BUS no"
fi
if command -v orca >/dev/null && grep -q 'key="W-A-s"' /root/.config/openbox/rc.xml; then
  say "READER-KEY yes"
else
  say "READER-KEY no"
fi
[ -n "$t" ] && say "WIZARD-MAPPED $t"
# The wizard's memory once its first page is up, before anything of the installation runs.
sleep 2
grep -E '^Vm(HWM|RSS)' "/proc/$(wizard_pid)/status" >/tmp/wizard-memory.txt
memory_map "$(wizard_pid)" >>/tmp/wizard-memory.txt
block wizard-memory-start /tmp/wizard-memory.txt
xrandr --current >/tmp/xrandr.txt 2>&1
block xrandr /tmp/xrandr.txt
cat /etc/X11/xorg.conf.d/*.conf >/tmp/xorg-conf.txt 2>&1
block xorg-conf /tmp/xorg-conf.txt
# The server's log as the session started, for when the keys do not arrive.
sleep 3
block xorg-log /var/log/Xorg.0.log

# Install pressed: after the disk page's scan, the next line of the log is the partitioning's.
# The run ends with the clean-up step, which leaves nothing mounted below /mnt/target.
first_success 900 logged 'disk(s) via lsblk' >/dev/null
scanned=$(log_lines)
log_grew() { [ "$(log_lines)" -gt "$scanned" ]; }
t=$(first_success 900 log_grew) && say "INSTALL-START $t"
counters_at_start
pid=$(wizard_pid)
xpid=$(pidof Xorg | cut -d' ' -f1)
wizard_cpu_start=$(cpu_seconds "$pid")
window_cpu_start=$(cpu_seconds "$pid/task/$pid")
x_cpu_start=$(cpu_seconds "$xpid")
# The wizard's resident memory (kB) and its window thread's CPU time so far (clock ticks) through
# the installation, once a second, to place the peak and see which part of the run the window's
# time goes to. Read with the shell's own read: the watcher adds as little as it can to the run
# it watches.
(while [ -d "/proc/$pid" ]; do
  read -r up _ </proc/uptime
  # pid, comm (no spaces: quenvora-instal), state, then utime and stime as fields 14 and 15
  read -r _ _ _ _ _ _ _ _ _ _ _ _ _ utime stime _ <"/proc/$pid/task/$pid/stat"
  while read -r key value _; do
    [ "$key" = VmRSS: ] && echo "$up $value $((utime + stime))"
  done <"/proc/$pid/status"
  pause 1
done >/tmp/wizard-rss.txt 2>/dev/null) &
rss_watch=$!
# The end of the run, polled twice a second without starting a process.
mounted_below_target() {
  while read -r _ mnt _; do
    case $mnt in /mnt/target | /mnt/target/*) return 0 ;; esac
  done </proc/mounts
  return 1
}
until logged 'Cleaning up...'; do pause 0.5; done
while mounted_below_target; do pause 0.5; done
say "INSTALL-END $(now)"
report_counters
say "WIZARD-CPU-S $(awk -v a="$wizard_cpu_start" -v b="$(cpu_seconds "$pid")" 'BEGIN { printf "%.2f", b - a }')"
say "X-CPU-S $(awk -v a="$x_cpu_start" -v b="$(cpu_seconds "$xpid")" 'BEGIN { printf "%.2f", b - a }')"
# The window's own thread alone: the rest of the process is the engine, as in the unattended run.
say "WINDOW-CPU-S $(awk -v a="$window_cpu_start" -v b="$(cpu_seconds "$pid/task/$pid")" 'BEGIN { printf "%.2f", b - a }')"
# Which of its threads used it: the window's (the process's own id), the engine's, and what is
# left, the copy meters' that have ended.
for task in /proc/"$pid"/task/*; do
  echo "$(basename "$task") $(cpu_seconds "$pid/task/$(basename "$task")")"
done >/tmp/wizard-threads.txt
block wizard-threads /tmp/wizard-threads.txt
kill "$rss_watch" 2>/dev/null
block wizard-rss /tmp/wizard-rss.txt
sleep 1
say "WIZARD-PEAK-RSS-KB $(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status" 2>/dev/null)"
grep -E '^Vm(HWM|RSS)' "/proc/$pid/status" >/tmp/wizard-memory.txt
memory_map "$pid" >>/tmp/wizard-memory.txt
block wizard-memory-end /tmp/wizard-memory.txt
block log /var/log/installer.log
grep ' /mnt/target' /proc/mounts >/tmp/mounts.txt
say "MOUNTS-LEFT $(wc -l </tmp/mounts.txt)"
say "SWAPS-LEFT $(($(wc -l </proc/swaps) - 1))"
grep -F '(EE)' /var/log/Xorg.0.log >/tmp/xorg-ee.txt 2>&1
block xorg-errors /tmp/xorg-ee.txt
ps -eo pid,rss,args >/tmp/ps.txt
block ps /tmp/ps.txt
# The live session's keyboard layout, as the Welcome page left it.
DISPLAY=${DISPLAY:-:0} setxkbmap -query >/tmp/xkb.txt 2>&1
block xkb /tmp/xkb.txt
say "DONE $(now)"

# The wizard restarts the machine; QEMU, started with -no-reboot, then exits. PID 1 must not end
# before that.
trap - EXIT
while :; do sleep 3600; done
