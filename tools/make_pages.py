#!/usr/bin/python3
"""Builds the full-screen page pictures (the icon is tools/make_icons.py's).

    /usr/bin/python3 tools/make_pages.py            # rewrite res/pages
    /usr/bin/python3 tools/make_pages.py --out DIR  # write the same tree under DIR
    /usr/bin/python3 tools/make_pages.py --check    # compare with the committed files

Every output is a pure function of this script, res/layout.json (the screen
size, the page files, the button faces and the map), the DejaVu fonts and the
world image, so running it twice gives the same bytes.  The pages are 240 x 320
8-bit palette bitmaps (BITMAPINFOHEADER, bottom-up, BI_RGB, 256-entry palette),
written by hand with struct so that their layout never depends on the imaging
library's writers.

Inputs, all from Debian packages:
  python3-pil        imaging
  fonts-dejavu-core  /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf
  xplanet-images     /usr/share/xplanet/images/earth.jpg, NASA Visible Earth
                     imagery; the package's copyright file lists it as
                     "not copyrighted" (NASA terms of use: free of licensing
                     fees, credit NASA as the source).
"""

import argparse
import filecmp
import json
import math
import os
import random
import struct
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFilter, ImageFont

with open(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "res", "layout.json"), encoding="utf-8") as _fh:
    LAYOUT = json.load(_fh)

W, H = LAYOUT["screen"]["width"], LAYOUT["screen"]["height"]
# The painted face of each tap region, by name: (x0, y0, x1, y1), inclusive.
FACES = {tap["name"]: tuple(tap["face"]) for tap in LAYOUT["taps"]}

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
EARTH_JPG = "/usr/share/xplanet/images/earth.jpg"

# --- colours of the board ----------------------------------------------------

BAR_BLUE = (0x01, 0x16, 0xE7)      # top bar, button frame
FIELD_BLUE = (0x01, 0x0B, 0x6E)    # every dark text field
AMBER = (0xFF, 0xC2, 0x0A)         # console bar
PANEL_GREY = (0x44, 0x44, 0x44)    # player panel
BOTTOM_BLUE = (0x01, 0x0B, 0x83)   # bottom bar
KEY_BLUE = (0x81, 0x8B, 0xFF)      # PAUSE / HELP / EXIT faces
KEY_EDGE = (0xC6, 0xCB, 0xFF)      # their paler border
BUTTON_TOP = (0xFF, 0xDD, 0x00)    # command button faces, top row
BUTTON_BOTTOM = (0xFF, 0xE6, 0x93)  # ... and bottom row
CONSOLE_TOP = (0x19, 0x19, 0x19)
CONSOLE_BOTTOM = (0x2E, 0x2E, 0x2E)
FRAME_GREY = (0x8C, 0x8C, 0x8C)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# The map: near-black sea, light grey land, green coast with a soft glow.
SEA = (0x04, 0x08, 0x07)
SEA_GRID = (0x0B, 0x1C, 0x14)
COAST = (0x4C, 0xFF, 0x6E)
GLOW = [(0x1C, 0x9A, 0x3E), (0x0E, 0x52, 0x24), (0x08, 0x2C, 0x15)]

# Map window on the board and the part of the globe it shows.
MAP_X0, MAP_Y0, MAP_X1, MAP_Y1 = LAYOUT["map"]["area"]
MAP_WEST_LON = -160.0   # the map runs 360 degrees east from here
MAP_NORTH_LAT = 74.0
MAP_SOUTH_LAT = -52.0

PAGE_FILES = [(page["file"], page["name"]) for page in LAYOUT["pages"]]


# --- small drawing helpers ---------------------------------------------------

_fonts = {}


