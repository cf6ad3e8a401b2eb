# shellcheck shell=bash
# The wizard on the live machine, used the way a person uses it: keys sent through the QEMU
# monitor, and the screen read back as screendumps. Sourced by scripts/e2e.

T_WIZARD=${QV_E2E_T_WIZARD:-600}  # live boot, X and the wizard's window: about 1 min under TCG
T_PAGE=60                         # one page to the next after a key
T_GUI_INSTALL=1500                # Install to the finished page

# The looker: one Python process that takes the screendumps and reads them for the whole run
# (screen.py --serve). Two Python starts per look cost the host more CPU than the look itself,
# and under TCG that CPU comes out of the watched machine's processors: the wizard's installation
# ran slower than the unattended one by what the harness spent looking at it.
start_looker() {
  coproc LOOKER { exec python3 "$E2E_DIR/screen.py" --serve 2>/dev/null; }
}

stop_looker() {
  [ -n "${LOOKER_PID:-}" ] || return 0
  kill "$LOOKER_PID" 2>/dev/null
  wait "$LOOKER_PID" 2>/dev/null
  return 0
}

# Prints the looker's answer to one request; returns 1 when there is none.
# Usage: ask_looker look|cmd SOCKET FILE|COMMAND
ask_looker() {
  local reply
  [ -n "${LOOKER_PID:-}" ] || return 1
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >&"${LOOKER[1]}" || return 1
  # The monitor's own time-out is 30 s.
  read -r -t 90 reply <&"${LOOKER[0]}" || return 1
  [ -n "$reply" ] || return 1
  echo "$reply"
}

# What the screen shows now (see screen.py); keeps the PPM in DIR/screen.ppm.
# Usage: screen_state DIR
screen_state() { ask_looker look "$1/mon.sock" "$1/screen.ppm"; }

# Waits until the screen shows STATE (a prefix of screen.py's answer). Prints the last answer.
# Usage: wait_screen_state DIR STATE SECONDS
wait_screen_state() {
  local dir=$1 want=$2 end=$((SECONDS + $3)) got=
  while [ "$SECONDS" -lt "$end" ]; do
    got=$(screen_state "$dir")
    case $got in "$want"*)
      echo "$got"
      return 0
      ;;
    esac
    sleep 1
  done
  echo "$got"
  return 1
}

# Keeps a picture of the screen as DIR/shots/NAME.png and lists it for the end of the run.
shot() {
  mkdir -p "$1/shots"
  ask_looker cmd "$1/mon.sock" "screendump $1/shots/$2.png -f png" >/dev/null &&
    screenshots+=("$1/shots/$2.png")
}

keys() { qmon "$1/mon.sock" keys "${@:2}"; }
# Typing is slower than on the console: every key goes through X, Openbox and Qt under TCG.
type_text() { QMON_KEY_DELAY=0.15 qmon "$1/mon.sock" type "$2"; }

# Sends KEY N times.
repeat_key() {
  local dir=$1 key=$2 n=$3 i
  for ((i = 0; i < n; i++)); do keys "$dir" "$key"; done
}

# After a key, the page that must follow; a screendump of it under NAME. Adds to `problems`
# and returns 1 when it does not come.
# Usage: expect_page DIR PAGE NAME
expect_page() {
  local got
  if got=$(wait_screen_state "$1" "$2" "$T_PAGE"); then
    shot "$1" "$3"
    return 0
  fi
  shot "$1" "$3-not-reached"
  problem "wizard: expected the $2 page, the screen shows '$got' (see shots/$3-not-reached.png)"
  return 1
}

