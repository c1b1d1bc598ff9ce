#!/usr/bin/env python3
"""The Goertzel filter on made-up samples: a pure tone is found, another tone and silence
are not."""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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


if __name__ == "__main__":
    unittest.main()
