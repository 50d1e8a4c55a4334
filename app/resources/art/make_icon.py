#!/usr/bin/env python3
"""Draws Quorvel's icon and writes every file made from it.

The picture: a window whose message (the envelope) leaves through its right side and loops
back into the same window. It is described once, as shapes on a 16-unit grid (scene below), and
rendered for each size; at 16 pixels a hand-made pixel design (TINY) takes its place, because
anti-aliased curves that small turn to mush.

Writes, relative to this folder:
  ../Quorvel.ico      nine images: 48, 32 and 16 pixels at 4, 8 and 24 bits, each with its mask
  quorvel-N.png       N = 16, 32, 48, 256: the picture with its alpha, for the desktop's icon theme
  quorvel.svg         the same shapes as a scalable picture

Only the standard library is used. Run it again after changing the picture; the outputs are
committed, so a build never needs Python. With --check it writes nothing and exits 1 when a
committed file is not what the picture gives.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

# ---- Colours of the picture (sRGB)
INK = (22, 34, 70)         # outlines
TITLE = (28, 84, 196)      # the window's title bar
TITLE_HI = (72, 136, 236)  # the title bar's upper half, for a little depth
CLIENT = (236, 239, 244)   # the window's client area
PAPER = (255, 222, 96)     # the envelope
FLAP = (236, 180, 52)      # the envelope's flap
ARROW = (226, 74, 28)      # the message's way out and back
BUTTON = (236, 239, 244)   # the close box in the title bar


# ---- Shapes, in pixel coordinates of the image being drawn (y grows downwards)

class Rect:
    def __init__(self, x0, y0, x1, y1, colour, radius=0.0):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1
        self.colour, self.radius = colour, radius
        self.box = (x0, y0, x1, y1)

    def covers(self, x, y):
        if not (self.x0 <= x < self.x1 and self.y0 <= y < self.y1):
            return False
        r = self.radius
        if r <= 0:
            return True
        cx = min(max(x, self.x0 + r), self.x1 - r)
        cy = min(max(y, self.y0 + r), self.y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def svg(self):
        w, h = self.x1 - self.x0, self.y1 - self.y0
        rx = f' rx="{fmt(self.radius)}"' if self.radius > 0 else ''
        return (f'<rect x="{fmt(self.x0)}" y="{fmt(self.y0)}" width="{fmt(w)}" height="{fmt(h)}"{rx} '
                f'fill="{hexcolour(self.colour)}"/>')


class Polygon:
    def __init__(self, points, colour):
        self.points, self.colour = points, colour
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def covers(self, x, y):
        inside = False
        pts = self.points
        for i in range(len(pts)):
            (xa, ya), (xb, yb) = pts[i - 1], pts[i]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                inside = not inside
        return inside

    def svg(self):
        pts = ' '.join(f'{fmt(x)},{fmt(y)}' for x, y in self.points)
        return f'<polygon points="{pts}" fill="{hexcolour(self.colour)}"/>'


class HalfRing:
    """The right half of a ring: a stroke bending from straight up round to straight down."""

    def __init__(self, cx, cy, radius, width, colour):
        self.cx, self.cy, self.radius, self.width, self.colour = cx, cy, radius, width, colour
        outer = radius + width / 2
        self.box = (cx, cy - outer, cx + outer, cy + outer)

    def covers(self, x, y):
        if x < self.cx:
            return False
        d = math.hypot(x - self.cx, y - self.cy)
        return abs(d - self.radius) <= self.width / 2

    def svg(self):
        top, bottom = self.cy - self.radius, self.cy + self.radius
        return (f'<path d="M{fmt(self.cx)},{fmt(top)} A{fmt(self.radius)},{fmt(self.radius)} 0 0 1 '
                f'{fmt(self.cx)},{fmt(bottom)}" fill="none" stroke="{hexcolour(self.colour)}" '
                f'stroke-width="{fmt(self.width)}"/>')


def fmt(v):
    return f'{v:.3f}'.rstrip('0').rstrip('.')


def hexcolour(c):
    return '#%02x%02x%02x' % c


def grown(points, d):
    """A convex polygon, listed clockwise on the screen, with every edge moved out by d."""
    lines = []
    for i in range(len(points)):
        (xa, ya), (xb, yb) = points[i - 1], points[i]
        length = math.hypot(xb - xa, yb - ya)
        nx, ny = (yb - ya) / length, -(xb - xa) / length  # the outward normal
        lines.append(((xa + nx * d, ya + ny * d), (xb - xa, yb - ya)))
    out = []
    for i in range(len(lines)):
        (p, u), (q, v) = lines[i], lines[(i + 1) % len(lines)]
        t = ((q[0] - p[0]) * v[1] - (q[1] - p[1]) * v[0]) / (u[0] * v[1] - u[1] * v[0])
        out.append((p[0] + t * u[0], p[1] + t * u[1]))
    return out


def scene(size):
    """The picture at `size` pixels square, as shapes drawn in order. Edges that should stay sharp
    are put on whole pixels, and outlines are whole pixels wide, at every size."""
    s = size / 16.0
    snap = lambda u: round(u * s)
    line = max(1, round(0.45 * s))  # outline width in pixels

    shapes = []

    # The window: outline, title bar (two tones), client area, close box.
    wx0, wy0, wx1, wy1 = snap(0.5), snap(1.5), snap(12.0), snap(14.5)
    ty1 = snap(4.5)  # bottom of the title bar
    corner = 0.6 * s
    inner = max(0.0, corner - line)
    shapes.append(Rect(wx0, wy0, wx1, wy1, INK, corner))
    shapes.append(Rect(wx0 + line, wy0 + line, wx1 - line, ty1, TITLE, inner))
    shapes.append(Rect(wx0 + line, wy0 + line, wx1 - line, (wy0 + line + ty1) // 2, TITLE_HI, inner))
    shapes.append(Rect(wx0 + line, ty1, wx1 - line, ty1 + line, INK))
    shapes.append(Rect(wx0 + line, ty1 + line, wx1 - line, wy1 - line, CLIENT, inner))
    bx1 = wx1 - line - snap(0.5)
    by0 = wy0 + line + snap(0.5)
    by1 = ty1 - snap(0.5)
    shapes.append(Rect(bx1 - (by1 - by0), by0, bx1, by1, BUTTON))

    # The envelope in the client area, its flap folded down to the middle.
    ex0, ey0, ex1, ey1 = snap(2.0), snap(6.5), snap(8.5), snap(11.5)
    shapes.append(Rect(ex0, ey0, ex1, ey1, INK))
    shapes.append(Rect(ex0 + line, ey0 + line, ex1 - line, ey1 - line, PAPER))
    mid = ((ex0 + ex1) / 2, ey0 + (ey1 - ey0) * 0.6)
    shapes.append(Polygon([(ex0 + line, ey0 + line), (ex1 - line, ey0 + line), mid], FLAP))

    # The arrow: out of the window's right side at the envelope's height, round, and back in
    # below it, its head pointing into the window. Each part is drawn first in ink, grown by an
    # outline's width, so that the arrow stands apart from the window it enters.
    stroke = round(1.4 * s)
    cx, cy = snap(12.3), snap(9.0)
    r = round(2.5 * s + stroke / 2) - stroke / 2  # so that the stroke's edges fall on whole pixels
    top, bottom = cy - r, cy + r
    start_x = wx1 - line
    tip_x, half = snap(8.9), snap(2.0)
    head = [(cx, bottom - half), (cx, bottom + half), (tip_x, bottom)]
    for colour, d in ((INK, line), (ARROW, 0)):
        shapes.append(Rect(start_x - d, top - stroke / 2 - d, cx, top + stroke / 2 + d,
                           colour))
        shapes.append(HalfRing(cx, cy, r, stroke + 2 * d, colour))
        shapes.append(Polygon(grown(head, d), colour))
    return shapes


# The 16-pixel picture, pixel by pixel. '.' is transparent.
TINY_KEY = {'#': INK, 'T': TITLE, 't': TITLE_HI, 'c': CLIENT, 'P': PAPER, 'f': FLAP,
            'A': ARROW, 'b': BUTTON}
TINY = [
    '................',
    '.##########.....',
    '#tttttttbbt#....',
    '#TTTTTTTbbT#....',
    '############....',
    '#cccccccccc#....',
    '#c######ccAAAA..',
    '#c#ffff#ccAAAAA.',
    '#c#PffP#ccc#.AAA',
    '#c#PPPP#ccA#..AA',
    '#c######cAA#..AA',
    '#cccccccAAAAAAAA',
    '#cccccccAAAAAAA.',
    '.########AA#....',
    '..........A.....',
    '................',
]


def render(size):
    """The picture as rows of (r, g, b, a), each 0..255."""
    if size == 16:
        return [[TINY_KEY[ch] + (255,) if ch != '.' else (0, 0, 0, 0) for ch in row] for row in TINY]
    shapes = scene(size)
    n = 6 if size <= 48 else 3  # samples per pixel along each axis
    offsets = [(i + 0.5) / n for i in range(n)]
    image = []
    for py in range(size):
        row = []
        for px in range(size):
            here = [sh for sh in shapes
                    if sh.box[0] < px + 1 and sh.box[2] > px and sh.box[1] < py + 1 and sh.box[3] > py]
            r = g = b = a = 0
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    for sh in reversed(here):
                        if sh.covers(x, y):
                            cr, cg, cb = sh.colour
                            r, g, b, a = r + cr, g + cg, b + cb, a + 1
                            break
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row.append((0, 0, 0, 0))
        image.append(row)
    return image


# ---- Colour reduction

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def palette256():
    """The 16 VGA colours, a 6x6x6 cube, and 24 greys between the cube's own."""
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    greys = [(v, v, v) for v in (8 + 10 * i for i in range(24))]
    return VGA16 + cube + greys


