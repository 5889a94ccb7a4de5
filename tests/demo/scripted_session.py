"""The demo's scripted session through the Java host against the game server: every step is
logged in order, the summary is printed, the game ends by itself with exit status 0, and the
step screenshots show the login panel, the inventory pages, the chat panel and the fight with the
monster where they belong; the server's log has the jumps, the blows and the monster's death.

Usage: scripted_session.py PLAY_PY BUILD
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

play, build = sys.argv[1:3]


def read_png(path):
    """(width, height, rows of RGBA tuples' bytes) of an 8-bit RGB or RGBA PNG."""
    data = open(path, 'rb').read()
    pos, idat, w = 8, b'', 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
            bpp = {6: 4, 2: 3}[ctype]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, rows


def pixel(img, x, y):
    """The colour at window pixel (x, y), origin top left."""
    w, h, bpp, rows = img
    return tuple(rows[y][x * bpp:x * bpp + 3])


HERO_FACE = (235, 190, 150)    # the hero model's face, drawn opaque
EMOTE_FACE = (250, 200, 40)    # the chat emote's face
EMOTE_PIXELS = 300             # of its about 700 in a 36-pixel circle
CHAT_AREA = (10, 400, 490, 620)   # the chat panel in window pixels: left, top, right, bottom
# The fight: the monster stands east of the house (server home 2050,1620: window 988,480 from
# where the hero stands), roaming up to 30 pixels; its body and legs (tools/modelgen, drawn
# unlit), the damage number over its head and the sparks of the blow are looked for in a box
# around it.
MONSTER_BOX = (880, 300, 1100, 510)         # left, top, right, bottom (window pixels)
MONSTER_BODY = (130, 70, 50)
MONSTER_LEGS = (90, 50, 40)
DAMAGE_COLOUR = (255, 60, 40)


def mean(values):
    return sum(values) / len(values)


def is_spark(c):
    return c[0] >= 245 and c[1] >= 170 and c[2] < 235


def found(img, test, box=MONSTER_BOX):
    """The window pixels in box whose colour passes test."""
    left, top, right, bottom = box
    return [(x, y) for y in range(top, bottom) for x in range(left, right) if test(pixel(img, x, y))]


def near(c, want, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


assets = os.path.join(build, 'examples/demo/package/assets')
# What must stay loose in the package: the installation screen's images (shown before the work
# folder and its packs exist), its version and identity files, the update key (read from the
# package only, so that no pack an update changes can replace it) and the script pack.
HOST_FILES = {'Default.png', 'Splash.png', 'NoticeBG.png', 'ProgressBar_bg.png', 'ProgressBar.png',
              'Config/update.ini', 'Config/id.ad', 'Config/update.pub', 'Script/Script.pkg', 'Script/Script.pkg.txt'}


def loose_files(folder):
    """The files under folder, as '/'-separated names relative to it."""
    found = []
    for top, _, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, f), folder).replace(os.sep, '/') for f in files]
    return found


def pack_elements(folder):
    """The element names of the packs in folder/packs, from the element lists beside them."""
    names = set()
    for listing in glob.glob(os.path.join(folder, 'packs', '*.pkg.txt')):
        for line in open(listing, encoding='utf-8', errors='replace').read().splitlines()[2:]:
            names.update(f[1:].replace('\\', '/') for f in line.split('\t') if f.startswith('\\'))
    return names


