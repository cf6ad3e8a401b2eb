# shellcheck shell=bash
# The run's figures: the running scenario's, kept by name in `figures` while the other files of
# tests/e2e/lib measure them and printed here in its result lines; and those of one installation
# from the live machine's report: the whole run, partitioning, each of the fifteen steps, the
# hand-made baseline and the copy throughput. Sourced by scripts/e2e.

# The running scenario's figures ("?" until measured), set by the files that measure them:
#   install            the installation on the guest clock (gui: its first to last step)
#   power_on           power-on to the scenario's service (gui: to the wizard's first frame; an
#                      installation the medium starts from its answers: to its start)
#   boot, login        the installed disk's start to runit stage 2, and to log-in and sudo
#   grub_to_stage2     the last boot's seconds from GRUB's first line to runit stage 2
#   power_off          the power-off the user asked for on the installed system to its end
#   power_off_how      how it was asked for: "Power Off from its menu" on the desktop, or "sudo
#                      poweroff typed at the console" in a text session ("" for none)
#   cross_boots        the other interfaces and their GRUB to stage 2 seconds ("" for none)
#   gui_first_frame    live session start to the wizard's first frame on the screen (host clock)
#   gui_window_mapped  live session start to the wizard's window being mapped (guest clock)
#   gui_install        Install pressed to the finished page (host clock)
#   gui_guest_install  first to last step of the wizard's installation (guest clock)
#   gui_peak_rss_kb    the wizard's peak resident memory
#   gui_wizard_cpu, gui_x_cpu, gui_window_cpu
#                      CPU seconds from Install to the end of the clean-up of the wizard's
#                      process, the X server and the wizard's window thread alone
# and the run's, kept from the bios scenario for the wizard's to compare with ("" until then):
#   unattended_install, unattended_usr_copy, unattended_machine
declare -A figures=([unattended_install]="" [unattended_usr_copy]="" [unattended_machine]="")
readonly SCENARIO_FIGURES="install power_on boot login grub_to_stage2 power_off power_off_how cross_boots
  gui_first_frame gui_window_mapped gui_install gui_guest_install gui_peak_rss_kb gui_wizard_cpu
  gui_x_cpu gui_window_cpu"

# Before a scenario: none of its figures is measured yet.
reset_figures() {
  local name
  for name in $SCENARIO_FIGURES; do figures[$name]="?"; done
  figures[cross_boots]=
  figures[power_off_how]=
}

# Seconds between two "QVE2E KEY uptime" lines of a serial log, to a tenth, or ? without both.
# Usage: guest_seconds LOG START_KEY END_KEY
guest_seconds() {
  awk -v a="$(serial_value "$1" "$2")" -v b="$(serial_value "$1" "$3")" \
    'BEGIN { if (a != "" && b != "") printf "%.1f", b - a; else print "?" }'
}

