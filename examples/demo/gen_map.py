#!/usr/bin/python3
"""Writes the demo's maps, "changan" (the town: 16 x 16 tiles of 256 pixels, 4096 x 4096, a
204 x 204 grid of 20-pixel cells) and "jiaowai" (the outskirts: 8 x 8 tiles, 2048 x 2048), and the
UI pieces the scripts use. A gate of jump cells on each leads to the other. The map world counts its first screenful
in 256-pixel tiles and keeps a tile's index in the 8 low bits of its load id, so a map has at
most 256 tiles of 256 pixels. Standard library only. The town (house, pond, roads) lies around the
server's start point (1280, 1280).

    gen_map.py OUT_DIR
    gen_map.py --patch PATCH_DIR    the files of the update patch (a changed tile, a new text)

OUT_DIR/map/changan.map  the tile list: "W H", then one "centre_x centre_y index file" a tile
OUT_DIR/map/changan.mbk  blocked cells (the house walls, the pond, the map's rim)
OUT_DIR/map/changan.mmk  masked cells: behind the house roof the hero shows see-through
OUT_DIR/map/changan.mjp  jump points: "count", then "id x y" per cell (the gate east of the town)
OUT_DIR/map/jiaowai.*    the outskirts' tile list and grids (its gate back in the west)
OUT_DIR/map/tiles/*.png  the tiles (row 0 is the top of the map; map y grows upwards)
OUT_DIR/ui/*.png         nine-slice panel and button pieces, the click effect's frames
OUT_DIR/sound/*.wav      the background tune (a looping pentatonic phrase) and the click

The build writes them into its own folder and packs map/ (tile lists, grids and tiles) into
packs/map.pkg, ui/ into packs/ui.pkg and sound/ into packs/sound.pkg; none ships loose.
"""
import math
import os
import shutil
import struct
import sys
import wave
import zlib

TILE = 256
TILES = 16
SIZE = TILE * TILES          # 4096 map pixels
CELL = 20
GRID = SIZE // CELL          # 204 cells
BLOCK = 16                   # tiles are drawn in 16 x 16 pixel blocks (fast enough for the build)

HOUSE = (1500, 1500, 1760, 1700)   # x0, y0, x1, y1 in map pixels (y up)
ROOF_BEHIND = 120                  # masked band above (behind) the house
POND = (700, 1800, 260)            # centre x, y and radius
GATE = (1, 2100, 1180, 1460)       # jump id, x, y0, y1: a gate of jump cells east of the town
OUT_GATE = (2, 200, 860, 1140)     # the outskirts' gate back to the town, in their west
OUT_TILES = 8
OUT_SIZE = TILE * OUT_TILES        # 2048 map pixels
GATE_HALF = 30                     # half the gate's width: three cells
PLAZA = (1408, 1408)               # the update's paved square and well (tile row 10, column 5)


