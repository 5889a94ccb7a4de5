# Every script-visible module, type, function and method has a docstring, and its signature is
# the one the binding parses: with the runner's parse-only switch, a call built from the signature
# is accepted and one argument more is refused.
import inspect
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *

import EAudio
import EDebug
import EMap
import ENet
import EObject
import ESpeech
import ESys
import gamerun
import pysproto

MODULES = [EDebug, ESys, EObject, EAudio, ENet, ESpeech, EMap, pysproto]

# Hand-written functions that run (not only parse) even in parse-only mode, and would act on
# the process: never called with arguments here.
NO_CALL = {'ESys.RestartGame', 'EDebug.SetStdOut', 'EDebug.SetStdErr', 'EDebug.WaitInput',
           'ESys.ClearScriptFile', 'ESys.LoadScriptFile', 'EDebug.SetErrorLogPath'}
# Documented: an unreadable argument list is the result -1 or a printed error, not an exception.
LENIENT = {'ENet.CNetClient.ProtoSend', 'ENet.CNetClient.CreateRecFile', 'ENet.CNetClient.Replay',
           'ESpeech.CSpeechEngine.GetSaveStatus'}
# Argument-parser refusals (a TypeError a function body raises is not one).
PARSER_REFUSAL = re.compile(r'takes (exactly|at most|no|at least)|function takes|argument \d+ must be|'
                            r'expected at most|required argument|must be .*, not|keyword argument|'
                            r'positional argument|argument must be|^\w+\(\) takes')

SAMPLE = {'float': 1.0, 'int': 1, 'bool': True, 'str': 'a', 'bytes': b'a', 'bytearray': bytearray(b'a'),
          'complex': 1j}


def sample(t):
    t = t.strip()
    if t in SAMPLE:
        return SAMPLE[t]
    if t.startswith('tuple['):
        parts = [p.strip() for p in t[6:-1].split(',')]
        if parts[-1] == '...':
            return ()
        return tuple(sample(p) for p in parts)
    if '|' in t:
        first = t.split('|')[0].strip()
        return sample(first) if first in SAMPLE else None
    return None  # engine objects and "object": the parser takes any object for "O"


def typed_params(doc, name):
    """The typed line of a docstring: [(name, type, optional)]."""
    m = re.search(r'^' + re.escape(name) + r'\((.*)\) -> (.+)$', doc, re.M)
    if not m:
        return None
    out, depth, cur = [], 0, ''
    for ch in m.group(1) + ',':
        if ch in '[(':
            depth += 1
        if ch in '])':
            depth -= 1
        if ch == ',' and depth == 0:
            cur = cur.strip()
            if cur and cur not in ('*', '/') and not cur.startswith('*'):
                n, _, rest = cur.partition(':')
                typ, _, default = rest.partition('=')
                out.append((n.strip(), typ.strip(), bool(default.strip())))
            cur = ''
        else:
            cur += ch
    return out


names = 0


def check_callable(qual, f, self_obj):
    global names
    names += 1
    doc = f.__doc__ or ''
    name = qual.split('.')[-1]
    expect(doc.strip(), '%s: no docstring' % qual)
    try:
        sig = inspect.signature(f)
    except (ValueError, TypeError) as e:
        failures.append('%s: no signature (%s)' % (qual, e))
        return
    params = typed_params(doc, name)
    if params is None:
        failures.append('%s: docstring has no typed signature line' % qual)
        return
    sparams = [p for p in sig.parameters.values() if p.name != 'self']
    if [p.name for p in sparams if p.kind != p.VAR_POSITIONAL] != [p[0] for p in params]:
        failures.append('%s: signature %s and typed line disagree' % (qual, sig))
        return
    if any(p.kind == p.VAR_POSITIONAL for p in sparams):
        return  # takes any arguments
    lead = [self_obj] if self_obj is not None else []
    required = [sample(t) for (_, t, opt) in params if not opt]
    full = [sample(t) for (_, t, _) in params]
    if qual not in NO_CALL:
        try:
            f(*(lead + required))
        except TypeError as e:
            if PARSER_REFUSAL.search(str(e)):
                failures.append('%s%s: the call from its signature is refused: %s' % (qual, sig, e))
        except Exception:
            pass  # the body's own verdict on sample values
    if qual in LENIENT:
        return
    try:
        f(*(lead + full + [1]))
        failures.append('%s%s: one argument too many is accepted' % (qual, sig))
    except TypeError:
        pass
    except Exception as e:
        failures.append('%s: one argument too many raised %s, not TypeError' % (qual, type(e).__name__))


def instance_of(t):
    # a live object where the type can be made without arguments (hand-written methods check
    # liveness before they parse), else an unbound one
    gamerun.parse_only(False)
    try:
        return t.GetInstance() if 'GetInstance' in vars(t) else t()
    except Exception:
        try:
            return t.__new__(t)
        except Exception:
            return None
    finally:
        gamerun.parse_only(True)


scratch = tempfile.mkdtemp(prefix='api_docs_')
os.chdir(scratch)  # whatever a sample call writes stays here
gamerun.parse_only(True)
try:
    for mod in MODULES:
        expect((mod.__doc__ or '').strip(), '%s: no module docstring' % mod.__name__)
        for attr in sorted(dir(mod)):
            if attr.startswith('_'):
                continue
            v = getattr(mod, attr)
            qual = '%s.%s' % (mod.__name__, attr)
            if isinstance(v, type):
                expect((v.__doc__ or '').strip(), '%s: no type docstring' % qual)
                obj = instance_of(v)
                for mname, m in sorted(vars(v).items()):
                    if mname.startswith('_'):
                        continue
                    if isinstance(m, staticmethod):
                        check_callable('%s.%s' % (qual, mname), getattr(v, mname), None)
                    elif callable(m) and obj is not None:
                        check_callable('%s.%s' % (qual, mname), m, obj)
                    elif callable(m):
                        failures.append('%s: no object to call %s on' % (qual, mname))
            elif callable(v):
                check_callable(qual, v, None)
finally:
    gamerun.parse_only(False)
    os.chdir('/')
    import shutil
    shutil.rmtree(scratch, ignore_errors=True)

expect(names > 2000, 'only %d names checked' % names)
print('%d names checked' % names)
finish('script.api_docs')
