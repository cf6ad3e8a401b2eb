"""Drives the wizard with the keyboard as a screen-reader user does and checks what Orca said
(its debug file) and what every accessibility event of the wizard carried (a pyatspi listener).

Usage: reader.py OUT_DIR INSTALLER   (run by run.sh, inside the session it set up)
"""
import os
import re
import subprocess
import sys
import threading
import time

import pyatspi

OUT = sys.argv[1]
INSTALLER = sys.argv[2]
ORCA_LOG = os.path.join(OUT, "orca.log")
# What is typed as the password: letters that appear nowhere else in the wizard.
SECRET = "Zq7vexilJw"
EVENT_TYPES = [
    "focus:", "object:state-changed:focused", "object:state-changed:showing",
    "object:text-changed:insert", "object:text-changed:delete", "object:text-caret-moved",
    "object:property-change:accessible-name", "object:property-change:accessible-description",
    "object:property-change:accessible-value", "object:value-changed",
]

events = []
failures = []
password_texts = []


def describe(obj):
    try:
        return f"{obj.getRoleName()}|{obj.name}|{obj.description}"
    except Exception as error:  # the object may be gone already
        return f"gone ({error})"


def on_event(event):
    if event.host_application is None or event.host_application.name != "quenvora-installer":
        return
    data = event.any_data
    data = describe(data) if isinstance(data, pyatspi.Accessible) else repr(data)
    events.append(f"{event.type} [{describe(event.source)}] {event.detail1} {event.detail2} {data}")
    try:
        if event.source.getRole() == pyatspi.ROLE_PASSWORD_TEXT:
            text = event.source.queryText()
            password_texts.append(text.getText(0, -1))
    except Exception:
        pass


def spoken():
    try:
        with open(ORCA_LOG, encoding="utf-8", errors="replace") as log:
            return re.findall(r"SPEECH OUTPUT: '(.*?)'", log.read())
    except FileNotFoundError:
        return []


def wait_event(words, timeout=20.0, since=0):
    """Waits until an event of the wizard after event number `since` holds `words`. Orca's own
    file is written in blocks, so the walk is paced by the events and what Orca said is read at
    the end."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if any(words in line for line in events[since:]):
            return True
        time.sleep(0.05)
    failures.append(f"no event with {words!r}; the last ones: {events[since:][-5:]}")
    return False


def press(*keys):
    """Presses each key and returns how many events there were before."""
    before = len(events)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        time.sleep(0.3)
    return before


def type_text(text):
    before = len(events)
    subprocess.run(["xdotool", "type", "--delay", "80", text], check=True)
    time.sleep(0.3)
    return before


# What Orca must have said, in this order (other words may come between).
EXPECTED_SPEECH = [
    "notification Welcome to Quenvora. This wizard will guide you through installing Quenvora on "
    "your computer.",
    # Each list by its label, with the entry it shows.
    "Keyboard layout combo box",
    "English (US)",
    "Language combo box",
    "en_US.UTF-8",
    # The disk row holding Windows says so, with each of its partitions.
    'Samsung SSD 860, 238.5 GB, /dev/qvsr0, chosen, holds: EFI system partition (vfat "SYSTEM", '
    '100 MB), Windows (ntfs "Windows", 237.5 GB)',
    "notification Select Installation Disk. Choose the disk where Quenvora will be installed. "
    "All data will be erased!",
    "Back push button",
    "Next push button",
    "Username text",
    "notification Create Your Account.",
    "Password password text",
    "Confirm Password password text",
    "notification Passwords do not match",
    "Next push button",
    "notification Desktop Session. Choose whether to start a graphical desktop automatically on "
    "boot.",
    "Back push button",
    "notification Ready to Install.",
    "Install push button",
    "Back push button",
    "notification Desktop Session",
]


def start_wizard_when_orca_listens():
    """Orca is on the accessibility bus once it is one of the desktop's applications."""
    end = time.monotonic() + 60
    desktop = pyatspi.Registry.getDesktop(0)
    while time.monotonic() < end:
        if any(app is not None and app.name == "orca" for app in desktop):
            break
        time.sleep(0.2)
    else:
        failures.append("Orca did not start")
    # Orca registers its listeners a moment after it shows up, later on a busy machine.
    time.sleep(3)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    with open(os.path.join(OUT, "wizard.err"), "w", encoding="utf-8") as err:
        return subprocess.Popen([INSTALLER], env=env, stdout=err, stderr=err)


