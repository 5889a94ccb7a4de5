"""The sources keep to the libraries' declared dependencies.

Usage: check_layers.py LAYERS_TXT SOURCE_ROOT

LAYERS_TXT is written by libgame_check_layers() at configure time (cmake/Layers.cmake): one line
per library, name|source dir|direct dependencies|sources. A header belongs to the library that
compiles the .cpp of the same name; a header of its own belongs to the libraries that compile
sources in its folder (a folder may hold more than one), and any of them may be the one depended on. Checked for every source of every library and the headers it owns:
  - a quoted include of another library's header needs that library among the dependencies
    (directly or through others), so no hidden circle hides behind a missing link line;
  - the doors: only the interpreter-facing libraries include Python.h, only the host bridge and
    the engine's JNI helper include jni.h.
Prints each violation and exits 1, or prints a summary and exits 0.
"""
import os
import re
import sys

# Libraries that must not reach the interpreter directly: they go through src/script.
NO_PYTHON = {'engine', 'game_util', 'game_pack', 'game_hostcalls', 'game_app'}
# The host bridge: the host calls (src/hostcalls), the natives (src/platform) and the engine's JNI helper.
JNI_ALLOWED = {'game_hostcalls', 'game_platform', 'engine'}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def main(layers_txt, root):
    libs = {}
    for line in open(layers_txt, encoding='utf-8'):
        line = line.rstrip('\n')
        if not line:
            continue
        name, srcdir, deps, sources = line.split('|')
        libs[name] = {'dir': os.path.realpath(srcdir),
                      'deps': [d for d in deps.split(',') if d],
                      'sources': [os.path.realpath(s) for s in sources.split(',') if s]}

    closure = {}

    def reach(name):
        if name not in closure:
            closure[name] = set()
            for d in libs[name]['deps']:
                closure[name] |= {d} | reach(d)
        return closure[name]

    by_stem = {}
    for name, lib in libs.items():
        for s in lib['sources']:
            by_stem[os.path.splitext(s)[0]] = name
    src_root = os.path.join(root, 'src')
    engine_root = os.path.join(root, 'engine')

    folder_libs = {}   # folder -> libraries with sources there
    for name, lib in libs.items():
        for src in lib['sources']:
            folder_libs.setdefault(os.path.dirname(src), set()).add(name)

    def resolve(inc, including):
        # The engine is compiled without src/ on its include path.
        roots = (engine_root,) if including.startswith(engine_root + os.sep) else (src_root, engine_root)
        for base in (os.path.dirname(including),) + roots:
            p = os.path.realpath(os.path.join(base, inc))
            if os.path.isfile(p):
                return p
        return None

    def owners(path):
        stem = os.path.splitext(path)[0]
        if stem in by_stem:
            return {by_stem[stem]}
        if path.startswith(engine_root + os.sep):
            return {'engine'}
        return folder_libs.get(os.path.dirname(path), set())

    files = {}   # file -> the libraries it belongs to
    for base in (src_root, engine_root):
        for d, _, names in os.walk(base):
            for n in names:
                p = os.path.realpath(os.path.join(d, n))
                if n.endswith(('.cpp', '.c', '.h', '.hpp', '.inc')) and owners(p):
                    files[p] = owners(p)
    for lib in libs.values():
        for src in lib['sources']:
            files.setdefault(src, owners(src))

    faults = []
    for path, mine in sorted(files.items()):
        if len(mine) != 1:
            continue   # a shared header of a folder: checked where it is included
        lib = next(iter(mine))
        try:
            text = open(path, encoding='utf-8', errors='replace').read()
        except OSError:
            continue
        rel = os.path.relpath(path, root)
        for kind, inc in INCLUDE.findall(text):
            if inc == 'Python.h' and lib in NO_PYTHON:
                faults.append('%s (%s) includes Python.h: reach the interpreter through src/script' % (rel, lib))
            if inc == 'jni.h' and lib not in JNI_ALLOWED:
                faults.append('%s (%s) includes jni.h: reach the host through src/hostcalls HostCalls' % (rel, lib))
            if kind != '"':
                continue
            target = resolve(inc, path)
            if not target or target not in files:
                continue
            theirs = files[target]
            if lib not in theirs and not (theirs & reach(lib)):
                faults.append('%s (%s) includes %s of %s, which %s does not depend on'
                              % (rel, lib, inc, ' or '.join(sorted(theirs)), lib))
    for f in faults:
        print('FAIL ' + f)
    print('%d libraries, %d files checked, %d faults' % (len(libs), len(files), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], os.path.realpath(sys.argv[2])))
