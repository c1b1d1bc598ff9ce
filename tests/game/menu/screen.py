"""Reads a 960 x 540 Xvfb screen from its frame-buffer file (XWD, 32 bits a pixel).

Usage: screen.py save <Xvfb_screen0> <copy>    keeps the screen's pixels in the copy
       screen.py hud <Xvfb_screen0>            exit code 0 when the HUD's hull bar shows green
       screen.py diff <copy a> <copy b>        prints the mean difference of the two, 0..255
       screen.py lit <Xvfb_screen0> <left> <top> <right> <bottom>
                                               exit code 0 when the rectangle holds a highlight's
                                               yellow
"""
import struct
import sys

WIDTH, HEIGHT = 960, 540


def pixels(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits, line, colours = header[11], header[12], header[19]
    if bits != 32 or width != WIDTH or height != HEIGHT:
        sys.exit(2)
    start = header_size + colours * 12
    rows = [data[start + y * line:start + y * line + WIDTH * 4] for y in range(HEIGHT)]
    return b"".join(rows)


def main():
    mode = sys.argv[1]
    if mode == "save":
        open(sys.argv[3], "wb").write(pixels(sys.argv[2]))
    elif mode == "hud":
        data = pixels(sys.argv[2])
        green = 0
        # The bottom centre, where the hull's bar lies.
        for y in range(HEIGHT - 80, HEIGHT):
            for x in range(WIDTH // 2 - 100, WIDTH // 2 + 100):
                at = (y * WIDTH + x) * 4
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
        data = pixels(sys.argv[2])
        left, top, right, bottom = (int(v) for v in sys.argv[3:7])
        yellow = 0
        for y in range(top, bottom):
            for x in range(left, right):
                at = (y * WIDTH + x) * 4
                b, g, r = data[at], data[at + 1], data[at + 2]
                yellow += r > 200 and g > 200 and b < 100
        sys.exit(0 if yellow >= 20 else 1)
    else:
        sys.exit(2)


main()