def font(size, face="DejaVuSans-Bold.ttf"):
    key = (face, size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(os.path.join(FONT_DIR, face), size)
    return _fonts[key]


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def box(d, x0, y0, x1, y1, fill):
    """Fills the inclusive rectangle x0..x1, y0..y1."""
    d.rectangle([x0, y0, x1, y1], fill=fill)


def vgradient(d, x0, y0, x1, y1, top, bottom):
    span = max(1, y1 - y0)
    for y in range(y0, y1 + 1):
        d.line([(x0, y), (x1, y)], fill=lerp(top, bottom, (y - y0) / span))


def outline(d, x0, y0, x1, y1, fill):
    d.rectangle([x0, y0, x1, y1], outline=fill)


def ink_size(text, f):
    bx0, by0, bx1, by1 = f.getbbox(text)
    return bx1 - bx0, by1 - by0


SUPERSAMPLE = 8


def crisp_mask(text, f):
    """Renders text as a one-bit mask and returns it with the position of the
    text origin inside it.  The regular faces come out well from the
    rasteriser's own monochrome mode.  The bold faces at 8 to 10 pixels do
    not (counters fill up, letters lose strokes), so they are drawn eight
    times larger, boxed down and thresholded instead."""
    if "Bold" not in os.path.basename(f.path):
        bx0, _, bx1, by1 = f.getbbox(text)
        ox = max(0, -bx0) + 1
        m = Image.new("L", (ox + bx1 + 2, by1 + 2), 0)
        d = ImageDraw.Draw(m)
        d.fontmode = "1"
        d.text((ox, 0), text, font=f, fill=255)
        return m, ox
    k = SUPERSAMPLE
    big = font(f.size * k, os.path.basename(f.path))
    bx0, _, bx1, by1 = big.getbbox(text)
    ox = -(min(0, bx0) // k) * k + k
    # Put the baseline on a pixel boundary so that round letters do not
    # leak a stray row below it.
    oy = -big.getmetrics()[0] % k
    w = (ox + bx1) // k * k + 2 * k
    h = ((by1 + oy) // k + 2) * k
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).text((ox, oy), text, font=big, fill=255)
    m = m.resize((w // k, h // k), Image.BOX).point(lambda v: 255 if v >= 128 else 0)
    return m, ox // k


def crisp_text(img, x, y, text, f, fill):
    """Draws text with its origin (top left of the text cell) at (x, y)."""
    m, ox = crisp_mask(text, f)
    paste_colour(img, m, x - ox, y, fill)


def caption(img, x0, y0, x1, y1, text, f, fill, align="center"):
    """Writes a crisp caption centred (or left-aligned) in the box.  The
    capital letters are centred vertically, so "$" or "g" do not lift the
    line."""
    while True:
        m, _ = crisp_mask(text, f)
        ix0, _, ix1, _ = m.getbbox()
        # Leave at least a pixel either side; shrink the face if needed.
        if ix1 - ix0 <= x1 - x0 - 1 or f.size <= 7:
            break
        f = font(f.size - 1, os.path.basename(f.path))
    _, cap0, _, cap1 = crisp_mask("H", f)[0].getbbox()
    if align == "center":
        x = x0 + (x1 - x0 + 1 - (ix1 - ix0)) // 2
    else:
        x = x0
    y = y0 + (y1 - y0 + 1 - (cap1 - cap0)) // 2 - cap0
    paste_colour(img, m, x - ix0, y, fill)


def spaced_caption(img, x0, y0, x1, y1, text, f, fill, spacing):
    """Centred caption with extra space between letters."""
    masks = []
    for c in text:
        m, ox = crisp_mask(c, f)
        masks.append((m, ox, f.getlength(c)))
    total = sum(a for _, _, a in masks) + spacing * (len(text) - 1)
    top = min(m.getbbox()[1] for m, _, _ in masks)
    bottom = max(m.getbbox()[3] for m, _, _ in masks)
    x = x0 + (x1 - x0 + 1 - total) / 2
    y = y0 + (y1 - y0 + 1 - (bottom - top)) // 2 - top
    for m, ox, adv in masks:
        paste_colour(img, m, int(round(x)) - ox, y, fill)
        x += adv + spacing


def text_layer(text, f, stroke=0):
    """Renders text into its own greyscale mask, trimmed to the ink."""
    bx0, by0, bx1, by1 = f.getbbox(text, stroke_width=stroke)
    mask = Image.new("L", (bx1 - bx0 + 2, by1 - by0 + 2), 0)
    ImageDraw.Draw(mask).text((1 - bx0, 1 - by0), text, font=f, fill=255,
                              stroke_width=stroke, stroke_fill=255)
    return mask


def fit_mask(mask, width, height):
    return mask.resize((width, height), Image.LANCZOS)


def paste_colour(img, mask, x, y, colour):
    img.paste(Image.new("RGB", mask.size, colour), (x, y), mask)


def streak_field(cx, cy, seed, count, dark, light, falloff, grid=None, shades=None):
    """A background of rays fanning out of (cx, cy).  Each ray gets its own
    brightness from a seeded generator; brightness fades with the distance
    from the centre.  An optional faint grid is laid under the rays.  With
    `shades`, the brightness keeps only that many steps: flat bands where a
    smooth ramp would make every pixel its own colour, so the picture packs
    several times smaller."""
    rng = random.Random(seed)
    rays = [rng.random() ** 2 for _ in range(count)]
    img = Image.new("RGB", (W, H))
    px = img.load()
    for y in range(H):
        for x in range(W):
            a = (math.atan2(y - cy, x - cx) / (2 * math.pi) + 1.0) * count
            i = int(a) % count
            t = a - int(a)
            ray = rays[i] * (1 - t) + rays[(i + 1) % count] * t
            r = math.hypot(x - cx, y - cy)
            fade = max(0.0, 1.0 - r / falloff)
            v = min(1.0, ray * (0.35 + 0.65 * fade))
            if shades:
                v = round(v * shades) / shades
            c = lerp(dark, light, v)
            if grid and (x % grid[0] == 0 or y % grid[0] == 0):
                c = tuple(min(255, c[k] + grid[1][k]) for k in range(3))
            px[x, y] = c
    return img


# --- the world map -----------------------------------------------------------

def world_map():
    """Returns the 238 x 118 map picture.  Land and sea are told apart by
    colour in NASA's Visible Earth image (the sea is the only clearly blue
    surface), then the land mask is scaled down to the map window."""
    earth = Image.open(EARTH_JPG).convert("RGB")
    ew, eh = earth.size
    # Two copies side by side so that the window may run across 180 degrees.
    wide = Image.new("RGB", (ew * 2, eh))
    wide.paste(earth, (0, 0))
    wide.paste(earth, (ew, 0))
    x0 = (MAP_WEST_LON + 180.0) / 360.0 * ew
    y0 = (90.0 - MAP_NORTH_LAT) / 180.0 * eh
    y1 = (90.0 - MAP_SOUTH_LAT) / 180.0 * eh
    crop_box = (x0, y0, x0 + ew, y1)

    src = wide.crop((int(x0), int(y0), int(math.ceil(x0 + ew)), int(math.ceil(y1))))
    sp = src.load()
    land = Image.new("L", src.size)
    lp = land.load()
    for y in range(src.size[1]):
        for x in range(src.size[0]):
            r, g, b = sp[x, y]
            lp[x, y] = 0 if (b > r + 12 and b >= g) else 255
    mw, mh = MAP_X1 - MAP_X0 + 1, MAP_Y1 - MAP_Y0 + 1
    local = (crop_box[0] - int(x0), crop_box[1] - int(y0),
             crop_box[2] - int(x0), crop_box[3] - int(y0))
    cover = land.resize((mw, mh), Image.BOX, box=local).load()
    relief = src.convert("L").resize((mw, mh), Image.BOX, box=local).load()

    is_land = [[cover[x, y] >= 128 for x in range(mw)] for y in range(mh)]

    def land_at(x, y):
        return 0 <= x < mw and 0 <= y < mh and is_land[y][x]

    # Distance (in steps of the 8-neighbourhood) from each sea pixel to land,
    # up to the width of the glow.
    dist = [[0 if is_land[y][x] else 99 for x in range(mw)] for y in range(mh)]
    for step in range(1, len(GLOW) + 1):
        for y in range(mh):
            for x in range(mw):
                if dist[y][x] != 99:
                    continue
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        yy, xx = y + dy, x + dx
                        if 0 <= xx < mw and 0 <= yy < mh and dist[yy][xx] == step - 1:
                            dist[y][x] = -step  # settle after the sweep
        for y in range(mh):
            for x in range(mw):
                if dist[y][x] == -step:
                    dist[y][x] = step

    img = Image.new("RGB", (mw, mh), SEA)
    px = img.load()
    for y in range(mh):
        lat = MAP_NORTH_LAT - (y + 0.5) / mh * (MAP_NORTH_LAT - MAP_SOUTH_LAT)
        for x in range(mw):
            lon = MAP_WEST_LON + (x + 0.5) / mw * 360.0
            if is_land[y][x]:
                coast = any(not land_at(x + dx, y + dy)
                            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if coast:
                    px[x, y] = COAST
                else:
                    # Sixteen shades of grey follow the brightness of the
                    # ground: deserts and ice light, forests a little darker.
                    level = min(15, relief[x, y] // 12)
                    g = 150 + level * 5
                    px[x, y] = (g, g + 2, g)
            else:
                d = dist[y][x]
                if d <= len(GLOW):
                    px[x, y] = GLOW[d - 1]
                else:
                    # A faint graticule every 30 degrees.
                    on_lon = abs((lon + 180.0) % 30.0 - 15.0) > 15.0 - 360.0 / mw / 2
                    on_lat = abs((lat + 90.0) % 30.0 - 15.0) > 15.0 - (MAP_NORTH_LAT - MAP_SOUTH_LAT) / mh / 2
                    if on_lon or on_lat:
                        px[x, y] = SEA_GRID
    return img


# --- the board ---------------------------------------------------------------

def bevel_box(d, x0, y0, x1, y1, face, light, shade):
    box(d, x0, y0, x1, y1, face)
    d.line([(x0, y0), (x1, y0)], fill=light)
    d.line([(x0, y0), (x0, y1)], fill=light)
    d.line([(x0, y1), (x1, y1)], fill=shade)
    d.line([(x1, y0), (x1, y1)], fill=shade)


def key_button(img, x0, y0, x1, y1, text):
    d = ImageDraw.Draw(img)
    box(d, x0, y0, x1, y1, KEY_BLUE)
    outline(d, x0, y0, x1, y1, KEY_EDGE)
    caption(img, x0 + 1, y0 + 1, x1 - 1, y1 - 1, text, font(9), FIELD_BLUE)


def speaker(d, x0, y0):
    """A loudspeaker in the 16 x 12 cell at (x0, y0)."""
    box(d, x0 + 1, y0 + 4, x0 + 3, y0 + 7, FIELD_BLUE)
    d.polygon([(x0 + 4, y0 + 4), (x0 + 7, y0 + 1), (x0 + 7, y0 + 10),
               (x0 + 4, y0 + 7)], fill=FIELD_BLUE)
    d.arc([x0 + 5, y0 + 3, x0 + 10, y0 + 8], -60, 60, fill=FIELD_BLUE)
    d.arc([x0 + 6, y0 + 1, x0 + 13, y0 + 10], -60, 60, fill=FIELD_BLUE)
    d.arc([x0 + 7, y0 - 1, x0 + 16, y0 + 12], -55, 55, fill=FIELD_BLUE)


def board():
    img = Image.new("RGB", (W, H), BLACK)
    d = ImageDraw.Draw(img)
    small = font(9)

    # Top bar: TRACE and STATUS captions beside their dark fields.
    box(d, 0, 0, 239, 14, BAR_BLUE)
    edge = (0x5C, 0x6E, 0xFF)
    d.line([(0, 0), (239, 0)], fill=edge)
    d.line([(0, 14), (239, 14)], fill=(0x3A, 0x4E, 0xFF))
    d.line([(0, 0), (0, 14)], fill=edge)
    d.line([(239, 0), (239, 14)], fill=edge)
    caption(img, 1, 1, 44, 13, "TRACE", small, WHITE)
    box(d, 45, 1, 94, 13, FIELD_BLUE)
    caption(img, 95, 1, 149, 13, "STATUS", small, WHITE)
    box(d, 150, 1, 234, 13, FIELD_BLUE)

    # Map in its grey frame.
    outline(d, 0, 15, 239, 134, FRAME_GREY)
    img.paste(world_map(), (MAP_X0, MAP_Y0))

    # Hint bar.
    outline(d, 0, 135, 239, 149, FRAME_GREY)
    box(d, 1, 136, 238, 148, FIELD_BLUE)

    # Console bar with the speaker and the sound switch.
    box(d, 0, 150, 239, 163, AMBER)
    d.line([(0, 150), (239, 150)], fill=(0xFF, 0xDA, 0x63))
    d.line([(0, 163), (239, 163)], fill=(0xC8, 0x92, 0x00))
    spaced_caption(img, 6, 151, 52, 162, "CONSOLE", font(8), FIELD_BLUE, 1)
    speaker(d, 174, 151)
    x0, y0, x1, y1 = FACES["SOUND"]
    vgradient(d, x0, y0, x1, y1, FIELD_BLUE, (0x2A, 0x48, 0xFF))

    # Button row: blue frame, six yellow faces, one-pixel dividers.
    box(d, 0, 164, 239, 183, BAR_BLUE)
    commands = [("LOGIN", "LOGIN"), ("LOGOUT", "LOGOUT"), ("HACK", "HACK"),
                ("XFER", "XFER $"), ("TRASH", "TRASH!"), ("BNC", "BNC")]
    for name, text in commands:
        x0, y0, x1, y1 = FACES[name]
        vgradient(d, x0, y0, x1, y1, BUTTON_TOP, BUTTON_BOTTOM)
        caption(img, x0, y0, x1, y1, text, small, FIELD_BLUE)

    # Console area.
    outline(d, 0, 183, 239, 229, FIELD_BLUE)
    vgradient(d, 1, 184, 238, 228, CONSOLE_TOP, CONSOLE_BOTTOM)

    # Player panel.
    outline(d, 0, 230, 239, 299, FRAME_GREY)
    box(d, 1, 231, 238, 298, PANEL_GREY)
    light, face, shade = (0xE0, 0xE0, 0xE0), (0xB8, 0xB8, 0xB8), (0x70, 0x70, 0x70)
    label = (0x10, 0x18, 0x50)

    # CPU: a chip, its pins the dotted square around a light grey body.
    for i in range(0, 50, 3):
        for px_, py_ in ((10 + i, 240), (10 + i, 289), (10, 240 + i), (59, 240 + i)):
            d.point((px_, py_), fill=(0xA0, 0xA0, 0xA0))
    for i in range(14, 40, 5):
        d.line([(10 + i, 243), (10 + i, 247)], fill=(0x9A, 0x9A, 0x9A))
        d.line([(10 + i, 283), (10 + i, 286)], fill=(0x9A, 0x9A, 0x9A))
        d.line([(13, 240 + i - 2), (18, 240 + i - 2)], fill=(0x9A, 0x9A, 0x9A))
        d.line([(51, 240 + i - 2), (56, 240 + i - 2)], fill=(0x9A, 0x9A, 0x9A))
    bevel_box(d, 20, 249, 49, 281, (0xC8, 0xC8, 0xC8), (0xF0, 0xF0, 0xF0), shade)
    caption(img, 21, 251, 48, 263, "CPU", small, label)
    box(d, 21, 266, 48, 278, FIELD_BLUE)

    # TIME, with the at-sign under its field.
    bevel_box(d, 70, 240, 119, 289, face, light, shade)
    caption(img, 71, 243, 118, 255, "TIME", small, label)
    box(d, 71, 258, 118, 270, FIELD_BLUE)
    caption(img, 71, 273, 118, 287, "@", font(13), label)

    # MONEY and SCORE.
    bevel_box(d, 130, 240, 229, 264, face, light, shade)
    caption(img, 134, 246, 174, 258, "MONEY", small, label, align="left")
    box(d, 177, 246, 224, 258, FIELD_BLUE)
    bevel_box(d, 130, 267, 229, 289, face, light, shade)
    caption(img, 134, 272, 174, 284, "SCORE", small, label, align="left")
    box(d, 177, 272, 224, 284, FIELD_BLUE)

    # Bottom bar.
    box(d, 0, 300, 239, 319, BOTTOM_BLUE)
    key_button(img, *FACES["PAUSE"], "PAUSE")
    key_button(img, *FACES["HELP"], "HELP")
    box(d, 116, 303, 195, 316, FIELD_BLUE)
    outline(d, 116, 303, 195, 316, KEY_BLUE)
    key_button(img, *FACES["EXIT"], "EXIT")
    return img


# --- the title page ----------------------------------------------------------

TITLE_BUTTON_FACE = (0xD6, 0xDB, 0xD6)
TITLE_BUTTON_TEXT = (0x4E, 0x6E, 0x56)


def glow_text(img, text, f, x, y, core, halo, radius):
    """White-hot lettering with a blurred halo around it."""
    mask = text_layer(text, f)
    pad = radius * 3
    big = Image.new("L", (mask.size[0] + 2 * pad, mask.size[1] + 2 * pad), 0)
    big.paste(mask, (pad, pad))
    blur = big.filter(ImageFilter.GaussianBlur(radius))
    blur = blur.point(lambda v: min(255, v * 2))
    paste_colour(img, blur, x - pad, y - pad, halo)
    paste_colour(img, mask, x, y, core)


def rounded_button(img, x0, y0, x1, y1, text):
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([x0, y0, x1, y1], radius=9, fill=(0x7A, 0x86, 0x7C))
    d.rounded_rectangle([x0 + 1, y0 + 1, x1 - 1, y1 - 1], radius=8, fill=TITLE_BUTTON_FACE)
    # A soft highlight on the upper half.
    d.rounded_rectangle([x0 + 3, y0 + 3, x1 - 3, y0 + (y1 - y0) // 2], radius=6,
                        fill=(0xE6, 0xEA, 0xE6))
    caption(img, x0 + 1, y0 + 1, x1 - 1, y1 - 1, text, font(13), TITLE_BUTTON_TEXT)


def emblem(img, cx, cy, r):
    d = ImageDraw.Draw(img)
    green, dark = (0x52, 0xE8, 0x6A), (0x06, 0x22, 0x0C)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=dark, outline=green, width=2)
    d.ellipse([cx - r + 5, cy - r + 5, cx + r - 5, cy + r - 5], outline=(0x2A, 0x9A, 0x40))
    # Meridians and parallels of a small globe.
    for k in (-2, -1, 1, 2):
        w = int(round((r - 6) * abs(k) / 3))
        d.ellipse([cx - w, cy - r + 6, cx + w, cy + r - 6], outline=(0x2A, 0x9A, 0x40))
        y = cy + k * (r - 6) // 3
        half = int(math.sqrt(max(0, (r - 6) ** 2 - (y - cy) ** 2)))
        d.line([(cx - half, y), (cx + half, y)], fill=(0x2A, 0x9A, 0x40))
    d.line([(cx, cy - r + 6), (cx, cy + r - 6)], fill=(0x2A, 0x9A, 0x40))
    d.line([(cx - r + 6, cy), (cx + r - 6, cy)], fill=(0x2A, 0x9A, 0x40))
    # The K mark in the middle.
    caption(img, cx - 8, cy - 8, cx + 8, cy + 8, "K", font(17), (0xC8, 0xFF, 0xB0))
    for a in range(0, 360, 30):
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        d.line([(cx + ca * (r - 3), cy + sa * (r - 3)), (cx + ca * (r + 1), cy + sa * (r + 1))],
               fill=green)


def title():
    img = streak_field(120, 60, seed=110, count=72, dark=(0x02, 0x1A, 0x08),
                       light=(0x1E, 0x86, 0x30), falloff=330, grid=(10, (6, 14, 6)),
                       # The title is in the page's first download: banded rays
                       # keep it about 12 KB compressed instead of 23 KB.
                       shades=12)
    d = ImageDraw.Draw(img)

    # The logo.
    logo = fit_mask(text_layer("KORVANIX", font(40), stroke=2), 212, 34)
    shadow = logo.filter(ImageFilter.GaussianBlur(3))
    paste_colour(img, shadow, 15, 11, (0, 0, 0))
    paste_colour(img, logo, 14, 9, (0x03, 0x30, 0x0C))
    inner = fit_mask(text_layer("KORVANIX", font(40)), 208, 30)
    grad = Image.new("RGB", inner.size)
    gd = ImageDraw.Draw(grad)
    vgradient(gd, 0, 0, inner.size[0] - 1, inner.size[1] - 1, (0xD8, 0xFF, 0x90), (0x2C, 0xC8, 0x3C))
    img.paste(grad, (16, 11), inner)
    d.line([(22, 45), (218, 45)], fill=(0x3C, 0xC8, 0x50))
    spaced_caption(img, 0, 46, 239, 56, "QUELLDECK", font(9), (0xE4, 0xFF, 0xD0), 5)

    # A plain strip for the caption the game writes at (1, 60).
    box(d, 0, 58, 239, 74, (0x01, 0x10, 0x05))
    d.line([(0, 58), (239, 58)], fill=(0x28, 0x90, 0x3A))
    d.line([(0, 74), (239, 74)], fill=(0x28, 0x90, 0x3A))

    # Any tap off the quit box logs in, so this button needs no region of its own.
    quit_x0, quit_y0, quit_x1, quit_y1 = FACES["QUIT"]
    rounded_button(img, quit_x0, 101, quit_x1, 132, "TAP HERE TO LOGIN")
    rounded_button(img, quit_x0, quit_y0, quit_x1, quit_y1, "EXIT THE CONSOLE")

    emblem(img, 120, 234, 21)

    # The banner band: a faint red lattice behind three lines of text.
    box(d, 0, 256, 239, 319, BLACK)
    for k in range(-64, 240, 8):
        d.line([(k, 319), (k + 63, 256)], fill=(0x2A, 0x05, 0x05))
        d.line([(k, 256), (k + 63, 319)], fill=(0x1C, 0x03, 0x03))
    d.line([(0, 256), (239, 256)], fill=(0x8A, 0x10, 0x10))
    caption(img, 0, 261, 239, 275, "THE NET IS YOURS TO TAKE", font(11), (0xFF, 0x4A, 0x3A))
    caption(img, 0, 279, 239, 292, "CRACK  -  TRANSFER  -  VANISH", font(9), (0xF0, 0xF0, 0xF0))
    caption(img, 0, 297, 239, 310, "KORVANIX SYSTEMS  /  BUILD 1.0", font(8, "DejaVuSansMono-Bold.ttf"),
            (0xB0, 0x30, 0x30))
    return img


# --- game over, pause, help --------------------------------------------------

def gameover():
    img = streak_field(120, 160, seed=104, count=60, dark=(0x14, 0x14, 0x14),
                       light=(0x4A, 0x4A, 0x4A), falloff=260)
    dark_red, red, orange = (0x5A, 0x00, 0x00), (0xD0, 0x10, 0x08), (0xFF, 0x9C, 0x1A)

    traced = fit_mask(text_layer("TRACED !", font(24), stroke=2), 150, 21)
    paste_colour(img, traced, 45, 125, dark_red)
    core = fit_mask(text_layer("TRACED !", font(24)), 146, 17)
    paste_colour(img, core, 47, 127, WHITE)

    over = fit_mask(text_layer("GAME OVER", font(44), stroke=3), 224, 36)
    paste_colour(img, over, 8, 152, red)
    core = fit_mask(text_layer("GAME OVER", font(44)), 216, 30)
    grad = Image.new("RGB", core.size)
    vgradient(ImageDraw.Draw(grad), 0, 0, core.size[0] - 1, core.size[1] - 1,
              (0xFF, 0xD2, 0x3C), orange)
    img.paste(grad, (12, 155), core)
    return img


def paused():
    img = Image.new("RGB", (W, H), BLACK)
    d = ImageDraw.Draw(img)
    for k in range(0, W, 12):
        d.line([(k, 0), (k, H - 1)], fill=(0x00, 0x1C, 0x08))
    for k in range(4, H, 12):
        d.line([(0, k), (W - 1, k)], fill=(0x00, 0x1C, 0x08))
    # Green streaks across the middle, brightest at the centre line.
    rng = random.Random(108)
    for y in range(110, 195):
        t = 1 - abs(y - 151) / 42.0
        if rng.random() < 0.55:
            length = int(60 + 170 * t * rng.random())
            x0 = rng.randrange(0, W - 20)
            g = int(40 + 120 * t * rng.random())
            d.line([(x0, y), (min(W - 1, x0 + length), y)], fill=(0, g, g // 5))
    f = font(17)
    for word, y0 in (("GAME", 125), ("PAUSED", 165)):
        w, h = ink_size(word, f)
        glow_text(img, word, f, (W - w) // 2 - 1, y0 - 1, WHITE, (0x30, 0xFF, 0x50), 3)
    return img


HELP_TEXT = (0xC6, 0xF2, 0x4A)
HELP_KEY = WHITE

HELP_POINTS = [
    "Your job: crack as many targets as you can and take their money.",
    "Tap a host on the world map and choose [HACK]. Once it is cracked, "
    "[LOGIN] and move its money home with [XFER $]. [LOGOUT] when you are done.",
    "[TRASH!] a host to earn extra score points.",
    "Never let the [TRACE] reach 0, or you are caught and the game is lost.",
    "Not enough time for a transfer? Bounce through several hosts to raise the "
    "trace time: select a host on the map and tap [BNC], then select the host "
    "to connect to and press [LOGIN].",
    "Have fun, and leave no trace!",
]


def rich_words(text):
    """Splits a point into (word, colour, space before) triples; the [NAMES]
    of buttons are white.  Punctuation right after a name sticks to it."""
    out = []
    for part in text.replace("[", "\x00[").replace("]", "]\x00").split("\x00"):
        if part.startswith("["):
            out.append((part, HELP_KEY, True))
            continue
        for i, w in enumerate(part.split(" ")):
            if w:
                out.append((w, HELP_TEXT, i > 0 or not out))
    return out


def write_rich(img, x0, y, right, text, f, line_h, bullet):
    crisp_text(img, x0, y, bullet, f, WHITE)
    indent = x0 + 13
    x = indent
    space = math.ceil(f.getlength(" "))
    for n, (word, colour, spaced) in enumerate(rich_words(text)):
        # Advance by the ink actually drawn: hinted glyphs run wider than
        # the outline metrics say.
        m, ox = crisp_mask(word, f)
        w = max(f.getlength(word), m.getbbox()[2] - ox + 1)
        gap = space if (spaced and n) else 0
        if n and x + gap + w > right:
            x = indent
            y += line_h
        else:
            x += gap
        crisp_text(img, int(round(x)), y, word, f, colour)
        x += w
    return y + line_h


def help_page():
    img = streak_field(-40, 360, seed=107, count=90, dark=(0x01, 0x16, 0x06),
                       light=(0x0E, 0x4E, 0x18), falloff=520)
    d = ImageDraw.Draw(img)
    # The frame with its lower right corner cut off for the tab.
    d.line([(4, 5), (235, 5)], fill=WHITE)
    d.line([(4, 5), (4, 315)], fill=WHITE)
    d.line([(235, 5), (235, 295)], fill=WHITE)
    d.line([(4, 315), (140, 315)], fill=WHITE)
    d.line([(140, 315), (159, 296)], fill=WHITE)
    d.line([(159, 295), (235, 295)], fill=WHITE)
    # The continue tab.
    d.polygon([(152, 299), (235, 299), (235, 312), (146, 312)], fill=(0x3E, 0xD8, 0x4E))
    d.line([(152, 299), (235, 299)], fill=(0x9A, 0xFF, 0x9E))
    caption(img, 150, 299, 235, 312, "continue  >>", font(10), (0x03, 0x3A, 0x0C))

    # Heading.
    caption(img, 5, 10, 234, 24, "KORVANIX FIELD MANUAL", font(12), WHITE)
    d.line([(14, 27), (225, 27)], fill=HELP_TEXT)
    caption(img, 5, 30, 234, 41, "how to play Quelldeck", font(9, "DejaVuSans.ttf"), HELP_TEXT)

    f = font(10, "DejaVuSans.ttf")
    y = 48
    for n, point in enumerate(HELP_POINTS, 1):
        y = write_rich(img, 11, y, 229, point, f, 12, "%d." % n) + 5
    bottom = y - 5  # the last line's cell ends here
    assert bottom <= 294, "help text runs into the tab (ends at y %d)" % bottom
    return img


# --- palettised BMP ------------------------------------------------------------

def palettise(img):
    """Maps an RGB page onto at most 256 colours.  Pages with 256 colours or
    fewer keep every colour exactly.  Richer pages keep their flat colours
    (every colour covering at least 24 pixels, up to 128 of them) exactly and
    median-cut the rest, without dithering."""
    counts = img.getcolors(W * H)
    if len(counts) <= 256:
        palette = sorted(c for _, c in counts)
        index = {c: i for i, c in enumerate(palette)}
        return palette, bytes(index[c] for c in img.getdata())
    ranked = sorted(counts, key=lambda nc: (-nc[0], nc[1]))
    keep = [c for n, c in ranked[:128] if n >= 24]
    keep.sort()
    q = img.quantize(colors=256 - len(keep), method=Image.Quantize.MEDIANCUT,
                     dither=Image.Dither.NONE)
    qpal = q.getpalette()[:3 * (256 - len(keep))]
    palette = keep + [tuple(qpal[i:i + 3]) for i in range(0, len(qpal), 3)]
    exact = {c: i for i, c in enumerate(keep)}
    data = bytes(exact.get(c, len(keep) + qi) for c, qi in zip(img.getdata(), q.getdata()))
    return palette, data


def bmp_bytes(img):
    palette, data = palettise(img)
    assert len(palette) <= 256
    pal = bytearray(1024)
    for i, (r, g, b) in enumerate(palette):
        pal[4 * i:4 * i + 4] = bytes((b, g, r, 0))
    rows = [data[y * W:(y + 1) * W] for y in range(H)]
    pixels = b"".join(reversed(rows))  # bottom-up
    off = 14 + 40 + 1024
    header = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(pixels), 0, 0, 256, 0)
    return header + info + bytes(pal) + pixels


# --- driver -------------------------------------------------------------------

PAGE_BUILDERS = {"BOARD": board, "GAME_OVER": gameover, "HELP": help_page,
                 "PAUSED": paused, "TITLE": title}


def outputs():
    """Yields (relative path, bytes) for every file this script owns."""
    for rel, name in PAGE_FILES:
        yield rel, bmp_bytes(PAGE_BUILDERS[name]())


def write_all(root):
    written = []
    for rel, data in outputs():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
        written.append(rel)
    return written


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    res_dir = os.path.join(os.path.dirname(here), "res")
    ap = argparse.ArgumentParser(description="Build the page pictures.")
    ap.add_argument("--out", help="write the res/ tree under this folder instead")
    ap.add_argument("--check", action="store_true",
                    help="rebuild into a temporary folder and compare with res/")
    args = ap.parse_args(argv)

    if args.check:
        with tempfile.TemporaryDirectory() as tmp:
            for rel in write_all(tmp):
                committed = os.path.join(args.out or res_dir, rel)
                if not os.path.exists(committed) or not filecmp.cmp(
                        committed, os.path.join(tmp, rel), shallow=False):
                    print("differs: %s" % committed, file=sys.stderr)
                    return 1
        print("all generated files are up to date")
        return 0

    for rel in write_all(args.out or res_dir):
        print("wrote %s" % os.path.join(args.out or res_dir, rel))
    return 0


if __name__ == "__main__":
    sys.exit(main())