def write_png(path, w, h, rows):
    """rows: a list of h byte strings of w RGBA pixels."""
    raw = b''.join(b'\x00' + r for r in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def ground(x, y):
    """The colour of the ground at map pixel (x, y)."""
    if HOUSE[0] <= x < HOUSE[2] and HOUSE[1] <= y < HOUSE[3] + ROOF_BEHIND:
        if y >= HOUSE[3] - 40:
            return (150, 40, 40)                          # the roof, drawn over the band behind
        return (120, 80, 50) if (x // 40 + y // 40) % 2 else (135, 95, 60)
    dx, dy = x - POND[0], y - POND[1]
    if dx * dx + dy * dy < POND[2] * POND[2]:
        return (40, 90, 170 + int(20 * math.sin(x / 30.0)))
    if abs(y - 1280) < 48 or abs(x - 1280) < 48:
        return (170, 150, 110)                            # the two roads through the town
    if abs(x - GATE[1]) < GATE_HALF and GATE[2] <= y < GATE[3]:
        return (200, 200, 60)
    # Grass whose shade drifts over the map, so that every tile looks different.
    n = math.sin(x / 170.0) * math.cos(y / 130.0) + 0.3 * math.sin((x + y) / 37.0)
    return (50 + int(25 * n), 120 + int(30 * n), 50 + int(10 * n))


def outskirts(x, y):
    """The ground of the outskirts: dry grass and sand, the gate in the west."""
    if abs(x - OUT_GATE[1]) < GATE_HALF and OUT_GATE[2] <= y < OUT_GATE[3]:
        return (200, 200, 60)
    n = math.sin(x / 140.0) * math.cos(y / 110.0)
    return (110 + int(25 * n), 140 + int(20 * n), 60 + int(10 * n))


def write_tile(path, r, c, paint, size=SIZE):
    top = size - TILE * r
    rows = []
    for by in range(TILE // BLOCK):
        row = b''.join(bytes(paint(TILE * c + bx * BLOCK + 4, top - by * BLOCK - 4)) + b'\xff'
                       for bx in range(TILE // BLOCK))
        # Each block is BLOCK pixels wide and BLOCK rows high.
        wide = b''.join(row[i:i + 4] * BLOCK for i in range(0, len(row), 4))
        rows.extend([wide] * BLOCK)
    write_png(path, TILE, TILE, rows)


def patch(out):
    """The update the server offers: the square north-east of the crossroads paved with a well
    (tile row 10, column 5), and a news text that the base packs do not have."""
    folder = os.path.join(out, 'map', 'tiles')
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(folder)

    def paved(x, y):
        dx, dy = x - PLAZA[0], y - PLAZA[1]
        if dx * dx + dy * dy < 30 * 30:
            return (60, 110, 190)                         # the well
        if abs(dx) < 90 and abs(dy) < 90:
            return (150, 150, 150) if (x // 32 + y // 32) % 2 else (130, 130, 135)
        return ground(x, y)

    write_tile(os.path.join(folder, 'ca1005.png'), 10, 5, paved)
    with open(os.path.join(out, 'map', 'news.txt'), 'w', encoding='utf-8') as f:
        f.write('The square by the crossroads is paved, and its well is open again.\n')


def tiles(out):
    folder = os.path.join(out, 'map', 'tiles')
    shutil.rmtree(folder, ignore_errors=True)     # no tiles of an older, larger map stay behind
    os.makedirs(folder)
    for name, prefix, count, paint in (('changan', 'ca', TILES, ground), ('jiaowai', 'jw', OUT_TILES, outskirts)):
        size = TILE * count
        lines = ['%d %d' % (size, size)]
        for r in range(count):
            for c in range(count):
                tile = '%s%02d%02d.png' % (prefix, r, c)
                top = size - TILE * r
                lines.append('%d %d %d %s' % (TILE * c + TILE // 2, top - TILE // 2, r * count + c, tile))
                write_tile(os.path.join(folder, tile), r, c, paint, size)
        with open(os.path.join(out, 'map', name + '.map'), 'wb') as f:
            f.write(('\r\n'.join(lines) + '\r\n').encode())


def gate_cells(gate):
    """The jump cells of a gate: "id x y" lines."""
    jump_id, x, y0, y1 = gate
    return ['%d %d %d' % (jump_id, gx, gy) for gx in range((x - GATE_HALF) // CELL, (x + GATE_HALF) // CELL)
            for gy in range(y0 // CELL, y1 // CELL)]


def write_grids(out, name, cells, blocked, masked, gate):
    block = bytearray(cells * cells)
    mask = bytearray(cells * cells)
    for gy in range(cells):
        for gx in range(cells):
            x, y = gx * CELL + CELL // 2, gy * CELL + CELL // 2
            if gx in (0, cells - 1) or gy in (0, cells - 1) or blocked(x, y):
                block[gy * cells + gx] = 1
            if masked(x, y):
                mask[gy * cells + gx] = 1
    head = struct.pack('<HH', cells, cells)
    with open(os.path.join(out, 'map', name + '.mbk'), 'wb') as f:
        f.write(head + bytes(block))
    with open(os.path.join(out, 'map', name + '.mmk'), 'wb') as f:
        f.write(head + bytes(mask))
    jumps = gate_cells(gate)
    with open(os.path.join(out, 'map', name + '.mjp'), 'w') as f:
        f.write('%d\n%s' % (len(jumps), '\n'.join(jumps)))


def grids(out):
    def town_blocked(x, y):
        dx, dy = x - POND[0], y - POND[1]
        return HOUSE[0] <= x < HOUSE[2] and HOUSE[1] <= y < HOUSE[3] or dx * dx + dy * dy < POND[2] * POND[2]

    def behind_roof(x, y):
        return HOUSE[0] <= x < HOUSE[2] and HOUSE[3] <= y < HOUSE[3] + ROOF_BEHIND

    write_grids(out, 'changan', GRID, town_blocked, behind_roof, GATE)
    write_grids(out, 'jiaowai', OUT_SIZE // CELL, lambda x, y: False, lambda x, y: False, OUT_GATE)


def ui(out):
    folder = os.path.join(out, 'ui')
    os.makedirs(folder, exist_ok=True)

    def piece(name, colour, border, edges):
        # 16 x 16 pieces; 'edges' says which sides carry the frame's gold border.
        rows = []
        for y in range(16):
            row = b''
            for x in range(16):
                edge = ('T' in edges and y < 3) or ('B' in edges and y > 12) or \
                       ('L' in edges and x < 3) or ('R' in edges and x > 12)
                row += bytes(border if edge else colour)
            rows.append(row)
        write_png(os.path.join(folder, name), 16, 16, rows)

    for base, colour in (('panel', (20, 24, 48, 220)), ('button', (170, 60, 30, 255)),
                         ('chip', (40, 40, 40, 200))):
        gold = (230, 190, 90, 255)
        for suffix in ('C', 'T', 'B', 'L', 'R', 'TL', 'TR', 'BL', 'BR'):
            piece('%s%s.png' % (base, suffix), colour, gold, suffix if suffix != 'C' else '')
    # The click effect: a ring that grows and fades, eight frames.
    for i in range(8):
        rows = []
        r = 6 + 3 * i
        for y in range(64):
            row = b''
            for x in range(64):
                d = math.hypot(x - 32, y - 32)
                a = max(0, 255 - 30 * i) if abs(d - r) < 2.5 else 0
                row += bytes((255, 240, 120, a))
            rows.append(row)
        write_png(os.path.join(folder, 'click%d.png' % i), 64, 64, rows)
    # An inventory slot icon per item kind.
    for kind, colour in enumerate(((200, 200, 220), (150, 100, 60), (220, 60, 60), (80, 200, 120), (120, 120, 230))):
        rows = [b''.join(bytes(colour + (255,)) if 6 < x < 42 and 6 < y < 42 else b'\x30\x30\x30\xc0'
                         for x in range(48)) for y in range(48)]
        write_png(os.path.join(folder, 'item%d.png' % kind), 48, 48, rows)


def sounds(out):
    folder = os.path.join(out, 'sound')
    os.makedirs(folder, exist_ok=True)
    rate = 11025

    def write(name, samples):
        with wave.open(os.path.join(folder, name), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(b''.join(struct.pack('<h', int(max(-1.0, min(1.0, v)) * 12000)) for v in samples))

    # Eight notes of a pentatonic phrase, half a second each, with a soft attack and decay.
    notes = [392.0, 440.0, 523.3, 587.3, 523.3, 440.0, 392.0, 329.6]
    tune = []
    for f in notes:
        n = rate // 2
        for i in range(n):
            env = min(1.0, i / 300.0) * (1.0 - i / n) ** 1.5
            tune.append(env * (0.7 * math.sin(2 * math.pi * f * i / rate) + 0.3 * math.sin(4 * math.pi * f * i / rate)))
    write('music.wav', tune)
    click = [math.sin(2 * math.pi * (1200 - 6 * i / 10) * i / rate) * (1 - i / 1100.0) for i in range(1100)]
    write('click.wav', click)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--patch':
        patch(sys.argv[2])
        return
    out = sys.argv[1]
    sounds(out)
    tiles(out)
    grids(out)
    ui(out)


if __name__ == '__main__':
    main()
