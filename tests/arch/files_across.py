"""Files other machines read are the same bytes whatever architecture wrote them, and each build
reads what the other wrote: pack archives and their element lists, script packs, pack patches,
voice clips and WAVs, map answers and drawings, sproto bundles and messages, screenshots, the
user-data store and the speech token cache (Config/vrtoken.ini). Both builds' own tools write each
file from the same input; the files are compared byte for byte, then each build's reader reads the
other's. Skips (77) when the other build is not there.
    files_across.py THIS_BUILD OTHER_BUILD SOURCE_DIR
"""
import http.server, math, os, re, shutil, struct, subprocess, sys, tempfile, threading, time, wave, zlib

this, other, src = (os.path.abspath(a) for a in sys.argv[1:4])
TOOLS = ['pkgtool', 'voicetool', 'sprotoc', 'maptool', 'gamerun']
if not all(os.path.exists(os.path.join(other, 'bin', t)) for t in TOOLS):
    print('skipped: no other build with its tools at %s' % other)
    sys.exit(77)

# Both builds draw with the same rasteriser (softpipe, which the ARM builds use under the emulator),
# so a screenshot that differs is the architecture's doing.
os.environ['GALLIUM_DRIVER'] = 'softpipe'
tmp = tempfile.mkdtemp(prefix='files_across_')
failures = []
BUILDS = {'this': this, 'other': other}


# The clip masks are random by design; both builds draw them from one seed here, so that their
# clips can be compared byte for byte.
os.environ['VOICETOOL_SEED'] = '20270104'


def run(build, tool, *args, cwd=None, env=None):
    r = subprocess.run([os.path.join(BUILDS[build], 'bin', tool)] + list(args), capture_output=True, cwd=cwd,
                       timeout=300, env=env)
    if r.returncode != 0:
        failures.append('%s %s %s: exit %d: %s' % (build, tool, ' '.join(args), r.returncode,
                                                    r.stderr.decode(errors='replace')[-400:]))
    return r.stdout.decode(errors='replace')


def out(build, *parts):
    d = os.path.join(tmp, build, *parts[:-1])
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, parts[-1])


def folder(build, *parts):
    d = os.path.join(tmp, build, *parts)
    os.makedirs(d, exist_ok=True)
    return d


def same_bytes(what, *parts):
    a, b = out('this', *parts), out('other', *parts)
    if not (os.path.exists(a) and os.path.exists(b)):
        failures.append('%s: %s missing' % (what, os.path.join(*parts)))
        return
    # An element list names the time it was packed (the clock, not the architecture).
    unclocked = lambda p: re.sub(rb'PackTime:[^\t]*', b'PackTime:', open(p, 'rb').read())
    if unclocked(a) != unclocked(b):
        failures.append('%s: %s differs between the builds' % (what, os.path.join(*parts)))


def same_text(what, a, b):
    if a != b:
        failures.append('%s: the builds answer differently:\n%s\n---\n%s' % (what, a[-600:], b[-600:]))


def png(path, w, h, pixel):
    rows = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def tone(path, rate, seconds):
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        n = int(rate * seconds)
        w.writeframes(b''.join(struct.pack('<h', int(9000 * math.sin(i * 0.07) * math.sin(i * 0.0011)))
                               for i in range(n)))


# The input both builds start from: files with fixed times, so the element lists agree.
root = os.path.join(tmp, 'in')
for name, data in [('ui/a.bin', bytes(range(256)) * 3), ('ui/b.txt', '长安 map\n'.encode()),
                   ('ui/deep/c.png', b''), ('scripts/main.py', b'x = 1\nprint("main", x)\n')]:
    p = os.path.join(root, name)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    open(p, 'wb').write(data or b'\x89PNG-not-really' * 50)
    os.utime(p, (1700000000, 1700000000))
newer = os.path.join(tmp, 'in2')
shutil.copytree(root, newer)
open(os.path.join(newer, 'ui/a.bin'), 'wb').write(bytes(range(255, -1, -1)) * 2)
os.utime(os.path.join(newer, 'ui/a.bin'), (1700000500, 1700000500))
png(os.path.join(tmp, 'sprite.png'), 64, 48, lambda x, y: (x * 4, y * 5, 255 - x * 3, 255))
tone(os.path.join(tmp, 'speech8k.wav'), 8000, 1.5)
tone(os.path.join(tmp, 'speech16k.wav'), 16000, 1.0)
sample_map = os.path.join(src, 'tests/map/data/sample')