# Usage: measure_install DIR   (reads DIR/stderr.txt, DIR/baseline-{before,after}.txt,
# DIR/sizes.txt and the start and end times in DIR/live-ttyS1.log; writes DIR/measurements.txt
# and prints it)
measure_install() {
  local dir=$1 t_start t_end usr_mb
  t_start=$(serial_value "$dir/live-ttyS1.log" INSTALL-START)
  t_end=$(serial_value "$dir/live-ttyS1.log" INSTALL-END)
  usr_mb=$(awk '$2 == "/usr" { print $1 }' "$dir/sizes.txt")
  awk -v start="$t_start" -v end="$t_end" -v usr_mb="${usr_mb:-0}" \
    -v before="$dir/baseline-before.txt" -v after="$dir/baseline-after.txt" '
    function load(file, into,    line, f) {
      while ((getline line < file) > 0) {
        split(line, f, " ")
        into[f[1]] = f[2]
      }
    }
    # Lines: "<uptime> [date time] [LEVEL] message"
    {
      t = $1
      msg = $0
      sub(/^[^ ]+ \[[^]]*\] \[[A-Z]+\] /, "", msg)
      if (msg ~ /^Partitioning \/dev\//) part_start = t
      if (msg ~ /^Cleared the first and last MiB/) part_cleared = t
      if (msg ~ /^sfdisk output:/) part_table = t
      if (msg ~ /^Partitioning complete/) part_end = t
      if (match(msg, /^\[ *[0-9]+%\] /)) {
        n++
        name[n] = substr(msg, RLENGTH + 1)
        at[n] = t
      }
      # Step 13 in parts: its log lines and the first line grub-install prints.
      if (name[n] == "Installing bootloader...") {
        if (msg ~ /^Initramfs modules for /) {
          boot_modules = t
          mods = msg
          sub(/^[^:]*: /, "", mods)
          installer_modules = (mods == "none") ? 0 : split(mods, unused, " ")
        }
        if (msg ~ /^Created initramfs /) {
          boot_image = t
          image_bytes = msg
          gsub(/[^0-9]/, "", image_bytes)
        }
        if (msg ~ /Installing for .* platform/ && boot_grub == "") boot_grub = t
      }
    }
    END {
      total = end - start
      printf "installer, whole run:                   %8.2f s\n", total
      if (part_start != "")
        printf "  start-up, disks, size of the live copy %7.2f s\n", part_start - start
      if (part_start != "" && part_end != "")
        printf "  partitioning and formatting           %8.2f s\n", part_end - part_start
      if (part_start != "" && part_cleared != "" && part_table != "" && part_end != "") {
        printf "    disk checked, old signatures wiped  %8.2f s\n", part_cleared - part_start
        printf "    sfdisk                              %8.2f s\n", part_table - part_cleared
        printf "    partprobe, 2 s pause, wipe, mkfs    %8.2f s\n", part_end - part_table
      }
      for (i = 1; i <= n; i++) {
        stop = (i < n) ? at[i + 1] : end
        printf "  step %2d %-30s %8.2f s\n", i, name[i], stop - at[i]
        d[name[i]] = stop - at[i]
        if (name[i] == "Installing bootloader..." && boot_modules != "" && boot_image != "" && boot_grub != "") {
          printf "    %-36s%8.2f s\n", "kernel link, UUID, modules staged", boot_modules - at[i]
          printf "    %-36s%8.2f s\n", "busybox, init, find|cpio|gzip -9", boot_image - boot_modules
          printf "    %-36s%8.2f s\n", "read-back check, grub.cfg", boot_grub - boot_image
          printf "    %-36s%8.2f s\n", "grub-install", stop - boot_grub
        }
      }
      usr = d["Copying system files..."]
      if (usr > 0 && usr_mb > 0)
        printf "copy of /usr (%d MB) by the installer: %.1f MB/s (step 3, rsync and cache flush)\n", usr_mb, usr_mb / usr
      load(before, b1)
      load(after, b2)
      nb = ("total" in b1) + ("total" in b2)
      if (nb == 0) exit
      printf "baseline by hand (before, after the installer):\n"
      nk = split("partition mkswap mkfs.ext4 mount rsync-usr rsync-etc copy-kernel initramfs-stage initramfs-archive grub-install umount total", keys, " ")
      for (i = 1; i <= nk; i++)
        printf "  %-30s %8s %8s s\n", keys[i], shown(b1, keys[i]), shown(b2, keys[i])
      # The two initramfs hold the same tree: the same modules, sizes within a few hundred bytes.
      if (installer_modules != "")
        printf "initramfs: %d modules, %s bytes by the installer; %s modules, %s bytes by hand\n", installer_modules, image_bytes, either(b1, b2, "initramfs-modules"), either(b1, b2, "initramfs-bytes")
      mean = (b1["total"] + b2["total"]) / nb
      busr = (b1["rsync-usr"] + b2["rsync-usr"]) / nb
      if (busr > 0 && usr_mb > 0)
        printf "copy of /usr by hand:                   %8.1f MB/s (rsync -aHAX, sync, cache flush; mean)\n", usr_mb / busr
      if (mean > 0)
        printf "ratio installer / baseline:             %8.3f (baseline mean %.2f s)\n", total / mean, mean
    }
    function either(x, y, k) { return (k in x) ? x[k] : (k in y) ? y[k] : "-" }
    # A baseline the run did not do shows as "-".
    function shown(b, k) { return ("total" in b) ? sprintf("%.2f", b[k]) : "-" }
  ' "$dir/stderr.txt" | tee "$dir/measurements.txt"
  echo "the machine during the run: $(machine_summary "$dir/machine.txt")" |
    tee -a "$dir/measurements.txt"
}

# Where a run's time went on the whole machine (two processors), from the guest's counters
# before and after it: a copy that waits on the disks shows as iowait, one that waits for memory
# as pages swapped out and reclaimed, and one short of page cache reads again what it dropped
# (refaults, read from the disks). Usage: machine_summary FILE   (DIR/machine.txt)
machine_summary() {
  [ -s "$1" ] || {
    echo "?"
    return
  }
  awk '{ v[$1] = $2 }
    END {
      printf "user %s s, system %s s, iowait %s s, idle %s s, irq+softirq %.1f s; ", v["user"] + v["nice"], v["system"], v["iowait"], v["idle"], v["irq"] + v["softirq"]
      printf "pages swapped out %d, major faults %d, reclaim scans %d, ", v["pswpout"], v["pgmajfault"], v["pgscan_kswapd"] + v["pgscan_direct"]
      printf "file pages read again %d, read from the disks %d MB, huge pages collapsed %d\n", v["workingset_refault_file"], v["pgpgin"] / 1024, v["thp_collapse_alloc"]
    }' "$1"
}

