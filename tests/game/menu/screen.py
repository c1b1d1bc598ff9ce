"""Reads an Xvfb screen from its frame-buffer file (XWD, 32 bits a pixel).

Usage: screen.py save <Xvfb_screen0> <copy>    keeps the screen's pixels in the copy
       screen.py hud <Xvfb_screen0> [<left> <top> <width> <height>]
                                               exit code 0 when the HUD's hull bar shows green
                                               at the bottom centre of the window at that place
                                               (the whole screen unless given)
       screen.py diff <copy a> <copy b>        prints the mean difference of the two, 0..255
       screen.py lit <Xvfb_screen0> <left> <top> <right> <bottom>
                                               exit code 0 when the rectangle holds a highlight's
                                               yellow
"""
import struct
import sys

def screen(path):
    """The screen's width, its height and its pixels, four bytes each (blue, green, red, pad)."""
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits, line, colours = header[11], header[12], header[19]
    if bits != 32:
        sys.exit(2)
    start = header_size + colours * 12
    rows = [data[start + y * line:start + y * line + width * 4] for y in range(height)]
    return width, height, b"".join(rows)


def pixels(path):
    return screen(path)[2]


def main():
    mode = sys.argv[1]
    if mode == "save":
        open(sys.argv[3], "wb").write(pixels(sys.argv[2]))
    elif mode == "hud":
        width, height, data = screen(sys.argv[2])
        left, top, window_width, window_height = (int(v) for v in sys.argv[3:7]) if len(sys.argv) >= 7 else (
            0, 0, width, height)
        green = 0
        # The bottom centre, where the hull's bar lies.
        for y in range(max(top + window_height - 80, 0), min(top + window_height, height)):
            for x in range(max(left + window_width // 2 - 100, 0), min(left + window_width // 2 + 100, width)):
                at = (y * width + x) * 4
                b, g, r = data[at], data[at + 1], data[at + 2]
                green += g > 180 and r < 160 and b < 160
        sys.exit(0 if green >= 200 else 1)
    elif mode == "diff":
        a = open(sys.argv[2], "rb").read()
        b = open(sys.argv[3], "rb").read()
        # Every fourth pixel's three colours: enough for a mean.
        total = count = 0
        for i in range(0, min(len(a), len(b)), 16):
            for c in range(3):
                total += abs(a[i + c] - b[i + c])
                count += 1
        print(f"{total / max(count, 1):.2f}")
    elif mode == "lit":
        width, _, data = screen(sys.argv[2])
        left, top, right, bottom = (int(v) for v in sys.argv[3:7])
        yellow = 0
        for y in range(top, bottom):
            for x in range(left, right):
                at = (y * width + x) * 4
                b, g, r = data[at], data[at + 1], data[at + 2]
                yellow += r > 200 and g > 200 and b < 100
        sys.exit(0 if yellow >= 20 else 1)
    else:
        sys.exit(2)


main()