for b in BUILDS:
    run(b, 'pkgtool', 'create', out(b, 'ui.pkg'), root, 'ui')
    run(b, 'pkgtool', 'create', out(b, 'ui2.pkg'), newer, 'ui')
    run(b, 'pkgtool', 'diff', out(b, 'patch.pkg'), out(b, 'ui.pkg'), out(b, 'ui2.pkg'))
    run(b, 'pkgtool', 'scriptpack', out(b, 'Script.pkg'), os.path.join(root, 'scripts'))
    run(b, 'voicetool', 'encode', os.path.join(tmp, 'speech8k.wav'), out(b, 'speech.clip'))
    run(b, 'voicetool', 'pcm8k', os.path.join(tmp, 'speech16k.wav'), out(b, 'pcm8k.wav'))
    run(b, 'sprotoc', os.path.join(src, 'tests/sproto/book.sproto'), out(b, 'book.spb'))
    run(b, 'maptool', 'draw', sample_map, out(b, 'map.png'), '100', '100', '550', '230')
    run(b, 'gamerun', '--quiet', '--script', os.path.join(src, 'tests/arch/files.py'), 'write', folder(b, 'script'),
        out(b, 'book.spb'), os.path.join(tmp, 'sprite.png'))
for kind, name in [('pack archive', 'ui.pkg'), ('element list', 'ui.pkg.txt'), ('pack patch', 'patch.pkg'),
                   ('patch element list', 'patch.pkg.txt'), ('script pack', 'Script.pkg'), ('voice clip', 'speech.clip'),
                   ('8 kHz WAV', 'pcm8k.wav'), ('sproto bundle', 'book.spb'), ('map drawing', 'map.png')]:
    same_bytes(kind, name)
same_bytes('sproto message', 'script', 'msg0.bin')
same_bytes('sproto message', 'script', 'msg1.bin')
same_bytes('screenshot', 'script', 'shot.png')

# Each build reads what the other wrote, and answers as it does for its own.
for reader, writer in [('this', 'other'), ('other', 'this')]:
    mine, theirs = folder(reader) + '/', folder(writer) + '/'
    same_text('pack list', run(reader, 'pkgtool', 'list', mine + 'ui.pkg'), run(reader, 'pkgtool', 'list', theirs + 'ui.pkg'))
    run(reader, 'pkgtool', 'update', out(reader, 'from_' + writer, 'ui2.pkg'), theirs + 'ui.pkg', theirs + 'patch.pkg')
    run(reader, 'pkgtool', 'extract', out(reader, 'from_' + writer, 'ui2.pkg'), folder(reader, 'from_' + writer, 'x'))
    for name in ['ui/a.bin', 'ui/b.txt', 'ui/deep/c.png']:
        got = out(reader, 'from_' + writer, 'x', name)
        if not os.path.exists(got) or open(got, 'rb').read() != open(os.path.join(newer, name), 'rb').read():
            failures.append('%s reading %s\'s patched archive: %s differs' % (reader, writer, name))
    same_text('script pack list', run(reader, 'pkgtool', 'list', mine + 'Script.pkg'),
              run(reader, 'pkgtool', 'list', theirs + 'Script.pkg'))
    run(reader, 'voicetool', 'decode', theirs + 'speech.clip', out(reader, 'from_' + writer, 'speech.wav'))
    run(reader, 'voicetool', 'decode', mine + 'speech.clip', out(reader, 'own', 'speech.wav'))
    a, b = out(reader, 'from_' + writer, 'speech.wav'), out(reader, 'own', 'speech.wav')
    if not (os.path.exists(a) and os.path.exists(b) and open(a, 'rb').read() == open(b, 'rb').read()):
        failures.append('%s decodes %s\'s clip into another WAV' % (reader, writer))
    same_text('messages', run(reader, 'gamerun', '--quiet', '--script', os.path.join(src, 'tests/arch/files.py'), 'read',
                              theirs + 'script', theirs + 'book.spb'),
              run(reader, 'gamerun', '--quiet', '--script', os.path.join(src, 'tests/arch/files.py'), 'read',
                  mine + 'script', mine + 'book.spb'))
# Map files are read the same way: the same answers about one map.
same_text('map info', run('this', 'maptool', 'info', sample_map), run('other', 'maptool', 'info', sample_map))
same_text('map route', run('this', 'maptool', 'route', sample_map, '100', '100', '400', '100'),
          run('other', 'maptool', 'route', sample_map, '100', '100', '400', '100'))

