#!/usr/bin/env python3
"""Checks a wave file OpenAL Soft's file backend wrote while the game ran.

hears: the last two seconds (the level has shown by then) are not silent, and the hull's
110 Hz hum is in them.
music: a Goertzel filter finds 440 Hz in the last two seconds, well above its neighbours.
menu: so it finds the menu's ambient sound's 220 Hz.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mission"))
from goertzel import goertzel, tone_found  # noqa: E402


def read_wave(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a wave file")
    at, fmt, channels, rate, bits = 12, None, 0, 0, 0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", data, body)
            bits = struct.unpack_from("<H", data, body + 14)[0]
            if fmt == 0xFFFE:
                fmt = struct.unpack_from("<H", data, body + 24)[0]
        elif tag == b"data":
            end = min(len(data), body + size)
            frames = (end - body) // (bits // 8 * channels)
            if fmt == 3 and bits == 32:
                values = struct.unpack_from("<%df" % (frames * channels), data, body)
            elif fmt == 1 and bits == 16:
                values = [v / 32768.0 for v in struct.unpack_from("<%dh" % (frames * channels), data, body)]
            else:
                raise ValueError("format %d with %d bits" % (fmt, bits))
            # The first channel is enough.
            return rate, list(values[::channels])
        at = body + size + (size & 1)
    raise ValueError("no data chunk")


def main():
    case, path = sys.argv[1], sys.argv[2]
    rate, samples = read_wave(path)
    tail = samples[-2 * rate:]
    if len(tail) < rate:
        print("only %d samples" % len(samples))
        return 1
    rms = math.sqrt(sum(x * x for x in tail) / len(tail))
    dbfs = 20.0 * math.log10(rms) if rms > 0 else -300.0
    print("%s: %.1f dBFS over the last %.1f s" % (case, dbfs, len(tail) / rate))
    # The frequency, and how far away its neighbours are.
    frequency, spacing = {"hears": (110.0, 20.0), "music": (440.0, 40.0), "menu": (220.0, 40.0)}[case]
    neighbours = max(goertzel(tail, rate, frequency - spacing), goertzel(tail, rate, frequency + spacing))
    print("%g Hz %.5f, neighbours %.5f" % (frequency, goertzel(tail, rate, frequency), neighbours))
    return 0 if dbfs > -60.0 and tone_found(tail, rate, frequency, floor=0.002, spacing=spacing) else 1


if __name__ == "__main__":
    sys.exit(main())
