#!/usr/bin/env python3
"""gamerun --watch: a changed script file restarts the script world (its state starts afresh) and
names what was reloaded; a file that does not compile is reported and the game keeps running its
scripts until the file is fixed.

Usage: watch_test.py GAMERUN
"""
import os
import queue
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from watchrun import Watched, report  # noqa: E402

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
run = Watched('watch_test_')
scratch = run.scratch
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


with run:
    write('init.py', '')
    write('state.py', 'starts = 0\n')
    write('main.py', MAIN % 1)
    proc = run.start([GAMERUN, '--quiet', '--realtime', '--watch', '--frames', '6000', scratch], lines.put)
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
    run.expect_exit(30, 'gamerun', failures)

report('watch', failures, seen)
