#!/usr/bin/env python3
"""Checks that the first shot's sound is in what the game wrote through OpenAL Soft's file
backend after the shot and not before it.

Usage: shot_heard.py <out.wav> <shot frequency in Hz> [<first shot's time in seconds>]

Without a time: no shot can be fired before the level runs, and the game is silent while it
loads: the level's first sound (the hull's hum, the music and the first shot begin within a
frame or two of each other) ends the "before" part, which must be at least MIN_BEFORE long and
hold no window of the shot's frequency; the frequency must sound within AFTER seconds of it.

With a time (the earliest moment the shot's frame can begin, counted from the file's start: a
paced run's frames never run ahead of the wall clock, so a shot in frame n cannot sound before
(n - 1) / 30 s): no window wholly before it holds the frequency, and one after it does.
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "listening"))
from goertzel import tone_found  # noqa: E402
from measure import read_wave  # noqa: E402

WINDOW = 0.05
HOP = 0.025
# A window louder than this at its peak is sound; the game writes silence while it loads.
SOUND_LEVEL = 0.01
MIN_BEFORE = 0.2
AFTER = 2.0


def first_tone(windows, rate, frequency, start, end):
    """The index of the first window in [start, end) that holds the frequency, or -1."""
    return next((i for i in range(start, end) if tone_found(windows[i], rate, frequency)), -1)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    path, frequency = sys.argv[1], float(sys.argv[2])
    rate, samples = read_wave(path)
    size, hop = int(WINDOW * rate), int(HOP * rate)
    windows = [samples[at:at + size] for at in range(0, len(samples) - size + 1, hop)]
    if len(sys.argv) == 4:
        shot = float(sys.argv[3])
        # The windows wholly before the shot's time, then those that start at it or later.
        before = sum(1 for i in range(len(windows)) if i * hop + size <= shot * rate)
        early = first_tone(windows, rate, frequency, 0, before)
        if early >= 0:
            print("%g Hz sounds at %.3f s, before the shot at %.3f s" % (frequency, early * HOP, shot))
            return 1
        heard = first_tone(windows, rate, frequency, before, len(windows))
        if heard < 0:
            print("%g Hz does not sound after the shot at %.3f s" % (frequency, shot))
            return 1
        print("%g Hz first sounds at %.3f s, the shot at %.3f s" % (frequency, heard * HOP, shot))
        return 0

    level = next((i for i, w in enumerate(windows) if max(abs(x) for x in w) > SOUND_LEVEL), -1)
    if level < 0:
        print("nothing sounds: the level did not run")
        return 1
    print("the level sounds from %.3f s" % (level * HOP))
    if level * HOP < MIN_BEFORE:
        print("no silence before the level: nothing shows the time before the shot")
        return 1
    # The windows wholly before the level's first one.
    before = sum(1 for i in range(len(windows)) if i * hop + size <= level * hop)
    early = first_tone(windows, rate, frequency, 0, before)
    if early >= 0:
        print("%g Hz sounds at %.3f s, before any shot" % (frequency, early * HOP))
        return 1
    shot = first_tone(windows, rate, frequency, level, min(len(windows), level + int(AFTER / HOP)))
    if shot < 0:
        print("%g Hz does not sound within %g s of the level's first sound" % (frequency, AFTER))
        return 1
    print("%g Hz first sounds at %.3f s" % (frequency, shot * HOP))
    return 0


if __name__ == "__main__":
    sys.exit(main())
