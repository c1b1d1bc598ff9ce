"""Whether an item of the front end's menu shows lit (the highlight's yellow) on a 960 x 540
Xvfb screen, read from its frame-buffer file (XWD, 32 bits a pixel). Exit code 0 when lit.

Usage: lit.py <Xvfb_screen0> <item: 0 Start, 1 Continue, 2 Options, 3 Quit>
"""
import struct
import sys

# The text of each item: left, top, right, bottom.
ITEMS = [(588, 216, 720, 238), (588, 252, 720, 274), (588, 288, 720, 310), (588, 324, 720, 346)]
# Pixels of the yellow needed: a whole word's strokes, not a stray one.
ENOUGH = 20


def main():
    data = open(sys.argv[1], "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits, line, colours = header[11], header[12], header[19]
    if bits != 32 or width != 960 or height != 540:
        sys.exit(2)
    start = header_size + colours * 12
    left, top, right, bottom = ITEMS[int(sys.argv[2])]
    yellow = 0
    for y in range(top, bottom):
        row = start + y * line
        for x in range(left, right):
            b, g, r = data[row + x * 4], data[row + x * 4 + 1], data[row + x * 4 + 2]
            yellow += r > 200 and g > 200 and b < 100
    sys.exit(0 if yellow >= ENOUGH else 1)


main()
