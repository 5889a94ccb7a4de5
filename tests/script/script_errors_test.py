#!/usr/bin/env python3
"""Script errors a writer can act on: an exception inside a callback prints each frame's file and
line (with the source line when the source is at hand) and which callback the library was
calling; scripts from a packed Script.pkg show their names inside it, never '<string>'.

Usage: script_errors_test.py GAMERUN PKGTOOL
"""
import os
import shutil
import subprocess
import sys
import tempfile

GAMERUN, PKGTOOL = sys.argv[1], sys.argv[2]

SCRIPTS = {
    'init.py': '',
    'main.py': '''import EObject
import helper


class Panel(EObject.CLayer):
    def OnNodeEnter(self):
        helper.fail(1)


_kept = []


def Start():
    scene = EObject.CScene()
    panel = Panel()
    _kept.extend([scene, panel])  # the script objects receive the node's events while kept
    scene.AddChild(panel)
    EObject.CDirector.GetInstance().RunWithScene(scene)


def Loop(elapsed):
    helper.fail(elapsed)
    return 1
''',
    'helper.py': '''def fail(x):
    value = {}
    return value['missing'] + x
''',
}

failures = []


def expect(cond, what, out):
    if not cond:
        failures.append('%s\n--- output ---\n%s' % (what, out))


def run(path):
    p = subprocess.run([GAMERUN, '--frames', '5', path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=60)
    return p.returncode, p.stdout.decode('utf-8', 'replace')


scratch = tempfile.mkdtemp(prefix='script_errors_')
try:
    src = os.path.join(scratch, 'src')
    os.mkdir(src)
    for name, text in SCRIPTS.items():
        with open(os.path.join(src, name), 'w') as f:
            f.write(text)

    # the source folder: file, line, source line, the callback and its caller
    rc, out = run(src)
    expect(rc == 0, 'gamerun on the source folder exits %d' % rc, out)
    expect("helper.py', line 3 ,in 'fail'\n    return value['missing'] + x\n" in out,
           'the failing line with its source', out)
    expect("main.py', line 22 ,in 'Loop'\n    helper.fail(elapsed)\n" in out, 'the calling frame with its source', out)
    expect("<class 'KeyError'>: 'missing'\nin main.Loop, called by the main loop" in out,
           'the error names main.Loop and its caller', out)
    expect("in Panel.OnNodeEnter, called by the node entering the running scene" in out,
           'a method callback names its class and its caller', out)

    # the packed Script.pkg: names inside the pack
    packed = os.path.join(scratch, 'packed')
    os.mkdir(packed)
    p = subprocess.run([PKGTOOL, 'scriptpack', os.path.join(packed, 'Script.pkg'), src], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    expect(p.returncode == 0, 'pkgtool scriptpack', p.stdout.decode())
    rc, out = run(packed)
    expect(rc == 0, 'gamerun on the packed scripts exits %d' % rc, out)
    expect("File 'Script.pkg/helper.py', line 3 ,in 'fail'" in out, 'the packed module by its name in the pack', out)
    expect("File 'Script.pkg/main.py', line 22 ,in 'Loop'" in out, 'the packed caller by its name', out)
    expect('<string>' not in out, 'no <string> file names', out)
    expect('in main.Loop, called by the main loop' in out, 'the callback of a packed script', out)
finally:
    shutil.rmtree(scratch, ignore_errors=True)

for f in failures:
    print('FAIL ' + f)
if failures:
    sys.exit(1)
print('script_errors: all checks passed')