# Drives the wizard from Welcome to the finished page and presses Restart Now. The values typed
# are the scenario's; the disk chosen is the one with serial t0, which the live system reports.
# Usage: drive_wizard DIR PID HOSTNAME MEDIUM   (MEDIUM: cd or usb, as the live ISO is attached;
# sets the figures gui_first_frame, gui_window_mapped, gui_install and power_on)
drive_wizard() {
  local dir=$1 pid=$2 host=$3 medium=$4
  wait_for_wizard "$dir" "$pid" || return
  pass_welcome "$dir" || return
  choose_target_disk "$dir" || return
  fill_account "$dir" "$host" || return
  pass_session "$dir" || return
  press_install "$dir" || return
  local t0=$SECONDS
  watch_installation "$dir" "$pid" || { figures[gui_install]=$((SECONDS - t0)); return; }
  figures[gui_install]=$((SECONDS - t0))
  restart_from_finished "$dir" "$pid" "$medium"
}

# The live session's start and the machine's power-on to the wizard's first frame (host clock,
# the screen read once a second, as a person sees it), and the session's start to its window
# being mapped (guest clock).
wait_for_wizard() {
  local dir=$1 pid=$2 s1=$1/live-ttyS1.log rc
  wait_for "$s1" '^QVE2E SESSION-START' "$T_WIZARD" "$pid" "$dir/live-ttyS0.log"
  local t_session=$SECONDS
  if wait_screen_state "$dir" welcome "$T_WIZARD" >/dev/null; then
    figures[gui_first_frame]=$((SECONDS - t_session))
    figures[power_on]=$((SECONDS - live_started))
  fi
  wait_for "$s1" '^QVE2E WIZARD-MAPPED' 60 "$pid" "$dir/live-ttyS0.log"
  rc=$?
  if [ "$rc" -ne "$WAIT_FOUND" ]; then
    problem "live session: the wizard's window did not appear (wait_for status $rc)"
    shot "$dir" 0-no-wizard
    return 1
  fi
  figures[gui_window_mapped]=$(awk -v a="$(serial_value "$s1" SESSION-START)" \
    -v b="$(serial_value "$s1" WIZARD-MAPPED)" 'BEGIN { printf "%.1f", b - a }')
  [ "$(serial_value "$s1" SESSION-BUS)" = yes ] ||
    problem "live session: the wizard runs without the session's bus"
  [ "$(serial_value "$s1" READER-KEY)" = yes ] ||
    problem "live session: no Orca, or no Super+Alt+S in Openbox's keys to start it"
}

# Welcome: Next has the focus; Tab reaches the keyboard list, then the language list, then Next.
# A letter picks the first layout whose name starts with it: "g", German.
pass_welcome() {
  expect_page "$1" welcome 1-welcome || return
  # The focus task of the wizard hands it the keyboard during its first 2.5 s.
  sleep 3
  if [ "${KEYS:--}" = de ]; then
    keys "$1" tab g
    sleep 2
    shot "$1" 1-welcome-german
    # From here on every text is typed with the German layout's key codes.
    export QMON_LAYOUT=de
    keys "$1" tab tab
  fi
  keys "$1" ret
}

