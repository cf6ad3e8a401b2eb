#!/usr/bin/env python3
"""Talks to a QEMU human monitor on a UNIX socket: raw commands, typing text as key presses,
and reading the VGA text screen.

  qmon.py SOCKET cmd 'screendump /path/shot.png -f png'
  qmon.py SOCKET type 'user\\n'          (backslash escapes: \\n is Return, \\t is Tab)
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


def key_for(ch):
    """QEMU key name for one character on a US keyboard."""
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
    for ch in text:
        mon.command("sendkey " + key_for(ch))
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
