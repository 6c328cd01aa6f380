#!/usr/bin/python3
"""Draws the game's icon, the navy "KQ" console badge, at every size it ships
in, and writes every icon file:

  res/icon/korvanix.ico                 the icon group compiled into the
                                        program (the window's icon): 16, 24,
                                        32, 48, 64, 128 and 256 px, 8 bits
                                        per pixel with a palette each
  res/icon/hicolor/korvanix-N.png       the desktop theme's copies of those
                                        same pictures, pixel for pixel
  res/icon/web/korvanix-192.png         the page's home-screen icons
  res/icon/web/korvanix-512.png
  res/icon/web/korvanix-maskable-512.png  the same badge for launchers that
                                        cut their own shape: a full-bleed
                                        field, the lettering inside the
                                        central 80 % circle

Nothing is enlarged from a smaller picture. 16, 24 and 32 px are pixel maps
tuned by hand (whole-pixel strokes; the Q keeps its tail even at 16 px).
From 48 px up the badge is drawn at the size: the field and the rim on whole
pixels, the lettering rendered from DejaVu Sans Bold four times larger and
boxed down, so its edges stay a pixel sharp; from 128 px it glows softly.

Usage:
  tools/make_icons.py            write the icons
  tools/make_icons.py --check    compare fresh icons with the files
                                 (exit 1 if one differs or is missing)
  tools/make_icons.py --out DIR  write (or check) DIR/icon/... instead of res/icon

Every file is a pure function of this script and the font, so two runs give
the same bytes. Needs python3-pil and fonts-dejavu-core.
"""

import argparse
import io
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
RES = os.path.join(ROOT, "res")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

ICO_FILE = "icon/korvanix.ico"
# The desktop theme's sizes, each also an image of the icon group.
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The page's icons: (file, size, maskable).
WEB_ICONS = (("icon/web/korvanix-192.png", 192, False),
             ("icon/web/korvanix-512.png", 512, False),
             ("icon/web/korvanix-maskable-512.png", 512, True))

# --- the badge's colours ------------------------------------------------------

NAVY = (0x04, 0x10, 0x5A)   # the field
RIM = (0x37, 0x51, 0x91)    # the frame round it
TEXT = (0x9C, 0xD2, 0xFF)   # the lettering
GLOW = (0x1E, 0x4A, 0xB4)   # the lettering's halo on the drawn sizes
SHADE = (0x02, 0x08, 0x38)  # the frame's inner shadow on the drawn sizes


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# --- 16, 24 and 32 px: pixel maps ----------------------------------------------

# 'o' frame, '.' field, '#' lettering, '+' and '-' about a half and a quarter
# of the lettering over the field (the hand-placed smoothing on curves and joins).
MAP_SHADES = {"o": RIM, ".": NAVY, "#": TEXT, "+": lerp(NAVY, TEXT, 0.55),
              "-": lerp(NAVY, TEXT, 0.25)}

PIXEL_MAPS = {
    16: (
        "oooooooooooooooo",
        "o..............o",
        "o..............o",
        "o..............o",
        "o.##..#..####..o",
        "o.##.##.##..##.o",
        "o.####..##..##.o",
        "o.###...##..##.o",
        "o.####..##..##.o",
        "o.##.##.##.+##.o",
        "o.##..#..####..o",
        "o..........-##.o",
        "o..............o",
        "o..............o",
        "o..............o",
        "oooooooooooooooo",
    ),
    24: (
        "oooooooooooooooooooooooo",
        "o......................o",
        "o......................o",
        "o......................o",
        "o......................o",
        "o......................o",
        "o......................o",
        "o.###...###-...+###+...o",
        "o.###..###-...##+.+##..o",
        "o.###.###....+##...##+.o",
        "o.######.....##+...+##.o",
        "o.#####.....-##+...+##.o",
        "o.#####+....-##+...+##.o",
        "o.###+##+....##+...+##.o",
        "o.###.+##+...+##...##+.o",
        "o.###..+##+...##+.+##..o",
        "o.###...+##+...+###+...o",
        "o.................-##..o",
        "o..................+##.o",
        "o......................o",
        "o......................o",
        "o......................o",
        "o......................o",
        "oooooooooooooooooooooooo",
    ),
    32: (
        "oooooooooooooooooooooooooooooooo",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o...###....###+....+####+-.....o",
        "o...###..-###+...-########+....o",
        "o...###.-###+....###+..-###+...o",
        "o...###-###-....+##+....-###...o",
        "o...######-.....###-.....###-..o",
        "o...#####-......###......###+..o",
        "o...######......###......###+..o",
        "o...#######.....###-.....###-..o",
        "o...###.####....+##+....-###...o",
        "o...###..####....###+..-###+...o",
        "o...###...####...-########+....o",
        "o...###....####....+#####+.....o",
        "o......................###.....o",
        "o.......................###....o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "o..............................o",
        "oooooooooooooooooooooooooooooooo",
    ),
}


def pixel_map(size):
    rows = PIXEL_MAPS[size]
    assert len(rows) == size and all(len(row) == size for row in rows), size
    img = Image.new("RGB", (size, size))
    img.putdata([MAP_SHADES[ch] for row in rows for ch in row])
    return img


# --- 48 px and up: drawn at the size --------------------------------------------

SUPERSAMPLE = 4


