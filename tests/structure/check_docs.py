#!/usr/bin/env python3
"""Hand-written table entries: the format in an entry's PY_DOC is the one its function parses.

Table-made entries (PY_M, PY_S, ENET_M ...) get their format from the macro itself; a hand-written
entry ({"Name", Func, FLAGS, PY_DOC("fmt", ...)} and ESys's NOARGS/VARARGS/KWARGS) repeats it, so
the docstring's signature is only right while the two agree. Usage: check_docs.py SOURCE_DIR
"""
import os
import re
import sys

STR = r'"(?:[^"\\]|\\.)*"'
ENTRY = re.compile(r'\{\s*"(\w+)"\s*,\s*([^{}]*?)\s*,\s*(METH_[A-Z_| ]+?)\s*,\s*PY_DOC\(\s*(' + STR + r')', re.S)
ESYS = re.compile(r'\b(NOARGS|VARARGS|KWARGS)\((\w+),\s*(?:(' + STR + r')\s*,\s*)?' + STR + r'\s*,\s*' + STR + r'\)')
# The ESys shorthand bodies (none, one "s" argument, or one argument of the format named).
ESYS_BODY = re.compile(r'^ESYS_(NOARG_TEXT|NOARG_FLAG|NOARG_NONE|TEXT_ARG|ARG)\((\w+),(?:[^,"]*,\s*"(\w*)")?', re.M)


def body_of(src, func):
    m = re.search(r'PyObject\*\s+' + re.escape(func) + r'\s*\([^)]*\)\s*\{', src)
    if not m:
        return None
    i, depth = m.end(), 1
    while depth and i < len(src):
        depth += {'{': 1, '}': -1}.get(src[i], 0)
        i += 1
    return src[m.end():i]


def parsed_formats(body):
    """The formats a body hands to the argument parser (also through a helper: "fmt:Name")."""
    out = set()
    for m in re.finditer(r'PyArg_ParseTuple(?:AndKeywords)?\([^"]*?(' + STR + ')', body):
        out.add(m.group(1)[1:-1].split(':')[0].split(';')[0])
    for m in re.finditer(r'"([^"\s]*):\w+"', body):
        out.add(m.group(1))
    return out


def main(root):
    problems, checked = [], 0
    for dirpath, _, files in os.walk(os.path.join(root, 'src')):
        for f in files:
            if not f.endswith('.cpp'):
                continue
            path = os.path.join(dirpath, f)
            src = open(path, encoding='utf-8').read()
            shorthand = {m.group(2): (m.group(1), m.group(3)) for m in ESYS_BODY.finditer(src)}
            entries = []
            for m in ENTRY.finditer(src):
                func = re.findall(r'\w+', m.group(2))
                entries.append((m.group(1), func[-1] if func else '', m.group(3), m.group(4)[1:-1]))
            for m in ESYS.finditer(src):
                fmt = m.group(3)[1:-1] if m.group(3) else ''
                entries.append((m.group(2), 'Sys_' + m.group(2), m.group(1), fmt))
            for name, func, flags, fmt in entries:
                checked += 1
                where = '%s: %s' % (os.path.relpath(path, root), name)
                if 'NOARGS' in flags:
                    if fmt:
                        problems.append('%s takes no arguments but its doc format is "%s"' % (where, fmt))
                    continue
                if name in shorthand:
                    kind, parsed = shorthand[name]
                    want = {'s'} if kind == 'TEXT_ARG' else {parsed} if kind == 'ARG' else {''}
                else:
                    body = body_of(src, func)
                    if body is None:
                        # a lambda entry: its body follows the entry's opening
                        start = src.find('"%s"' % name)
                        body = src[start:src.find('PY_DOC', start)]
                    want = parsed_formats(body)
                if not want and fmt == '*':
                    continue
                if fmt not in want:
                    problems.append('%s: doc format "%s", parsed %s' % (where, fmt, sorted(want) or 'nothing found'))
    for p in problems:
        print('FAIL ' + p)
    print('%d hand-written entries checked' % checked)
    return 1 if problems or checked < 100 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
