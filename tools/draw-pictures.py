#!/usr/bin/env python3
"""Draws the program's pictures into res/: the three contact tiles of the feedback bar and the
application icon. Standard library only; the same bytes on every run."""

import math
import os
import struct
import zlib

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "res")
SUBSAMPLES = 4  # per axis, for smooth edges


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class Canvas:
    """Straight-alpha RGBA pixels, painted with shapes given as point-inside tests."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def fill(self, inside, colour, dx=0.0, dy=0.0):
        r, g, b = (c / 255.0 for c in hex_rgb(colour))
        step = 1.0 / SUBSAMPLES
        for y in range(self.height):
            for x in range(self.width):
                hits = 0
                for sy in range(SUBSAMPLES):
                    for sx in range(SUBSAMPLES):
                        px = x + (sx + 0.5) * step - dx
                        py = y + (sy + 0.5) * step - dy
                        hits += inside(px, py)
                if hits:
                    self._over(x, y, (r, g, b), hits / (SUBSAMPLES * SUBSAMPLES))

    def _over(self, x, y, rgb, alpha):
        dr, dg, db, da = self.pixels[y][x]
        out = alpha + da * (1.0 - alpha)
        if out <= 0.0:
            return
        mix = [(s * alpha + d * da * (1.0 - alpha)) / out for s, d in zip(rgb, (dr, dg, db))]
        self.pixels[y][x] = (mix[0], mix[1], mix[2], out)

    def png(self):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)  # no filter
            for r, g, b, a in row:
                raw.extend(int(round(c * 255.0)) for c in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes: functions of a point that say whether it lies inside.

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner < (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def stroke(x0, y0, x1, y1, width):
    """A straight stroke with round ends."""
    length2 = (x1 - x0) ** 2 + (y1 - y0) ** 2

    def inside(x, y):
        t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / length2
        t = min(max(t, 0.0), 1.0)
        px, py = x0 + t * (x1 - x0), y0 + t * (y1 - y0)
        return math.hypot(x - px, y - py) <= width / 2.0
    return inside


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# The contact tiles: a plain tile of the channel's colour with a simple white mark.

def qq_tile():
    canvas = Canvas(30, 30)
    canvas.fill(rect(0, 0, 30, 30), "#12B7F5")
    # A speech ring with a tail, read as a "Q".
    canvas.fill(ring(14.5, 14.0, 8.5, 5.5), "#FFFFFF")
    canvas.fill(stroke(18.5, 18.0, 23.0, 22.5, 3.2), "#FFFFFF")
    return canvas


def douyin_tile():
    canvas = Canvas(30, 28)
    canvas.fill(rect(0, 0, 30, 28), "#161823")

    def note(x, y):
        return (stroke(16.5, 6.0, 16.5, 18.0, 3.0)(x, y) or circle(12.5, 18.5, 4.0)(x, y) or
                stroke(16.5, 6.5, 21.5, 10.0, 3.0)(x, y))
    # A musical note with a cyan and a red echo.
    canvas.fill(note, "#25F4EE", -1.0, -1.0)
    canvas.fill(note, "#FE2C55", 1.0, 1.0)
    canvas.fill(note, "#FFFFFF")
    return canvas


def bilibili_tile():
    canvas = Canvas(30, 30)
    canvas.fill(rect(0, 0, 30, 30), "#FB7299")
    # A little television with two antennae and two eyes.
    canvas.fill(minus(rounded_rect(6.0, 10.0, 24.0, 25.0, 3.5), rounded_rect(8.2, 12.2, 21.8, 22.8, 1.8)), "#FFFFFF")
    canvas.fill(stroke(11.0, 9.5, 8.0, 5.5, 2.0), "#FFFFFF")
    canvas.fill(stroke(19.0, 9.5, 22.0, 5.5, 2.0), "#FFFFFF")
    canvas.fill(stroke(11.5, 16.0, 11.5, 18.5, 2.2), "#FFFFFF")
    canvas.fill(stroke(18.5, 16.0, 18.5, 18.5, 2.2), "#FFFFFF")
    return canvas


# The application icon: a red rounded square with a white switch turned on.

def icon_image(size):
    canvas = Canvas(size, size)
    s = float(size)
    margin = s / 16.0
    canvas.fill(rounded_rect(margin, margin, s - margin, s - margin, 0.22 * s), "#EF4444")
    pill_w, pill_h = 0.64 * s, 0.34 * s
    x0, y0 = (s - pill_w) / 2.0, (s - pill_h) / 2.0
    canvas.fill(rounded_rect(x0, y0, x0 + pill_w, y0 + pill_h, pill_h / 2.0), "#FFFFFF")
    knob = pill_h / 2.0 - max(1.0, 0.05 * s)
    canvas.fill(circle(x0 + pill_w - pill_h / 2.0, s / 2.0, knob), "#EF4444")
    return canvas


def icon_file(sizes):
    images = [icon_image(size).png() for size in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size  # 0 means 256
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


def write(name, data):
    with open(os.path.join(RES, name), "wb") as out:
        out.write(data)


def main():
    write("feedback_qq.png", qq_tile().png())
    write("feedback_douyin.png", douyin_tile().png())
    write("feedback_bilibili.png", bilibili_tile().png())
    write("Varnelle.ico", icon_file([16, 24, 32, 48, 64, 96, 128, 192, 256]))


if __name__ == "__main__":
    main()