def to_lab(c):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in c)
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = lambda t: t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116
    fx, fy, fz = f(x), f(y), f(z)
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


class Reducer:
    """Maps each colour to the palette entry nearest to it in CIELAB."""

    def __init__(self, palette):
        self.palette = palette
        self.labs = [to_lab(c) for c in palette]
        self.cache = {}

    def index(self, c):
        if c not in self.cache:
            lab = to_lab(c)
            self.cache[c] = min(range(len(self.labs)),
                                key=lambda i: sum((p - q) ** 2 for p, q in zip(lab, self.labs[i])))
        return self.cache[c]


# ---- Icon file

def stride(width, bpp):
    return (width * bpp + 31) // 32 * 4


def opaque(pixel):
    return pixel[3] >= 128


def dib(image, bpp):
    """One icon image: header, colour table, colour bitmap, mask; bottom-up rows."""
    size = len(image)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    palette = {4: VGA16, 8: palette256()}.get(bpp, [])
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    reducer = Reducer(palette) if palette else None
    colour_rows, mask_rows = [], []
    for row in reversed(image):
        bits = bytearray()
        if bpp == 24:
            for p in row:
                bits += bytes((p[2], p[1], p[0])) if opaque(p) else b'\0\0\0'
        else:
            indices = [reducer.index(p[:3]) if opaque(p) else 0 for p in row]
            if bpp == 8:
                bits += bytes(indices)
            else:
                for i in range(0, size, 2):
                    bits.append(indices[i] << 4 | indices[i + 1])
        bits += b'\0' * (stride(size, bpp) - len(bits))
        colour_rows.append(bytes(bits))
        mask = bytearray(stride(size, 1))
        for x, p in enumerate(row):
            if not opaque(p):
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(mask))
    return header + table + b''.join(colour_rows) + b''.join(mask_rows)


