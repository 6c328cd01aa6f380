#!/usr/bin/python3
"""Checks the generated page pictures against the board layout the game
draws on and takes taps from.

    /usr/bin/python3 -m unittest tests/test_pages.py      (from the repo root)

The bitmaps are decoded here with struct, not with an imaging library, so a
header the game's loader would reject cannot slip through a lenient reader.
"""

import os
import struct
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = os.path.join(ROOT, "res", "pages")
W, H = 240, 320

# The in-game text colour; every fixed text must sit on something dark.
TEXT = (255, 224, 58)


class Page:
    """A decoded 8-bit page: header fields and RGB lookup by screen pixel."""

    def __init__(self, path):
        with open(path, "rb") as fh:
            self.raw = fh.read()
        (self.magic, self.file_size, _, _, self.offset) = struct.unpack_from("<2sIHHI", self.raw, 0)
        (self.header_size, self.width, self.height, self.planes, self.bpp,
         self.compression, self.image_size, _, _, self.colours_used,
         _) = struct.unpack_from("<IiiHHIIiiII", self.raw, 14)
        pal = self.raw[54:54 + 1024]
        self.palette = [(pal[i + 2], pal[i + 1], pal[i]) for i in range(0, 1024, 4)]
        self.pixels = self.raw[self.offset:]

    def rgb(self, x, y):
        row = H - 1 - y  # rows are stored bottom-up
        return self.palette[self.pixels[row * W + x]]


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def is_yellow(c):
    return c[0] >= 240 and c[1] >= 200 and c[2] <= 160


def is_light_blue(c):
    return c[2] >= 230 and 100 <= c[0] <= 220 and 100 <= c[1] <= 220


def is_blue_field(c):
    return c[2] >= 100 and c[0] <= 60 and c[1] <= 90


def is_frame_blue(c):
    return c == (0x01, 0x16, 0xE7)


def is_light_grey(c):
    return luminance(c) >= 170 and max(c) - min(c) <= 40


class PageFormat(unittest.TestCase):
    def test_every_page_is_a_240x320_8bit_bottom_up_dib(self):
        expected = [
            ("magic", b"BM"), ("file size", 14 + 40 + 1024 + W * H),
            ("pixel offset", 14 + 40 + 1024), ("header size", 40),
            ("width", W), ("height (positive: bottom-up)", H), ("planes", 1),
            ("bits per pixel", 8), ("compression (BI_RGB)", 0),
        ]
        for name in ("board", "gameover", "help", "paused", "title"):
            page = Page(os.path.join(PAGES, name + ".bmp"))
            got = [page.magic, page.file_size, page.offset, page.header_size,
                   page.width, page.height, page.planes, page.bpp, page.compression]
            for (field, want), value in zip(expected, got):
                with self.subTest(page=name, field=field):
                    self.assertEqual(value, want)
            with self.subTest(page=name, field="colours used"):
                self.assertIn(page.colours_used, (0, 256))
            with self.subTest(page=name, field="length"):
                self.assertEqual(len(page.raw), page.file_size)
            with self.subTest(page=name, field="palette reserved bytes"):
                self.assertTrue(all(page.raw[54 + 4 * i + 3] == 0 for i in range(256)))