root = tempfile.mkdtemp(prefix='demo_session_')
failures = []
out = out2 = log = ''
try:
    run = subprocess.run([sys.executable, play, '--build', build, '--work', os.path.join(root, 'work'), '--out', root],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=160)
    out = run.stdout.decode('utf-8', 'replace')
    if run.returncode != 0:
        failures.append('exit status %d' % run.returncode)
    at = 0
    # The update patch (a changed tile and a new text) is verified and merged before the map loads.
    for line in ('update verified: version 1.0.1 for pack:map', 'update: patch merged (2 elements)',
                 'items: 5 items from data/items.xml',
                 # The intro movie on the first start, shot while it plays, skipped by the first tap.
                 'intro: playing movie/intro.mp4', 'step 1: intro movie', 'intro: skipped by a touch',
                 'login: screen shown', 'step 2: login (勇者)', 'login: 勇者 logged in', 'step 3: map entered', 'map: hero walks to',
                 'step 4: walk ended', 'step 5: inventory (3 pages)',
                 # The bag's colour button dresses the hero in the palette's next shirt colour.
                 'map: hero in colours 1', 'step 6: colours (colour 1)', 'voice: recording', 'voice: uploaded to http',
                 'step 7: voice message', 'step 8: chat (一起去长安！[笑])',
                 # Through the town's gate to the outskirts and back, then behind the house.
                 'map: the hero stands on jump point 1 of changan', 'map entered: map 2 at 400,1000',
                 'map: jiaowai loading', 'map: jiaowai: first screenful loaded', 'step 9: map jiaowai',
                 'map: the hero stands on jump point 2 of jiaowai', 'map entered: map 1 at 1880,1560',
                 'step 10: map changan', 'map: hero behind the house (see-through)', 'step 11: behind the house',
                 # The notice board over HTTP, the screenshot offered to the share plug-in, and a
                 # notification scheduled at the end.
                 'notice: notice board read (3 lines)', 'step 12: notice board (长安公告)',
                 # A tap on the elder opens his dialogue: three pages in a scroll layer.
                 'step 13: dialogue (3 pages)',
                 # The monster east of the house, tapped until it dies: each blow the server tells
                 # shows at the hit clip's frame, then the death clip plays.
                 'monster: the hero strikes at 牛角怪', 'step 14: monster hit (牛角怪 -', 'step 15: monster hit',
                 'step 16: monster hit', 'monster: 牛角怪 slain by 勇者', 'step 17: monster hit (牛角怪 -',
                 ', 0 left)', 'monster: 牛角怪 falls', 'step 18: monster down (牛角怪)', 'photo: taken',
                 'photo: the share plug-in answers 0 (shared)', 'step 19: screenshot (shared)',
                 'Host: notification', 'step 20: notification (in 3600 s)',
                 'summary: ', 'demo: done after', 'demo: PurgeEngineVariable'):
        i = out.find(line, at)
        if i < 0:
            failures.append('missing (in order): ' + line)
        else:
            at = i + len(line)
    # The recogniser is told the demo's voice lines (examples/demo/phrases.txt): it hears the
    # sentence spoken, whole.
    if not re.search(r'step \d+: voice message \(meet me at the castle\)', out):
        failures.append('the voice message was not recognised as "meet me at the castle"')
    walked = re.search(r'walk ended: hero at (\d+),(\d+)', out)
    if not walked or (int(walked.group(1)), int(walked.group(2))) == (1280, 1280):
        failures.append('the hero did not move')
    summary = re.search(r'summary: (\d+) frames .* packets (\d+) sent, (\d+) received; tiles streamed (\d+); '
                        r'maps entered (\d+);', out)
    if not summary or min(int(g) for g in summary.groups()) == 0:
        failures.append('summary without frames, packets, tiles or maps')
    elif summary.group(5) != '3':
        failures.append('summary: %s maps entered, want 3' % summary.group(5))
    if not re.search(r'summary: .*; HTTP requests 1;', out):
        failures.append('summary without its one HTTP request')
    if not re.search(r'summary: .*; monsters fought 1;', out):
        failures.append('summary without the one monster fought')
    # Each blow takes health off until none is left: 100 in all.
    blows = [(int(d), int(h)) for d, h in re.findall(r'step \d+: monster hit \(牛角怪 -(\d+), (\d+) left\)', out)]
    left = [100 - sum(d for d, _ in blows[:i + 1]) for i in range(len(blows))]
    if not blows or [h for _, h in blows] != left or left[-1] != 0:
        failures.append('the blows %r do not wear the monster\'s 100 health down to 0' % blows)
    # The summary is the last line the scripts print before the game ends.
    if not re.search(r'summary: [^\n]*\n(?:[^\n]*\n)?demo: done after', out):
        failures.append('the summary is not the last line before the end')
    # Every asset ships in a pack: outside packs/ the package holds only what the host and the
    # installation screen read before any pack is open. The audio engine read every sound, and
    # the game copied nothing out of a pack into its work folder.
    for name in loose_files(assets):
        if name not in HOST_FILES and not re.fullmatch(r'packs/\w+\.pkg(\.txt)?', name):
            failures.append('loose in the package: ' + name)
    if 'SimpleAudioEngine: cannot' in out:
        failures.append('a sound could not be read from its pack')
    for name in set(loose_files(os.path.join(root, 'work'))) & pack_elements(assets):
        failures.append('copied out of a pack into the work folder: ' + name)
    # Nor do the scripts load one of the loose files: those are the host's.
    scripts = os.path.join(os.path.dirname(os.path.abspath(play)), 'scripts')
    for script in sorted(glob.glob(os.path.join(scripts, '*.py'))):
        text = open(script, encoding='utf-8').read()
        for name in sorted(HOST_FILES):
            if re.search(r"""['"]%s['"]""" % re.escape(name), text):
                failures.append('%s loads the loose %s' % (os.path.basename(script), name))
    if 'Error' in out or 'Traceback' in out:
        failures.append('a script error in the log')
    work = root
    shots = {}
    for name in ('demo-1-intro-movie.png', 'demo-2-login.png', 'demo-3-map-entered.png', 'demo-4-walk-ended.png',
                 'demo-5-inventory.png', 'demo-6-colours.png',
                 'demo-8-chat.png', 'demo-9-map-jiaowai.png', 'demo-10-map-changan.png', 'demo-11-behind-the-house.png',
                 'demo-12-notice-board.png', 'demo-13-dialogue.png', 'demo-14-monster-hit.png',
                 'demo-17-monster-hit.png', 'demo-18-monster-down.png'):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            failures.append('no screenshot ' + name)
            continue
        shots[name] = read_png(path)
    # (window x, y, colour): the login panel's body and its button; the bag's panel over the map;
    # the chat panel's body at the lower left and the two buttons at the lower right.
    expected = {
        # The intro movie fills the window (its 568 x 320 pictures scaled twice): the red sky at
        # the top, the rising sun in the middle (it covers that point for the movie's first second,
        # so a slow frame before the shot does not move it away), the dark hills at the foot.
        'demo-1-intro-movie.png': [(100, 40, (155, 33, 50)), (1000, 30, (155, 33, 50)), (568, 400, (250, 200, 80)),
                                   (100, 625, (40, 30, 50))],
        'demo-2-login.png': [(420, 300, (20, 24, 48)), (480, 410, (170, 60, 30)), (0, 0, None)],
        # Map tiles all over the view where the map came in and where the walk took it: grass.
        # The well of the patched tile (map 1408,1408) north-east of the hero at the centre.
        'demo-3-map-entered.png': [(900, 150, 'grass'), (300, 100, 'grass'), (1000, 450, 'grass'),
                                   (696, 192, (60, 110, 190))],
        'demo-4-walk-ended.png': [(900, 150, 'grass'), (1000, 400, 'grass')],
        # The hero's shirt red in the bag, blue once the colour button took the palette's colour 1.
        'demo-5-inventory.png': [(600, 150, (20, 24, 48)), (916, 600, (170, 60, 30)), (565, 265, (200, 40, 40))],
        'demo-6-colours.png': [(565, 265, (40, 40, 200))],
        'demo-8-chat.png': [(400, 600, (20, 24, 48)), (1100, 600, (170, 60, 30))],
        # The outskirts' dry grass, their yellow gate west of the hero (the camera stops at the
        # map's edge), the town's grass again, and the hero on the masked band behind the roof:
        # the roof below its feet and the map's colours through its face.
        'demo-9-map-jiaowai.png': [(900, 150, (110, 140, 60)), (1000, 450, (110, 140, 60)), (208, 300, (200, 200, 60))],
        'demo-10-map-changan.png': [(900, 150, 'grass'), (1000, 450, 'grass')],
        'demo-11-behind-the-house.png': [(560, 350, (150, 40, 40)), (567, 240, 'see-through')],
        # The notice board's panel at the top, over the map.
        'demo-12-notice-board.png': [(300, 140, (20, 24, 48)), (840, 40, (20, 24, 48))],
        # The dialogue panel in the middle, the elder's robe at the upper right and in the
        # portrait, and the close button grey (the first page is shown, not the last).
        'demo-13-dialogue.png': [(600, 370, (20, 24, 48)), (1028, 230, (40, 70, 160)), (350, 340, (40, 70, 160)),
                                 (752, 350, 'grey')],
    }
    for name, checks in expected.items():
        img = shots.get(name)
        if img is None:
            continue
        if img[:2] != (1136, 640):
            failures.append('%s is %dx%d' % (name, img[0], img[1]))
            continue
        for x, y, want in checks:
            got = pixel(img, x, y)
            if want == 'grass':
                if not (got[1] > got[0] + 30 and got[1] > got[2] + 30):
                    failures.append('%s: %r at %d,%d is not the map\'s grass' % (name, got, x, y))
            elif want == 'see-through':
                if near(got, HERO_FACE, 25):
                    failures.append('%s: the hero\'s face %r at %d,%d is opaque' % (name, got, x, y))
            elif want == 'grey':
                if max(got) - min(got) > 12 or max(got) < 40:
                    failures.append('%s: %r at %d,%d is not the grey of a disabled button' % (name, got, x, y))
            elif want is None:
                if got == (0, 0, 0):     # the login screen's background picture covers the window
                    failures.append('%s: nothing drawn at %d,%d' % (name, x, y))
            elif not near(got, want):
                failures.append('%s: %r at %d,%d, want about %r' % (name, got, x, y, want))
    # The chat line with the emote code shows the GIF's face (its yellow, nowhere else in the
    # chat panel) after the text, whichever row the line is on.
    chat = shots.get('demo-8-chat.png')
    if chat is not None and chat[:2] == (1136, 640):
        face = sum(1 for y in range(CHAT_AREA[1], CHAT_AREA[3]) for x in range(CHAT_AREA[0], CHAT_AREA[2])
                   if near(pixel(chat, x, y), EMOTE_FACE))
        if face < EMOTE_PIXELS:
            failures.append('demo-8-chat.png: no emote in the chat panel (%d pixels of its face)' % face)
    # The fight: at the first blow's frame the monster stands (legs under its body) with the
    # sparks on it and the damage over its head; the number of the last blow too; then it lies on
    # its side (legs beside its body) and the numbers are gone.
    for name in ('demo-14-monster-hit.png', 'demo-17-monster-hit.png', 'demo-18-monster-down.png'):
        img = shots.get(name)
        if img is None or img[:2] != (1136, 640):
            continue
        body = found(img, lambda c: near(c, MONSTER_BODY, 12))
        legs = found(img, lambda c: near(c, MONSTER_LEGS, 12))
        number = found(img, lambda c: near(c, DAMAGE_COLOUR, 40))
        if len(body) < 150 or len(legs) < 150:
            failures.append('%s: the monster is not drawn (%d, %d pixels of body, legs)' % (name, len(body), len(legs)))
            continue
        below = mean([y for _, y in legs]) - mean([y for _, y in body])
        beside = abs(mean([x for x, _ in legs]) - mean([x for x, _ in body]))
        if name.endswith('down.png'):
            if abs(below) > 10 or beside < 15 or number:
                failures.append('%s: the monster does not lie dead (legs %.0f below, %.0f beside its body; %d pixels '
                                'of a number)' % (name, below, beside, len(number)))
            continue
        if below < 15:
            failures.append('%s: the monster does not stand (legs %.0f below its body)' % (name, below))
        if len(number) < 20 or min(y for _, y in number) >= min(y for _, y in body):
            failures.append('%s: no damage number over the monster (%d pixels)' % (name, len(number)))
        sparks = found(img, is_spark)
        if name.endswith('14-monster-hit.png') and len(sparks) < 20:
            failures.append('%s: no sparks of the blow (%d pixels)' % (name, len(sparks)))
    log = open(os.path.join(root, 'demo-server.log'), encoding='utf-8').read()
    # A second start on the kept work folder: the patch is not merged again (its version is the
    # one recorded), the packs load without complaint and the game logs in as the same player.
    second = os.path.join(root, 'second')
    os.makedirs(second)
    again = subprocess.run([sys.executable, play, '--build', build, '--work', os.path.join(root, 'work'), '--out', second,
                            '--keep-work', '--autoplay'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    out2 = again.stdout.decode('utf-8', 'replace')
    if again.returncode != 0:
        failures.append('second start: exit status %d' % again.returncode)
    # The player's name came back from the protected user data, and the autoplay logs in with it.
    # The hero's colours chosen in the bag came back with it. The intro movie was seen: not again.
    for text in ('update: pack:map is at 1.0.1, the patch is for 1.0.1: nothing to merge', 'demo: welcome back, 勇者',
                 'intro: seen on an earlier start',
                 'map: hero in colours 1',
                 'login: 勇者 logged in', 'login: ready'):
        if text not in out2:
            failures.append('second start: no %r' % text)
    for text in ('patch merged', 'not match', 'Traceback', 'intro: playing'):
        if text in out2:
            failures.append('second start: %r in the log' % text)
    if 'GET /notice.txt' not in open(os.path.join(root, 'demo-update.log'), encoding='utf-8').read():
        failures.append('the update server was not asked for the notice board')
    shared = os.path.join(root, 'demo-shared.txt')
    if not os.path.exists(shared) or not re.search(r'^image=.*photo\.png$', open(shared, encoding='utf-8').read(), re.M):
        failures.append('the share plug-in was not offered the screenshot')
finally:
    shutil.rmtree(root, ignore_errors=True)
for text in ('login 勇者', '勇者 entered map 1', '勇者 moves to', '勇者 says 一起去长安！',
             '勇者 jumps from map 1 to map 2 (jump 1)', '勇者 entered map 2', '勇者 jumps from map 2 to map 1 (jump 2)'):
    if text not in log:
        failures.append('no %r in the server log' % text)
# The server dealt the blows and logged them, the last one taking what health was left, then the death.
attacks = re.findall(r'勇者 attacks 牛角怪 \(900\): (\d+) damage, (\d+) left', log)
death = log.find('牛角怪 (900) dies, slain by 勇者')
if len(attacks) != 4 or attacks[-1][1] != '0' or death < log.rfind('勇者 attacks'):
    failures.append('the server log has %d blows (%r) and the death at %d' % (len(attacks), attacks, death))
if failures:
    print(out)
    print(out2)
    print(log)
    print('\n'.join('FAIL ' + f for f in failures))
    sys.exit(1)
print('demo scripted session: all checks passed')