def ico(images):
    """images: (size, bpp, dib bytes) in the order the file lists them."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        colours = 16 if bpp == 4 else 0
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, _, data in images)


# ---- PNG and SVG

def png(image):
    size = len(image)
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in image)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def svg():
    body = '\n  '.join(sh.svg() for sh in scene(256))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
            f'  <title>Quorvel</title>\n  {body}\n</svg>\n')


def png_pixels(data):
    """A PNG's header and inflated image data: what it shows, whatever compressed it."""
    chunks, at = {}, 8
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        chunks[kind] = chunks.get(kind, b'') + data[at + 8:at + 8 + length]
        at += 12 + length
    return chunks.get(b'IHDR'), zlib.decompress(chunks.get(b'IDAT', b''))


def main(argv):
    if argv[1:] not in ([], ['--check']):
        print('usage: make_icon.py [--check]', file=sys.stderr)
        return 2
    renderings = {size: render(size) for size in (16, 32, 48, 256)}
    images = [(size, bpp, dib(renderings[size], bpp)) for bpp in (4, 8, 24) for size in (48, 32, 16)]
    files = {HERE.parent / 'Quorvel.ico': ico(images), HERE / 'quorvel.svg': svg().encode()}
    for size, image in renderings.items():
        files[HERE / f'quorvel-{size}.png'] = png(image)
    if not argv[1:]:
        for path, data in files.items():
            path.write_bytes(data)
        return 0
    # --check: are the committed files what this picture gives? PNGs are compared by their
    # pixels, since another zlib may compress the same pixels into other bytes.
    stale = []
    for path, data in files.items():
        old = path.read_bytes() if path.exists() else b''
        same = (png_pixels(old) == png_pixels(data)) if path.suffix == '.png' and old else old == data
        if not same:
            stale.append(path.name)
    for name in stale:
        print(f'make_icon.py: {name} is not what the picture gives; run make_icon.py again', file=sys.stderr)
    return 1 if stale else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
