# Checks for the script tests that gamerun runs: each failed check is collected, and finish()
# prints every failure and exits 1, or says that all checks passed (exit 0). Failure texts are
# ASCII-escaped so that they print under any console encoding.
#
# A script in tests/<area>/ finds this folder with:
#   sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
#   from scriptchecks import *
import sys

failures = []


def check(name, got, want):
    """got == want."""
    if got != want:
        failures.append('%s: got %s, want %s' % (name, ascii(got), ascii(want)))


def eq(got, want, what):
    """got == want, and of the same type (1 is not True, b'a' is not 'a')."""
    if type(got) is not type(want) or got != want:
        failures.append('%s: got %s, want %s' % (what, ascii(got), ascii(want)))


def expect(cond, what):
    """A condition that must hold."""
    if not cond:
        failures.append(what)


def raises(exc, what, f, *args, **kwargs):
    """f(*args, **kwargs) raises exc."""
    try:
        f(*args, **kwargs)
    except exc:
        return
    except Exception as e:
        failures.append('%s: raised %s, want %s' % (what, type(e).__name__, exc.__name__))
        return
    failures.append('%s: no %s raised' % (what, exc.__name__))


def finish(script=None):
    for f in failures:
        print('FAIL ' + ascii(f)[1:-1])
    sys.stdout.flush()
    if failures:
        sys.exit(1)
    if script:
        print('%s: all checks passed' % script)
    sys.exit(0)