# Disk: the focus is on the first row; arrows move it, Space chooses, Tab goes on through the
# enabled rows below, Refresh and Back to Next.
choose_target_disk() {
  local dir=$1 s1=$1/live-ttyS1.log i index=-1 target
  expect_page "$dir" disk 2-disk-list || return
  local -a disks
  read -ra disks <<<"$(serial_value "$s1" DISKS)"
  target=$(serial_value "$s1" TARGET)
  target=${target#/dev/}
  for i in "${!disks[@]}"; do [ "${disks[$i]}" = "$target" ] && index=$i; done
  if [ "$index" -lt 0 ]; then
    problem "wizard: the live system lists no ${target:-target disk} (disks: ${disks[*]})"
    return 1
  fi
  repeat_key "$dir" down "$index"
  keys "$dir" spc
  sleep 2
  shot "$dir" 2-disk-chosen
  # Only enabled rows take the focus: the live system's disk, the only other one, is greyed, so
  # three Tabs reach Refresh, Back and Next wherever the target is in the list.
  repeat_key "$dir" tab 3
  keys "$dir" ret
}

# Account: the focus is in the user name; Enter moves along the fields, Enter in the time zone is
# Next.
fill_account() {
  local dir=$1 host=$2
  expect_page "$dir" account 3-account || return
  keys "$dir" ctrl-a
  type_text "$dir" "$QV_USER\n$QV_PASSWORD\n$QV_PASSWORD\n"
  keys "$dir" ctrl-a
  type_text "$dir" "$host\n"
  keys "$dir" ctrl-a
  type_text "$dir" "$QV_TIMEZONE"
  sleep 2
  shot "$dir" 3-account-filled
  keys "$dir" ret
}

# Session: the focus is on the chosen (graphical) button; Tab reaches Back, then Next.
pass_session() {
  expect_page "$1" session 4-session || return
  repeat_key "$1" tab 2
  keys "$1" ret
}

# Summary: Back has the focus, so an Enter too many cannot start the installation; Tab reaches
# Install.
press_install() {
  expect_page "$1" summary 5-summary || return
  keys "$1" tab
  keys "$1" ret
}

# Installing: the bar must move on its way to the finished page, and twice while /usr is copied.
watch_installation() {
  local dir=$1 pid=$2 state seen=() end=$((SECONDS + T_GUI_INSTALL)) last= pct copying=()
  while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$pid" 2>/dev/null || break
    state=$(screen_state "$dir")
    case $state in
      installing*)
        if [ ${#seen[@]} -eq 0 ]; then
          shot "$dir" 6-installing
          # Openbox's Alt+F4 closes the focused window: the wizard refuses while it installs.
          keys "$dir" alt-f4
        fi
        [ "$state" != "$last" ] && seen+=("${state#installing }")
        # Between "Copying system files" (25%) and the /etc copy (40%) the bar follows the bytes
        # of /usr already on the disk: keep a picture of two of its positions.
        pct=${state#installing }
        if [ "$state" != "$last" ] && [ "$pct" -gt 25 ] 2>/dev/null && [ "$pct" -lt 40 ] &&
          [ ${#copying[@]} -lt 2 ]; then
          copying+=("$pct")
          shot "$dir" "6-copying-usr-${#copying[@]}"
        fi
        last=$state
        ;;
      finished | failed) break ;;
    esac
    # Each look costs the host a screendump, taken from the machine's processors on a small
    # host. Often enough for the bar (a TCG copy of /usr lasts about a minute), rarely enough to
    # leave the copy alone; under KVM the copy is short and the looks cheap.
    sleep "${QV_E2E_LOOK_EVERY:-$([ "$ACCEL" = kvm ] && echo 2 || echo 10)}"
  done
  printf '%s\n' "${seen[@]}" >"$dir/progress-seen.txt"
  [ ${#seen[@]} -ge 3 ] || problem "wizard: the progress bar showed only '${seen[*]}' percent"
  [ ${#copying[@]} -ge 2 ] ||
    problem "wizard: the bar did not move while /usr was copied (seen: ${seen[*]})"
  if [ "$state" != finished ]; then
    shot "$dir" 7-finished-not-reached
    problem "wizard: no success page after Install, the screen shows '$state'"
    return 1
  fi
}

# Finished: Restart Now has the focus; with -no-reboot the restart ends QEMU. Started from a CD,
# the restart first opens its tray (QEMU reports the tray moving), so the machine would start from
# its disk and not from the live medium again. Usage: restart_from_finished DIR PID MEDIUM
restart_from_finished() {
  local dir=$1 pid=$2 medium=$3 events
  sleep 2
  shot "$dir" 7-finished
  wait_for "$dir/live-ttyS1.log" '^QVE2E DONE' 300 "$pid" "$dir/live-ttyS0.log" ||
    problem "live session: no report after the installation"
  python3 "$E2E_DIR/qmon.py" "$dir/qmp.sock" events >"$dir/qemu-events.txt" 2>&1 &
  events=$!
  sleep 1
  keys "$dir" ret
  wait_exit "$pid" 120 || problem "wizard: Restart Now did not restart the machine"
  wait "$events" 2>/dev/null
  if [ "$medium" = cd ]; then
    grep -q '"DEVICE_TRAY_MOVED".*"tray-open": true' "$dir/qemu-events.txt" ||
      problem "wizard: Restart Now did not open the CD-ROM's tray"
  fi
}

# Checks the live session's report: the wizard's log and what was left behind.
# Usage: check_gui_install DIR
check_gui_install() {
  local dir=$1 s1=$1/live-ttyS1.log
  serial_block "$s1" log >"$dir/installer.log"
  serial_block "$s1" xrandr >"$dir/live-xrandr.txt"
  serial_block "$s1" xorg-conf >"$dir/live-xorg-conf.txt"
  serial_block "$s1" xorg-errors >"$dir/live-xorg-errors.txt"
  serial_block "$s1" xorg-log >"$dir/live-Xorg.0.log"
  serial_block "$s1" ps >"$dir/live-ps.txt"
  serial_block "$s1" wizard-memory-start >"$dir/wizard-memory-start.txt"
  serial_block "$s1" wizard-memory-end >"$dir/wizard-memory-end.txt"
  serial_block "$s1" wizard-threads >"$dir/wizard-threads.txt"
  serial_block "$s1" wizard-rss >"$dir/wizard-rss.txt"
  serial_block "$s1" machine >"$dir/machine.txt"
  serial_block "$s1" processes >"$dir/processes.txt"
  grep -q '^QVE2E DONE' <(tr -d '\r' <"$s1") || return
  local pcts
  pcts=$(grep -oE '\] \[ *[0-9]+%\]' "$dir/installer.log" | tr -dc '0-9\n' | paste -sd' ')
  [ "$pcts" = "5 10 25 40 50 60 62 65 68 70 75 80 83 95 98" ] ||
    problem "wizard: progress lines in the log were '$pcts', not the fifteen steps"
  local target
  target=$(serial_value "$s1" TARGET)
  grep -qE "Partitioning complete: root=${target}p?[0-9]+," "$dir/installer.log" ||
    problem "wizard: $target was not partitioned"
  grep -q 'interrupted' "$dir/installer.log" && problem "wizard: the installation was interrupted (Alt+F4?)"
  grep -q '\[ERROR\]' "$dir/installer.log" &&
    problem "wizard: ERROR lines: $(grep '\[ERROR\]' "$dir/installer.log" | head -n 3 | cut -d' ' -f4- | paste -sd'|')"
  [ "$(serial_value "$s1" MOUNTS-LEFT)" = 0 ] || problem "something stayed mounted below /mnt/target"
  [ "$(serial_value "$s1" SWAPS-LEFT)" = 0 ] || problem "swap stayed active"
  grep -qE ' ([^ ]*/)?(X|Xorg)( |$)' "$dir/live-ps.txt" || problem "live session: no X server running"
  grep -q 'openbox' "$dir/live-ps.txt" || problem "live session: no openbox running"
  # The live medium wrote its X configuration for the DRM device of the standard VGA.
  grep -q 'Driver "modesetting"' "$dir/live-xorg-conf.txt" ||
    problem "live session: the X configuration does not name the modesetting driver"
  grep -q 'modeset(0): ' "$dir/live-Xorg.0.log" || problem "live session: X did not run the modesetting driver"
  figures[gui_peak_rss_kb]=$(serial_value "$s1" WIZARD-PEAK-RSS-KB)
  figures[gui_wizard_cpu]=$(serial_value "$s1" WIZARD-CPU-S)
  figures[gui_x_cpu]=$(serial_value "$s1" X-CPU-S)
  figures[gui_window_cpu]=$(serial_value "$s1" WINDOW-CPU-S)
  figures[gui_guest_install]=$(guest_seconds "$s1" INSTALL-START INSTALL-END)
}
