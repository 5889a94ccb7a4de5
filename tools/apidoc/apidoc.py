# apidoc: the script API reference (Markdown) and type stubs (.pyi), made from the running library.
#
#   gamerun --quiet --script tools/apidoc/apidoc.py [--docs DIR] [--stubs DIR] [--list]
#
# Everything comes from the modules as the library builds them: the docstrings and signatures of
# the binding tables (src/script/PyRefDoc.h), the set bases of the types (the scene-node tree),
# and the callbacks table (src/script/ScriptCallbacks.cpp, through gamerun.callbacks()).
# --list prints every documented name, one per line (the test of docs/api compares them).
import os
import re
import sys

import gamerun

MODULE_NAMES = ['EDebug', 'ESys', 'EObject', 'EAudio', 'ENet', 'ESpeech', 'EMap', 'pysproto']
MODULES = [__import__(n) for n in MODULE_NAMES]
BASE_RE = re.compile(r'Method set of (\w+) and its own\.')
TYPED_RE = re.compile(r'^(\w+)\((.*)\) -> (.+)$')
TYPE_NAME_RE = re.compile(r'\bC[A-Z0-9]\w*')


class Func:
    def __init__(self, name, obj, static=False):
        self.name = name
        self.static = static
        doc = obj.__doc__ or ''
        first, _, rest = doc.partition('\n\n')
        m = TYPED_RE.match(first.strip())
        self.params, self.result = (m.group(2), m.group(3)) if m else ('*args: object', 'Any')
        self.text = rest.strip() if m else doc.strip()
        self.key = (self.params, self.result, self.text)


class Type:
    def __init__(self, name, t, module):
        self.name, self.t, self.module = name, t, module
        doc = t.__doc__ or ''
        m = BASE_RE.search(doc)
        self.base = m.group(1) if m else None
        doc = BASE_RE.sub('', doc).strip()
        first, _, rest = doc.partition('\n\n')
        c = TYPED_RE.match(first.strip())
        self.ctor = c.group(2) if c else None
        self.text = (rest if c else doc).strip()
        self.methods = {}
        for n, v in vars(t).items():
            if n.startswith('_') or not callable(getattr(t, n, None)):
                continue
            self.methods[n] = Func(n, getattr(t, n), isinstance(v, staticmethod))
        self.own = []
        self.children = []


def collect():
    types, order = {}, []
    funcs = {}
    for mod in MODULES:
        funcs[mod.__name__] = []
        for n, v in vars(mod).items():
            if n.startswith('_'):
                continue
            if isinstance(v, type) and not issubclass(v, BaseException):
                types[n] = Type(n, v, mod.__name__)
                order.append(n)
            elif isinstance(v, type):
                funcs[mod.__name__].append(('exception', n, v))
            elif callable(v):
                funcs[mod.__name__].append(('function', n, Func(n, v)))
    # set bases that are not module attributes (CAction, CEvent, ...), and declared result types
    pending = [t.base for t in types.values() if t.base]
    for t in list(types.values()):
        for f in t.methods.values():
            pending += TYPE_NAME_RE.findall(f.params + ' ' + f.result)
    while pending:
        b = pending.pop()
        if b in types or b is None:
            continue
        t = gamerun.type(b)
        if t is None:
            continue
        types[b] = Type(b, t, t.__module__)
        types[b].hidden = True
        order.append(b)
        pending.append(types[b].base)
    for t in types.values():
        # a type without a set base has the CRef methods (the engine's reference-counted kinds)
        if not t.base and t.name != 'CRef' and 'CRef' in types and 'GetID' in t.methods and t.module == 'EObject':
            t.base = 'CRef'
    for t in types.values():
        base = types.get(t.base)
        if base:
            base.children.append(t.name)
        for n, f in t.methods.items():
            inherited = base.methods.get(n) if base else None
            if not inherited or inherited.key != f.key or inherited.static != f.static:
                t.own.append(n)
    return types, order, funcs


types, order, funcs = collect()
rank = {n: i for i, n in enumerate(order)}
for t in types.values():
    t.children.sort(key=lambda n: rank[n])
roots = [n for n in order if not types[n].base or types[n].base not in types]


def tree(n, depth=0):
    yield n, depth
    for c in types[n].children:
        yield from tree(c, depth + 1)


def page_of(name):
    return '%s.md' % types[name].module


def link_types(text, here):
    def rep(m):
        n = m.group(0)
        if n not in types:
            return n
        target = '' if types[n].module == here else page_of(n)
        return '[%s](%s#%s)' % (n, target, n.lower())
    return TYPE_NAME_RE.sub(rep, text)


def md_escape(s):
    return s.replace('|', '\\|').replace('*', '\\*').replace('_', '\\_')


def sig_md(name, f, here):
    params = link_types(md_escape(f.params), here)
    result = link_types(md_escape(f.result), here)
    return '%s(%s) → %s' % (name, params, result)


# ---------------------------------------------------------------------------------------------
# the reference

