#!/usr/bin/env python3
"""Tells from a QEMU screendump (PPM) what the screen shows, by the colours the wizard's and the
desktop's layouts put at known places; no text is read.

  screen.py FILE.ppm   prints one of: welcome, disk, account, session, summary,
                       installing <percent>, finished, failed, desktop [terminal], console, unknown
  screen.py --serve    answers one request per line of input, fields split by tabs:
                       "look SOCKET FILE.ppm" takes a screendump through the QEMU monitor on
                       SOCKET and prints what it shows; "cmd SOCKET COMMAND" runs a monitor
                       command and prints "ok". A request that fails prints an empty line.

The wizard's window covers the screen from (0, 0): a 48-pixel header bar, then (on the four
numbered steps) a row of four 8-pixel dots whose reached ones have the accent colour, the page,
and a 56-pixel footer bar on the pages that have Back and Next.
"""
import os
import sys

BACKGROUND = (30, 30, 30)
PANEL = (49, 49, 49)
ACCENT = (148, 235, 235)
MUTED = (147, 147, 147)
SUCCESS = (172, 247, 210)
ALARM = (255, 181, 181)
# The progress bar: accent at 0.85 and white at 0.08 over the background.
BAR = (130, 204, 204)
TRACK = (48, 48, 48)
# The installed desktop: the root window colour of the Openbox autostart, and xterm's white.
DESKTOP = (0x2B, 0x30, 0x3B)
WHITE = (255, 255, 255)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        if pos >= len(data):
            raise ValueError("a PPM header cut short")
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not a binary PPM with 8-bit samples")
    return int(fields[1]), int(fields[2]), data[pos:]


class Screen:
    def __init__(self, path):
        self.width, self.height, self.pixels = read_ppm(path)

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def row(self, y):
        return [self.at(x, y) for x in range(self.width)]

    def column(self, x, top, bottom):
        return [self.at(x, y) for y in range(top, bottom)]

    def share(self, colour, step=37):
        """Fraction of a sample of the pixels that have the colour."""
        hits = total = 0
        for i in range(0, self.width * self.height, step):
            total += 1
            if near(tuple(self.pixels[i * 3:i * 3 + 3]), colour):
                hits += 1
        return hits / total


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def runs(pixels, colour):
    """Lengths of the runs of a colour along a row of pixels."""
    out, n = [], 0
    for p in pixels + [None]:
        if p is not None and near(p, colour):
            n += 1
        elif n:
            out.append(n)
            n = 0
    return out


def step_dots(screen):
    """(reached, ahead) dots in the dot row, or None when the row shows no four dots."""
    y = 48 + 8 + 4
    reached = [n for n in runs(screen.row(y), ACCENT) if 6 <= n <= 10]
    ahead = [n for n in runs(screen.row(y), MUTED) if 6 <= n <= 10]
    if len(reached) + len(ahead) != 4:
        return None
    return len(reached), len(ahead)


def progress(screen):
    """Percent shown by the progress bar: the longest bar-and-track row, or None. Only the rows
    whose middle pixel belongs to the bar are read: the screen is polled while the guest works."""
    best = None
    middle = screen.column(screen.width // 2, 48, screen.height)
    for y, p in enumerate(middle, 48):
        if not (near(p, BAR) or near(p, TRACK)):
            continue
        row = screen.row(y)
        bar = max(runs(row, BAR), default=0)
        track = max(runs(row, TRACK), default=0)
        if bar + track >= 200 and (best is None or bar + track > best[1]):
            best = (bar, bar + track)
    if best is None:
        return None
    return round(100 * best[0] / best[1])


def classify(screen):
    header = all(near(screen.at(x, 24), PANEL) for x in (2, screen.width // 2, screen.width - 3))
    if not header:
        if screen.share(DESKTOP) > 0.3:
            return "desktop terminal" if screen.share(WHITE) > 0.05 else "desktop"
        if screen.share((0, 0, 0)) > 0.8:
            return "console"
        return "unknown"
    dots = step_dots(screen)
    if dots is not None:
        return {1: "disk", 2: "account", 3: "session", 4: "summary"}.get(dots[0], "unknown")
    footer = near(screen.at(screen.width // 2, screen.height - 28), PANEL)
    if footer:
        return "welcome"
    # The success disc sits on the middle column; the failure title a little below the header.
    if any(near(p, SUCCESS) for p in screen.column(screen.width // 2, 48, screen.height // 2)):
        return "finished"
    percent = progress(screen)
    if percent is not None:
        return f"installing {percent}"
    title = [p for y in range(48 + 70, min(48 + 140, screen.height)) for p in screen.row(y)]
    if any(near(p, ALARM) for p in title):
        return "failed"
    return "unknown"


def look(mon, path):
    # A screendump that fails must not leave the last one to be read again.
    if os.path.exists(path):
        os.unlink(path)
    mon.command(f"screendump {path}")
    return classify(Screen(path))


def answer(request):
    import qmon  # beside this file

    verb, sock, arg = request.rstrip("\n").split("\t")
    mon = qmon.Monitor(sock)
    try:
        if verb == "look":
            return look(mon, arg)
        if verb == "cmd":
            mon.command(arg)
            return "ok"
        raise ValueError(f"unknown request {verb}")
    finally:
        mon.sock.close()


def serve(requests):
    """One process for all of a run's looks: on a small host a Python start costs more CPU than
    the look, and under TCG that CPU is taken from the machine being watched."""
    for request in requests:
        try:
            reply = answer(request)
        except (OSError, ValueError, IndexError):
            reply = ""
        print(reply, flush=True)


def main(argv):
    if argv[1:] == ["--serve"]:
        serve(sys.stdin)
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    print(classify(Screen(argv[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
