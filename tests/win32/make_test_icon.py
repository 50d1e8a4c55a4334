#!/usr/bin/env python3
"""Writes test_resources.ico, the icon of the resource tests.

Three images, so that choosing one is visible in the pixels:
  16x16, 24 bpp: all black
  32x32,  4 bpp: all grey
  32x32, 24 bpp: red / green / blue / white quadrants (top-left, top-right, bottom-left,
                 bottom-right), with the top-left 4x4 pixels transparent in the mask
"""
import struct
import sys
from pathlib import Path


def stride(width, bpp):
    return (width * bpp + 31) // 32 * 4


def dib(width, height, bpp, palette, pixel, transparent):
    """pixel(x, y) gives an (r, g, b) tuple or a palette index; y counts from the top."""
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    rows = []
    for y in reversed(range(height)):  # bottom-up
        row = bytearray()
        if bpp == 24:
            for x in range(width):
                r, g, b = pixel(x, y)
                row += bytes((b, g, r))
        elif bpp == 4:
            for x in range(0, width, 2):
                row.append(pixel(x, y) << 4 | pixel(x + 1, y))
        row += b'\0' * (stride(width, bpp) - len(row))
        rows.append(bytes(row))
    mask = []
    for y in reversed(range(height)):
        row = bytearray(stride(width, 1))
        for x in range(width):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        mask.append(bytes(row))
    return header + table + b''.join(rows) + b''.join(mask)


def quadrant(x, y):
    left, top = x < 16, y < 16
    if top:
        return (255, 0, 0) if left else (0, 255, 0)
    return (0, 0, 255) if left else (255, 255, 255)


def main():
    never = lambda x, y: False
    grey16 = [(0, 0, 0), (128, 128, 128)] + [(0, 0, 0)] * 14
    images = [
        (16, 16, 24, dib(16, 16, 24, [], lambda x, y: (0, 0, 0), never), 0),
        (32, 32, 4, dib(32, 32, 4, grey16, lambda x, y: 1, never), 16),
        (32, 32, 24, dib(32, 32, 24, [], quadrant, lambda x, y: x < 4 and y < 4), 0),
    ]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (w, h, bpp, data, colours) in images:
        out += struct.pack('<BBBBHHII', w, h, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b''.join(img[3] for img in images)
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name('test_resources.ico')
    target.write_bytes(out)


if __name__ == '__main__':
    main()
