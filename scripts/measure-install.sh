#!/bin/bash
# The installation against the same work done by hand: the bios scenario's live run (the
# unattended installer and, on a second disk of the same machine, the work by hand before and
# after it) several times, without booting the installed disk. Prints each run's pair, the ratio of
# the medians, and each run's figures (steps, step 13 in parts, the work by hand).
#
# Usage: scripts/measure-install.sh [RUNS]   (default 3; QV_E2E_* as for scripts/e2e: set
#         QV_E2E_CACHE, and QV_E2E_ACCEL=tcg where KVM does not start guests)
set -uo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
installer=()
baseline=()
for i in $(seq 1 "$runs"); do
  log=$(mktemp)
  QV_E2E_LIVE_ONLY=1 "$REPO/scripts/e2e" bios 2>"$log" >/dev/null
  dir=$(sed -n 's/^e2e: accelerator .*, results in //p' "$log" | tail -n 1)/bios
  if [ ! -s "$dir/measurements.txt" ]; then
    echo "run $i gave no figures; its log:" >&2
    tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  echo "run $i ($dir):"
  sed 's/^/  /' "$dir/measurements.txt"
  installer+=("$(awk '/^installer, whole run:/ { print $4 }' "$dir/measurements.txt")")
  baseline+=("$(sed -n 's/.*(baseline mean \([0-9.]*\) s).*/\1/p' "$dir/measurements.txt")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "pairs (installer, work by hand, in s):"
for i in "${!installer[@]}"; do
  printf '  run %d  %8.2f %8.2f  %.3f\n' "$((i + 1))" "${installer[$i]}" "${baseline[$i]}" \
    "$(awk -v a="${installer[$i]}" -v b="${baseline[$i]}" 'BEGIN { print a / b }')"
done
mi=$(median "${installer[@]}")
mb=$(median "${baseline[@]}")
printf 'medians: installer %.2f s, by hand %.2f s; ratio installer / baseline %.3f\n' "$mi" "$mb" \
  "$(awk -v a="$mi" -v b="$mb" 'BEGIN { print a / b }')"
