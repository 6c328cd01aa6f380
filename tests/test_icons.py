#!/usr/bin/python3
"""Checks the committed icons as a player meets them: every file the desktop
and the page name exists at its size, the large ones are drawn rather than
blown up from small art, every size is the same navy "KQ" badge, and the
maskable one survives any shape a launcher cuts from it.

Run from anywhere: /usr/bin/python3 tests/test_icons.py
"""

import json
import os
import re
import struct
import unittest

from PIL import Image, ImageChops

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
ICON = os.path.join(ROOT, "res", "icon")
HICOLOR = os.path.join(ICON, "hicolor", "korvanix-%d.png")
ICO = os.path.join(ICON, "korvanix.ico")
INSTALL = os.path.join(ROOT, "cmake", "install.cmake")
WEB = os.path.join(ROOT, "backends", "web")

# From this size up an icon must be drawn at its size.
DRAWN_FROM = 128
# Colours closer than this on every channel count as the same.
SAME_COLOUR = 24


def load(path):
    with Image.open(path) as img:
        img.load()
        return img.convert("RGBA")


def hicolor_sizes():
    """The sizes the desktop theme installs."""
    with open(INSTALL, encoding="utf-8") as fh:
        text = fh.read()
    sizes = [int(s) for s in re.search(r"foreach\(size ([\d ]+)\)", text).group(1).split()]
    for size in sizes:
        assert "share/icons/hicolor/%dx%d/apps/korvanix.png" % (size, size) in text, size
    return sizes


def web_icons():
    """The manifest's icons: (entry, the committed file the build copies)."""
    with open(os.path.join(WEB, "manifest.webmanifest"), encoding="utf-8") as fh:
        manifest = json.load(fh)
    with open(os.path.join(WEB, "CMakeLists.txt"), encoding="utf-8") as fh:
        copied = dict((name, source) for source, name in re.findall(
            r"\$\{PROJECT_SOURCE_DIR\}/(\S+) (\S+)", fh.read()))
    return [(entry, os.path.join(ROOT, copied[entry["src"]])) for entry in manifest["icons"]]


def ico_sizes():
    """The sizes in the icon group's directory, each checked against its
    image's own header."""
    with open(ICO, "rb") as fh:
        data = fh.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1)
    sizes = []
    for i in range(count):
        width, height, _, _, _, _, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        _, bitmap_width, bitmap_height = struct.unpack_from("<Iii", data, offset)
        size = width or 256
        assert (width, bitmap_width, bitmap_height) == (height, size, 2 * size), i
        sizes.append(size)
    return sizes


def every_icon():
    """(name, path, declared size) of every picture that ships."""
    icons = [("hicolor %d" % size, HICOLOR % size, size) for size in hicolor_sizes()]
    for entry, path in web_icons():
        width, height = (int(n) for n in entry["sizes"].split("x"))
        assert width == height, entry
        icons.append(("web %s %s" % (entry["sizes"], entry.get("purpose", "any")), path, width))
    return icons


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def close(a, b):
    return max(abs(a[i] - b[i]) for i in range(3)) <= SAME_COLOUR


def colours(img):
    """(count, colour) of every colour in img."""
    return img.getcolors(img.size[0] * img.size[1])


def dominant(img, share=0.05):
    """The colours that each cover at least `share` of the picture."""
    n = img.size[0] * img.size[1]
    return [colour[:3] for count, colour in colours(img) if count >= share * n]


def badge_colours():
    """The field, the frame and the lettering, as the 32 px icon has them."""
    colours = sorted(dominant(load(HICOLOR % 32)), key=luminance)
    assert len(colours) == 3, colours
    return colours


def changes(img, dx, dy):
    """The positions along x (dx = 1) or y (dy = 1) where some neighbouring
    pixels differ, and the steepest step in luma between them."""
    size = img.size[0]
    here = img.crop((dx, dy, size, size))
    before = img.crop((0, 0, size - dx, size - dy))
    bands = ImageChops.difference(here, before).split()
    differs = bands[0]
    for band in bands[1:]:
        differs = ImageChops.lighter(differs, band)
    if dy:
        differs = differs.transpose(Image.Transpose.TRANSPOSE)
    width, height = differs.size
    data = differs.tobytes()
    seen = 0
    for row in range(height):
        seen |= int.from_bytes(data[row * width:(row + 1) * width], "big")
    positions = {x + 1 for x, v in enumerate(seen.to_bytes(width, "big")) if v}
    luma = ImageChops.difference(here.convert("L"), before.convert("L"))
    return positions, luma.getextrema()[1]


