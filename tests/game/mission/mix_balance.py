#!/usr/bin/env python3
"""Checks the balance of what the game wrote through OpenAL Soft's file backend over a fight:
the music lies under the fight, the shots and the explosions stand clear above it, and no
tone that sounds all the way through is louder than the music.

Usage: mix_balance.py <out.wav>

The fight runs from the first window in which a shot sounds (its band above SOUND_LEVEL) to the
last window with any sound; it is cut into windows of WINDOW seconds. A band's level in a window is the
power of the Goertzel components in it, one every 1 / WINDOW Hz (Parseval's sum: a sine's
component holds half its amplitude, so a sine on a component gives its own RMS), in dB of full
scale. The bands are the default data's:
- music: its voices, MUSIC_BAND; its level is the median over the windows (it plays throughout)
- shots: the light gun's burst, SHOT_BAND; its level is that of its loudest windows (the
  LOUD_SHARE of them), where shots sound
- rumble: the explosions' low noise and falling tone below the hull's hum, RUMBLE_BAND; its level
  as the shots'
Both must stand CLEAR dB above the music. A steady tone is a component at or above a level in
STEADY_SHARE of the windows; every component from STEADY_FROM to STEADY_TO Hz is searched, and
none may hold a steady level above the music's.
"""
import math
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "listening"))
from goertzel import goertzel  # noqa: E402
from measure import read_wave  # noqa: E402

WINDOW = 0.1
MUSIC_BAND = (300.0, 700.0)
SHOT_BAND = (1200.0, 1300.0)
RUMBLE_BAND = (30.0, 90.0)
LOUD_SHARE = 0.02
SOUND_LEVEL = -60.0
CLEAR = 6.0
STEADY_SHARE = 0.9
STEADY_FROM = 30.0
STEADY_TO = 2000.0
# The steady search looks at every STEADY_STRIDE-th window only: a tone that sounds throughout
# is in those as in the others.
STEADY_STRIDE = 4


def db(power):
    return 10.0 * math.log10(power) if power > 0.0 else -300.0


def components(band):
    """The frequencies of a window's Goertzel components inside the band."""
    step = 1.0 / WINDOW
    first = math.ceil(band[0] / step)
    last = math.floor(band[1] / step)
    return [k * step for k in range(first, last + 1)]


def band_level(samples, rate, band):
    return db(sum(2.0 * goertzel(samples, rate, f) ** 2 for f in components(band)))


def percentile(values, share):
    """The value that the given share of the values reach or pass."""
    ordered = sorted(values, reverse=True)
    return ordered[min(len(ordered) - 1, max(0, int(math.ceil(share * len(ordered))) - 1))]


def fight(samples, rate):
    """The windows of the fight."""
    size = int(WINDOW * rate)
    windows = [samples[at:at + size] for at in range(0, len(samples) - size + 1, size)]
    first = next((i for i, w in enumerate(windows) if band_level(w, rate, SHOT_BAND) > SOUND_LEVEL), len(windows))
    last = len(windows)
    while last > first and max(abs(x) for x in windows[last - 1]) < 10.0 ** (SOUND_LEVEL / 20.0):
        last -= 1
    return windows[first:last]


def measure(windows, rate):
    if not windows:
        return None
    music = percentile([band_level(w, rate, MUSIC_BAND) for w in windows], 0.5)
    shots = percentile([band_level(w, rate, SHOT_BAND) for w in windows], LOUD_SHARE)
    rumble = percentile([band_level(w, rate, RUMBLE_BAND) for w in windows], LOUD_SHARE)
    steady = []
    sparse = windows[::STEADY_STRIDE]
    for f in components((STEADY_FROM, STEADY_TO)):
        level = percentile([db(2.0 * goertzel(w, rate, f) ** 2) for w in sparse], STEADY_SHARE)
        steady.append((level, f))
    loudest_steady = max(steady)
    return {"music": music, "shots": shots, "rumble": rumble, "steady": loudest_steady}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rate, samples = read_wave(sys.argv[1])
    windows = fight(samples, rate)
    levels = measure(windows, rate)
    if levels is None:
        print("balance: no shot sounds")
        return 1
    music, shots, rumble = levels["music"], levels["shots"], levels["rumble"]
    steady, at = levels["steady"]
    print("balance: %.1f s of fight: music %.1f dB, shots %.1f dB, rumble %.1f dB, loudest steady tone %.1f dB at %g Hz" %
          (len(windows) * WINDOW, music, shots, rumble, steady, at))
    bad = 0
    for name, level in (("shots", shots), ("rumble", rumble)):
        if level < music + CLEAR:
            print("balance: the %s (%.1f dB) are not %g dB above the music (%.1f dB)" % (name, level, CLEAR, music))
            bad += 1
    if steady > music:
        print("balance: a steady %g Hz tone (%.1f dB) is louder than the music (%.1f dB)" % (at, steady, music))
        bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
