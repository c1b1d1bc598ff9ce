#!/usr/bin/env python3
"""The picture checks on made-up frames: each case must pass or fail as its row says.

Usage: picture_test.py <reference.png> [--combat | --hit | --target | --blast]
  --combat: the reference is the mission's combat picture, and the cases are those of a fight;
  --hit those of a hit's flash, --target those of the next lock target's information, --blast
  those of the heavy shot's blast.
"""
import os
import random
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


def scrubbed(width, height, pixels, colours, box=None):
    """The frame with the pixels of the colours (inside the box, when given) made black."""
    near = picture.near_colours(colours)
    left, top, right, bottom = box or (0, 0, width, height)
    out = bytearray(pixels)
    for y in range(top, bottom):
        for x in range(left, right):
            i = (y * width + x) * 3
            if bytes(out[i:i + 3]) in near:
                out[i:i + 3] = b"\x00\x00\x00"
    return bytes(out)


def painted(width, height, pixels, blip=None, bracket=None, reticle=True):
    """The frame with every HUD colour scrubbed to black, then the parts given painted: the
    blip's 4 x 4 square and the bracket's corner (two 10-pixel lines) at their top-left points,
    the secondary reticle's four marks around the centre."""
    out = bytearray(scrubbed(width, height, pixels,
                             picture.BLIP_COLOURS + picture.BRACKET_COLOURS + picture.RETICLE_COLOURS))

    def paint(x, y, colour):
        if 0 <= x < width and 0 <= y < height:
            out[(y * width + x) * 3:(y * width + x + 1) * 3] = bytes(colour)

    if blip is not None:
        for dy in range(4):
            for dx in range(4):
                paint(blip[0] + dx, blip[1] + dy, picture.BLIP_COLOURS[0])
    if bracket is not None:
        for d in range(10):
            paint(bracket[0] + d, bracket[1], picture.BRACKET_COLOURS[0])
            paint(bracket[0], bracket[1] + d, picture.BRACKET_COLOURS[0])
    if reticle:
        for sx in (-1, 1):
            for sy in (-1, 1):
                for d in range(6):
                    paint(width // 2 + sx * 24 + d, height // 2 + sy * 24, picture.RETICLE_COLOURS[0])
                    paint(width // 2 + sx * 24, height // 2 + sy * 24 + d, picture.RETICLE_COLOURS[0])
    return bytes(out)


def combat_cases(width, height, frame):
    """The fight's checks: the HUD, a raider inside a bracket, the trails."""
    left, _, _, bottom = picture.safe_rect(width, height)
    radar = (left, bottom - picture.RADAR_SIZE, left + picture.RADAR_SIZE, bottom)
    hud = picture.near_colours(picture.BLIP_COLOURS + picture.BRACKET_COLOURS + picture.RETICLE_COLOURS)
    # The HUD over dark noise, under the black level: enough colours not to look uniform.
    hud_only = bytearray(v % picture.BLACK_LEVEL for v in random.Random(1).randbytes(len(frame)))
    no_raider = bytearray(frame)
    for y in range(height):
        for x in range(width):
            i = (y * width + x) * 3
            in_radar = radar[0] <= x < radar[2] and radar[1] <= y < radar[3]
            if in_radar or frame[i:i + 3] in hud:
                hud_only[i:i + 3] = frame[i:i + 3]
    for box in picture.bracket_boxes(width, height, frame, radar):
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                i = (y * width + x) * 3
                if frame[i:i + 3] not in hud:
                    no_raider[i:i + 3] = b"\x00\x00\x00"
    no_tracers = bytearray(frame)
    for i in range(0, len(frame), 3):
        if picture.is_tracer(*frame[i:i + 3]):
            no_tracers[i:i + 3] = b"\x00\x00\x00"
    # The old opaque white trails: a wedge from the bottom edge up to the centre.
    slab = bytearray(frame)
    for y in range(height // 2, height):
        reach = (y - height // 2) * width // (5 * height)
        for x in range(width // 2 - reach, width // 2 + reach):
            slab[(y * width + x) * 3:(y * width + x + 1) * 3] = b"\xff\xff\xff"
    combat = ["--combat"]
    return [
        ("the reference itself", frame, 0, combat),
        ("a black frame", bytes(len(frame)), 1, combat),
        ("the HUD alone, over dark noise", bytes(hud_only), 1, combat),
        ("no tracers", bytes(no_tracers), 1, combat),
        ("a white slab over a twentieth of the view", bytes(slab), 1, combat),
        ("no raider inside the brackets", bytes(no_raider), 1, combat),
        ("no blip", scrubbed(width, height, frame, picture.BLIP_COLOURS, radar), 1, combat),
        ("the scene moved by 6 pixels", shifted(width, height, frame, 6), 1, combat),
    ]


def scene_cases(width, height, frame):
    """The default scene's checks: black, uniform, unlike the reference, the HUD."""
    text_only = bytearray(len(frame))
    for i in range(0, width * 40 * 3, 3):
        if frame[i] > 200:
            text_only[i:i + 3] = b"\xff\xff\xff"
    darker = bytes(max(0, v - 12) for v in frame)
    left, _, _, bottom = picture.safe_rect(width, height)
    in_radar = (left + 60, bottom - 70)
    in_view = (width // 2 + 150, height // 2 - 80)
    hud = ["--hud"]
    return [
        ("the reference itself", frame, 0, []),
        ("a black frame", bytes(len(frame)), 1, []),
        ("one grey colour", b"\x80" * len(frame), 1, []),
        ("the HUD line alone", bytes(text_only), 1, []),
        ("the scene moved by 6 pixels", shifted(width, height, frame, 6), 1, []),
        ("the scene darker by 12 steps", darker, 1, []),
        ("the whole HUD", painted(width, height, frame, in_radar, in_view), 0, hud),
        ("no blip", painted(width, height, frame, None, in_view), 1, hud),
        ("the blip outside the radar", painted(width, height, frame, (left + 200, bottom - 70), in_view), 1, hud),
        ("no bracket", painted(width, height, frame, in_radar, None), 1, hud),
        ("the bracket on the radar only", painted(width, height, frame, in_radar, (left + 20, bottom - 110)), 1, hud),
        ("no reticle", painted(width, height, frame, in_radar, in_view, reticle=False), 1, hud),
    ]


def hit_cases(width, height, frame):
    """The hit's checks: the red strips along every edge, one brighter than the others."""
    deep = int(height * picture.FLASH_SHARE)

    def flashed(levels):
        out = bytearray(frame)
        for y in range(height):
            for x in range(width):
                edge = (0 if x < deep else 1 if x >= width - deep else 2 if y < deep else 3 if y >= height - deep
                        else None)
                if edge is not None:
                    out[(y * width + x) * 3:(y * width + x + 1) * 3] = bytes((levels[edge], 20, 15))
        return bytes(out)

    hit = ["--hit"]
    return [
        ("the reference itself", frame, 0, hit),
        ("no flash", flashed((0, 0, 0, 0)), 1, hit),
        ("every edge alike", flashed((120, 120, 120, 120)), 1, hit),
        # Against another frame: only the check decides.
        ("the left edge brightest", flashed((230, 90, 90, 90)), 0, hit + ["--tolerance=255"]),
        ("the top edge alone", flashed((0, 0, 230, 0)), 1, hit),
    ]


def target_cases(width, height, frame):
    """The next target's checks: its information line in orange, the distance's text over it."""
    (right, y), _ = picture.info_line(width, height, frame)
    above = (right - picture.INFO_WIDTH, y - picture.TEXT_HEIGHT, right + 1, y)
    no_text = bytearray(frame)
    for ty in range(above[1], above[3]):
        for tx in range(above[0], above[2]):
            i = (ty * width + tx) * 3
            if min(frame[i:i + 3]) > picture.TEXT_LEVEL:
                no_text[i:i + 3] = b"\x00\x00\x00"
    target = ["--target"]
    return [
        ("the reference itself", frame, 0, target),
        ("no distance over the line", bytes(no_text), 1, target),
        ("no next target", scrubbed(width, height, frame, (picture.NEXT_COLOUR,)), 1, target),
    ]


def blast_cases(width, height, frame):
    """The blast's checks: a square dense with its blue, which a trail's line is not."""
    side = int(height * picture.BLAST_SQUARE)

    # The reference with its blast's blue taken out, then a shape of a colour drawn on it.
    no_blast = scrubbed(width, height, frame, [(r, g, b) for r in range(0, 256, 8) for g in range(0, 256, 8)
                                               for b in range(0, 256, 8) if picture.is_blast(r, g, b)])

    def drawn(left, top, right, bottom, colour=(90, 150, 240)):
        out = bytearray(no_blast)
        for y in range(top, bottom):
            for x in range(left, right):
                out[(y * width + x) * 3:(y * width + x + 1) * 3] = bytes(colour)
        return bytes(out)

    # Against the reference, which has a blast of its own: only the check decides.
    blast = ["--blast", "--tolerance=255"]
    x, y = width // 4, height // 4
    return [
        ("the reference itself", frame, 0, ["--blast"]),
        ("its blue taken out", no_blast, 1, blast),
        ("a burst of the blast's blue", drawn(x, y, x + side, y + side), 0, blast),
        ("a thick trail of it", drawn(x, y, x + 6, y + 4 * side), 1, blast),
        ("a burst of white", drawn(x, y, x + side, y + side, (240, 240, 240)), 1, blast),
    ]


def main(argv):
    reference = argv[1]
    width, height, frame = picture.read_png(reference)
    kinds = {"--combat": combat_cases, "--hit": hit_cases, "--target": target_cases, "--blast": blast_cases}
    cases = kinds[argv[2]](width, height, frame) if argv[2:] else scene_cases(width, height, frame)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, pixels, expected, options in cases:
            path = os.path.join(work, "frame.ppm")
            write_ppm(path, width, height, pixels)
            result = subprocess.run([sys.executable, os.path.join(here, "picture.py"), path, reference] + options,
                                    capture_output=True, text=True)
            if result.returncode != expected:
                failures += 1
                print(f"FAIL {name}: exit {result.returncode}, expected {expected}\n{result.stderr}", file=sys.stderr)
            else:
                print(f"ok   {name}: {(result.stdout + result.stderr).strip()}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
