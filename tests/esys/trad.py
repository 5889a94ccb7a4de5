# Trad2Simpl (with its option flags and results), Simpl2Trad and AddTrad2SimplDict through ESys.
# The dictionaries live for the process, so the order of this script matters.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from esyschecks import *
import ESys, gamerun

A, GBK4, GBK4B = b'\xb0\xa1', b'\x81\x40', b'\x81\x41'   # U+554A (GB2312), two GBK/4 ideographs

# Before any pair is added both dictionaries are the identity.
cases = [
    # text, option (None: the default), converted text, result
    (A + b'ab', None, A + b'ab', -1),                  # pure GB2312
    (b'ab' + GBK4 + A, None, b'ab' + GBK4 + A, 2),     # first character outside GB2312, by position
    (A + GBK4 + GBK4B, None, A + GBK4 + GBK4B, 2),
    (b'', None, b'', -1),
    (b'\xa1\xa1\xa3\xc1', 4, b' A', -1),               # ideographic space, full-width A
    (b'\xa3\xc1', 5, b'a', -1),
    (b'ABc' + A + b'Dd', 1, b'abc' + A + b'dd', -1),   # Chinese characters left as they are
    (b'abC', 2, b'ABC', -1),
    (b'aBc', 3, b'abc', -1),                           # lower case wins
    (b'AB' + GBK4, 0, b'AB' + GBK4, 2),
    (b'A\xa3\xc1', 0, b'A\xa3\xc1', -1),               # no half-width without flag 4
    (b'x\xff\x9f\x98\x80', None, b'x\xff\x9f\x98\x80', 1),   # a 4-byte escape is copied whole
    (b'\x7f\x98\x83' + A, 1, b'\x7f\x98\x83' + A, -1),       # so is an E2 escape
    (A + b'\xb0', None, A + b'\xb0', -1),              # a lead byte at the end is kept
]
for text, option, want, result in cases:
    got = ESys.Trad2Simpl(text) if option is None else ESys.Trad2Simpl(text, option=option)
    eq(got, (want, result), 'Trad2Simpl(%s, %s)' % (ascii(text), option))
eq(ESys.Trad2Simpl(b'AB', 1), (b'ab', -1), 'option given by position')
eq(ESys.Simpl2Trad(A + b'aB' + GBK4), A + b'aB' + GBK4, 'Simpl2Trad before any pair')
eq(ESys.Simpl2Trad(b''), b'', 'Simpl2Trad empty')

# Adding pairs: traditional << 16 | simplified.
eq(ESys.AddTrad2SimplDict([0x8140B0A1]), 1, 'AddTrad2SimplDict one pair')
eq(ESys.Trad2Simpl(b'ab' + GBK4), (b'ab' + A, -1), 'after the pair: simplified, and -1')
eq(ESys.Trad2Simpl(b'ab' + GBK4, option=0), (b'ab' + GBK4, 2), 'option 0 does not convert')
eq(ESys.Trad2Simpl(b'AB' + GBK4, option=9), (b'ab' + A, -1), 'options 1 and 8 together')
eq(ESys.Simpl2Trad(b'x' + A + b'\x7f\x98\x83'), b'x' + GBK4 + b'\x7f\x98\x83', 'Simpl2Trad after the pair')
# A character the scripts mapped counts as covered even when its target is outside GB2312.
eq(ESys.AddTrad2SimplDict((0x81418142,)), 1, 'a tuple of pairs')
eq(ESys.Trad2Simpl(GBK4B), (b'\x81\x42', -1), 'scripted target outside GB2312')
eq(ESys.AddTrad2SimplDict([]), 1, 'an empty list')

# A bad item ends the call with 0 and reports the error; the pairs before it stay.
log0 = len(gamerun.log())
eq(ESys.AddTrad2SimplDict([0x8143B0A2, 'x', 0x8144B0A3]), 0, 'a text among the pairs')
eq(ESys.Trad2Simpl(b'\x81\x43\x81\x44'), (b'\xb0\xa2\x81\x44', 2), 'pairs before the bad item only')
check('TypeError' in gamerun.log()[log0:], 'the bad item is reported')
for bad in [5, None, [-1], [2 ** 32], [1.5]]:
    eq(ESys.AddTrad2SimplDict(bad), 0, 'AddTrad2SimplDict(%s)' % ascii(bad))

# Argument errors.
raises(TypeError, 'Trad2Simpl(str)', ESys.Trad2Simpl, 'abc')
raises(TypeError, 'Trad2Simpl()', ESys.Trad2Simpl)
raises(TypeError, 'Trad2Simpl option text', ESys.Trad2Simpl, b'a', option='x')
raises(TypeError, 'Trad2Simpl unknown keyword', ESys.Trad2Simpl, b'a', flags=1)
raises(TypeError, 'Simpl2Trad(str)', ESys.Simpl2Trad, 'abc')
raises(TypeError, 'Simpl2Trad()', ESys.Simpl2Trad)
raises(TypeError, 'AddTrad2SimplDict()', ESys.AddTrad2SimplDict)

finish()
