#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Cuts a rectangle out of an XWD screen dump (the frame buffer file Xvfb -fbdir keeps,
24 or 32 bits a pixel, ZPixmap) and writes it as a PNG. Arguments: the XWD file, x, y,
width, height, the PNG file."""
import struct
import sys
import zlib

path, x, y, width, height, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
data = open(path, 'rb').read()
# The header: 25 big-endian 32-bit fields, then the window name, then the colour map.
fields = struct.unpack('>25I', data[:100])
header_size, byte_order, bits_per_pixel, bytes_per_line = fields[0], fields[7], fields[11], fields[12]
red_mask, ncolors = fields[14], fields[19]
screen_width, screen_height = fields[4], fields[5]
start = header_size + ncolors * 12
width = min(width, screen_width - x)
height = min(height, screen_height - y)
step = bits_per_pixel // 8
rows = []
for row in range(y, y + height):
    line = data[start + row * bytes_per_line:start + (row + 1) * bytes_per_line]
    pixels = bytearray()
    for col in range(x, x + width):
        p = line[col * step:col * step + step]
        value = int.from_bytes(p, 'little' if byte_order == 0 else 'big')
        if red_mask == 0xFF0000:
            pixels += bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))
        else:
            pixels += bytes((value & 255, (value >> 8) & 255, (value >> 16) & 255))
    rows.append(b'\0' + bytes(pixels))


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(out, 'wb').write(png)
