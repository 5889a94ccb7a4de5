#!/usr/bin/python3
"""Writes the demo's application package assets: the installer's images, its version and
identity files. Plain zlib PNG writing, so that only the standard library is needed.

usage: gen_assets.py ASSETS_DIR VERSION
       gen_assets.py --notice UPDATE_DIR     the notice board the update server offers
       gen_assets.py --items DIR             DIR/data/items.xml: the item table (ids, names, kinds
                                             and descriptions of the items the server hands out),
                                             which the build packs into packs/data.pkg with the
                                             game schema (data/game.spb)
       gen_assets.py --npc DIR               DIR/npc/: the elder's sprite sheet (elder.png, four
                                             frames), its plist and its animation config
                                             (elder.xml: "idle" and "talk"), for packs/npc.pkg
       gen_assets.py --emote DIR             DIR/emote/smile.gif: the chat's animated emote (a
                                             GIF89a of four frames), for packs/emote.pkg
       gen_assets.py --movie DIR FFMPEG      DIR/movie/intro.mp4: the intro movie, drawn by
                                             FFmpeg's filters (MPEG-4), for packs/movie.pkg
       gen_assets.py --fx DIR                DIR/fx/hit.p3d: the sparks of a blow on the monster
                                             (a 3-D particle script), for packs/models.pkg
"""
import math
import os
import struct
import subprocess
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


ITEMS = [(101, '铁剑', 1, '铁匠铺打的剑，锋利耐用。'), (102, '木盾', 1, '挡得住野狼的一口。'),
         (201, '金创药', 2, '止血疗伤，回复五十点气血。'), (202, '回魂丹', 2, '起死回生的灵药。'),
         (301, '布衣', 3, '粗布缝的衣裳。')]
NOTICE = ['长安公告', '东门外的郊外有怪物出没，请结伴而行。', '今晚八点，城中广场放烟花。']


