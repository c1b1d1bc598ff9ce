#!/usr/bin/env python3
"""The picture checks on made-up frames: each case must pass or fail as its row says.

Usage: picture_test.py <reference.png>
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import picture  # noqa: E402


def write_ppm(path, width, height, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))


def shifted(width, height, pixels, dx):
    out = bytearray(len(pixels))
    for y in range(height):
        for x in range(width):
            source = min(width - 1, max(0, x - dx))
            out[(y * width + x) * 3:(y * width + x + 1) * 3] = pixels[(y * width + source) * 3:(y * width + source + 1) * 3]
    return bytes(out)


def main(argv):
    reference = argv[1]
    width, height, frame = picture.read_png(reference)
    text_only = bytearray(len(frame))
    for i in range(0, width * 40 * 3, 3):
        if frame[i] > 200:
            text_only[i:i + 3] = b"\xff\xff\xff"
    darker = bytes(max(0, v - 12) for v in frame)
    cases = [
        ("the reference itself", frame, 0),
        ("a black frame", bytes(len(frame)), 1),
        ("one grey colour", b"\x80" * len(frame), 1),
        ("the HUD line alone", bytes(text_only), 1),
        ("the scene moved by 6 pixels", shifted(width, height, frame, 6), 1),
        ("the scene darker by 12 steps", darker, 1),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, pixels, expected in cases:
            path = os.path.join(work, "frame.ppm")
            write_ppm(path, width, height, pixels)
            result = subprocess.run([sys.executable, os.path.join(here, "picture.py"), path, reference],
                                    capture_output=True, text=True)
            if result.returncode != expected:
                failures += 1
                print(f"FAIL {name}: exit {result.returncode}, expected {expected}\n{result.stderr}", file=sys.stderr)
            else:
                print(f"ok   {name}: {(result.stdout + result.stderr).strip()}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
