#!/usr/bin/env python3
"""gamerun --watch: a changed script file restarts the script world (its state starts afresh) and
names what was reloaded; a file that does not compile is reported and the game keeps running its
scripts until the file is fixed.

Usage: watch_test.py GAMERUN
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

GAMERUN = sys.argv[1]

MAIN = '''import state
VERSION = %d


def Start():
    state.starts += 1
    print('start version %%d, starts %%d' %% (VERSION, state.starts), flush=True)


def Loop(elapsed):
    return 1 if VERSION == 3 else 0
'''

failures = []
scratch = tempfile.mkdtemp(prefix='watch_test_')
lines = queue.Queue()
seen = []


def wait_for(text, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        try:
            line = lines.get(timeout=0.2)
        except queue.Empty:
            continue
        seen.append(line)
        if text in line:
            return True
    failures.append('no %r within %ds' % (text, timeout))
    return False


def write(name, text):
    path = os.path.join(scratch, name)
    with open(path, 'w') as f:
        f.write(text)
    # a distinct modification time even on a coarse clock
    st = os.stat(path)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 1000000))


proc = None
try:
    write('init.py', '')
    write('state.py', 'starts = 0\n')
    write('main.py', MAIN % 1)
    proc = subprocess.Popen([GAMERUN, '--quiet', '--realtime', '--watch', '--frames', '6000', scratch],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    threading.Thread(target=lambda: [lines.put(l.decode('utf-8', 'replace')) for l in proc.stdout],
                     daemon=True).start()
    if wait_for('start version 1, starts 1'):
        write('main.py', MAIN % 2)
        wait_for('watch: reloaded main.py')
        wait_for('start version 2, starts 1')  # the restart reset the module state
        write('main.py', 'def Start(:\n')
        wait_for('watch: main.py has an error')
        wait_for('SyntaxError')
        time.sleep(1.0)
        if proc.poll() is not None:
            failures.append('the game stopped on the syntax error')
        if any('start version' in l for l in list(lines.queue)):
            failures.append('the broken file restarted the script world')
        write('main.py', MAIN % 3)
        wait_for('start version 3, starts 1')
    rc = proc.wait(timeout=30)
    if rc != 0:
        failures.append('gamerun exited %d' % rc)
finally:
    if proc and proc.poll() is None:
        proc.kill()
        proc.wait()
    shutil.rmtree(scratch, ignore_errors=True)

for f in failures:
    print('FAIL ' + f)
if failures:
    print('--- output ---\n' + ''.join(seen))
    sys.exit(1)
print('watch: all checks passed')