# The user-data store: the host keeps it, its text is the library's DES. Each build writes one;
# the two are the same bytes, each build reads the other's, and the desktop host's own store code
# (when a Java runtime and the host's jar are there) reads both and writes one that both read.
FILES_PY = os.path.join(src, 'tests/arch/files.py')
for b in BUILDS:
    run(b, 'gamerun', '--quiet', '--script', FILES_PY, 'store-write', out(b, 'UserData.store'))
same_bytes('user-data store', 'UserData.store')
for reader, writer in [('this', 'other'), ('other', 'this')]:
    run(reader, 'gamerun', '--quiet', '--script', FILES_PY, 'store-read', out(writer, 'UserData.store'))
from user_data import KEY1, KEY2, USER_DATA
KEYS = [KEY1, KEY2]
jar = next((j for j in (os.path.join(BUILDS[b], 'host', 'host.jar') for b in BUILDS) if os.path.exists(j)), None)
java = shutil.which('java')
if jar and java:
    hexed = lambda t: t.encode().hex()
    def host_store(*args):
        r = subprocess.run([java, '-cp', jar, os.path.join(src, 'tests/arch/StoreAcross.java')] + list(args),
                           capture_output=True, timeout=300)
        if r.returncode != 0:
            failures.append('the host\'s store %s: exit %d: %s' % (args[0], r.returncode, r.stderr.decode()[-400:]))
        return r.stdout.decode()
    want = ''.join('%s =%s\n' % (hexed(n), hexed(v)) for n, v in USER_DATA)
    for b in BUILDS:
        same_text('the host reading the store %s wrote' % b,
                  host_store('read', out(b, 'UserData.store'), *KEYS, *[hexed(n) for n, _ in USER_DATA]), want)
    host_file = os.path.join(tmp, 'host', 'UserData.store')
    host_store('write', host_file, *KEYS, *[hexed(t) for pair in USER_DATA for t in pair])
    for b in BUILDS:
        run(b, 'gamerun', '--quiet', '--script', FILES_PY, 'store-read', host_file)
else:
    print('the host\'s own store code not run: no Java runtime or host jar')

# The speech token cache: each build fetches a token from a local stand-in of the service and
# caches it; the files differ only in the time they name (the clock's milliseconds modulo 2^32),
# which must be now. Each build then starts on the other's cache and takes its token as fresh.
TOKEN = '24.across0123456789abcdef'
class TokenService(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.answer(b'{"access_token":"%s","expires_in":2592000}' % TOKEN.encode())
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.answer(b'{"err_no":0,"err_msg":"success.","result":["across"]}')
    def answer(self, body):
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
service = http.server.ThreadingHTTPServer(('127.0.0.1', 0), TokenService)
threading.Thread(target=service.serve_forever, daemon=True).start()
env = dict(os.environ, LIBGAME_VR_TOKEN_URL='http://127.0.0.1:%d/token?grant_type=client_credentials' %
           service.server_port, LIBGAME_VR_URL='http://127.0.0.1:%d/vr' % service.server_port)
for b in BUILDS:
    work = folder(b, 'vr')
    before = int(time.time() * 1000)
    run(b, 'gamerun', '--quiet', '--work', work, '--script', FILES_PY, 'token-write', work, env=env)
    after = int(time.time() * 1000)
    cache = os.path.join(work, 'Config', 'vrtoken.ini')
    text = open(cache, 'rb').read().decode(errors='replace') if os.path.exists(cache) else ''
    m = re.fullmatch(r'(\d+) (.*)', text)
    if not m or m.group(2) != TOKEN:
        failures.append('%s token cache: %r' % (b, text))
    elif not (int(m.group(1)) - before) % 2**32 <= after - before:
        failures.append('%s token cache: time %s is not now (%d..%d modulo 2^32)' % (b, m.group(1), before % 2**32,
                                                                                     after % 2**32))
for reader, writer in [('this', 'other'), ('other', 'this')]:
    work = folder(reader, 'vr_from_' + writer, 'Config')
    shutil.copy(os.path.join(folder(writer, 'vr'), 'Config', 'vrtoken.ini'), work)
    work = os.path.dirname(work)
    run(reader, 'gamerun', '--quiet', '--work', work, '--script', FILES_PY, 'token-read', work, TOKEN, env=env)
service.shutdown()

shutil.rmtree(tmp, ignore_errors=True)
for f in failures:
    print('FAIL', f)
print('%d kinds of file compared across %s and %s: %s' % (14, this, other, 'all the same' if not failures else
                                                          '%d failures' % len(failures)))
sys.exit(1 if failures else 0)
