#!/usr/bin/python3
"""Writes the small sample map the map tests and maptool use (run from this folder).

sample: 768 x 512 pixels, 3 x 2 tiles of 256 pixels, a 38 x 25 grid of 20-pixel cells with a
wall at column 12 (open at the top), a room with a door on its left side, a masked patch, one
cell both blocked and masked, and three jump points. house.obk/.omk: a 3 x 2 building.
"""
import struct

W, H = 38, 25

def grid(cells):
    return struct.pack('<HH', W, H) + bytes(cells)

def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)

tiles = []
for r in range(2):
    for c in range(3):
        tiles.append('%d %d %d samp%02d%02d.png' % (128 + 256 * c, 512 - 128 - 256 * r, r * 3 + c, r, c))
write('sample.map', ('768 512\r\n' + '\r\n'.join(tiles) + '\r\n').encode())

block = [0] * (W * H)
def setb(x, y, v=1):
    block[y * W + x] = v
for y in range(0, 19):
    setb(12, y)
for x in range(22, 33):
    setb(x, 6); setb(x, 16)
for y in range(6, 17):
    setb(22, y); setb(32, y)
setb(22, 11, 0)            # the door
write('sample.mbk', grid(block))

mask = [0] * (W * H)
for y in range(18, 23):
    for x in range(2, 7):
        mask[y * W + x] = 1
mask[5 * W + 12] = 1       # blocked and masked
write('sample.mmk', grid(mask))

write('sample.mjp', b'3\n7 35 2\n7 36 2\n9 1 23')

write('house.obk', struct.pack('<HH', 3, 2) + bytes([1, 1, 1, 1, 0, 1]))
write('house.omk', struct.pack('<HH', 3, 1) + bytes([0, 1, 0]))
