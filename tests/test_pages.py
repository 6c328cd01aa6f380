#!/usr/bin/python3
"""Checks the generated page pictures against the layout the game draws on
and takes taps from, res/layout.json.

    /usr/bin/python3 -m unittest tests/test_pages.py      (from the repo root)

The bitmaps are decoded here with struct, not with an imaging library, so a
header the game's loader would reject cannot slip through a lenient reader.
"""

import itertools
import json
import os
import struct
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = os.path.join(ROOT, "res")
with open(os.path.join(ROOT, "res", "layout.json"), encoding="utf-8") as _fh:
    LAYOUT = json.load(_fh)
W, H = LAYOUT["screen"]["width"], LAYOUT["screen"]["height"]
PAGE_FILE = {page["name"]: page["file"] for page in LAYOUT["pages"]}
TAPS = {tap["name"]: tap for tap in LAYOUT["taps"]}


def hit_range(tap):
    """The pixels a tap region takes, inclusive: its bounds are exclusive."""
    left, top, right, bottom = tap["bounds"]
    return left + 1, right - 1, top + 1, bottom - 1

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
        for name, path in PAGE_FILE.items():
            page = Page(os.path.join(PAGES, path))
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
        cls.page = Page(os.path.join(PAGES, PAGE_FILE["BOARD"]))

    # Every fixed text the board rendering writes, at its drawing origin.  The
    # 11-pixel face puts its capitals in rows y+3..y+10 of the text cell, so
    # the samples are taken there, a few pixels into the text.
    TEXTS = [(t["name"], t["at"][0], t["at"][1]) for t in LAYOUT["texts"] if t["page"] == "BOARD"]

    def test_every_text_the_board_draws_is_checked(self):
        self.assertEqual({name for name, _, _ in self.TEXTS},
                         {"CPU", "TIME", "MONEY", "SCORE", "BOUNCE", "CONSOLE_1", "CONSOLE_2",
                          "CONSOLE_3", "NEWS", "HINT", "TRACE", "STATUS", "SOUND"})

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

    # Each tap region of the board and the colour of the face painted for it.
    # The command regions start at y 166, one row into the blue frame above
    # the faces, and BNC reaches the frame column x 239.
    FACE_COLOURS = {
        "SOUND": is_blue_field, "PAUSE": is_light_blue, "HELP": is_light_blue,
        "EXIT": is_light_blue, "HACK": is_yellow, "LOGIN": is_yellow, "LOGOUT": is_yellow,
        "XFER": is_yellow, "TRASH": is_yellow, "BNC": is_yellow,
    }

    def test_tap_regions_lie_on_their_buttons(self):
        board_taps = [t for t in LAYOUT["taps"] if t["page"] == "BOARD"]
        self.assertEqual({t["name"] for t in board_taps}, set(self.FACE_COLOURS))
        for tap in board_taps:
            name, face = tap["name"], self.FACE_COLOURS[tap["name"]]
            hx0, hx1, hy0, hy1 = hit_range(tap)
            fx0, fy0, fx1, fy1 = tap["face"]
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

    SLOTS = [tuple(s) for s in LAYOUT["map"]["slots"]]
    HOME = tuple(LAYOUT["map"]["home"])
    MAP_X0, MAP_Y0, MAP_X1, MAP_Y1 = LAYOUT["map"]["area"]

    def test_hosts_and_home_lie_on_the_map(self):
        frame = (0x8C, 0x8C, 0x8C)
        for y in range(self.MAP_Y0 - 1, self.MAP_Y1 + 2):
            for x in (self.MAP_X0 - 1, self.MAP_X1 + 1):
                with self.subTest(frame=(x, y)):
                    self.assertEqual(self.page.rgb(x, y), frame)
        for x in range(self.MAP_X0 - 1, self.MAP_X1 + 2):
            for y in (self.MAP_Y0 - 1, self.MAP_Y1 + 1):
                with self.subTest(frame=(x, y)):
                    self.assertEqual(self.page.rgb(x, y), frame)
        for name, (x, y) in [("slot %d" % i, s) for i, s in enumerate(self.SLOTS)] + [("home", self.HOME)]:
            # The marker's centre and the trace-time label under it.
            for px, py in ((x, y), (x, y + 5), (x + 5, y + 5 + 10)):
                with self.subTest(point=name, pixel=(px, py)):
                    self.assertTrue(self.MAP_X0 <= px <= self.MAP_X1 and self.MAP_Y0 <= py <= self.MAP_Y1,
                                    "%s pixel (%d, %d) is off the map" % (name, px, py))
                    self.assertNotEqual(self.page.rgb(px, py), frame)

    def test_map_shows_land_and_coast(self):
        grey = coast = 0
        for y in range(self.MAP_Y0, self.MAP_Y1 + 1):
            for x in range(self.MAP_X0, self.MAP_X1 + 1):
                c = self.page.rgb(x, y)
                grey += is_light_grey(c)
                coast += c[1] >= 200 and c[0] < 120 and c[2] < 160
        area = (self.MAP_X1 - self.MAP_X0 + 1) * (self.MAP_Y1 - self.MAP_Y0 + 1)
        self.assertTrue(0.15 < grey / area < 0.5, "land covers %d of %d map pixels" % (grey, area))
        self.assertGreater(coast, 500, "only %d coast pixels" % coast)


