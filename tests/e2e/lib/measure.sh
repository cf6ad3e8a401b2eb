# shellcheck shell=bash
# Figures of one installation from the live machine's report: the whole run, partitioning, each of
# the fifteen steps, the hand-made baseline and the copy throughput. Sourced by scripts/e2e.

# Usage: measure_install DIR   (reads DIR/stderr.txt, DIR/baseline.txt, DIR/sizes.txt and the
# start and end times in DIR/live-ttyS1.log; writes DIR/measurements.txt and prints it)
measure_install() {
  local dir=$1 t_start t_end
  t_start=$(serial_value "$dir/live-ttyS1.log" INSTALL-START)
  t_end=$(serial_value "$dir/live-ttyS1.log" INSTALL-END)
  local usr_mb
  usr_mb=$(awk '$2 == "/usr" { print $1 }' "$dir/sizes.txt")
  awk -v start="$t_start" -v end="$t_end" -v usr_mb="${usr_mb:-0}" -v basefile="$dir/baseline.txt" '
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
      while ((getline line < basefile) > 0) {
        split(line, f, " ")
        base[f[1]] = f[2]
      }
      printf "installer, whole run:      %8.2f s\n", end - start
      if (part_start != "" && part_end != "")
        printf "partitioning:              %8.2f s\n", part_end - part_start
      for (i = 1; i <= n; i++) {
        stop = (i < n) ? at[i + 1] : end
        printf "step %2d %-28s %8.2f s\n", i, name[i], stop - at[i]
        d[name[i]] = stop - at[i]
      }
      usr = d["Copying system files..."]
      if (usr > 0 && usr_mb > 0)
        printf "copy of /usr (%d MB):      %8.1f MB/s (installer, with its cache flush)\n", usr_mb, usr_mb / usr
      if ("total" in base) {
        printf "baseline by hand:          %8.2f s\n", base["total"]
        for (k in base) if (k != "total") printf "  baseline %-16s %8.2f s\n", k, base[k]
        if (base["rsync-usr"] > 0 && usr_mb > 0)
          printf "copy of /usr by hand:      %8.1f MB/s\n", usr_mb / base["rsync-usr"]
        if (base["total"] > 0)
          printf "ratio installer/baseline:  %8.3f\n", (end - start) / base["total"]
      }
    }
  ' "$dir/stderr.txt" | tee "$dir/measurements.txt"
}
