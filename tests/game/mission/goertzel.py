#!/usr/bin/env python3
"""A Goertzel filter: how strongly one frequency sounds in a run of samples, and whether it
stands out (the mission's shot and the listening tests hear with it)."""
import math


def goertzel(samples, rate, frequency):
    """The amplitude of the frequency's component in the samples (a sine of amplitude a at
    that frequency gives about a / 2), 0 for no samples."""
    if not samples:
        return 0.0
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
    return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / len(samples)


def tone_found(samples, rate, frequency, floor=0.005, ratio=4.0, spacing=60.0):
    """True when the frequency stands above the floor and above its neighbours a spacing
    either side by the ratio."""
    tone = goertzel(samples, rate, frequency)
    neighbours = max(goertzel(samples, rate, frequency - spacing), goertzel(samples, rate, frequency + spacing))
    return tone > floor and tone > ratio * neighbours