class Title(unittest.TestCase):
    def test_quit_box_lies_on_the_exit_button(self):
        page = Page(os.path.join(PAGES, PAGE_FILE["TITLE"]))
        quit_box = TAPS["QUIT"]
        hx0, hx1, hy0, hy1 = hit_range(quit_box)
        face_bottom = quit_box["face"][3]
        mid = (hx0 + hx1) // 2
        # The box's rows down to the button's bottom lie over its light grey face.
        for px, py in ((hx0, hy0), (hx1, hy0), (hx0, face_bottom - 2), (hx1, face_bottom - 2),
                       (mid, (hy0 + face_bottom) // 2)):
            with self.subTest(pixel=(px, py)):
                self.assertTrue(is_light_grey(page.rgb(px, py)) or px == mid,
                                "quit box pixel (%d, %d) is %s" % (px, py, page.rgb(px, py)))
        rows, columns = range(hy0, face_bottom + 1), range(hx0, hx1 + 1)
        light = sum(is_light_grey(page.rgb(x, y)) for y in rows for x in columns)
        self.assertGreater(light / (len(rows) * len(columns)), 0.75,
                           "EXIT THE CONSOLE does not fill the quit box")
        # The strip below the button is not button any more, and the login
        # button stays clear of the box.
        for px, py in ((mid, face_bottom + 6), (hx0 + 9, hy1)):
            with self.subTest(pixel=(px, py)):
                self.assertFalse(is_light_grey(page.rgb(px, py)))
        for px, py in ((21, 132), (120, 132)):
            with self.subTest(login=(px, py)):
                self.assertLess(py, hy0)
                self.assertTrue(is_light_grey(page.rgb(px, py)) or luminance(page.rgb(px, py)) > 100)

    def test_caption_strip_is_plain_and_dark(self):
        page = Page(os.path.join(PAGES, PAGE_FILE["TITLE"]))
        _, y0 = next(t["at"] for t in LAYOUT["texts"] if t["name"] == "CAPTION")
        for y in range(y0, y0 + 13):
            for x in range(0, W, 7):
                with self.subTest(pixel=(x, y)):
                    self.assertLess(luminance(page.rgb(x, y)), 40)


def caption_touches(rgb, face):
    """The caption pixels painted on `face` (x0, y0, x1, y1, inclusive) that
    touch its border, side or corner; `rgb(x, y)` gives a pixel's colour.
    The faces are flat or shaded by row: a fill colour is the most common of
    most rows it shows on inside the face's edge, the ink the most common
    colour that is no fill.  The border is whatever else is on the face, and
    all beyond it.  Empty too when the face carries no caption."""
    x0, y0, x1, y1 = face
    present, leading, count = {}, {}, {}
    for y in range(y0 + 1, y1):
        row = [rgb(x, y) for x in range(x0 + 1, x1)]
        if not row:
            break  # a face two pixels wide has no inside
        for colour in set(row):
            present[colour] = present.get(colour, 0) + 1
            count[colour] = count.get(colour, 0) + row.count(colour)
        mode = max(set(row), key=row.count)
        leading[mode] = leading.get(mode, 0) + 1
    inks = [c for c in count if 2 * leading.get(c, 0) < present[c]]
    if not inks:
        return []
    ink = max(inks, key=count.get)
    fill = {}
    for y in range(y0, y1 + 1):
        row = [c for c in (rgb(x, y) for x in range(x0, x1 + 1)) if c != ink]
        fill[y] = max(set(row), key=row.count) if row else None

    def border(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return True
        return rgb(x, y) not in (ink, fill[y])

    return [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
            if rgb(x, y) == ink and any(border(x + dx, y + dy)
                                        for dx in (-1, 0, 1) for dy in (-1, 0, 1))]


class Captions(unittest.TestCase):
    def test_every_caption_keeps_a_pixel_clear_of_its_border(self):
        pages = {name: Page(os.path.join(PAGES, path)) for name, path in PAGE_FILE.items()}
        for tap in LAYOUT["taps"]:
            touching = caption_touches(pages[tap["page"]].rgb, tap["face"])
            with self.subTest(button=tap["name"]):
                self.assertEqual(touching, [], "%s: its caption touches the border at %s"
                                 % (tap["name"], touching[:4]))

    def test_a_caption_touching_any_side_is_found(self):
        # A 13 x 5 face inside a '#' frame: '.' fill, 'o' ink, '-' another
        # row's shade, 'x' an edge painted on the face itself.
        top = "#" * 15
        plain = "#" + "." * 13 + "#"
        cases = [
            ("one pixel clear", ["#.....ooo.....#", "#.....o.o.....#", "#.....ooo.....#"], []),
            ("on the left edge", ["#oo...........#", "#.o...........#", plain], [(1, 2)]),
            ("on the right edge", ["#...........oo#", plain, plain], [(13, 2)]),
            ("corner to corner only", ["#.........x...#", "#..........oo.#", plain], [(11, 3)]),
            ("beside an edge on the face", ["#x..........ox#", "#x...........x#", "#x...........x#"],
             [(12, 2)]),
            ("on a shaded row", ["#-----ooo-----#", plain, plain], []),
            ("no caption", [plain, plain, plain], []),
        ]
        colours = {"#": (1, 22, 231), ".": (255, 221, 0), "o": (1, 11, 110), "-": (255, 230, 147),
                   "x": (198, 203, 255)}
        for what, middle, touching in cases:
            edge = "#" + "x" * 13 + "#" if "x" in middle[0] else plain
            art = [top, edge] + middle + [edge, top]
            with self.subTest(case=what):
                found = caption_touches(lambda x, y: colours[art[y][x]], (1, 1, 13, 5))
                self.assertEqual(found, touching)

class Layout(unittest.TestCase):
    def test_no_tap_hits_two_regions_of_one_page(self):
        # The game tests the regions in turn and runs the first hit; that is
        # only the same as "the button under the stylus" while none overlap.
        for a, b in itertools.combinations(LAYOUT["taps"], 2):
            if a["page"] != b["page"]:
                continue
            ax0, ax1, ay0, ay1 = hit_range(a)
            bx0, bx1, by0, by1 = hit_range(b)
            with self.subTest(a=a["name"], b=b["name"]):
                self.assertTrue(ax1 < bx0 or bx1 < ax0 or ay1 < by0 or by1 < ay0,
                                "%s and %s share pixels" % (a["name"], b["name"]))

    def test_the_header_refuses_a_layout_it_cannot_say(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        try:
            import make_layout
        finally:
            sys.path.pop(0)
        make_layout.check(json.loads(json.dumps(LAYOUT)))
        cases = [
            ("bounds holding no pixel", lambda l: l["taps"][0].update(bounds=[10, 10, 11, 20])),
            ("a name twice", lambda l: l["texts"][1].update(name=l["texts"][0]["name"])),
            ("a lower-case name", lambda l: l["taps"][0].update(name="Sound")),
            ("an unknown page", lambda l: l["texts"][0].update(page="MENU")),
            ("a face off the screen", lambda l: l["taps"][0].update(face=[0, 0, W, 10])),
            ("a text off the screen", lambda l: l["texts"][0].update(at=[0, H])),
            ("a slot off the map", lambda l: l["map"]["slots"].__setitem__(0, [0, 0])),
            ("a bound that is not a number", lambda l: l["taps"][0].update(bounds=[1, 2, 3, "4"])),
            ("two pages with one id", lambda l: l["pages"][1].update(id=l["pages"][0]["id"])),
        ]
        for what, spoil in cases:
            layout = json.loads(json.dumps(LAYOUT))
            spoil(layout)
            with self.subTest(layout=what):
                with self.assertRaises(make_layout.LayoutError):
                    make_layout.check(layout)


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
