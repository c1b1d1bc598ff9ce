#!/usr/bin/env python3
"""Checks a wave file OpenAL Soft's file backend wrote while the game ran.

hears: the last two seconds (the level has shown by then) are not silent, and the hull's
110 Hz hum is in them.
music: a Goertzel filter finds 440 Hz in the last two seconds, well above its neighbours.
"""
import math
import struct
import sys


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


def goertzel(samples, rate, frequency):
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
    return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / len(samples)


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
    frequency, around = {"hears": (110.0, (90.0, 130.0)), "music": (440.0, (400.0, 480.0))}[case]
    tone = goertzel(tail, rate, frequency)
    neighbours = max(goertzel(tail, rate, f) for f in around)
    print("%g Hz %.5f, neighbours %.5f" % (frequency, tone, neighbours))
    return 0 if dbfs > -60.0 and tone > 0.002 and tone > 4.0 * neighbours else 1


if __name__ == "__main__":
    sys.exit(main())
