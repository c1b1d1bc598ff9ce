#!/usr/bin/env python3
"""The Goertzel filter on made-up samples: a pure tone is found, another tone and silence
are not. Then the first shot's check (shot_heard.py), the clean mix's (mix_clean.py) and the
balanced mix's (mix_balance.py) on made-up wave files."""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from goertzel import goertzel, tone_found  # noqa: E402

RATE = 44100


def sine(frequency, amplitude=0.5, seconds=0.05):
    return [amplitude * math.sin(2.0 * math.pi * frequency * i / RATE) for i in range(int(seconds * RATE))]


class GoertzelTest(unittest.TestCase):
    def test_a_pure_tone_gives_half_its_amplitude(self):
        self.assertAlmostEqual(goertzel(sine(880.0, 0.5), RATE, 880.0), 0.25, delta=0.01)

    def test_cases(self):
        quiet = [0.0] * 2205
        cases = [
            ("the tone itself", sine(880.0), 880.0, True),
            ("the burst frequency", sine(1250.0), 1250.0, True),
            ("a tone 440 Hz below", sine(440.0), 880.0, False),
            ("a tone 60 Hz away", sine(940.0), 880.0, False),
            ("silence", quiet, 880.0, False),
            ("a faint tone under the floor", sine(880.0, 0.002), 880.0, False),
            ("the tone over a louder other tone", [a + b for a, b in zip(sine(880.0, 0.2), sine(440.0, 0.6))],
             880.0, True),
            ("no samples", [], 880.0, False),
        ]
        for name, samples, frequency, expected in cases:
            with self.subTest(name):
                self.assertEqual(tone_found(samples, RATE, frequency), expected)



def write_wave(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, int(round(x * 32767))))) for x in samples))


class MixCleanTest(unittest.TestCase):
    """A second of the level's hum with a 0.12 s burst of 1250 Hz in it, made as each case says."""

    def check(self, samples):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "out.wav")
            write_wave(path, samples)
            return subprocess.run([sys.executable, os.path.join(here, "mix_clean.py"), path],
                                  capture_output=True, text=True).returncode

    @staticmethod
    def mix(burst_level=0.3, ramp=0.005, stop=1.0, phase=0.0):
        samples = sine(110.0, 0.2, 1.0)
        burst = [burst_level * math.sin(2.0 * math.pi * 1250.0 * i / RATE + phase) for i in range(int(0.12 * RATE))]
        edge = int(ramp * RATE)
        for i in range(edge):
            gain = 0.5 - 0.5 * math.cos(math.pi * i / edge)
            burst[i] *= gain
            burst[-1 - i] *= gain
        burst = burst[:int(len(burst) * stop)]
        start = int(0.4 * RATE) + 3
        for i, x in enumerate(burst):
            samples[start + i] += x
        return samples

    def test_cases(self):
        cases = [
            ("the burst ramped in and out", self.mix(), 0),
            ("the burst starting at its peak", self.mix(ramp=0.0, phase=math.pi / 2), 1),
            ("the burst cut off half-way", self.mix(stop=0.5), 1),
            ("the burst so loud the mix clips", self.mix(burst_level=0.9), 1),
            ("silence", [0.0] * RATE, 1),
        ]
        for name, samples, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.check(samples), expected)


class ShotHeardTest(unittest.TestCase):
    """Two seconds: silence, then from LEVEL the level's 110 Hz hum, with a 0.12 s burst of
    1250 Hz at the time each case gives (none for None)."""
    LEVEL = 0.5

    def check(self, burst, *shot):
        samples = [0.0] * (2 * RATE)
        for i in range(int(self.LEVEL * RATE), len(samples)):
            samples[i] = 0.2 * math.sin(2.0 * math.pi * 110.0 * i / RATE)
        if burst is not None:
            start = int(burst * RATE)
            for i, x in enumerate(sine(1250.0, 0.5, 0.12)):
                samples[start + i] += x
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "out.wav")
            with wave.open(path, "wb") as out:
                out.setnchannels(1)
                out.setsampwidth(2)
                out.setframerate(RATE)
                out.writeframes(b"".join(struct.pack("<h", int(x * 32767)) for x in samples))
            return subprocess.run([sys.executable, os.path.join(here, "shot_heard.py"), path, "1250"] +
                                  [str(t) for t in shot], capture_output=True, text=True).returncode

    def test_cases(self):
        cases = [
            ("the level's first sound, the burst with it", 0.52, (), 0),
            ("the level's first sound, no burst", None, (), 1),
            ("the burst after the shot's time", 1.2, (1.0,), 0),
            ("the burst before the shot's time", 0.6, (1.0,), 1),
            ("no burst after the shot's time", None, (1.0,), 1),
        ]
        for name, burst, shot, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.check(burst, *shot), expected)


class MixBalanceTest(unittest.TestCase):
    """Two seconds of a made-up fight: the music's 330 and 440 Hz throughout, a 0.12 s burst of
    1250 Hz every 0.3 s from 0.1 s, an explosion's 60 Hz rumble dying away from 1 s, and a steady
    110 Hz hum, each at the level its case gives."""

    def check(self, music=0.01, shots=0.2, rumble=0.3, hum=0.005):
        samples = [music * (math.sin(2.0 * math.pi * 330.0 * i / RATE) + math.sin(2.0 * math.pi * 440.0 * i / RATE)) +
                   hum * math.sin(2.0 * math.pi * 110.0 * i / RATE) for i in range(2 * RATE)]
        for start in range(int(0.1 * RATE), 2 * RATE - int(0.12 * RATE), int(0.3 * RATE)):
            for i, x in enumerate(sine(1250.0, shots, 0.12)):
                samples[start + i] += x
        at = RATE
        for i in range(int(0.5 * RATE)):
            samples[at + i] += rumble * math.exp(-i / (0.2 * RATE)) * math.sin(2.0 * math.pi * 60.0 * i / RATE)
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "out.wav")
            write_wave(path, samples)
            return subprocess.run([sys.executable, os.path.join(here, "mix_balance.py"), path],
                                  capture_output=True, text=True).returncode

    def test_cases(self):
        cases = [
            ("the music under the fight", {}, 0),
            ("the music as loud as the shots", {"music": 0.1}, 1),
            ("the rumble under the music", {"rumble": 0.01}, 1),
            ("a steady hum louder than the music", {"hum": 0.05}, 1),
            ("no shot", {"shots": 0.0}, 1),
        ]
        for name, levels, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.check(**levels), expected)


if __name__ == "__main__":
    unittest.main()
