#!/usr/bin/env python3
"""Compares a frame picture (binary PPM) with a reference PNG.

Usage: picture.py <frame.ppm> <reference.png> [--update] [--tolerance=<steps>]
                  [--hud | --combat | --won | --hit | --target | --blast]

Fails on a frame that is black or of one colour, and on one whose mean absolute difference
from the reference exceeds the tolerance in any channel (TOLERANCE unless given: a picture of
text on black asks a tighter one). With --update the frame becomes the reference (after the
black and uniform checks). With --hud the frame must also show the game's HUD (hud_problems),
with --combat the HUD and a fight (combat_problems), with --won the end of a fight won, no
enemy left on the radar (won_problems), with --hit the HUD and the red flash of a hit along
the view's edges, brightest on one side (hit_problems), with --target the HUD and the next lock
target's bracket with its distance written over its information line (target_problems), with
--blast the reticle and the heavy shot's blast (blast_problems), whether it is compared or
becomes the reference.
"""
import struct
import sys
import zlib

# Mean absolute difference per channel, in 8-bit steps, that still matches.
TOLERANCE = 0.25
# At least this share of the pixels must be brighter than BLACK_LEVEL in some channel.
LIT_SHARE = 0.01
BLACK_LEVEL = 16
# A frame of fewer colours than this, or whose channels all vary less, is taken as uniform.
MIN_COLOURS = 64
MIN_DEVIATION = 4.0


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: {len(pixels)} bytes of pixels for {width} x {height}")
    return width, height, pixels


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """An 8-bit RGB or RGBA PNG without interlacing, as RGB bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos = 8
    idat = b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, corner)) & 0xFF
        previous = row
        if channels == 3:
            out += row
        else:
            for x in range(width):
                out += row[x * 4:x * 4 + 3]
    return width, height, bytes(out)


def write_png(path, width, height, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def content_problems(width, height, pixels):
    """Why the frame is black or of one colour; empty when it is neither."""
    count = width * height
    lit = sum(1 for i in range(0, len(pixels), 3) if max(pixels[i], pixels[i + 1], pixels[i + 2]) > BLACK_LEVEL)
    problems = []
    if lit < LIT_SHARE * count:
        problems.append(f"black: {lit} of {count} pixels above {BLACK_LEVEL}")
    colours = len({pixels[i:i + 3] for i in range(0, len(pixels), 3)})
    deviations = []
    for channel in range(3):
        values = pixels[channel::3]
        mean = sum(values) / count
        deviations.append((sum((v - mean) ** 2 for v in values) / count) ** 0.5)
    if colours < MIN_COLOURS or max(deviations) < MIN_DEVIATION:
        problems.append(f"uniform: {colours} colours, deviations {', '.join(f'{d:.2f}' for d in deviations)}")
    return problems


# The HUD of the game's first level: the radar in the safe rectangle's bottom left corner
# (RADAR_SIZE pixels square), the secondary reticle at the screen centre, an enemy craft's blip
# on the radar and its bracket on the view. Each is found by its colours, so that the scene
# around them may change.
RADAR_SIZE = 128
# An enemy's blip: yellow, or red while it is the lock target; a 4 x 4 square.
BLIP_COLOURS = ((255, 255, 0), (255, 0, 0))
BLIP_PIXELS = 12
# The secondary reticle's tint on its white marks, within RETICLE_REACH of the centre.
RETICLE_COLOURS = ((168, 135, 168),)
RETICLE_REACH = 48
RETICLE_PIXELS = 16
# A bracket: a target near enough, the lock target, the next one or one of several locked.
BRACKET_COLOURS = ((191, 181, 65), (255, 0, 0), (250, 140, 0), (0, 255, 0))
BRACKET_PIXELS = 12
# How far a channel may stray from the colour (filtering, blending at a line's ends).
COLOUR_SLACK = 10


def safe_rect(width, height):
    """(left, top, right, bottom) of the central 95 % in the game's integer arithmetic."""
    margin_x = (width - width * 95 // 100) // 2
    margin_y = (height - height * 95 // 100) // 2
    return margin_x, margin_y, width - margin_x, height - margin_y


def near_colours(colours):
    """Every 3-byte pixel within COLOUR_SLACK of one of the colours."""
    slack = range(-COLOUR_SLACK, COLOUR_SLACK + 1)
    return {bytes((r + dr, g + dg, b + db)) for r, g, b in colours for dr in slack for dg in slack for db in slack
            if 0 <= r + dr <= 255 and 0 <= g + dg <= 255 and 0 <= b + db <= 255}


def count_colours(width, pixels, box, colours, outside=None):
    """Pixels inside box (left, top, right, bottom) within COLOUR_SLACK of one of the colours,
    leaving out those inside the box outside (when given)."""
    near = near_colours(colours)
    left, top, right, bottom = box
    count = 0
    for y in range(max(0, top), bottom):
        row = y * width * 3
        xs = range(max(0, left), right)
        if outside and outside[1] <= y < outside[3]:
            xs = [x for x in xs if not outside[0] <= x < outside[2]]
        count += sum(1 for x in xs if pixels[row + x * 3:row + x * 3 + 3] in near)
    return count


def hud_problems(width, height, pixels):
    """What of the HUD the frame lacks; empty when it shows all of it."""
    left, _, _, bottom = safe_rect(width, height)
    radar = (left, bottom - RADAR_SIZE, left + RADAR_SIZE, bottom)
    centre = (width // 2 - RETICLE_REACH, height // 2 - RETICLE_REACH, width // 2 + RETICLE_REACH,
              height // 2 + RETICLE_REACH)
    found = {
        "the enemy's blip on the radar": (count_colours(width, pixels, radar, BLIP_COLOURS), BLIP_PIXELS),
        "the reticle at the centre": (count_colours(width, pixels, centre, RETICLE_COLOURS), RETICLE_PIXELS),
        "the enemy's bracket": (count_colours(width, pixels, (0, 0, width, height), BRACKET_COLOURS, radar),
                                BRACKET_PIXELS),
    }
    return [f"missing {what}: {count} pixels of its colours, at least {least} wanted"
            for what, (count, least) in found.items() if count < least]


# A fight: besides the HUD, a raider's lit craft inside one of the brackets on the view, and
# the shots' tracers: thin lines of the light shots' trail colours (the player's, the raiders'), drawn with premultiplied
# alpha over the dark sky, so that a pixel of a tracer is that colour scaled by its fade. The
# mission's notices are text near the top: no tracer is counted in the top NOTICE_SHARE of the
# frame. Outside the HUD (the radar, the reticle's reach and the notices) fewer than
# BRIGHT_SHARE of the pixels may be brighter than BRIGHT_LEVEL in every channel: tracers are
# lines, not slabs of white covering the view.
RAIDER_PIXELS = 8
TRACER_COLOURS = ((255, 200, 80), (255, 64, 64))
TRACER_LEVEL = 40
TRACER_PIXELS = 100
NOTICE_SHARE = 1 / 8
BRIGHT_LEVEL = 200
BRIGHT_SHARE = 0.03


def is_tracer(r, g, b):
    """True for a pixel of a tracer over black: a trail colour scaled, bright enough to see."""
    return r >= TRACER_LEVEL and any(
        all(abs(c - r * t / colour[0]) <= COLOUR_SLACK for c, t in ((g, colour[1]), (b, colour[2])))
        for colour in TRACER_COLOURS)


# Bracket pixels this close to each other belong to one bracket.
BRACKET_GAP = 2


def bracket_boxes(width, height, pixels, outside):
    """(left, top, right, bottom) around each bracket on the view, leaving out those inside the
    box outside."""
    near = near_colours(BRACKET_COLOURS)
    points = {(x, y) for y in range(height) for x in range(width)
              if pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] in near
              and not (outside[0] <= x < outside[2] and outside[1] <= y < outside[3])}
    boxes = []
    while points:
        stack = [points.pop()]
        left, top = right, bottom = stack[0]
        while stack:
            x, y = stack.pop()
            left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
            for dy in range(-BRACKET_GAP, BRACKET_GAP + 1):
                for dx in range(-BRACKET_GAP, BRACKET_GAP + 1):
                    if (x + dx, y + dy) in points:
                        points.remove((x + dx, y + dy))
                        stack.append((x + dx, y + dy))
        boxes.append((left, top, right + 1, bottom + 1))
    return boxes


def combat_problems(width, height, pixels):
    """What of a fight the frame lacks beyond the HUD; empty when it shows one."""
    problems = hud_problems(width, height, pixels)
    left, _, _, bottom = safe_rect(width, height)
    radar = (left, bottom - RADAR_SIZE, left + RADAR_SIZE, bottom)
    drawn = near_colours(BLIP_COLOURS + BRACKET_COLOURS + RETICLE_COLOURS)

    def craft_pixels(box):
        return sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2])
                   if max(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) > BLACK_LEVEL
                   and pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] not in drawn)

    raider = max((craft_pixels(box) for box in bracket_boxes(width, height, pixels, radar)), default=0)
    if raider < RAIDER_PIXELS:
        problems.append(f"missing a raider: at most {raider} lit pixels inside a bracket, at least {RAIDER_PIXELS} wanted")
    top = int(height * NOTICE_SHARE)
    centre = (width // 2 - RETICLE_REACH, height // 2 - RETICLE_REACH, width // 2 + RETICLE_REACH,
              height // 2 + RETICLE_REACH)

    def inside(box, x, y):
        return box[0] <= x < box[2] and box[1] <= y < box[3]

    tracers = bright = 0
    for y in range(top, height):
        for x in range(width):
            if inside(radar, x, y):
                continue
            r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
            if min(r, g, b) > BRIGHT_LEVEL:
                bright += not inside(centre, x, y)
            elif is_tracer(r, g, b):
                tracers += 1
    if tracers < TRACER_PIXELS:
        problems.append(f"missing the shots' tracers: {tracers} pixels of their colour, at least {TRACER_PIXELS} wanted")
    if bright >= BRIGHT_SHARE * width * height:
        problems.append(f"{bright} of {width * height} pixels outside the HUD brighter than {BRIGHT_LEVEL} in every "
                        f"channel, fewer than {BRIGHT_SHARE:.0%} wanted")
    return problems


def won_problems(width, height, pixels):
    """Why the frame is not of a fight won: every enemy destroyed, none left on the radar."""
    left, _, _, bottom = safe_rect(width, height)
    radar = (left, bottom - RADAR_SIZE, left + RADAR_SIZE, bottom)
    count = count_colours(width, pixels, radar, BLIP_COLOURS)
    return [f"an enemy left on the radar: {count} pixels of a blip's colours"] if count >= BLIP_PIXELS else []


# A hit: the HUD's red strips along the view's edges, each FLASH_SHARE of the height deep
# (48 of 720 lines); at least FLASH_LIT of each edge's pixels red, and one edge's red at least
# FLASH_SIDE times the faintest's (the side the shot came from).
FLASH_SHARE = 48 / 720
FLASH_LIT = 0.5
FLASH_SIDE = 1.4


def is_flash(r, g, b):
    return r >= 60 and r > 2 * g and r > 2 * b


def hit_problems(width, height, pixels):
    """Why the frame shows no hit: the HUD, and the red strips along the edges."""
    problems = hud_problems(width, height, pixels)
    deep = int(height * FLASH_SHARE)
    # Inside each strip, clear of the corners the strips share.
    edges = {"left": (0, deep, deep // 2, height - deep), "right": (width - deep // 2, deep, width, height - deep),
             "top": (deep, 0, width - deep, deep // 2), "bottom": (deep, height - deep // 2, width - deep, height)}
    shares, reds = {}, {}
    for name, (left, top, right, bottom) in edges.items():
        red = total = level = 0
        for y in range(top, bottom, 2):
            row = y * width * 3
            for x in range(left, right, 2):
                r, g, b = pixels[row + x * 3:row + x * 3 + 3]
                red += is_flash(r, g, b)
                level += r
                total += 1
        shares[name] = red / max(total, 1)
        reds[name] = level / max(total, 1)
    if min(shares.values()) < FLASH_LIT:
        problems.append("no flash of a hit along every edge: red shares " +
                        ", ".join(f"{name} {share:.2f}" for name, share in shares.items()))
    elif max(reds.values()) < FLASH_SIDE * min(reds.values()):
        problems.append("the flash shows no side: the edges' red " +
                        ", ".join(f"{name} {red:.0f}" for name, red in reds.items()))
    return problems


# The next lock target's information (--target, besides the HUD): the orange of its bracket,
# its leader line and its information line, INFO_WIDTH pixels long (at least INFO_SEEN of them
# in a row: other HUD parts may cross it), with the distance's text in white standing on that
# line's right end, at least TEXT_PIXELS of it within TEXT_HEIGHT above.
NEXT_COLOUR = (250, 140, 0)
INFO_WIDTH = 48
INFO_SEEN = 32
TEXT_LEVEL = 200
TEXT_HEIGHT = 14
TEXT_PIXELS = 16


def info_line(width, height, pixels):
    """(right end x, y) of the longest run of the next target's orange along a row, and its
    length."""
    near = near_colours((NEXT_COLOUR,))
    best, end = 0, None
    for y in range(height):
        run = 0
        row = y * width * 3
        for x in range(width):
            if pixels[row + x * 3:row + x * 3 + 3] in near:
                run += 1
                if run > best:
                    best, end = run, (x, y)
            else:
                run = 0
    return end, best


def target_problems(width, height, pixels):
    """What of the next lock target's information the frame lacks beyond the HUD."""
    problems = hud_problems(width, height, pixels)
    end, length = info_line(width, height, pixels)
    if length < INFO_SEEN:
        return problems + [f"missing the next target's information line: {length} orange pixels in a row, "
                           f"at least {INFO_SEEN} wanted"]
    right, y = end
    text = sum(1 for ty in range(max(0, y - TEXT_HEIGHT), y) for tx in range(max(0, right - INFO_WIDTH), right + 1)
               if min(pixels[(ty * width + tx) * 3:(ty * width + tx) * 3 + 3]) > TEXT_LEVEL)
    if text < TEXT_PIXELS:
        problems.append(f"missing the distance over the information line: {text} white pixels, "
                        f"at least {TEXT_PIXELS} wanted")
    return problems


# The heavy shot's blast: a blue-white flash and its sparks, dense where it burst. Some square
# of BLAST_SQUARE of the height on a side must be at least BLAST_SHARE of the blast's blue; a
# heavy shot's trail, however near, fills such a square less than a fifth.
BLAST_SQUARE = 80 / 540
BLAST_SHARE = 0.3


def is_blast(r, g, b):
    return b >= 120 and b > r + 30 and g > r


def blast_problems(width, height, pixels):
    """Why the frame shows no heavy shot's blast: the reticle, and a square dense with its blue."""
    centre = (width // 2 - RETICLE_REACH, height // 2 - RETICLE_REACH, width // 2 + RETICLE_REACH,
              height // 2 + RETICLE_REACH)
    problems = []
    reticle = count_colours(width, pixels, centre, RETICLE_COLOURS)
    if reticle < RETICLE_PIXELS:
        problems.append(f"missing the reticle at the centre: {reticle} pixels of its colours, at least "
                        f"{RETICLE_PIXELS} wanted")
    side = max(1, int(height * BLAST_SQUARE))
    # Sums over the rows and columns before each pixel, so that any square's count is four reads.
    sums = [[0] * (width + 1) for _ in range(height + 1)]
    for y in range(height):
        row, above, line = sums[y + 1], sums[y], 0
        for x in range(width):
            i = (y * width + x) * 3
            line += is_blast(pixels[i], pixels[i + 1], pixels[i + 2])
            row[x + 1] = above[x + 1] + line
    densest = max((sums[y + side][x + side] - sums[y][x + side] - sums[y + side][x] + sums[y][x]
                   for y in range(0, height - side + 1, 4) for x in range(0, width - side + 1, 4)), default=0)
    if densest < BLAST_SHARE * side * side:
        problems.append(f"missing the heavy shot's blast: at most {densest} pixels of its blue in a square of "
                        f"{side}, at least {int(BLAST_SHARE * side * side)} wanted")
    return problems


def mean_differences(a, b):
    count = len(a) // 3
    return [sum(abs(x - y) for x, y in zip(a[c::3], b[c::3])) / count for c in range(3)]


def main(argv):
    options = argv[3:]
    update = "--update" in options
    checks = {"--hud": hud_problems, "--combat": combat_problems, "--won": won_problems, "--hit": hit_problems,
              "--target": target_problems, "--blast": blast_problems}
    chosen = [checks[option] for option in options if option in checks]
    tolerance = TOLERANCE
    for option in options:
        if option.startswith("--tolerance="):
            tolerance = float(option.split("=", 1)[1])
        elif option != "--update" and option not in checks:
            options = None
            break
    if len(argv) < 3 or options is None or len(chosen) > 1:
        print(__doc__, file=sys.stderr)
        return 2
    width, height, frame = read_ppm(argv[1])
    problems = content_problems(width, height, frame)
    if chosen and not problems:
        problems = chosen[0](width, height, frame)
    for problem in problems:
        print(f"picture: {problem}", file=sys.stderr)
    if problems:
        return 1
    if update:
        write_png(argv[2], width, height, frame)
        return 0
    ref_width, ref_height, reference = read_png(argv[2])
    if (ref_width, ref_height) != (width, height):
        print(f"picture: {width} x {height}, the reference is {ref_width} x {ref_height}", file=sys.stderr)
        return 1
    differences = mean_differences(frame, reference)
    text = ", ".join(f"{d:.3f}" for d in differences)
    if max(differences) > tolerance:
        print(f"picture: mean absolute differences (r, g, b) {text} exceed {tolerance}", file=sys.stderr)
        return 1
    print(f"picture: matches the reference (mean absolute differences {text})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
