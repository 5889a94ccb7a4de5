# Utf8ToGbk / GbkToUtf8 through ESys: bytes and str, the GB2312 ideographs against the
# interpreter's own codec, the escapes for characters code page 936 lacks, and bad input.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from esyschecks import *
import ESys

eq(ESys.Utf8ToGbk('\u554a'), b'\xb0\xa1', 'Utf8ToGbk U+554A')
eq(ESys.GbkToUtf8(b'\xb0\xa1'), '\u554a', 'GbkToUtf8 B0A1')
eq(ESys.Utf8ToGbk(''), b'', 'Utf8ToGbk empty')
eq(ESys.GbkToUtf8(b''), '', 'GbkToUtf8 empty')
eq(ESys.Utf8ToGbk('abc 123\n'), b'abc 123\n', 'ASCII stays')

# Every GB2312 ideograph (the area every GBK table agrees on), one text each way.
hanzi = bytes(b for lead in range(0xB0, 0xF8) for t in range(0xA1, 0xFF) for b in (lead, t)
              if not (lead == 0xD7 and t > 0xF9)).decode('gbk')
mixed = 'x'.join(hanzi[i:i + 7] for i in range(0, len(hanzi), 7))
eq(ESys.Utf8ToGbk(mixed), mixed.encode('gbk'), 'GB2312 ideographs to GBK')
eq(ESys.GbkToUtf8(mixed.encode('gbk')), mixed, 'GB2312 ideographs from GBK')
# Symbols, full-width forms and kana of code page 936.
symbols = '\u3000\uff21\uff41\u3042\u30a2\u0101\u00e9\u2116\u2160\u03b1\u0430'
eq(ESys.Utf8ToGbk(symbols), symbols.encode('gbk'), 'symbols to GBK')
eq(ESys.GbkToUtf8(symbols.encode('gbk')), symbols, 'symbols from GBK')

# Escapes: E2 x y -> 7F x y, E3 x y -> 80 x y, 4-byte F0 a b c -> FF a b c, and back.
eq(ESys.Utf8ToGbk('\u2603'), b'\x7f\x98\x83', 'E2 escape')
eq(ESys.Utf8ToGbk('\u3400'), b'\x80\x90\x80', 'E3 escape')
eq(ESys.Utf8ToGbk('\U0001F600'), b'\xff\x9f\x98\x80', '4-byte escape')
for text in ['\u2603', '\u3400', '\U0001F600', 'a\u2603b\U0001F600c\u3400\u554a\u2122z',
             '\U0001F600' * 3 + '\u554a']:
    eq(ESys.GbkToUtf8(ESys.Utf8ToGbk(text)), text, 'round trip %s' % ascii(text))
# A 4-byte character with a lead above F0 comes back with F0: no longer valid UTF-8, so the
# script sees replacement characters, not an error.
back = ESys.GbkToUtf8(ESys.Utf8ToGbk('a\U00040000b'))
check(isinstance(back, str) and back.startswith('a') and back.endswith('b') and '\ufffd' in back,
      'lead above F0: %s' % ascii(back))

# Only unmapped 2-byte sequences: nothing converted, so the input comes back as it was.
eq(ESys.Utf8ToGbk('\u0100\u0102'), b'\xc4\x80\xc4\x82', 'unmapped 2-byte only')
# Unmapped characters among mapped ones are dropped.
eq(ESys.Utf8ToGbk('a\u0100\u554a'), b'a\xb0\xa1', 'unmapped dropped')

# Broken GBK never fails: cut pairs, cut escapes, unmapped codes.
for data in [b'\x81', b'a\xb0', b'\x7f', b'\x7f\x98', b'\xff\x9f', b'\x80', b'\xa2\xa0\xa2\xa0', bytes(range(256))]:
    check(isinstance(ESys.GbkToUtf8(data), str), 'GbkToUtf8(%s) is a str' % ascii(data))
eq(ESys.GbkToUtf8(b'ab\x00\xb0\xa1'), 'ab', 'GbkToUtf8 stops at NUL')

# Argument errors.
raises(TypeError, 'Utf8ToGbk(bytes)', ESys.Utf8ToGbk, b'abc')
raises(TypeError, 'Utf8ToGbk()', ESys.Utf8ToGbk)
raises(ValueError, 'Utf8ToGbk with NUL', ESys.Utf8ToGbk, 'a\0b')
raises(TypeError, 'GbkToUtf8(str)', ESys.GbkToUtf8, 'abc')
raises(TypeError, 'GbkToUtf8(None)', ESys.GbkToUtf8, None)
raises(TypeError, 'GbkToUtf8 two args', ESys.GbkToUtf8, b'a', b'b')

finish()
