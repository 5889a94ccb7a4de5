# Shared by the map-world script tests: a generated map folder and a recording "mapmgr".
#
# world(dir): a 2048 x 1536 map of 8 x 6 tiles of 256 pixels (flat colours), a 102 x 76 grid of
# 20-pixel cells with a wall, a masked patch and a jump point; files "<dir>/world.*", tiles in
# "<dir>/tiles/". The recording module keeps every call in mapmgr.calls.
import os
import struct
import sys
import types
import zlib

W_TILES, H_TILES, TILE = 8, 6, 256
MAP_W, MAP_H = W_TILES * TILE, H_TILES * TILE
GW, GH = MAP_W // 20, MAP_H // 20


def png(path, w, h, rgb):
    raw = b''.join(b'\x00' + bytes(rgb) * w for _ in range(h))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def tile_colour(r, c):
    return (40 + 25 * c, 60 + 30 * r, 200 - 20 * c)


def grid_bytes(cells):
    return struct.pack('<HH', GW, GH) + bytes(cells)


def world(folder, name='world', missing=()):
    os.makedirs(os.path.join(folder, 'tiles'), exist_ok=True)
    lines = ['%d %d' % (MAP_W, MAP_H)]
    for r in range(H_TILES):
        for c in range(W_TILES):
            tname = 'wrld%02d%02d.png' % (r, c)
            lines.append('%d %d %d %s' % (TILE // 2 + TILE * c, MAP_H - TILE // 2 - TILE * r, r * W_TILES + c, tname))
            if tname not in missing:
                png(os.path.join(folder, 'tiles', tname), TILE, TILE, tile_colour(r, c))
    with open(os.path.join(folder, name + '.map'), 'wb') as f:
        f.write(('\r\n'.join(lines) + '\r\n').encode())
    block = [0] * (GW * GH)
    for y in range(10, 40):          # a wall at column 40, rows 10..39
        block[y * GW + 40] = 1
    mask = [0] * (GW * GH)
    for y in range(20, 24):          # a masked patch, columns 60..63, rows 20..23
        for x in range(60, 64):
            mask[y * GW + x] = 1
    with open(os.path.join(folder, name + '.mbk'), 'wb') as f:
        f.write(grid_bytes(block))
    with open(os.path.join(folder, name + '.mmk'), 'wb') as f:
        f.write(grid_bytes(mask))
    with open(os.path.join(folder, name + '.mjp'), 'w') as f:
        f.write('1\n7 70 20')        # jump id 7 at cell (70, 20)
    return folder


def recording_mapmgr(claim=True):
    """Installs a "mapmgr" module that records its calls."""
    m = types.ModuleType('mapmgr')
    m.calls = []
    def rec(name):
        def f(*args):
            m.calls.append((name,) + args)
            return claim if name == 'MapTouchBegan' else None
        return f
    for n in ('OnMapLoading', 'MapTouchBegan', 'MapTouchMoved', 'MapTouchEnded', 'MapTouchCancelled',
              'MapUpdatePos', 'HeroUpdatePos', 'HeroWalkInJump', 'HeroWalkTo'):
        setattr(m, n, rec(n))
    sys.modules['mapmgr'] = m
    return m


class Checks:
    def __init__(self, name):
        self.name, self.failures = name, []

    def check(self, what, got, want):
        if got != want:
            self.failures.append('%s: got %r, want %r' % (what, got, want))

    def true(self, what, cond):
        if not cond:
            self.failures.append(what)

    def done(self):
        for f in self.failures:
            print('FAIL ' + f)
        if self.failures:
            sys.exit(1)
        print('%s: all checks passed' % self.name)
