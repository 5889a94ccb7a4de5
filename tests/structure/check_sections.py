"""Every source file keeps the one section style of docs/CONVENTIONS.md ("Layout of a file").

Usage: check_sections.py SOURCE_ROOT

Over every tracked .cpp and .h file (and the .py and .java files for the heading style):
- parts are marked `// [SECTION] name` (`# [SECTION] name` in Python), never with another
  heading style (`// ---- name ----`, a `Sections:` line);
- a .cpp opens with a comment saying what it holds;
- a C++ file with sections lists them, in order, in its opening comment (an index line may say
  more after the name), and a file over 300 lines has sections.
Prints each file and rule broken; exits 1 on any, 0 otherwise.
"""
import os
import re
import subprocess
import sys

LONG = 300
OTHER_HEADING = re.compile(r'^\s*(//|#) -{3,} \S.* -{3,}\s*$|^\s*(//|#) Sections:')
SECTION = re.compile(r'^\s*(?://|#) \[SECTION\] (.+?)\s*$')


def tracked(root, patterns):
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files'] + patterns, capture_output=True, text=True,
                             check=True).stdout.split()
        return sorted(out)
    except (OSError, subprocess.CalledProcessError):
        found = []
        for d, _, names in os.walk(root):
            if '/.git' in d or '/build' in d:
                continue
            found += [os.path.relpath(os.path.join(d, n), root) for n in names
                      if n.endswith(tuple(p[1:] for p in patterns))]
        return sorted(found)


def opening(lines):
    i = 0
    while i < len(lines) and not lines[i].strip():
        i += 1
    j = i
    while j < len(lines) and lines[j].startswith('//'):
        j += 1
    return i, j


def problems(rel, text):
    lines = text.split('\n')
    out = []
    for n, line in enumerate(lines, 1):
        if OTHER_HEADING.match(line):
            out.append(f'line {n}: heading not in the [SECTION] style: {line.strip()}')
    if not rel.endswith(('.cpp', '.h')):
        return out
    i, j = opening(lines)
    if rel.endswith('.cpp') and i == j:
        out.append('opens without a comment saying what it holds')
    index = [m.group(1) for m in map(SECTION.match, lines[i:j]) if m]
    body = [m.group(1) for m in map(SECTION.match, lines[j:]) if m]
    if body and (len(index) != len(body) or any(not x.startswith(b) for x, b in zip(index, body))):
        out.append(f'the opening comment\'s index {index} does not list the sections {body}')
    if len(lines) > LONG and not body:
        out.append(f'{len(lines)} lines without sections and an index')
    return out


def main(root):
    files = tracked(root, ['*.cpp', '*.h', '*.py', '*.java'])
    bad = 0
    for rel in files:
        path = os.path.join(root, rel)
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8') as f:
            found = problems(rel, f.read())
        for p in found:
            print(f'{rel}: {p}')
        bad += bool(found)
    if bad:
        print(f'{bad} of {len(files)} files break the section rules of docs/CONVENTIONS.md')
        return 1
    print(f'{len(files)} files keep the section rules')
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