# Usage: usr_copy_seconds LOG   (an installer.log; prints the seconds from "Copying system
# files..." to the next step's line, in the log's 1 s steps, or ? without them)
usr_copy_seconds() {
  awk '
    function clock(line,    f) {
      split(substr(line, 13, 8), f, ":")
      return f[1] * 3600 + f[2] * 60 + f[3]
    }
    /\] \[ *[0-9]+%\] / {
      if (start != "" && stop == "") stop = clock($0)
      if (/Copying system files\.\.\./) start = clock($0)
    }
    END {
      if (start == "" || stop == "") { print "?"; exit }
      d = stop - start
      print (d < 0 ? d + 86400 : d)
    }' "$1" 2>/dev/null || echo "?"
}

# Usage: partitioning_to_end DIR   (an unattended run: seconds from its "Auto-partitioning" line in
# DIR/stderr.txt to the installer's exit, both on the guest clock; what the gui scenario measures
# from Install pressed, without the start-up and disk scan the wizard did before)
partitioning_to_end() {
  awk -v end="$(serial_value "$1/live-ttyS1.log" INSTALL-END)" '
    / \[INFO\] Auto-partitioning / && start == "" { start = $1 }
    END { if (start != "" && end != "") printf "%.1f", end - start; else print "?" }
  ' "$1/stderr.txt" 2>/dev/null || echo "?"
}

# The result line of a scenario that passed, with its figures. Usage: print_pass SCENARIO
print_pass() {
  local scen=$1 outcome
  outcome=$(scen "$scen" outcome)
  if [ "$outcome" = refused ]; then
    printf 'PASS %-4s the disk was refused before anything was written, as it must\n' "$scen"
  elif [ "$outcome" = failure ]; then
    printf 'PASS %-4s install ended with status 1 as it must, after %s s\n' "$scen" "${figures[install]}"
  else
    # The desktop is checked without the display manager in a graphical session only.
    local desktop=
    [ "$(scen "$scen" dm)" = 0 ] && [ "$SESSION" = graphical ] && desktop="desktop, "
    printf 'PASS %-4s install %s s; installed disk on %s: runit stage 2 after %s s (%s s from GRUB), %slog-in and sudo after %s s%s\n' \
      "$scen" "${figures[install]}" "$(scen "$scen" target)" "${figures[boot]}" "${figures[grub_to_stage2]}" \
      "$desktop" "${figures[login]}" "${figures[power_off_how]:+, ${figures[power_off_how]} in ${figures[power_off]} s}"
    [ -n "${figures[cross_boots]}" ] && printf '          also started from: %s\n' "${figures[cross_boots]}"
  fi
  local until="service that starts the installer"
  is_gui "$scen" && until="wizard's first frame"
  started_at_boot "$scen" && until="medium's start of the installation from the answers"
  printf '          live ISO as %s: power-on to the %s after %s s\n' "$(scen "$scen" live)" "$until" \
    "${figures[power_on]}"
}

# After the bios scenario passed: its unattended run's figures, for the wizard's to be compared
# with. Usage: keep_unattended_figures DIR
keep_unattended_figures() {
  figures[unattended_install]=$(partitioning_to_end "$1")
  figures[unattended_usr_copy]=$(usr_copy_seconds "$1/installer.log")
  figures[unattended_machine]=$(machine_summary "$1/machine.txt")
}

# The wizard's figures of a graphical scenario, beside the unattended run's when bios ran first.
# Usage: print_wizard_figures SCENARIO DIR   (also writes DIR/wizard-figures.txt)
print_wizard_figures() {
  local scen=$1 dir=$2
  {
    echo "wizard on the live machine ($scen, $ACCEL):"
    echo "  session start to the wizard's window:    ${figures[gui_window_mapped]} s (mapped, guest clock)"
    echo "  session start to its first frame:        ${figures[gui_first_frame]} s (on the screen, host clock, 1-2 s steps)"
    echo "  Install pressed to the finished page:    ${figures[gui_install]} s (host clock, in the steps of the harness's looks)"
    echo "  partitioning to the end of the clean-up: ${figures[gui_guest_install]} s (guest clock)"
    [ -n "${figures[unattended_install]}" ] &&
      echo "  the same for the unattended run (bios):  ${figures[unattended_install]} s (guest clock)"
    echo "  the copy of /usr (installer.log, 1 s):   $(usr_copy_seconds "$dir/installer.log") s${figures[unattended_usr_copy]:+ (bios: ${figures[unattended_usr_copy]} s)}"
    echo "  CPU time from Install to the clean-up:   wizard ${figures[gui_wizard_cpu]} s (its window's thread ${figures[gui_window_cpu]} s, the rest the engine's), X server ${figures[gui_x_cpu]} s"
    echo "  the wizard's peak resident memory:       ${figures[gui_peak_rss_kb]} kB"
    echo "  the machine from Install to the clean-up: $(machine_summary "$dir/machine.txt")"
    [ -n "${figures[unattended_machine]}" ] && echo "  the same in the unattended run (bios):    ${figures[unattended_machine]}"
  } | tee "$dir/wizard-figures.txt"
}
