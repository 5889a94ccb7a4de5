"""Every C++ source keeps the layout that .clang-format describes.

Usage: check_format.py SOURCE_ROOT [CLANG_FORMAT]

Runs clang-format (14, as Debian 12 has it) in dry-run mode over every tracked .cpp and .h file
(the git index when SOURCE_ROOT is a checkout, otherwise the files on disk) and prints each file
that it would change, with the first lines of the difference. Method tables stay hand-laid
between `// clang-format off` and `// clang-format on`. Exits 1 on any difference, 0 otherwise.
To mend: `clang-format -i FILE` (or `git clang-format` on what you changed).
"""
import difflib
import os
import shutil
import subprocess
import sys

FOLDERS = ('engine', 'src', 'tests', 'tools', 'bench', 'fuzz', 'examples', 'host')


def sources(root):
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '*.cpp', '*.h'], capture_output=True, text=True,
                             check=True).stdout.split()
        if out:
            return sorted(out)
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for top in FOLDERS:
        for d, _, names in os.walk(os.path.join(root, top)):
            found += [os.path.relpath(os.path.join(d, n), root) for n in names if n.endswith(('.cpp', '.h'))]
    return sorted(found)


def main(root, tool=None):
    tool = tool or shutil.which('clang-format') or shutil.which('clang-format-14')
    if not tool:
        print('clang-format not found (Debian package clang-format)')
        return 1
    bad = 0
    files = sources(root)
    for rel in files:
        path = os.path.join(root, rel)
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8') as f:
            before = f.read()
        after = subprocess.run([tool, '--style=file', '--assume-filename=' + path], input=before,
                               capture_output=True, text=True, cwd=root).stdout
        if after != before:
            bad += 1
            diff = list(difflib.unified_diff(before.splitlines(), after.splitlines(), rel, rel + ' (formatted)',
                                             n=0, lineterm=''))
            print('\n'.join(diff[:12]))
    if bad:
        print(f'{bad} of {len(files)} files differ from .clang-format: run clang-format -i on them')
        return 1
    print(f'{len(files)} files keep the layout of .clang-format')
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
