#!/usr/bin/env python3
"""The desktop host's --watch-scripts (what `make run WINDOW=1` passes): a saved script is packed
into the game's Script.pkg and the game restarts with it; a file that does not compile is
reported and the game keeps running its scripts until the file is fixed.

Usage: watch_scripts_test.py JAR LIBGAME PACKAGE PKGTOOL
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from watchrun import Watched, report  # noqa: E402

JAR, LIB, PACKAGE, PKGTOOL = sys.argv[1:5]
MAIN = '''import EObject
VERSION = %d


def Start():
    EObject.CDirector.GetInstance().RunWithScene(EObject.CScene())
    print('start version', VERSION, flush=True)


def Loop(elapsed):
    return VERSION == 3


def PurgeEngineVariable():
    pass
'''
failures = []
lines = []


def wait_for(text, timeout=40):
    end = time.time() + timeout
    while time.time() < end:
        if any(text in l for l in lines):
            return True
        time.sleep(0.2)
    failures.append('no %r within %ds' % (text, timeout))
    return False


def write(path, text):
    with open(path, 'w') as f:
        f.write(text)
    st = os.stat(path)  # a distinct modification time even on a coarse clock
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 1000000000))


run = Watched('watch_scripts_')
scratch = run.scratch
with run:
    src, package = os.path.join(scratch, 'src'), os.path.join(scratch, 'package')
    os.makedirs(src)
    shutil.copytree(PACKAGE, package)
    write(os.path.join(src, 'init.py'), '')
    main = os.path.join(src, 'main.py')
    write(main, MAIN % 1)
    subprocess.run([PKGTOOL, 'scriptpack', os.path.join(package, 'assets', 'Script', 'Script.pkg'), src],
                   check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER='dummy')
    for name in ('LD_PRELOAD', 'ASAN_OPTIONS'):
        if os.environ.get('LIBGAME_JAVA_' + name):
            env[name] = os.environ['LIBGAME_JAVA_' + name]
    proc = run.start(['java', '-cp', JAR, 'com.game.Launcher', '--lib', LIB, '--package', package,
                      '--work', os.path.join(scratch, 'work'), '--max-frames', '30000',
                      '--watch-scripts', src, '--pkgtool', PKGTOOL], lines.append, env=env)
    if wait_for('start version 1'):
        write(main, MAIN % 2)
        wait_for('watch: reloaded main.py')
        wait_for('start version 2')
        write(main, 'def Start(:\n')
        wait_for('watch: main.py has an error')
        time.sleep(1.5)
        if proc.poll() is not None:
            failures.append('the game stopped on the broken file')
        if sum('start version' in l for l in lines) != 2:
            failures.append('the broken file restarted the game')
        write(main, MAIN % 3)
        wait_for('start version 3')
    run.expect_exit(60, 'the host', failures)

report('watch_scripts', failures, lines)
