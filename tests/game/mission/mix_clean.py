#!/usr/bin/env python3
"""Checks that what the game wrote through OpenAL Soft's file backend is a clean mix: no sample
at or above full scale, and no click.

Usage: mix_clean.py <out.wav>

Full scale is 1.0 for float samples and the largest 16-bit value (32767 / 32768) for integer
ones; a sample whose magnitude reaches it counts as clipped.

A click is a sample that jumps away from the line through the two before it by more than
CLICK_JUMP of full scale: |x[n] - (2 x[n-1] - x[n-2])|. A sound that starts or stops at a
non-zero level, or a clipped peak, jumps by about its own level there, while the mix's tones,
even all at full scale, bend by far less (a 1250 Hz sine of amplitude 1 at 44100 Hz by 0.03).
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "listening"))
from measure import read_wave  # noqa: E402

FULL_SCALE = 32767.0 / 32768.0
CLICK_JUMP = 0.05
# At most this many of each kind are listed.
LISTED = 10


def clipped(samples):
    return [i for i, x in enumerate(samples) if abs(x) >= FULL_SCALE]


def clicks(samples):
    return [i for i in range(2, len(samples))
            if abs(samples[i] - 2.0 * samples[i - 1] + samples[i - 2]) > CLICK_JUMP]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rate, samples = read_wave(sys.argv[1])
    peak = max((abs(x) for x in samples), default=0.0)
    print("mix: %d samples at %d Hz, peak %.3f of full scale" % (len(samples), rate, peak))
    if peak < 0.01:
        print("mix: silent")
        return 1
    bad = 0
    for name, found in (("clipped", clipped(samples)), ("click", clicks(samples))):
        if found:
            bad += 1
            print("mix: %d %s samples, at %s s" % (len(found), name,
                                                   ", ".join("%.4f" % (i / rate) for i in found[:LISTED])))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