def enlargement_faults(img):
    """Why img looks enlarged from smaller art, or None when it looks drawn.
    A nearest-neighbour blow-up changes colour only between its blocks, so
    never at two neighbouring positions; a smooth one has no sharp step."""
    field, _, lettering = badge_colours()
    contrast = luminance(lettering) - luminance(field)
    for axis, (dx, dy) in (("columns", (1, 0)), ("rows", (0, 1))):
        positions, steepest = changes(img, dx, dy)
        paired = sum(1 for p in positions if p + 1 in positions or p - 1 in positions)
        if paired < len(positions) / 2:
            return "only %d of %d %s that change colour have a changing neighbour" % (
                paired, len(positions), axis)
        if steepest < contrast / 2:
            return "no step across %s steeper than %d of %.0f" % (axis, steepest, contrast)
    return None


class ShippedIcons(unittest.TestCase):
    def test_every_icon_exists_at_its_declared_size(self):
        for name, path, size in every_icon():
            with self.subTest(name):
                self.assertTrue(os.path.isfile(path), path)
                self.assertEqual(load(path).size, (size, size), path)

    def test_icon_group_holds_every_desktop_size(self):
        # The window takes 32 px; a desktop picks any of these.
        sizes = ico_sizes()
        self.assertEqual(sorted(sizes), sorted(set(sizes)))
        self.assertEqual(set(sizes), set(hicolor_sizes()))
        self.assertLessEqual({16, 24, 32, 48, 64, 256}, set(sizes))

    def test_page_offers_any_and_maskable_home_screen_icons(self):
        offered = {(entry["sizes"], entry.get("purpose", "any")) for entry, _ in web_icons()}
        self.assertLessEqual({("192x192", "any"), ("512x512", "any"),
                              ("512x512", "maskable")}, offered)


class DrawnAtSize(unittest.TestCase):
    def test_large_icons_are_not_enlargements(self):
        for name, path, _ in every_icon():
            img = load(path)
            if img.size[0] < DRAWN_FROM:
                continue
            with self.subTest(name):
                self.assertIsNone(enlargement_faults(img), path)

    def test_the_check_sees_a_blow_up_of_the_32_px_art(self):
        art = load(HICOLOR % 32)
        for size in (DRAWN_FROM, 512):
            for method in (Image.NEAREST, Image.LANCZOS):
                with self.subTest(size=size, method=method):
                    self.assertIsNotNone(enlargement_faults(art.resize((size, size), method)))


class OneBadge(unittest.TestCase):
    def test_16_px_has_the_32_px_colours(self):
        small = dominant(load(HICOLOR % 16))
        large = badge_colours()
        for colour in small:
            self.assertTrue(any(close(colour, c) for c in large), (colour, large))
        for colour in large:
            self.assertTrue(any(close(colour, c) for c in small), (colour, small))

    def test_every_size_is_the_navy_badge(self):
        badge = badge_colours()
        for name, path, _ in every_icon():
            if "maskable" in name:
                continue
            img = load(path)
            n = img.size[0] * img.size[1]
            counts = colours(img)
            shares = [sum(k for k, c in counts if close(c, colour)) / n for colour in badge]
            with self.subTest(name):
                # Field, frame and lettering each show, and little else does.
                self.assertGreater(min(shares), 0.08, shares)
                self.assertGreater(sum(shares), 0.85, shares)


class Maskable(unittest.TestCase):
    def test_field_fills_the_corners_and_the_lettering_keeps_to_the_safe_zone(self):
        ((entry, path),) = [(e, p) for e, p in web_icons() if e.get("purpose") == "maskable"]
        img = load(path)
        size = img.size[0]
        field, _, lettering = badge_colours()
        corner = img.getpixel((0, 0))
        self.assertEqual(img.getextrema()[3], (255, 255), "not full bleed")
        self.assertTrue(close(corner, field), corner)
        # A launcher may keep no more than the circle of 40 % radius: no
        # row's first or last non-field pixel may lie outside it.
        radius = 0.4 * size
        centre = (size - 1) / 2
        content = ImageChops.difference(img, Image.new("RGBA", img.size, corner)).convert("L")
        content = content.point(lambda v: 255 if v else 0)
        strays = []
        for y in range(size):
            box = content.crop((0, y, size, y + 1)).getbbox()
            if box is None:
                continue
            for x in (box[0], box[2] - 1):
                if (x - centre) ** 2 + (y - centre) ** 2 > radius ** 2:
                    strays.append((x, y))
        self.assertEqual(strays, [], "outside the safe zone")
        self.assertTrue(any(close(c, lettering) for _, c in colours(img)))


if __name__ == "__main__":
    unittest.main()
