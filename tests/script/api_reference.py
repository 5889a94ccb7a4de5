# docs/api (made by `make docs`) names every script-visible function, type and method the modules
# offer, and nothing they do not: after a change to a binding table, run `make docs`.
import os
import re
import sys
import types

here = os.path.dirname(os.path.abspath(sys.argv[0]))
sys.path.insert(0, os.path.join(here, '..', 'support'))
from scriptchecks import *

root = os.path.join(here, '..', '..')
sys.argv = [sys.argv[0]]  # the generator only collects: no --docs, --stubs or --list
apidoc_path = os.path.join(root, 'tools', 'apidoc', 'apidoc.py')
apidoc = types.ModuleType('apidoc')
apidoc.__file__ = apidoc_path
with open(apidoc_path, encoding='utf-8') as f:
    exec(compile(f.read(), apidoc_path, 'exec'), apidoc.__dict__)

pages = {}
for m in apidoc.MODULE_NAMES:
    path = os.path.join(root, 'docs', 'api', m + '.md')
    expect(os.path.exists(path), 'docs/api/%s.md is missing' % m)
    pages[m] = open(path).read() if os.path.exists(path) else ''


def section(page, typ):
    m = re.search(r'^## %s\n(.*?)(?=^## |\Z)' % re.escape(typ), page, re.M | re.S)
    return m.group(1) if m else ''


documented = set()
for m, page in pages.items():
    for t in re.findall(r'^## (?!Functions$|Types$)(\w+)$', page, re.M):
        documented.add('%s.%s' % (m, t))
        sec = section(page, t)
        for meth in re.findall(r'^### %s\.(\w+)$' % t, sec, re.M):
            documented.add('%s.%s.%s' % (m, t, meth))
        inh = re.search(r'^Inherited: (.*)$', sec, re.M)
        for meth in re.findall(r'\[(\w+)\]\(', inh.group(1) if inh else ''):
            documented.add('%s.%s.%s' % (m, t, meth))
    for f in re.findall(r'^### (\w+)$', section(page, 'Functions'), re.M):
        documented.add('%s.%s' % (m, f))
    for e in re.findall(r'^## Exception (\w+)$', page, re.M):
        documented.add('%s.%s' % (m, e))

hidden = {'%s.%s' % (t.module, n) for n, t in apidoc.types.items() if getattr(t, 'hidden', False)}
names = set(apidoc.all_names())
for n in sorted(names - documented):
    failures.append('%s is not in docs/api (run make docs)' % n)
for n in sorted(documented - names - hidden):
    if n.count('.') == 2 and n.rsplit('.', 1)[0] in hidden:
        continue
    failures.append('docs/api names %s, which the modules do not offer (run make docs)' % n)
expect(len(names) > 4000, 'only %d names' % len(names))
expect(os.path.exists(os.path.join(root, 'docs', 'api', 'callbacks.md')), 'docs/api/callbacks.md is missing')
print('%d names compared' % len(names))
finish('script.api_reference')