class Board(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page(os.path.join(PAGES, "board.bmp"))

    # Every fixed text the board rendering writes, at its drawing origin.  The
    # 11-pixel face puts its capitals in rows y+3..y+10 of the text cell, so
    # the samples are taken there, a few pixels into the text.
    TEXTS = [
        ("CPU", 22, 266), ("TIME", 73, 258), ("MONEY", 180, 245),
        ("SCORE", 180, 271), ("bounced link", 119, 303),
        ("console line 1", 1, 182), ("console line 2", 1, 193),
        ("console line 3", 1, 204), ("news", 1, 215), ("hint", 1, 135),
        ("trace", 50, 1), ("status word", 155, 1), ("sound", 195, 150),
    ]

    def test_fixed_texts_land_on_dark_fields(self):
        for name, x, y in self.TEXTS:
            for dx, dy in ((1, 3), (1, 10), (4, 6), (8, 3), (8, 10), (14, 7)):
                px, py = x + dx, y + dy
                c = self.page.rgb(px, py)
                with self.subTest(text=name, pixel=(px, py)):
                    self.assertLess(luminance(c), 90,
                                    "%s text at (%d, %d) would sit on %s at (%d, %d)"
                                    % (name, x, y, c, px, py))
                    self.assertGreater(luminance(TEXT) - luminance(c), 120)

    # Tap regions as the pixels that hit them, and the painted face each one
    # must lie on.  The command regions start at y 166, one row into the blue
    # frame above the faces, and BNC reaches the frame column x 239.
    TAPS = [
        # name, hit x0, x1, y0, y1, face x0, x1, y0, y1, face colour
        ("sound toggle", 191, 238, 151, 161, 191, 238, 151, 162, is_blue_field),
        ("PAUSE", 4, 40, 304, 315, 2, 41, 303, 316, is_light_blue),
        ("HELP", 45, 82, 304, 315, 44, 83, 303, 316, is_light_blue),
        ("EXIT", 199, 236, 304, 315, 198, 237, 303, 316, is_light_blue),
        ("HACK", 81, 119, 166, 180, 81, 119, 167, 181, is_yellow),
        ("LOGIN", 1, 39, 166, 180, 1, 39, 167, 181, is_yellow),
        ("LOGOUT", 41, 79, 166, 180, 41, 79, 167, 181, is_yellow),
        ("XFER $", 121, 159, 166, 180, 121, 159, 167, 181, is_yellow),
        ("TRASH!", 161, 199, 166, 180, 161, 199, 167, 181, is_yellow),
        ("BNC", 201, 239, 166, 180, 201, 238, 167, 181, is_yellow),
    ]

    def test_tap_regions_lie_on_their_buttons(self):
        for name, hx0, hx1, hy0, hy1, fx0, fx1, fy0, fy1, face in self.TAPS:
            # Corners and centre of the part of the region over the face.
            cx0, cx1, cy0, cy1 = max(hx0, fx0), min(hx1, fx1), max(hy0, fy0), min(hy1, fy1)
            for px, py in ((cx0, cy0), (cx1, cy0), (cx0, cy1), (cx1, cy1)):
                c = self.page.rgb(px, py)
                with self.subTest(region=name, pixel=(px, py)):
                    self.assertTrue(face(c), "%s region corner (%d, %d) is %s, not its button face"
                                    % (name, px, py, c))
            # The caption may cover the centre, but most of the region is face.
            total = hits = 0
            for py in range(cy0, cy1 + 1):
                for px in range(cx0, cx1 + 1):
                    total += 1
                    hits += face(self.page.rgb(px, py))
            with self.subTest(region=name, check="face share"):
                self.assertGreater(hits / total, 0.6, "%s: only %d of %d pixels are button face"
                                   % (name, hits, total))
            # Whatever part of the region lies off the face is the one-pixel
            # blue frame next to it.
            for py in range(hy0, hy1 + 1):
                for px in range(hx0, hx1 + 1):
                    if fx0 <= px <= fx1 and fy0 <= py <= fy1:
                        continue
                    c = self.page.rgb(px, py)
                    with self.subTest(region=name, pixel=(px, py)):
                        self.assertTrue(fx0 - 1 <= px <= fx1 + 1 and fy0 - 1 <= py <= fy1 + 1,
                                        "%s region pixel (%d, %d) is off its button" % (name, px, py))
                        self.assertTrue(is_frame_blue(c), "%s region pixel (%d, %d) is %s"
                                        % (name, px, py, c))

    def test_button_dividers_are_blue(self):
        for x in (40, 80, 120, 160, 200):
            for y in (167, 174, 181):
                with self.subTest(divider=x, pixel=(x, y)):
                    self.assertTrue(is_frame_blue(self.page.rgb(x, y)))

    SLOTS = [(5 + 24 * i, y) for i, y in enumerate((35, 25, 50, 93, 45, 105, 50, 45, 50, 105))]

    def test_hosts_and_home_lie_on_the_map(self):
        frame = (0x8C, 0x8C, 0x8C)
        for y in range(15, 135):
            for x in (0, 239):
                with self.subTest(frame=(x, y)):
                    self.assertEqual(self.page.rgb(x, y), frame)
        for x in range(0, 240):
            for y in (15, 134):
                with self.subTest(frame=(x, y)):
                    self.assertEqual(self.page.rgb(x, y), frame)
        for name, (x, y) in [("slot %d" % i, s) for i, s in enumerate(self.SLOTS)] + [("home", (200, 90))]:
            # The marker's centre and the trace-time label under it.
            for px, py in ((x, y), (x, y + 5), (x + 5, y + 5 + 10)):
                with self.subTest(point=name, pixel=(px, py)):
                    self.assertTrue(1 <= px <= 238 and 16 <= py <= 133,
                                    "%s pixel (%d, %d) is off the map" % (name, px, py))
                    self.assertNotEqual(self.page.rgb(px, py), frame)

    def test_map_shows_land_and_coast(self):
        grey = coast = 0
        for y in range(16, 134):
            for x in range(1, 239):
                c = self.page.rgb(x, y)
                grey += is_light_grey(c)
                coast += c[1] >= 200 and c[0] < 120 and c[2] < 160
        area = 238 * 118
        self.assertTrue(0.15 < grey / area < 0.5, "land covers %d of %d map pixels" % (grey, area))
        self.assertGreater(coast, 500, "only %d coast pixels" % coast)


class Title(unittest.TestCase):
    def test_quit_box_lies_on_the_exit_button(self):
        page = Page(os.path.join(PAGES, "title.bmp"))
        # Rows 151..169 of the box lie over the button: its light grey face.
        for px, py in ((21, 151), (219, 151), (21, 167), (219, 167), (120, 160)):
            with self.subTest(pixel=(px, py)):
                self.assertTrue(is_light_grey(page.rgb(px, py)) or px == 120,
                                "quit box pixel (%d, %d) is %s" % (px, py, page.rgb(px, py)))
        light = sum(is_light_grey(page.rgb(x, y)) for y in range(151, 170) for x in range(21, 220))
        self.assertGreater(light / (19 * 199), 0.75, "EXIT THE CONSOLE does not fill the quit box")
        # The strip below the button is not button any more, and the login
        # button stays clear of the box.
        for px, py in ((120, 175), (30, 179)):
            with self.subTest(pixel=(px, py)):
                self.assertFalse(is_light_grey(page.rgb(px, py)))
        for px, py in ((21, 132), (120, 132)):
            with self.subTest(login=(px, py)):
                self.assertTrue(is_light_grey(page.rgb(px, py)) or luminance(page.rgb(px, py)) > 100)

    def test_caption_strip_is_plain_and_dark(self):
        page = Page(os.path.join(PAGES, "title.bmp"))
        for y in range(60, 73):
            for x in range(0, 240, 7):
                with self.subTest(pixel=(x, y)):
                    self.assertLess(luminance(page.rgb(x, y)), 40)


class Palettise(unittest.TestCase):
    def test_flat_colours_survive_on_a_page_with_too_many_colours(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        try:
            import make_pages
            from PIL import Image
        finally:
            sys.path.pop(0)
        img = Image.new("RGB", (W, H), (0x44, 0x44, 0x44))
        px = img.load()
        for y in range(100, 200):  # a smooth field of 24 000 distinct colours
            for x in range(W):
                px[x, y] = (x, (y * 7) % 256, (x + y) % 256)
        for x in range(W):
            px[x, 10] = (0x01, 0x16, 0xE7)
        palette, data = make_pages.palettise(img)
        self.assertLessEqual(len(palette), 256)
        self.assertEqual(len(data), W * H)
        self.assertEqual(palette[data[10 * W + 5]], (0x01, 0x16, 0xE7))
        self.assertEqual(palette[data[300 * W + 5]], (0x44, 0x44, 0x44))


if __name__ == "__main__":
    unittest.main()
