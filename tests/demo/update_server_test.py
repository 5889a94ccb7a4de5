"""The demo's update server: a patch file of its folder and its signature come back whole; names
that would leave the folder or pick a hidden file are 404, and the exit status says which case
failed.

Usage: update_server_test.py UPDATE_SERVER_PY
"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

server_py = sys.argv[1]
root = tempfile.mkdtemp(prefix='demo_update_')
folder = os.path.join(root, 'update')
os.makedirs(os.path.join(folder, 'sub'))
SIG = b'libgame update signature 1\nversion=1.0.1\npurpose=pack:map\nlist=signed\ned25519=' + b'0' * 128 + b'\n'
for name, data in (('map-patch.pkg', b'PK\x00patch' * 100), ('map-patch.pkg.sig', SIG), ('.hidden', b'h'),
                   ('sub/inner.pkg', b'i')):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
with open(os.path.join(root, 'secret.txt'), 'wb') as f:
    f.write(b'outside')
p = subprocess.Popen([sys.executable, server_py, '--dir', folder], stdout=subprocess.PIPE, text=True)
failures = []
try:
    port = int(p.stdout.readline().rsplit(':', 1)[-1])
    base = 'http://127.0.0.1:%d/' % port
    with urllib.request.urlopen(base + 'map-patch.pkg', timeout=5) as r:
        if r.status != 200 or r.read() != b'PK\x00patch' * 100:
            failures.append('map-patch.pkg did not come back whole')
    with urllib.request.urlopen(base + 'map-patch.pkg.sig', timeout=5) as r:
        if r.status != 200 or r.read() != SIG:
            failures.append('map-patch.pkg.sig did not come back whole')
    for path in ('../secret.txt', '%2e%2e/secret.txt', '.hidden', 'sub/inner.pkg', '', 'missing.pkg'):
        try:
            urllib.request.urlopen(base + path, timeout=5).read()
            failures.append('%r was served' % path)
        except urllib.error.HTTPError as e:
            if e.code != 404:
                failures.append('%r answered %d, want 404' % (path, e.code))
finally:
    p.terminate()
    p.wait(5)
    shutil.rmtree(root, ignore_errors=True)
print('\n'.join('FAIL ' + f for f in failures) or 'ok')
sys.exit(1 if failures else 0)
