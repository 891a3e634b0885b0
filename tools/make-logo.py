#!/usr/bin/env python3
"""Draws the red ZEVO wordmark that the editor shows in its header and writes
it as resources/ZEVO_LOGO_RED.png: a 1024 x 1024 RGBA PNG, transparent around
block letters in the product's accent red.

Only the Python standard library is used (the PNG is written with zlib and
struct), so the logo can be regenerated on any build machine:

    python3 tools/make-logo.py [output.png]

The output is byte-for-byte the same on every run. Re-run CMake's configure
step after adding the file for the first time, so the build embeds it.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 1024
RED = (0xB0, 0x10, 0x20)  # the editor's accent colour
SUBSAMPLES = 4  # scan lines per pixel row, for smooth diagonal edges

# Letter geometry, in pixels.
CAP_HEIGHT = 300
LETTER_WIDTH = 200
STROKE = 62
GAP = 36
UNDERLINE = 22
UNDERLINE_GAP = 44


def rect(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def diagonal_width(run, rise, stroke):
    """Horizontal width of a slanted bar whose perpendicular thickness is
    `stroke`, when it spans `run` across (less its own width) and `rise` down."""
    k = stroke
    for _ in range(8):
        dx = run - k
        k = stroke * math.hypot(dx, rise) / rise
    return k


def rounded_rect(x, y, w, h, r, steps=16):
    """Clockwise outline of a rectangle with quarter-circle corners."""
    points = []
    corners = [
        (x + w - r, y + r, -math.pi / 2),   # top right
        (x + w - r, y + h - r, 0.0),        # bottom right
        (x + r, y + h - r, math.pi / 2),    # bottom left
        (x + r, y + r, math.pi),            # top left
    ]
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = start + (math.pi / 2) * i / steps
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def letter_z(x, y):
    k = diagonal_width(LETTER_WIDTH, CAP_HEIGHT - 2 * STROKE, STROKE)
    return [
        [rect(x, y, LETTER_WIDTH, STROKE)],
        [rect(x, y + CAP_HEIGHT - STROKE, LETTER_WIDTH, STROKE)],
        [[(x + LETTER_WIDTH - k, y + STROKE), (x + LETTER_WIDTH, y + STROKE),
          (x + k, y + CAP_HEIGHT - STROKE), (x, y + CAP_HEIGHT - STROKE)]],
    ]


def letter_e(x, y):
    middle = y + (CAP_HEIGHT - STROKE) / 2
    return [
        [rect(x, y, STROKE, CAP_HEIGHT)],
        [rect(x + STROKE, y, LETTER_WIDTH - STROKE, STROKE)],
        [rect(x + STROKE, middle, LETTER_WIDTH * 0.82 - STROKE, STROKE)],
        [rect(x + STROKE, y + CAP_HEIGHT - STROKE, LETTER_WIDTH - STROKE, STROKE)],
    ]


def letter_v(x, y):
    half = LETTER_WIDTH / 2
    k = diagonal_width(half, CAP_HEIGHT, STROKE)
    notch = CAP_HEIGHT * (half - k) / (half - k / 2)  # where the inner edges meet
    return [[[
        (x, y), (x + k, y), (x + half, y + notch), (x + LETTER_WIDTH - k, y), (x + LETTER_WIDTH, y),
        (x + half + k / 2, y + CAP_HEIGHT), (x + half - k / 2, y + CAP_HEIGHT),
    ]]]


def letter_o(x, y):
    radius = 70
    return [[
        rounded_rect(x, y, LETTER_WIDTH, CAP_HEIGHT, radius),
        rounded_rect(x + STROKE, y + STROKE, LETTER_WIDTH - 2 * STROKE, CAP_HEIGHT - 2 * STROKE,
                     max(radius - STROKE, 1)),
    ]]


def wordmark():
    """Every shape as a list of closed contours (filled even-odd)."""
    total = 4 * LETTER_WIDTH + 3 * GAP
    x = (SIZE - total) / 2
    y = (SIZE - (CAP_HEIGHT + UNDERLINE_GAP + UNDERLINE)) / 2
    shapes = []
    for make in (letter_z, letter_e, letter_v, letter_o):
        shapes += make(x, y)
        x += LETTER_WIDTH + GAP
    shapes.append([rect((SIZE - total) / 2, y + CAP_HEIGHT + UNDERLINE_GAP, total, UNDERLINE)])
    return shapes


def coverage(shapes):
    """Fraction of each pixel covered, sampled on SUBSAMPLES lines per row and
    exact along each line. The shapes never overlap, so coverages add."""
    edges = []
    for contours in shapes:
        shape_edges = []
        for contour in contours:
            for i, (x0, y0) in enumerate(contour):
                x1, y1 = contour[(i + 1) % len(contour)]
                if y0 != y1:
                    shape_edges.append((x0, y0, x1, y1))
        edges.append(shape_edges)

    rows = []
    weight = 1.0 / SUBSAMPLES
    for py in range(SIZE):
        row = [0.0] * SIZE
        for s in range(SUBSAMPLES):
            ys = py + (s + 0.5) / SUBSAMPLES
            for shape_edges in edges:
                xs = sorted(x0 + (ys - y0) * (x1 - x0) / (y1 - y0)
                            for x0, y0, x1, y1 in shape_edges
                            if min(y0, y1) <= ys < max(y0, y1))
                for a, b in zip(xs[0::2], xs[1::2]):
                    add_span(row, a, b, weight)
        rows.append(row)
    return rows


def add_span(row, a, b, weight):
    a = max(a, 0.0)
    b = min(b, float(SIZE))
    if b <= a:
        return
    first, last = int(a), int(b)
    if first == last:
        row[first] += (b - a) * weight
        return
    row[first] += (first + 1 - a) * weight
    for px in range(first + 1, last):
        row[px] += weight
    if last < SIZE:
        row[last] += (b - last) * weight


def png_bytes(rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for c in row:
            raw += bytes((*RED, min(255, int(round(min(c, 1.0) * 255)))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "resources", "ZEVO_LOGO_RED.png")
    out = sys.argv[1] if len(sys.argv) > 1 else default
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(png_bytes(coverage(wordmark())))
    print(out)


if __name__ == "__main__":
    main()
