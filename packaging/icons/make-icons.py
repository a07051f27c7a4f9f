#!/usr/bin/env python3
"""Draws the Veltrane icon: a few sensor pixels with a motion track over them.

Writes veltrane.svg (the scalable icon) and veltrane-64.png (the 64x64 one)
next to this script from one list of shapes, so the two never drift apart.
Both files are kept in the tree; the build only copies them. Run it again
after changing a shape:  python3 packaging/icons/make-icons.py
"""

import math
import os
import struct
import zlib

SIZE = 64
BACKGROUND = "#22303c"
TRACK = "#ffb74d"

# A 5 x 5 patch of the sensor's image, light where the surface reflects more.
PIXEL_LEVELS = [
    [0.20, 0.35, 0.55, 0.40, 0.25],
    [0.35, 0.70, 0.90, 0.65, 0.30],
    [0.45, 0.85, 1.00, 0.75, 0.40],
    [0.30, 0.60, 0.80, 0.55, 0.25],
    [0.15, 0.30, 0.45, 0.30, 0.10],
]
DARK_PIXEL = (0x3a, 0x4c, 0x5c)
LIGHT_PIXEL = (0xa8, 0xbe, 0xd0)

TRACK_POINTS = [(14, 48), (22, 40), (28, 44), (36, 30), (44, 34), (50, 18)]


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def parse_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def pixel_colour(level):
    return tuple(round(d + (l - d) * level) for d, l in zip(DARK_PIXEL, LIGHT_PIXEL))


def shapes():
    """Shapes from bottom to top, as plain tuples both writers understand."""
    out = [("roundrect", 4, 4, 56, 56, 10, BACKGROUND)]
    for row, levels in enumerate(PIXEL_LEVELS):
        for col, level in enumerate(levels):
            out.append(("rect", 12.5 + 8 * col, 12.5 + 8 * row, 7, 7,
                        hex_colour(pixel_colour(level))))
    # A dark edge under the track keeps it readable over light pixels.
    out.append(("polyline", TRACK_POINTS, 6.0, BACKGROUND))
    out.append(("polyline", TRACK_POINTS, 3.2, TRACK))
    end_x, end_y = TRACK_POINTS[-1]
    out.append(("circle", end_x, end_y, 5.2, BACKGROUND))
    out.append(("circle", end_x, end_y, 4.0, TRACK))
    return out


def svg_text():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'viewBox="0 0 %d %d">' % (SIZE, SIZE, SIZE, SIZE),
        "  <title>Veltrane</title>",
    ]
    for shape in shapes():
        kind = shape[0]
        if kind == "roundrect":
            _, x, y, w, h, r, fill = shape
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                         % (x, y, w, h, r, fill))
        elif kind == "rect":
            _, x, y, w, h, fill = shape
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                         % (x, y, w, h, fill))
        elif kind == "polyline":
            _, points, width, stroke = shape
            coords = " ".join("%g,%g" % p for p in points)
            lines.append('  <polyline points="%s" fill="none" stroke="%s" stroke-width="%g" '
                         'stroke-linecap="round" stroke-linejoin="round"/>'
                         % (coords, stroke, width))
        elif kind == "circle":
            _, cx, cy, r, fill = shape
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, fill))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def covers(shape, x, y):
    kind = shape[0]
    if kind == "roundrect":
        _, rx, ry, w, h, r, _ = shape
        if not (rx <= x <= rx + w and ry <= y <= ry + h):
            return False
        cx = min(max(x, rx + r), rx + w - r)
        cy = min(max(y, ry + r), ry + h - r)
        return math.hypot(x - cx, y - cy) <= r
    if kind == "rect":
        _, rx, ry, w, h, _ = shape
        return rx <= x <= rx + w and ry <= y <= ry + h
    if kind == "polyline":
        _, points, width, _ = shape
        half = width / 2
        return any(segment_distance(x, y, *a, *b) <= half for a, b in zip(points, points[1:]))
    if kind == "circle":
        _, cx, cy, r, _ = shape
        return math.hypot(x - cx, y - cy) <= r
    raise ValueError(kind)


def render_png(size, samples=8):
    """Each pixel takes the top shape at samples x samples points, averaged."""
    drawn = [(s, parse_colour(s[-1])) for s in shapes()]
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    for shape, colour in reversed(drawn):
                        if covers(shape, x, y):
                            r += colour[0]
                            g += colour[1]
                            b += colour[2]
                            a += 1
                            break
            if a:
                row += bytes([round(r / a), round(g / a), round(b / a),
                              round(255 * a / samples ** 2)])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "veltrane.svg"), "w", encoding="utf-8") as f:
        f.write(svg_text())
    with open(os.path.join(here, "veltrane-64.png"), "wb") as f:
        f.write(render_png(64))


if __name__ == "__main__":
    main()