def walk():
    if not wait_event("focus: [push button|Next|", timeout=60):
        return
    # The keyboard and language lists come before Next in the Tab order.
    n = press("Tab")
    wait_event("focus: [combo box|English (US)|", since=n)
    n = press("Tab")
    wait_event("focus: [combo box|en_US.UTF-8|", since=n)
    n = press("Tab")
    wait_event("focus: [push button|Next|", since=n)
    n = press("Return")
    wait_event("Select Installation Disk.", since=n)
    wait_event("focus: [push button|Samsung SSD 860", since=n)
    press("space")
    n = press("Tab", "Tab", "Tab")
    wait_event("focus: [push button|Back|", since=n)
    n = press("Tab")
    wait_event("focus: [push button|Next|", since=n)
    n = press("Return")
    wait_event("focus: [text|Username|", since=n)
    n = press("Tab")
    wait_event("focus: [password text|Password|", since=n)
    type_text(SECRET)
    n = press("Tab")
    wait_event("focus: [password text|Confirm Password|", since=n)
    n = type_text(SECRET[:-1] + "x")
    wait_event("Passwords do not match", since=n)
    press("BackSpace")
    type_text(SECRET[-1])
    n = press("Tab", "Tab", "Tab", "Tab")
    wait_event("focus: [push button|Next|", since=n)
    n = press("Return")
    wait_event("Desktop Session.", since=n)
    n = press("Tab", "Tab", "Return")
    wait_event("Ready to Install.", since=n)
    n = press("Tab")
    wait_event("focus: [push button|Install|", since=n)
    n = press("shift+Tab")
    wait_event("focus: [push button|Back|", since=n)
    n = press("Return")
    wait_event("Desktop Session.", since=n)
    wait_orca_quiet()


def wait_orca_quiet(quiet=2.0, timeout=60.0):
    """Orca speaks what is queued after the wizard sent it, later on a busy machine; while it
    works its debug file grows, so a file that stopped growing means Orca has caught up."""
    end = time.monotonic() + timeout
    size, since = -1, time.monotonic()
    while time.monotonic() < end:
        try:
            now = os.path.getsize(ORCA_LOG)
        except FileNotFoundError:
            now = 0
        if now != size:
            size, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        time.sleep(0.1)


def stop_orca():
    """Orca writes the rest of its file when it ends."""
    with open(os.path.join(OUT, "orca.pid"), encoding="ascii") as file:
        pid = int(file.read())
    os.kill(pid, 15)
    for _ in range(100):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)


def check_speech():
    said = spoken()
    at = 0
    for words in EXPECTED_SPEECH:
        found = next((i for i in range(at, len(said)) if words in said[i]), None)
        if found is None:
            after = repr(said[at - 1]) if at > 0 else "the start"
            failures.append(f"Orca did not say {words!r} after {after}")
            continue
        at = found + 1
    summary = " ".join(said)
    for words in ("All data on the selected disk will be permanently erased!",
                  "Will be lost: EFI system partition",
                  "New partitions: bios_boot 1 MiB"):
        if words not in summary:
            failures.append(f"Orca did not say {words!r}")


def main():
    for event_type in EVENT_TYPES:
        pyatspi.Registry.registerEventListener(on_event, event_type)

    def drive():
        wizard = None
        try:
            wizard = start_wizard_when_orca_listens()
            walk()
        except Exception as error:
            failures.append(f"the walk broke off: {error!r}")
        time.sleep(0.5)
        if wizard is not None:
            wizard.terminate()
            wizard.wait(10)
        pyatspi.Registry.stop()

    threading.Thread(target=drive, daemon=True).start()
    pyatspi.Registry.start()
    stop_orca()
    check_speech()

    with open(os.path.join(OUT, "events.txt"), "w", encoding="utf-8") as file:
        file.write("\n".join(events) + "\n")
    with open(os.path.join(OUT, "spoken.txt"), "w", encoding="utf-8") as file:
        file.write("\n".join(spoken()) + "\n")

    # No character run of the password in any event the wizard sent, nor in a password field's
    # text, nor in anything Orca said.
    for what, lines in (("event", events), ("password field text", password_texts),
                        ("utterance", spoken())):
        leaked = [line for line in lines if SECRET[:4] in line or SECRET[4:8] in line]
        if leaked:
            failures.append(f"the password reached a {what}: {leaked[:3]}")
    # Typed one character at a time, the password comes as one event per character: each text
    # event of a password field may hold mask characters only.
    unmasked = [line for line in events
                if re.match(r"object:text-changed:\w+ \[password text\|", line)
                and not re.search(r" '●*'$", line)]
    if unmasked:
        failures.append(f"a password field's text event holds more than mask characters: "
                        f"{unmasked[:3]}")
    if not any("password text" in line and "●" in line for line in events):
        failures.append("no masked text event came from the password fields")
    if not any(line.startswith("focus: [push button|Install|") for line in events):
        failures.append("no focus event named Install")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(events)} events, {len(spoken())} utterances; logs in {OUT}")
    return 1 if failures else 0


sys.exit(main())