def write_docs(out):
    os.makedirs(out, exist_ok=True)
    for mod in MODULES:
        m = mod.__name__
        lines = ['# %s' % m, '', (mod.__doc__ or '').strip(), '',
                 '[Index](index.md) · [Callbacks](callbacks.md)', '']
        fs = [x for x in funcs[m] if x[0] == 'function']
        if fs:
            lines += ['## Functions', '']
            for _, n, f in sorted(fs, key=lambda x: x[1]):
                lines += ['### %s' % n, '', sig_md('%s.%s' % (m, n), f, m), '']
                if f.text:
                    lines += [f.text, '']
        for kind, n, v in funcs[m]:
            if kind == 'exception':
                lines += ['## Exception %s' % n, '', (v.__doc__ or '').strip(), '']
        mine = [n for n in order if types[n].module == m]
        if mine:
            lines += ['## Types', '']
            for root in [r for r in roots if types[r].module == m] + \
                    [n for n in mine if types[n].base in types and types[types[n].base].module != m]:
                for n, depth in tree(root):
                    if types[n].module != m:
                        continue
                    lines.append('%s- [%s](#%s)%s' % ('  ' * depth, n, n.lower(),
                                                      ' (not a module attribute)' if getattr(types[n], 'hidden', False) else ''))
            lines.append('')
            for root in roots:
                for n, depth in tree(root):
                    t = types[n]
                    if t.module != m:
                        continue
                    lines += ['## %s' % n, '']
                    if t.base:
                        lines += ['Method set of %s and its own.' % link_types(t.base, m), '']
                    if getattr(t, 'hidden', False):
                        lines += ['A set base and declared result type only: not a module attribute.', '']
                    if t.ctor is not None:
                        lines += ['Constructor: %s(%s)' % (n, link_types(md_escape(t.ctor), m)), '']
                    if t.text:
                        lines += [t.text, '']
                    if t.children:
                        lines += ['Types with this method set: %s' % ', '.join(link_types(c, m) for c in t.children), '']
                    for mn in sorted(t.own):
                        f = t.methods[mn]
                        lines += ['### %s.%s' % (n, mn), '',
                                  ('static: ' if f.static else '') + sig_md(mn, f, m), '']
                        if f.text:
                            lines += [f.text, '']
                    inherited = sorted(set(t.methods) - set(t.own))
                    if inherited and t.base in types:
                        by = []
                        for mn in inherited:
                            owner = t.base
                            while owner in types and mn not in types[owner].own and types[owner].base in types:
                                owner = types[owner].base
                            tgt = '' if types[owner].module == m else page_of(owner)
                            by.append('[%s](%s#%s)' % (mn, tgt, ('%s.%s' % (owner, mn)).lower().replace('.', '')))
                        lines += ['Inherited: ' + ', '.join(by), '']
        with open(os.path.join(out, '%s.md' % m), 'w') as f:
            f.write('\n'.join(lines).rstrip() + '\n')

    cb = ['# Callbacks', '', 'The functions and methods the library calls in the scripts: what to define, what it receives,',
          'what the library does with the result, and what calls it. An error inside one is printed with the',
          'callback and its caller ("in mapmgr.MapTouchBegan, called by the map scene\'s touch").', '',
          '[Index](index.md)', '', '| defined on | name | arguments | result | called by |', '|---|---|---|---|---|']
    for owner, name, args, result, called in gamerun.callbacks():
        cb.append('| %s | %s | %s | %s | %s |' % (owner, md_escape(name), link_types(md_escape(args), ''),
                                                 md_escape(result), md_escape(called)))
    with open(os.path.join(out, 'callbacks.md'), 'w') as f:
        f.write('\n'.join(cb) + '\n')

    idx = ['# Script API reference', '',
           'Generated by `make docs` from the running library (tools/apidoc); do not edit by hand.',
           'The guide is [docs/SCRIPTING.md](../SCRIPTING.md).', '', '## Modules', '']
    for mod in MODULES:
        idx.append('- [%s](%s.md): %s' % (mod.__name__, mod.__name__, (mod.__doc__ or '').strip().split('\n')[0]))
    idx += ['- [Callbacks](callbacks.md): what the library calls in the scripts', '', '## The type tree', '']
    for root in roots:
        for n, depth in tree(root):
            idx.append('%s- [%s](%s#%s)' % ('  ' * depth, n, page_of(n), n.lower()))
    with open(os.path.join(out, 'index.md'), 'w') as f:
        f.write('\n'.join(idx) + '\n')


# ---------------------------------------------------------------------------------------------
# the stubs

def stub_type(t):
    t = t.strip()
    if t == 'object':
        return 'Any'
    return re.sub(r'\b(dict|list)\b(?!\[)', lambda m: m.group(1) + ('[str, Any]' if m.group(1) == 'dict' else '[Any]'), t)


def shape(f):
    """What an override must keep: the parameter types and defaults (the bindings' parameters are
    positional: their names do not count)."""
    return [p.split(':', 1)[-1] for p in stub_params(f.params)]


