# shellcheck shell=bash
# Figures of one installation from the live machine's report: the whole run, partitioning, each of
# the fifteen steps, the hand-made baseline and the copy throughput. Sourced by scripts/e2e.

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
      if (msg ~ /^Partitioning complete/) part_end = t
      if (match(msg, /^\[ *[0-9]+%\] /)) {
        n++
        name[n] = substr(msg, RLENGTH + 1)
        at[n] = t
      }
    }
    END {
      total = end - start
      printf "installer, whole run:                   %8.2f s\n", total
      if (part_start != "" && part_end != "")
        printf "  partitioning and formatting           %8.2f s\n", part_end - part_start
      for (i = 1; i <= n; i++) {
        stop = (i < n) ? at[i + 1] : end
        printf "  step %2d %-30s %8.2f s\n", i, name[i], stop - at[i]
        d[name[i]] = stop - at[i]
      }
      usr = d["Copying system files..."]
      if (usr > 0 && usr_mb > 0)
        printf "copy of /usr (%d MB) by the installer: %.1f MB/s (step 3, rsync and cache flush)\n", usr_mb, usr_mb / usr
      load(before, b1)
      load(after, b2)
      nb = ("total" in b1) + ("total" in b2)
      if (nb == 0) exit
      printf "baseline by hand (before, after the installer):\n"
      nk = split("partition mkswap mkfs.ext4 mount rsync-usr rsync-etc copy-kernel grub-install umount total", keys, " ")
      for (i = 1; i <= nk; i++)
        printf "  %-30s %8s %8s s\n", keys[i], shown(b1, keys[i]), shown(b2, keys[i])
      mean = (b1["total"] + b2["total"]) / nb
      busr = (b1["rsync-usr"] + b2["rsync-usr"]) / nb
      if (busr > 0 && usr_mb > 0)
        printf "copy of /usr by hand:                   %8.1f MB/s (rsync -a, sync, cache flush; mean)\n", usr_mb / busr
      if (mean > 0)
        printf "ratio installer / baseline:             %8.3f (baseline mean %.2f s)\n", total / mean, mean
    }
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
