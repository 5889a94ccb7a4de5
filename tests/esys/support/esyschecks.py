# Small assertion helpers for the ESys scripts run under gamerun: failures are collected and
# printed (ASCII-escaped, the runner's stdout is not UTF-8) and the script exits 1.
import sys

failures = []


def eq(got, want, what):
    if type(got) is not type(want) or got != want:
        failures.append("%s: got %s, want %s" % (what, ascii(got), ascii(want)))


def check(cond, what):
    if not cond:
        failures.append(what)


def raises(exc, what, f, *args, **kwargs):
    try:
        f(*args, **kwargs)
    except exc:
        return
    except Exception as e:
        failures.append("%s: raised %s, want %s" % (what, type(e).__name__, exc.__name__))
        return
    failures.append("%s: no %s raised" % (what, exc.__name__))


def finish():
    for f in failures:
        print("FAIL " + f)
    sys.exit(1 if failures else 0)
