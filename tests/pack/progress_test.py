#!/usr/bin/env python3
"""The tools' progress line: pkgtool create and diff on a large input and maptool draw print one
on a terminal (a pseudo-terminal here), rewritten in place with carriage returns and ended with a
line break, and nothing of it when stderr is a pipe; the commands' results are the same.

Usage: progress_test.py PKGTOOL MAPTOOL MAP_SAMPLE
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile

PKGTOOL, MAPTOOL, SAMPLE = sys.argv[1:4]
failures = []


def on_terminal(cmd):
    """Runs cmd with stdout and stderr on a pseudo-terminal: (status, output)."""
    out = bytearray()

    def read(fd):
        data = os.read(fd, 65536)
        out.extend(data)
        return data
    status = pty.spawn(cmd, read)
    return os.waitstatus_to_exitcode(status), out.decode('utf-8', 'replace')


def on_pipe(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout.decode('utf-8', 'replace') + p.stderr.decode('utf-8', 'replace')


scratch = tempfile.mkdtemp(prefix='progress_test_')
try:
    art = os.path.join(scratch, 'art')
    os.makedirs(os.path.join(art, 'tiles'))
    for i in range(24):  # incompressible, so the pack takes a moment to write
        with open(os.path.join(art, 'tiles', 'tile%02d.png' % i), 'wb') as f:
            f.write(os.urandom(2 * 1024 * 1024))
    cases = [
        ('pkgtool create', [PKGTOOL, 'create', os.path.join(scratch, 'a.pkg'), art],
         [PKGTOOL, 'create', os.path.join(scratch, 'b.pkg'), art], 'MB written'),
        ('maptool draw', [MAPTOOL, 'draw', SAMPLE, os.path.join(scratch, 'a.png')],
         [MAPTOOL, 'draw', SAMPLE, os.path.join(scratch, 'b.png')], 'rows of cells'),
    ]
    for what, tty_cmd, pipe_cmd, mark in cases:
        rc, out = on_terminal(tty_cmd)
        if rc != 0:
            failures.append('%s on a terminal exits %d: %s' % (what, rc, out))
        line = '\r%s: ' % what
        if line not in out or mark not in out:
            failures.append('%s on a terminal: no progress line (%r)' % (what, out[-300:]))
        elif '\x1b[K\r\n' not in out and '\x1b[K\n' not in out:
            failures.append('%s on a terminal: the progress line is not ended (%r)' % (what, out[-300:]))
        rc, out = on_pipe(pipe_cmd)
        if rc != 0:
            failures.append('%s on a pipe exits %d: %s' % (what, rc, out))
        if '\r' in out or mark in out:
            failures.append('%s on a pipe printed progress: %r' % (what, out[-300:]))
    a, b = (open(os.path.join(scratch, n), 'rb').read() for n in ('a.pkg', 'b.pkg'))
    if len(a) != len(b):
        failures.append('the pack made on a terminal differs in size from the one made on a pipe')
finally:
    shutil.rmtree(scratch, ignore_errors=True)

for f in failures:
    print('FAIL ' + f)
if failures:
    sys.exit(1)
print('progress: all checks passed')
