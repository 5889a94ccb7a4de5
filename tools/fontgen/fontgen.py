#!/usr/bin/env python3
"""fontgen: writes strikes.ttf, a tiny TrueType font for the label tests and the font fuzz seeds.

    fontgen.py OUTFILE

One glyph, "A": an outline square (units per em 1000) and embedded bitmap strikes of 8 x 8 pixels
at 8 ppem (1 bit a pixel), 10 ppem (2 bits), 12 ppem (4 bits) and 14 ppem (8 bits). Every row of
a strike holds the same columns, grey levels that read as alpha 0, 85, 170, 255, 255, 170, 85, 0
(1 bit: 0, 255 x 6, 0), so a test can tell a pixel mode read at the wrong depth. Only the Python
standard library is used.
"""
import struct
import sys

STRIKES = [(8, 1), (10, 2), (12, 4), (14, 8)]   # (ppem, bits per pixel)
SIZE = 8                                        # glyph bitmap width and height
ADVANCE = 9


def levels(depth):
    top = (1 << depth) - 1
    if depth == 1:
        return [0, 1, 1, 1, 1, 1, 1, 0]
    return [0, top // 3, 2 * top // 3, top, top, 2 * top // 3, top // 3, 0]


def bitmap_row(depth):
    """One row, byte-aligned, first pixel in the high bits (EBDT image format 1)."""
    bits = 0
    for v in levels(depth):
        bits = (bits << depth) | v
    nbits = SIZE * depth
    nbytes = (nbits + 7) // 8
    bits <<= nbytes * 8 - nbits
    return bits.to_bytes(nbytes, "big")


def eblc_ebdt():
    ebdt = bytearray(struct.pack(">I", 0x00020000))
    subtables = []
    for ppem, depth in STRIKES:
        offset = len(ebdt)
        # small glyph metrics: height, width, bearingX, bearingY, advance; then the rows
        ebdt += struct.pack(">BBbbB", SIZE, SIZE, 0, SIZE, ADVANCE) + bitmap_row(depth) * SIZE
        subtables.append((offset, len(ebdt) - offset))
    header = 8
    sizes = 48 * len(STRIKES)
    eblc = bytearray(struct.pack(">II", 0x00020000, len(STRIKES)))
    arrays = bytearray()
    records = bytearray()
    for (ppem, depth), (offset, length) in zip(STRIKES, subtables):
        array_at = header + sizes + len(arrays)
        # one index subtable array entry (glyph 1 only), then the format 1 subtable itself
        sub = struct.pack(">HHI", 1, 1, offset) + struct.pack(">II", 0, length)
        block = struct.pack(">HHI", 1, 1, 8) + sub
        arrays += block
        line = struct.pack(">bbBbbbbbbbbb", SIZE, 0, ADVANCE, 1, 0, 0, 0, 0, SIZE, 0, 0, 0)
        records += struct.pack(">IIII", array_at, len(block), 1, 0) + line + line
        records += struct.pack(">HHBBBb", 1, 1, ppem, ppem, depth, 1)
    eblc += records + arrays
    return bytes(eblc), bytes(ebdt)


def glyf_loca():
    # glyph 0 (.notdef) empty; glyph 1 a square 100..900 x 0..800, four on-curve points
    xs, ys = [100, 900, 900, 100], [0, 0, 800, 800]
    g = struct.pack(">hhhhh", 1, 100, 0, 900, 800) + struct.pack(">HH", 3, 0) + bytes([1] * 4)
    px = py = 0
    for x in xs:
        g += struct.pack(">h", x - px)
        px = x
    for y in ys:
        g += struct.pack(">h", y - py)
        py = y
    g += b"\0" * (-len(g) % 4)
    loca = struct.pack(">III", 0, 0, len(g))
    return g, loca


def cmap():
    # format 4: 'A' -> glyph 1, then the closing 0xFFFF segment
    segs = [(0x41, 0x41, 1 - 0x41), (0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 4, 1, 0)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segs) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    sub += b"".join(struct.pack(">h", d if d < 0x8000 else d - 0x10000) for _, _, d in segs)
    sub += b"\0\0" * n
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name():
    family = "Strikes".encode("utf-16-be")
    return struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(family), 0) + family


def font():
    eblc, ebdt = eblc_ebdt()
    glyf, loca = glyf_loca()
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       0, 0, 1000, 800, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 1000, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0,
                       2)
    hmtx = struct.pack(">HhHh", 500, 0, 1000, 100)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"EBDT": ebdt, b"EBLC": eblc, b"cmap": cmap(), b"glyf": glyf, b"head": head, b"hhea": hhea,
              b"hmtx": hmtx, b"loca": loca, b"maxp": maxp, b"name": name(), b"post": post}
    tags = sorted(tables)
    out = bytearray(struct.pack(">IHHHH", 0x00010000, len(tags), 128, 3, len(tags) * 16 - 128))
    offset = 12 + 16 * len(tags)
    body = bytearray()
    for tag in tags:
        data = tables[tag]
        padded = data + b"\0" * (-len(data) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        out += tag + struct.pack(">III", checksum, offset + len(body), len(data))
        body += padded
    return bytes(out + body)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: fontgen.py OUTFILE\n")
        return 2
    with open(sys.argv[1], "wb") as f:
        f.write(font())
    return 0


if __name__ == "__main__":
    sys.exit(main())
