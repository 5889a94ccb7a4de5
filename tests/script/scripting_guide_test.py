#!/usr/bin/env python3
"""Every example of docs/SCRIPTING.md runs: each ```python block is a game's main.py, played by
gamerun until its Loop ends the game, with no script error printed. The map example finds a
generated map beside the scripts, the network example a local listener (GAME_SERVER).

Usage: scripting_guide_test.py GAMERUN GUIDE
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

GAMERUN, GUIDE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map', 'scripts'))
import mapworld  # noqa: E402  (the map tests' generated world)

blocks = re.findall(r'^```python\n(.*?)^```', open(GUIDE, encoding='utf-8').read(), re.M | re.S)
failures = []
if len(blocks) < 6:
    failures.append('only %d examples in %s' % (len(blocks), GUIDE))

listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(4)
threading.Thread(target=lambda: [listener.accept() for _ in range(4)], daemon=True).start()
env = dict(os.environ, GAME_SERVER='127.0.0.1:%d' % listener.getsockname()[1])

scratch = tempfile.mkdtemp(prefix='scripting_guide_')
try:
    for i, code in enumerate(blocks):
        folder = os.path.join(scratch, 'example%d' % i)
        os.makedirs(folder)
        with open(os.path.join(folder, 'init.py'), 'w') as f:
            f.write('')
        with open(os.path.join(folder, 'main.py'), 'w', encoding='utf-8') as f:
            f.write(code)
        if 'maps/' in code:
            mapworld.world(os.path.join(folder, 'maps'))
        p = subprocess.run([GAMERUN, '--frames', '600', '--expect-end', folder], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env, timeout=120)
        out = p.stdout.decode('utf-8', 'replace')
        first = code.splitlines()[0]
        if p.returncode != 0:
            failures.append('example %d (%s) exits %d:\n%s' % (i + 1, first, p.returncode, out))
        elif "<class '" in out or 'Error' in out.replace('ProgressBar', ''):
            failures.append('example %d (%s) printed an error:\n%s' % (i + 1, first, out))
finally:
    shutil.rmtree(scratch, ignore_errors=True)
    listener.close()

for f in failures:
    print('FAIL ' + f)
if failures:
    sys.exit(1)
print('scripting guide: %d examples ran' % len(blocks))