def write_items(out):
    os.makedirs(os.path.join(out, "data"), exist_ok=True)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<items>']
    lines += ['  <item id="%d" name="%s" kind="%d">%s</item>' % item for item in ITEMS]
    lines.append('</items>')
    with open(os.path.join(out, "data", "items.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


NPC_FRAME = (96, 128)          # one frame of the elder's sheet
NPC_FRAMES = 4


def elder(x, y):
    # The village elder: a blue robe, a face, a white beard whose tip and mouth move from frame
    # to frame (the "talk" animation plays them in turn).
    w, h = NPC_FRAME
    f, x = divmod(x, w)
    cx = w // 2
    if (x - cx) ** 2 + (y - 34) ** 2 < 20 ** 2:
        if 40 <= y <= 42 + 2 * f and abs(x - cx) < 6:
            return (90, 30, 30, 255)        # the mouth, open wider frame by frame
        if y > 40 and abs(x - cx) < 14 - f:
            return (245, 245, 245, 255)     # the beard
        return (235, 190, 150, 255)
    if 56 <= y < h - 4 and abs(x - cx) < 14 + (y - 56) // 3:
        return (40, 70, 160, 255)
    return (0, 0, 0, 0)


def write_npc(out):
    folder = os.path.join(out, "npc")
    os.makedirs(folder, exist_ok=True)
    w, h = NPC_FRAME
    write_png(os.path.join(folder, "elder.png"), w * NPC_FRAMES, h, elder)
    frames = "".join("<key>elder%d.png</key><dict><key>frame</key><string>{{%d,0},{%d,%d}}</string></dict>"
                     % (i, i * w, w, h) for i in range(NPC_FRAMES))
    with open(os.path.join(folder, "elder.plist"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>frames</key><dict>'
                + frames + '</dict><key>metadata</key><dict><key>format</key><integer>2</integer>'
                '<key>textureFileName</key><string>elder.png</string></dict></dict></plist>\n')
    talk = "".join('<F id="elder%d.png"/>' % i for i in (0, 1, 2, 3, 2, 1))
    with open(os.path.join(folder, "elder.xml"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Animations><Plist path="npc/elder.plist"/>'
                '<Anim name="idle" fps="2"><F id="elder0.png"/><F id="elder1.png"/></Anim>'
                '<Anim name="talk" fps="8">' + talk + '</Anim></Animations>\n')


EMOTE_SIZE = 36                # the emote's side in pixels
EMOTE_FRAMES = 4
EMOTE_DELAY = 15               # hundredths of a second a frame: the sprite plays it at 7 fps
# Its colours: 0 is the transparent one.
EMOTE_PALETTE = [(0, 0, 0), (250, 200, 40), (90, 50, 20), (200, 40, 40), (255, 255, 255), (0, 0, 0), (0, 0, 0),
                 (0, 0, 0)]


def smile(f, x, y):
    # A laughing face: the eyes close on the third frame, the mouth opens wider frame by frame.
    c = EMOTE_SIZE / 2 - 0.5
    d = math.hypot(x - c, y - c)
    if d > c:
        return 0
    if d > c - 2:
        return 2
    for ex in (c - 6, c + 6):
        if abs(x - ex) <= 1.5 and (abs(y - (c - 4)) <= (0.5 if f == 2 else 2.5)):
            return 2
    mouth = 2 + f
    if y >= c + 3 and y <= c + 3 + mouth and abs(x - c) <= 8 - (y - c - 3) * 0.6:
        return 3
    return 1


def lzw(pixels, min_size):
    """GIF's variable-width LZW of the colour indices, as sub-blocks."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    bits, nbits, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8

    put(clear)
    run = b''
    for p in pixels:
        grown = run + bytes([p])
        if grown in table:
            run = grown
            continue
        put(table[run])
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            put(clear)
            table = {bytes([i]): i for i in range(clear)}
            size, next_code = min_size + 1, end + 1
        run = bytes([p])
    put(table[run])
    put(end)
    if nbits:
        out.append(bits & 255)
    blocks = b''.join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return blocks + b'\x00'


def write_gif(path, size, frames, palette, delay, pixel):
    gif = b'GIF89a' + struct.pack('<HHBBB', size, size, 0xF0 | 2, 0, 0)   # global table of 8 colours
    gif += b''.join(bytes(c) for c in palette)
    gif += b'!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'                # loop forever
    for f in range(frames):
        # Disposal 2 (back to the background) and colour 0 transparent, for each frame.
        gif += b'!\xf9\x04' + struct.pack('<BHB', (2 << 2) | 1, delay, 0) + b'\x00'
        gif += b',' + struct.pack('<HHHHB', 0, 0, size, size, 0)
        gif += bytes([3]) + lzw([pixel(f, x, y) for y in range(size) for x in range(size)], 3)
    gif += b';'
    with open(path, 'wb') as out:
        out.write(gif)


def write_emote(out):
    folder = os.path.join(out, "emote")
    os.makedirs(folder, exist_ok=True)
    write_gif(os.path.join(folder, "smile.gif"), EMOTE_SIZE, EMOTE_FRAMES, EMOTE_PALETTE, EMOTE_DELAY, smile)


# The intro movie: a red dusk, the sun rising over dark hills and the game's title fading in,
# drawn by FFmpeg's filters (no art file) and coded as MPEG-4, which the video player decodes.
MOVIE_SIZE = (568, 320)        # half the design size: the player scales it to the screen
MOVIE_SECONDS = 2.5
MOVIE_RATE = 25
MOVIE_TITLE = '长安奇遇'
MOVIE_FONT = 'WenQuanYi Micro Hei'


def write_movie(out, ffmpeg):
    folder = os.path.join(out, "movie")
    os.makedirs(folder, exist_ok=True)
    w, h = MOVIE_SIZE
    sun = 'lt(hypot(X-%d,Y-(%d-60*T)),40)' % (w // 2, h - 90)
    hill = 'gt(Y,%d+14*sin(X/37)+8*sin(X/13))' % (h - 84)
    sky = "geq=r='if(%s,40,if(%s,250,150+60*Y/%d))':g='if(%s,30,if(%s,200,30+40*Y/%d))':b='if(%s,50,if(%s,80,50))'" % (
        hill, sun, h, hill, sun, h, hill, sun)
    title = ("drawtext=font='%s':text='%s':fontsize=56:fontcolor=white:x=(w-text_w)/2:y=60:alpha='min(1,t/1.2)'"
             % (MOVIE_FONT, MOVIE_TITLE))
    graph = 'color=c=black:s=%dx%d:r=%d:d=%s,format=gbrp,%s,%s' % (w, h, MOVIE_RATE, MOVIE_SECONDS, sky, title)
    subprocess.check_call([ffmpeg, '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', graph,
                           '-fflags', '+bitexact', '-flags', '+bitexact', '-c:v', 'mpeg4', '-q:v', '5',
                           '-pix_fmt', 'yuv420p', os.path.join(folder, 'intro.mp4')])


# The sparks of a blow: a short burst from a small ball, flying out every way, falling and
# cooling from yellow to red as they shrink (docs/particles3d.md).
HIT_SPARKS = """system hit
{
    quota 80
    blend additive
    emitter sphere
    {
        rate 600
        duration 0.08
        life 0.35 0.6
        speed 100 200
        spread 180
        size 14 22
        colour 1 0.9 0.35 1
        radius 8
    }
    affector gravity { force 0 -260 0 }
    affector colour { time 0 colour 1 0.95 0.5 1  time 0.5 colour 1 0.5 0.15 0.9  time 1 colour 0.9 0.15 0.1 0 }
    affector scale { rate -12 }
}
"""


def write_fx(out):
    os.makedirs(os.path.join(out, "fx"), exist_ok=True)
    with open(os.path.join(out, "fx", "hit.p3d"), "w", encoding="utf-8") as f:
        f.write(HIT_SPARKS)


def main():
    if sys.argv[1] == "--notice":
        os.makedirs(sys.argv[2], exist_ok=True)
        with open(os.path.join(sys.argv[2], "notice.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(NOTICE) + "\n")
        return
    if sys.argv[1] == "--npc":
        write_npc(sys.argv[2])
        return
    if sys.argv[1] == "--emote":
        write_emote(sys.argv[2])
        return
    if sys.argv[1] == "--movie":
        write_movie(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] == "--fx":
        write_fx(sys.argv[2])
        return
    if sys.argv[1] == "--items":
        write_items(sys.argv[2])
        return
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
