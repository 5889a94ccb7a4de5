# ESys functions at the edges of their input: a direction that is not a number is refused (it
# used to reach an integer conversion), and an empty file name raises the documented SystemError
# with a message (the function returned no result and set no error).
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from esyschecks import *
import ESys

nan, inf = float('nan'), float('inf')
for x, y in [(nan, 0), (0, nan), (nan, nan)]:
    raises(ValueError, 'CalcOrientation(%r, %r)' % (x, y), ESys.CalcOrientation, x, y)
# Infinities and zero still have a direction; every sector is one of 32.
for (x, y), want in {(inf, 0): 29, (0, -inf): 4, (-inf, -inf): 8, (0, 0): 21, (1e30, 1e30): 25}.items():
    eq(ESys.CalcOrientation(x, y), want, 'CalcOrientation(%r, %r)' % (x, y))

for name in ['FileExist', 'FileExistA']:
    try:
        getattr(ESys, name)('')
        check(False, name + "('') raises no SystemError")
    except SystemError as e:
        eq(str(e), name + ': the file name is empty', name + "('') message")

finish('edges')
