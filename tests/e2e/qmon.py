#!/usr/bin/env python3
"""Talks to a QEMU human monitor on a UNIX socket: raw commands, typing text as key presses,
and reading the VGA text screen.

  qmon.py SOCKET cmd 'screendump /path/shot.png -f png'
  qmon.py SOCKET type 'user\\n'          (backslash escapes: \\n is Return, \\t is Tab; the keys
                                         that type the text on the layout QMON_LAYOUT names:
                                         us, the default, or de)
  qmon.py SOCKET keys 'alt-f2' ...       (QEMU key names, one sendkey each)
  qmon.py SOCKET vgatext                 (the VGA text memory, 80 characters a row; QEMU
                                         must run in the socket's directory)
  qmon.py QMP_SOCKET events              (QEMU's events, one JSON object a line, until the
                                         machine ends)
"""
import json
import os
import socket
import sys
import tempfile
import time

SHIFTED = {
    "!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7", "*": "8",
    "(": "9", ")": "0", "_": "minus", "+": "equal", "{": "bracket_left",
    "}": "bracket_right", "|": "backslash", ":": "semicolon", '"': "apostrophe",
    "~": "grave_accent", "<": "comma", ">": "dot", "?": "slash",
}
PLAIN = {
    " ": "spc", "\n": "ret", "\t": "tab", "-": "minus", "=": "equal", "[": "bracket_left",
    "]": "bracket_right", "\\": "backslash", ";": "semicolon", "'": "apostrophe",
    "`": "grave_accent", ",": "comma", ".": "dot", "/": "slash",
}


# The keys of a German (de, de-latin1) keyboard that type what the US layout types elsewhere:
# Y and Z change places, AltGr (the right Alt) gives @, | and the brackets, and the symbols of
# the top row sit one place over. ^ is a dead key there: it is followed by a space.
DE = {
    "y": "z", "z": "y", "Y": "shift-z", "Z": "shift-y",
    "-": "slash", "_": "shift-slash", "/": "shift-7", "@": "alt_r-q", "|": "alt_r-less",
    "\\": "alt_r-minus", "{": "alt_r-7", "[": "alt_r-8", "]": "alt_r-9", "}": "alt_r-0",
    "<": "less", ">": "shift-less", "#": "backslash", "'": "shift-backslash",
    "+": "bracket_right", "*": "shift-bracket_right", "=": "shift-0", "?": "shift-minus",
    ";": "shift-comma", ":": "shift-dot", '"': "shift-2", "&": "shift-6", "(": "shift-8",
    ")": "shift-9", "$": "shift-4", "%": "shift-5", "!": "shift-1", "^": "grave_accent spc",
}


def key_for(ch, layout="us"):
    """QEMU key name for one character on a keyboard with the layout (us or de)."""
    if layout == "de":
        if ch in DE:
            return DE[ch]
        if not (ch.isalnum() or ch in " \n\t.,"):
            raise ValueError(f"no de key for {ch!r}")
    if ch.islower() or ch.isdigit():
        return ch
    if ch.isupper():
        return "shift-" + ch.lower()
    if ch in PLAIN:
        return PLAIN[ch]
    if ch in SHIFTED:
        return "shift-" + SHIFTED[ch]
    raise ValueError(f"no key for {ch!r}")


class Monitor:
    def __init__(self, path, timeout=30.0):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        self._read_prompt()

    def _read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("monitor closed")
            data += chunk
        return data.decode(errors="replace")

    def command(self, line):
        self.sock.sendall(line.encode() + b"\n")
        out = self._read_prompt()
        # The monitor echoes the line with terminal redraws; keep what follows the echo.
        out = out.replace("\r", "")
        lines = out.split("\n")[1:-1]
        return "\n".join(lines)


def type_text(mon, text, delay):
    layout = os.environ.get("QMON_LAYOUT", "") or "us"
    for ch in text:
        for key in key_for(ch, layout).split():
            mon.command("sendkey " + key)
        time.sleep(delay)


def vga_text(mon, qemu_cwd):
    # The monitor reads "0x8000 /path" as a division, so the file is named relative to QEMU's
    # working directory, which must be the socket's directory.
    fd, path = tempfile.mkstemp(suffix=".vga", dir=qemu_cwd)
    os.close(fd)
    try:
        mon.command(f"pmemsave 0xb8000 0x8000 ./{os.path.basename(path)}")
        with open(path, "rb") as f:
            raw = f.read()
    finally:
        os.unlink(path)
    rows = []
    for r in range(len(raw) // 160):
        cells = raw[r * 160:(r + 1) * 160:2]
        rows.append("".join(chr(c) if 32 <= c < 127 else " " for c in cells).rstrip())
    return "\n".join(rows)


def print_events(path):
    """Prints every event of a QMP socket as it comes, until QEMU closes it."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(path)
    stream = sock.makefile("rwb", buffering=0)
    stream.readline()  # the greeting
    stream.write(b'{"execute": "qmp_capabilities"}\n')
    for line in stream:
        msg = json.loads(line)
        if "event" in msg:
            print(json.dumps(msg), flush=True)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    sock, verb, args = argv[1], argv[2], argv[3:]
    if verb == "events":
        print_events(sock)
        return 0
    mon = Monitor(sock)
    if verb == "cmd":
        for a in args:
            print(mon.command(a))
    elif verb == "type":
        delay = float(os.environ.get("QMON_KEY_DELAY", "0.05"))
        for a in args:
            type_text(mon, a.encode().decode("unicode_escape"), delay)
    elif verb == "keys":
        for a in args:
            mon.command("sendkey " + a)
            time.sleep(0.2)
    elif verb == "vgatext":
        print(vga_text(mon, os.path.dirname(os.path.abspath(sock))))
    else:
        print(f"unknown verb {verb}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