def descends(a, b):
    while a in types:
        if a == b:
            return True
        a = types[a].base
    return False


def result_compatible(sub, sup):
    """An override's result may narrow its base's (mypy's covariance)."""
    sub, sup = sub.strip(), sup.strip()
    if sub in ('object', 'Any') or sub == sup:
        return True
    sups = [x.strip() for x in sup.split('|')]
    for part in [x.strip() for x in sub.split('|')]:
        if part in sups or any(descends(part, s) for s in sups):
            continue
        return False
    return True

def stub_params(params):
    out, depth, cur = [], 0, ''
    for ch in params + ',':
        if ch in '[(':
            depth += 1
        if ch in '])':
            depth -= 1
        if ch == ',' and depth == 0:
            cur = cur.strip()
            if cur:
                name, _, rest = cur.partition(':')
                typ, eq, _ = rest.partition('=')
                if name.strip() in ('/', '*') or not rest:
                    out.append(name.strip())
                else:
                    out.append('%s: %s%s' % (name.strip(), stub_type(typ), ' = ...' if eq else ''))
            cur = ''
        else:
            cur += ch
    return out


def positional_only(params, text_sig):
    """The stub parameters with "/" where the text signature has it."""
    return params + ['/'] if text_sig and '/' in text_sig and params and '/' not in params and \
        not any(p.startswith('*') for p in params) else params


def stub_def(name, f, obj, method, indent):
    params = stub_params(f.params)
    sig = getattr(obj, '__text_signature__', None) or ''
    kw = '/' not in sig and not f.params.startswith('*')
    params = params if kw and params else positional_only(params, sig)
    lead = ['self'] if method and not f.static else []
    if lead and params and params[0] == '/':
        params = params[1:]
    allp = lead + params
    if allp[:1] == ['/']:
        allp = allp[1:]
    deco = [indent + '@staticmethod'] if f.static else []
    return deco + ['%sdef %s(%s) -> %s: ...' % (indent, name, ', '.join(allp), stub_type(f.result))]


def write_stubs(out):
    os.makedirs(out, exist_ok=True)
    for mod in MODULES:
        m = mod.__name__
        body = []
        for kind, n, f in funcs[m]:
            if kind == 'function':
                body += stub_def(n, f, getattr(mod, n), False, '')
            else:
                body += ['class %s(Exception): ...' % n]
        for root in roots:
            for n, _ in tree(root):
                t = types[n]
                if t.module != m:
                    continue
                base = t.base if t.base in types else None
                body += ['', '', 'class %s%s:' % (n, '(%s)' % base if base else '')]
                if t.text:
                    body.append('    """%s"""' % t.text.split('\n')[0].replace('"""', "'''").replace('\\', '\\\\'))
                if t.ctor is not None:
                    f = Func('__init__', t.t)
                    params = positional_only([stub_type(p) if False else p for p in stub_params(t.ctor)],
                                             getattr(t.t, '__text_signature__', '') or '')
                    body.append('    def __init__(%s) -> None: ...' % ', '.join(['self'] + params))
                members = 0
                for mn in t.own:
                    f = t.methods[mn]
                    over = []
                    base_f = None
                    b = base
                    while b and not base_f:
                        base_f = types[b].methods.get(mn)
                        b = types[b].base if types[b].base in types else None
                    line = stub_def(mn, f, getattr(t.t, mn), True, '    ')
                    if base_f and (shape(base_f) != shape(f) or not result_compatible(f.result, base_f.result)):
                        line[-1] += '  # type: ignore[override]'
                    body += line
                    members += 1
                if members == 0 and t.ctor is None and not t.text:
                    body.append('    pass')
        text = '\n'.join(body)
        used = sorted(set(TYPE_NAME_RE.findall(text)) & set(types))
        imports = {}
        for n in used:
            if types[n].module != m:
                imports.setdefault(types[n].module, []).append(n)
        head = ['# Type stubs of the script module %s, generated by tools/apidoc from the library.' % m,
                'from typing import Any']
        for im, names in sorted(imports.items()):
            head.append('from %s import %s' % (im, ', '.join(names)))
        with open(os.path.join(out, '%s.pyi' % m), 'w') as f:
            f.write('\n'.join(head) + '\n\n' + text.strip('\n') + '\n')


def all_names():
    out = []
    for mod in MODULES:
        m = mod.__name__
        out += ['%s.%s' % (m, n) for _, n, _ in funcs[m]]
    for n, t in types.items():
        if not getattr(t, 'hidden', False):
            out.append('%s.%s' % (t.module, n))
        out += ['%s.%s.%s' % (t.module, n, mn) for mn in t.methods]
    return sorted(out)


args = sys.argv[1:]  # loaded by the reference test without arguments: only collects
if '--docs' in args:
    write_docs(args[args.index('--docs') + 1])
if '--stubs' in args:
    write_stubs(args[args.index('--stubs') + 1])
if '--list' in args:
    for n in all_names():
        print(n)
