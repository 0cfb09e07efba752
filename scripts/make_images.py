#!/usr/bin/env python3
"""Draws the program's icon and the About box picture and writes them as PNG files.

Usage: scripts/make_images.py [OUT_DIR]   (default: window/images)

The pictures are made of a few shapes (rounded boxes, discs, polygons), drawn with 4 x 4
supersampling so that their edges are smooth. Only the standard library is used, so the files
can be made again on any machine; the PNGs are committed so that the build needs no Python.
"""

import os
import struct
import sys
import zlib

SUPER = 4  # samples per pixel along each axis


class Canvas:
    """An RGBA picture drawn at SUPER times its size, reduced when written."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.w = width * SUPER
        self.h = height * SUPER
        self.px = [(0, 0, 0, 0)] * (self.w * self.h)

    # Shapes take coordinates in output pixels (floats allowed).
    def _fill(self, inside, colour, box):
        x0, y0, x1, y1 = box
        lo_x = max(0, int(x0 * SUPER))
        hi_x = min(self.w, int(x1 * SUPER) + 1)
        lo_y = max(0, int(y0 * SUPER))
        hi_y = min(self.h, int(y1 * SUPER) + 1)
        for sy in range(lo_y, hi_y):
            y = (sy + 0.5) / SUPER
            row = sy * self.w
            for sx in range(lo_x, hi_x):
                x = (sx + 0.5) / SUPER
                if inside(x, y):
                    self.px[row + sx] = blend(self.px[row + sx], colour)

    def rect(self, x0, y0, x1, y1, colour, radius=0.0):
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

        self._fill(inside, colour, (x0, y0, x1, y1))

    def disc(self, cx, cy, r, colour):
        self._fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour,
                   (cx - r, cy - r, cx + r, cy + r))

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self._fill(inside, colour, (min(xs), min(ys), max(xs), max(ys)))

    def pixels(self):
        """The picture at its output size, each pixel the mean of its samples."""
        out = []
        n = SUPER * SUPER
        for y in range(self.height):
            for x in range(self.width):
                r = g = b = a = 0
                for sy in range(y * SUPER, (y + 1) * SUPER):
                    for sx in range(x * SUPER, (x + 1) * SUPER):
                        pr, pg, pb, pa = self.px[sy * self.w + sx]
                        r += pr * pa
                        g += pg * pa
                        b += pb * pa
                        a += pa
                if a:
                    out.append((r // a, g // a, b // a, a // n))
                else:
                    out.append((0, 0, 0, 0))
        return out


def blend(under, over):
    """over painted on under, both (r, g, b, a) with a in 0..255."""
    oa = over[3] / 255.0
    ua = under[3] / 255.0
    a = oa + ua * (1 - oa)
    if a == 0:
        return (0, 0, 0, 0)
    mix = [(over[i] * oa + under[i] * ua * (1 - oa)) / a for i in range(3)]
    return (int(mix[0] + 0.5), int(mix[1] + 0.5), int(mix[2] + 0.5), int(a * 255 + 0.5))


def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


NAVY = (0, 0, 128, 255)
AQUA = (0, 255, 255, 255)
CASE = (214, 208, 196, 255)
CASE_DARK = (128, 122, 112, 255)
FRONT = (60, 60, 66, 255)
LED_ON = (40, 220, 60, 255)
LED_OFF = (90, 110, 90, 255)
BOLT = (255, 200, 0, 255)
BOLT_EDGE = (150, 80, 0, 255)
CHIP = (40, 40, 48, 255)
PIN = (190, 190, 200, 255)


def bolt(c, x, y, s, colour):
    """A lightning bolt whose box starts at (x, y), s pixels high."""
    pts = [(0.55, 0.0), (0.10, 0.55), (0.42, 0.55), (0.25, 1.0), (0.90, 0.38), (0.56, 0.38),
           (0.80, 0.0)]
    c.polygon([(x + px * s * 0.6, y + py * s) for px, py in pts], colour)


def program_icon(size):
    """A desktop modem with its lights, and a bolt for the flashing."""
    c = Canvas(size, size)
    u = size / 32.0
    # The modem: a flat case seen from the front, with a darker front strip.
    c.rect(2 * u, 13 * u, 30 * u, 25 * u, CASE_DARK, radius=2.5 * u)
    c.rect(2 * u, 12 * u, 30 * u, 24 * u, CASE, radius=2.5 * u)
    c.rect(4 * u, 19 * u, 28 * u, 22.5 * u, FRONT, radius=1 * u)
    for i, lit in enumerate([True, True, False, True, False]):
        c.disc((7 + i * 3.2) * u, 20.75 * u, 0.9 * u, LED_ON if lit else LED_OFF)
    # Feet.
    c.rect(5 * u, 25 * u, 8 * u, 27 * u, CASE_DARK, radius=0.5 * u)
    c.rect(24 * u, 25 * u, 27 * u, 27 * u, CASE_DARK, radius=0.5 * u)
    # The bolt, outlined, over the top right corner.
    bolt(c, 17.4 * u, 0.4 * u, 19.2 * u, BOLT_EDGE)
    bolt(c, 18.2 * u, 1.4 * u, 17.0 * u, BOLT)
    return c


def about_picture():
    """55 x 81: a flash memory chip receiving the new code (an arrow of data into it)."""
    c = Canvas(55, 81)
    c.rect(0, 0, 55, 81, NAVY)
    # Rows of "data" falling into the chip.
    for row in range(5):
        y = 5 + row * 5
        for col in range(6):
            if (row * 7 + col * 3) % 4 != 0:
                c.rect(8 + col * 7, y, 12 + col * 7, y + 2.5, AQUA, radius=0.8)
    # The arrow.
    c.polygon([(22, 32), (33, 32), (33, 40), (40, 40), (27.5, 50), (15, 40), (22, 40)], BOLT)
    # The chip with its pins.
    for i in range(6):
        y = 55 + i * 3.8
        c.rect(6, y, 12, y + 2, PIN)
        c.rect(43, y, 49, y + 2, PIN)
    c.rect(11, 52, 44, 78, CHIP, radius=1.5)
    c.disc(15.5, 56.5, 1.6, (120, 120, 130, 255))
    bolt(c, 22, 56, 19, BOLT)
    return c


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "window", "images")
    os.makedirs(out_dir, exist_ok=True)
    for size in (32, 64):
        icon = program_icon(size)
        write_png(os.path.join(out_dir, "program_icon_%d.png" % size), size, size, icon.pixels())
    picture = about_picture()
    write_png(os.path.join(out_dir, "about_picture.png"), 55, 81, picture.pixels())


if __name__ == "__main__":
    main()
