#!/usr/bin/env python3
"""The type stubs (build/stubs, made from the binding tables) pass `mypy --strict` on themselves,
and the demo's scripts type-check against them.

Usage: stubs_test.py STUBS_DIR DEMO_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

stubs, demo = sys.argv[1], sys.argv[2]
mypy = shutil.which('mypy')
if not mypy:
    print('FAIL mypy is not installed (Debian package mypy, in the Makefile\'s PACKAGES)')
    sys.exit(1)
cache = tempfile.mkdtemp(prefix='stubs_test_')
failures = []
try:
    pyi = sorted(glob.glob(os.path.join(stubs, '*.pyi')))
    if len(pyi) < 8:
        failures.append('only %d stubs in %s' % (len(pyi), stubs))
    runs = [('the stubs under --strict', [mypy, '--strict'] + pyi, stubs),
            ('the demo scripts against the stubs', [mypy] + sorted(glob.glob(os.path.join(demo, 'scripts', '*.py'))),
             demo),
            ('the demo tools', [mypy] + sorted(glob.glob(os.path.join(demo, '*.py'))), demo)]
    for what, cmd, cwd in runs:
        env = dict(os.environ, MYPYPATH=stubs)
        p = subprocess.run(cmd + ['--cache-dir', cache, '--no-error-summary'], cwd=cwd, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if p.returncode != 0:
            failures.append('%s (exit %d):\n%s' % (what, p.returncode, p.stdout.decode()))
finally:
    shutil.rmtree(cache, ignore_errors=True)
for f in failures:
    print('FAIL ' + f)
if failures:
    sys.exit(1)
print('stubs: all checks passed')
