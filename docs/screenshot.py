#!/usr/bin/python3
"""Makes docs/screenshot.png from the real game: runs a copy of the binary
(default settings) in a detached tmux of 80x25, presses F2, captures the pane
with its colours while the first note sounds, and draws the cells into a PNG.

Needs tmux, Python's PIL (Debian: python3-pil) and the DejaVu Sans Mono font
(fonts-dejavu-core); they are only for making the picture.

    docs/screenshot.py [BINARY [OUT.png]]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

COLS, ROWS = 80, 25
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 17

# The sixteen text-mode colours.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = PALETTE[7], PALETTE[0]


def xterm256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    v = 8 + 10 * (n - 232)
    return (v, v, v)


def parse(ansi):
    """The capture as ROWS rows of COLS (char, fg, bg) cells."""
    rows = []
    fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
    for line in ansi.split("\n")[:ROWS]:
        cells = []
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in token[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = PALETTE[c - 30]
                    elif 90 <= c <= 97:
                        fg = PALETTE[c - 90 + 8]
                    elif 40 <= c <= 47:
                        bg = PALETTE[c - 40]
                    elif 100 <= c <= 107:
                        bg = PALETTE[c - 100 + 8]
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif c == 49:
                        bg = DEFAULT_BG
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if c == 38:
                            fg = xterm256(codes[i + 2])
                        else:
                            bg = xterm256(codes[i + 2])
                        i += 2
                    i += 1
                continue
            for ch in token:
                cells.append((ch, bg, fg) if reverse else (ch, fg, bg))
        cells = cells[:COLS]
        while len(cells) < COLS:
            cells.append((" ", fg, bg))
        rows.append(cells)
    while len(rows) < ROWS:
        rows.append([(" ", DEFAULT_FG, DEFAULT_BG)] * COLS)
    return rows


# Box-drawing characters as the lines they send up, down, left and right:
# 1 single, 2 double.
BOX = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
    "╦": (0, 2, 2, 2), "╩": (2, 0, 2, 2), "╬": (2, 2, 2, 2),
    "╟": (2, 2, 0, 1), "╢": (2, 2, 1, 0), "╤": (0, 1, 2, 2), "╧": (1, 0, 2, 2),
    "╞": (1, 1, 0, 2), "╡": (1, 1, 2, 0), "╥": (0, 2, 1, 1), "╨": (2, 0, 1, 1),
}
SHADES = {"░": 0.25, "▒": 0.5, "▓": 0.75}


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw_box(d, x0, y0, w, h, lines, fg):
    up, down, left, right = lines
    cx, cy = x0 + w // 2, y0 + h // 2
    x1, y1 = x0 + w - 1, y0 + h - 1
    g = 2  # half the gap between the strokes of a double line
    vert, horz = max(up, down), max(left, right)

    def v(x, a, b):
        d.rectangle([x, a, x, b], fill=fg)

    def hz(y, a, b):
        d.rectangle([a, y, b, y], fill=fg)

    if vert == 1:
        a, b = (y0 if up else cy), (y1 if down else cy)
        if horz == 2 and not (up and down):
            if up:
                b = cy - g if left and right else cy + g
            else:
                a = cy + g if left and right else cy - g
        v(cx, a, b)
    elif vert == 2:
        for o in (-g, g):
            side = (o < 0 and left) or (o > 0 and right)
            if up and down:
                if horz == 2 and side:
                    v(cx + o, y0, cy - g)
                    v(cx + o, cy + g, y1)
                else:
                    v(cx + o, y0, y1)
            elif down:
                v(cx + o, (cy + o if right else cy - o) if horz else cy, y1)
            elif up:
                v(cx + o, y0, (cy - o if right else cy + o) if horz else cy)
    if horz == 1:
        a, b = (x0 if left else cx), (x1 if right else cx)
        if vert == 2 and not (left and right):
            if left:
                b = cx - g
            else:
                a = cx + g
        hz(cy, a, b)
    elif horz == 2:
        for o in (-g, g):
            side = (o < 0 and up) or (o > 0 and down)
            if left and right:
                if vert == 2 and side:
                    hz(cy + o, x0, cx - g)
                    hz(cy + o, cx + g, x1)
                else:
                    hz(cy + o, x0, x1)
            elif right:
                hz(cy + o, (cx + o if down else cx - o) if vert == 2 else cx, x1)
            elif left:
                hz(cy + o, x0, (cx - o if down else cx + o) if vert == 2 else cx)


def render(rows, out):
    font = ImageFont.truetype(FONT, FONT_SIZE)
    cw = round(font.getlength("M"))
    ascent, descent = font.getmetrics()
    ch_ = ascent + descent
    img = Image.new("RGB", (COLS * cw, ROWS * ch_), DEFAULT_BG)
    d = ImageDraw.Draw(img)
    for y, row in enumerate(rows):
        for x, (c, fg, bg) in enumerate(row):
            x0, y0 = x * cw, y * ch_
            d.rectangle([x0, y0, x0 + cw - 1, y0 + ch_ - 1], fill=bg)
            if c == " ":
                continue
            if c == "█":
                d.rectangle([x0, y0, x0 + cw - 1, y0 + ch_ - 1], fill=fg)
            elif c == "▀":
                d.rectangle([x0, y0, x0 + cw - 1, y0 + ch_ // 2 - 1], fill=fg)
            elif c == "▄":
                d.rectangle([x0, y0 + ch_ // 2, x0 + cw - 1, y0 + ch_ - 1], fill=fg)
            elif c == "▌":
                d.rectangle([x0, y0, x0 + cw // 2 - 1, y0 + ch_ - 1], fill=fg)
            elif c == "▐":
                d.rectangle([x0 + cw // 2, y0, x0 + cw - 1, y0 + ch_ - 1], fill=fg)
            elif c in SHADES:
                d.rectangle([x0, y0, x0 + cw - 1, y0 + ch_ - 1], fill=mix(bg, fg, SHADES[c]))
            elif c in BOX:
                draw_box(d, x0, y0, cw, ch_, BOX[c], fg)
            else:
                d.text((x0, y0), c, font=font, fill=fg)
    img.save(out)


def capture(binary):
    """Runs the game in tmux and returns the pane while the first note plays."""
    work = tempfile.mkdtemp(prefix="velmor-shot-")
    exe = os.path.join(work, "velmor")
    shutil.copy(binary, exe)
    # The server's socket lives in the work directory, so it goes with it.
    tmux = ["tmux", "-S", os.path.join(work, "tmux.sock"), "-f", "/dev/null"]
    try:
        subprocess.run(tmux + ["new-session", "-d", "-x", str(COLS), "-y", str(ROWS),
                               "-e", "TERM=xterm-256color", "-e", "LANG=C.UTF-8",
                               "cd %s && exec ./velmor" % work], check=True)
        time.sleep(3)  # past the opening tune
        subprocess.run(tmux + ["send-keys", "F2"], check=True)
        time.sleep(0.15)  # within the first note
        pane = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-N"], check=True,
                              capture_output=True, text=True).stdout
        subprocess.run(tmux + ["send-keys", "M-x"])
        time.sleep(2)
        return pane
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "velmor")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "screenshot.png")
    version = subprocess.run([binary, "--version"], check=True, capture_output=True,
                             text=True).stdout.strip()
    pane = capture(binary)
    if version not in pane:
        sys.exit("screenshot: the game's status line is not in the capture")
    render(parse(pane), out)
    print(out)


if __name__ == "__main__":
    main()
