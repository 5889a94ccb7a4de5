"""The demo's signed update end to end: the game (gamerun on the built demo package, whose
Config/update.pub is the build's key) downloads the update server's patch and its signature and
merges it only when it verifies. The build's signed patch merges; served again it is a replay and
refused; a patch with one byte changed, one signed with another key and one signed for an older
version are each refused, and each time the game still starts on its installed packs (the map
pack's copy keeps the package's bytes and the pack list loads). Exit status 0 when every check
passes.

Usage: signed_update_test.py GAMERUN PKGTOOL UPDATE_SERVER_PY BUILD
"""
import os
import shutil
import subprocess
import sys
import tempfile

gamerun, pkgtool, server_py, build = sys.argv[1:5]
assets = os.path.join(build, 'examples/demo/package/assets')
signed = os.path.join(build, 'examples/demo/update')
demo_key = os.path.join(build, 'examples/demo/update-key/demo.key')
PATCH = 'map-patch.pkg'
failures = []


def tool(*args):
    r = subprocess.run([pkgtool] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise SystemExit('pkgtool %s failed: %s' % (' '.join(args), r.stdout.decode('utf-8', 'replace')))


def serve(folder):
    p = subprocess.Popen([sys.executable, server_py, '--dir', folder], stdout=subprocess.PIPE, text=True)
    port = int(p.stdout.readline().rsplit(':', 1)[-1])
    return p, 'http://127.0.0.1:%d' % port


def play(work, folder):
    """Runs the demo until it ends by itself (no game server: it shows its screen and ends)."""
    p, url = serve(folder)
    try:
        env = dict(os.environ, DEMO_UPDATE_SERVER=url, SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER='dummy')
        for k in ('GAME_SERVER', 'DEMO_SESSION', 'DEMO_AUTOPLAY'):
            env.pop(k, None)
        r = subprocess.run([gamerun, '--assets', assets, '--work', work, '--frames', '900', '--expect-end'], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return r.returncode, r.stdout.decode('utf-8', 'replace')
    finally:
        p.terminate()
        p.wait(5)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def check(what, work, folder, want, map_pack):
    rc, out = play(work, folder)
    if rc != 0:
        failures.append('%s: exit status %d' % (what, rc))
    for line in want + ['demo: done after']:
        if line not in out:
            failures.append('%s: no %r in the log' % (what, line))
    if 'update: no pack could be loaded' in out or 'Traceback' in out:
        failures.append('%s: the game did not start on its packs' % what)
    got = read(os.path.join(work, 'packs/map.pkg'))
    if got != map_pack:
        failures.append('%s: the installed map pack is not the one expected (%d bytes)' % (what, len(got)))
    if failures:
        print(out)


root = tempfile.mkdtemp(prefix='demo_signed_')
try:
    packaged = read(os.path.join(assets, 'packs/map.pkg'))
    refused = 'update: the patch could not be merged; the packs stay as they were'

    def variant(name, change):
        folder = os.path.join(root, name)
        os.makedirs(folder)
        for f in (PATCH, PATCH + '.txt', PATCH + '.sig'):
            if os.path.exists(os.path.join(signed, f)):
                shutil.copy(os.path.join(signed, f), os.path.join(folder, f))
        change(os.path.join(folder, PATCH))
        return folder

    def flip(patch):
        data = bytearray(read(patch))
        data[len(data) // 3] ^= 0x01
        with open(patch, 'wb') as f:
            f.write(data)

    def other_key(patch):
        tool('keygen', os.path.join(root, 'other.key'))
        tool('sign', patch, os.path.join(root, 'other.key'), '1.0.1', 'pack:map')

    changed = variant('changed', flip)
    foreign = variant('foreign', other_key)
    older = variant('older', lambda patch: tool('sign', patch, demo_key, '0.9.0', 'pack:map'))
    mismatch = 'update refused: the signature does not match the patch and the update key'
    for what, folder, reason in (('one byte changed', changed, mismatch), ('another key', foreign, mismatch),
                                 ('an older version', older,
                                  'update refused: version 0.9.0 of pack:map is not newer than the installed 1.0.0')):
        check(what, os.path.join(root, 'work-' + os.path.basename(folder)), folder, [reason, refused], packaged)

    # The build's patch: verified and merged; the same patch again is not even fetched: the game
    # sees from its signature that the version is the installed one (the library would refuse the
    # replay, as the older version above shows).
    work = os.path.join(root, 'work')
    rc, out = play(work, signed)
    merged = read(os.path.join(work, 'packs/map.pkg'))
    for line in ('update verified: version 1.0.1 for pack:map', 'update: patch merged (2 elements)'):
        if line not in out:
            failures.append('signed patch: no %r in the log' % line)
    if rc != 0 or merged == packaged:
        failures.append('signed patch: exit status %d, pack %s' % (rc, 'unchanged' if merged == packaged else 'merged'))
        print(out)
    check('the same patch again', work, signed,
          ['update: pack:map is at 1.0.1, the patch is for 1.0.1: nothing to merge'], merged)
finally:
    shutil.rmtree(root, ignore_errors=True)
print('\n'.join('FAIL ' + f for f in failures) or 'demo signed update: all checks passed')
sys.exit(1 if failures else 0)