def lettering_mask(size, cap_height):
    """The "KQ" as a coverage mask of size x size: rendered SUPERSAMPLE times
    larger and boxed down, caps centred, the origin on a whole pixel so the
    K's stem starts on a pixel edge."""
    k = SUPERSAMPLE
    big = size * k
    want = cap_height * k
    # The largest face whose capitals are no taller than asked.
    lo, hi = 4, big
    while lo < hi:
        mid = (lo + hi + 1) // 2
        _, top, _, bottom = ImageFont.truetype(FONT, mid).getbbox("K")
        if bottom - top <= want:
            lo = mid
        else:
            hi = mid - 1
    face = ImageFont.truetype(FONT, lo)
    x0, _, x1, _ = face.getbbox("KQ")
    _, top, _, bottom = face.getbbox("K")
    # The ink's left and top edges on whole pixels of the final size.
    x = round((big - (x1 - x0)) / 2 / k) * k - x0
    y = round((big - (bottom - top)) / 2 / k) * k - top
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).text((x, y), "KQ", font=face, fill=255)
    return mask.reduce(k)


def composite(base, colour, mask):
    base.paste(Image.new("RGB", base.size, colour), (0, 0), mask)


def lettering(img, cap_height, halo):
    """Lays the "KQ" on img, with a soft halo when asked."""
    size = img.size[0]
    mask = lettering_mask(size, cap_height)
    if halo:
        radius = size / 40.0
        glow = mask.filter(ImageFilter.GaussianBlur(radius)).point(lambda v: min(255, v * 3 // 4))
        composite(img, GLOW, glow)
    composite(img, TEXT, mask)


def field(size, top_light):
    """The navy field, a shade lighter at the top like a lit screen."""
    img = Image.new("RGB", (size, size))
    d = ImageDraw.Draw(img)
    top = lerp(NAVY, RIM, top_light)
    bottom = lerp(NAVY, SHADE, top_light)
    for y in range(size):
        d.line([(0, y), (size - 1, y)], fill=lerp(top, bottom, y / (size - 1)))
    return img


def drawn(size):
    img = field(size, 0.12)
    d = ImageDraw.Draw(img)
    rim = max(1, round(size / 32))
    # A frame on whole pixels, with a thin shadow inside it.
    shadow = rim // 2
    if shadow:
        d.rectangle([rim, rim, size - 1 - rim, size - 1 - rim], outline=SHADE, width=shadow)
    d.rectangle([0, 0, size - 1, size - 1], outline=RIM, width=rim)
    lettering(img, round(size * 3 / 8), halo=size >= 128)
    return img


def maskable(size):
    """Full bleed, nothing but the field outside the central 80 % circle."""
    img = Image.new("RGB", (size, size), NAVY)
    lettering(img, round(size * 0.285), halo=True)
    return img


def badge(size):
    return pixel_map(size) if size in PIXEL_MAPS else drawn(size)


# --- files ----------------------------------------------------------------------

def limited(img):
    """The picture in at most 256 colours (the icon group keeps a palette per
    image), and that palette in a fixed order."""
    if img.getcolors(256) is None:
        img = img.quantize(256, method=Image.Quantize.MEDIANCUT,
                           dither=Image.Dither.NONE).convert("RGB")
    palette = sorted(colour for _, colour in img.getcolors(256))
    return img, palette


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def ico_image_bytes(img, palette):
    """One image of the group: BITMAPINFOHEADER, palette, bottom-up indices,
    and an all-opaque mask."""
    size = img.size[0]
    index = {colour: i for i, colour in enumerate(palette)}
    pixels = list(img.getdata())
    stride = (size * 8 + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    colour_rows = b"".join(
        bytes(index[c] for c in pixels[y * size:(y + 1) * size]).ljust(stride, b"\0")
        for y in reversed(range(size)))
    mask = bytes(mask_stride * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0,
                       len(colour_rows) + len(mask), 0, 0, len(palette), 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return info + pal + colour_rows + mask


def ico_bytes(images):
    blobs = [ico_image_bytes(img, palette) for img, palette in images]
    out = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for (img, _), blob in zip(images, blobs):
        side = img.size[0] % 256  # 256 is stored as 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 8, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def outputs():
    """Yields (path under res/, bytes) for every file this tool owns."""
    images = [limited(badge(size)) for size in HICOLOR_SIZES]
    yield ICO_FILE, ico_bytes(images)
    for size, (img, _) in zip(HICOLOR_SIZES, images):
        yield "icon/hicolor/korvanix-%d.png" % size, png_bytes(img)
    for rel, size, is_maskable in WEB_ICONS:
        yield rel, png_bytes(maskable(size) if is_maskable else badge(size))


def main(argv):
    parser = argparse.ArgumentParser(description="Draw the game's icon at every size it ships in.")
    parser.add_argument("--check", action="store_true",
                        help="compare fresh icons with the files instead of writing")
    parser.add_argument("--out", help="write (or check) the icon/ tree under this folder")
    args = parser.parse_args(argv)
    root = args.out or RES
    stale = []
    for rel, data in outputs():
        path = os.path.join(root, rel)
        if args.check:
            try:
                with open(path, "rb") as existing:
                    if existing.read() != data:
                        stale.append((path, "differs"))
            except OSError as error:
                stale.append((path, "cannot be read (%s)" % error.strerror))
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        print("make_icons: wrote %s (%d bytes)" % (path, len(data)))
    if args.check:
        for path, why in stale:
            print("make_icons: %s %s; run tools/make_icons.py" % (path, why), file=sys.stderr)
        if stale:
            return 1
        print("make_icons: the icons are up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
