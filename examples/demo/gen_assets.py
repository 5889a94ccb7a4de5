#!/usr/bin/python3
"""Writes the demo's application package assets: the installer's images, its version and
identity files. Plain zlib PNG writing, so that only the standard library is needed.

usage: gen_assets.py ASSETS_DIR VERSION
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def background(x, y):
    # A dusk sky over a line of hills.
    h = 640
    t = y / h
    hill = 470 + 40 * math.sin(x / 90.0) + 20 * math.sin(x / 37.0)
    if y > hill:
        return (30 + int(20 * t), 60 + int(30 * t), 40, 255)
    return (int(40 + 160 * t), int(30 + 80 * t), int(90 + 60 * (1 - t)), 255)


def splash(x, y):
    cx, cy, r = 200, 200, 150
    d = math.hypot(x - cx, y - cy)
    if d < r:
        k = 1 - d / r
        return (255, int(180 + 60 * k), int(60 * k), 255)
    if d < r + 12:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


def main():
    out, version = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(out, "Config"), exist_ok=True)
    write_png(os.path.join(out, "Default.png"), 1136, 640, background)
    write_png(os.path.join(out, "Splash.png"), 400, 400, splash)
    write_png(os.path.join(out, "NoticeBG.png"), 520, 36, lambda x, y: (0, 0, 0, 150))
    write_png(os.path.join(out, "ProgressBar_bg.png"), 480, 14, lambda x, y: (40, 40, 40, 255))
    write_png(os.path.join(out, "ProgressBar.png"), 480, 14,
              lambda x, y: (60 + x * 120 // 480, 200, 90, 255))
    with open(os.path.join(out, "Config", "update.ini"), "w", newline="") as f:
        f.write("Name=demo\r\nVersion=%s\r\n" % version)
    with open(os.path.join(out, "Config", "id.ad"), "w") as f:
        f.write("libgame demo package\n")


if __name__ == "__main__":
    main()
