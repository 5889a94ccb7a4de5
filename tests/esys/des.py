# DesEncryptStr / DesDecryptStr through ESys: known answers (computed with OpenSSL's DES-ECB and
# PKCS#7 padding), lengths, round trips, and the empty result of every failure.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from esyschecks import *
import ESys

KEY = '8bytekey'
known = [
    ('', '974620ABEF5EF24A'),
    ('hello w', '181BBB0752124EB1'),
    ('12345678', '9F1A74EC160843D7974620ABEF5EF24A'),
    ('hello world', '1DFD2C97F33F4707C438FBE637B20E75'),
]
for plain, hexText in known:
    eq(ESys.DesEncryptStr(plain, KEY), hexText, 'DesEncryptStr(%s)' % ascii(plain))
    eq(ESys.DesDecryptStr(hexText, KEY), plain, 'DesDecryptStr(%s)' % hexText)
    eq(ESys.DesDecryptStr(hexText.lower(), KEY), plain, 'DesDecryptStr lower-case %s' % hexText)

for plain in ['a', 'x' * 8, 'y' * 15, 'z' * 16, '\u554a\u554a \U0001F600', '\x01\x7f' * 9]:
    hexText = ESys.DesEncryptStr(plain, KEY)
    eq(len(hexText), 16 * (len(plain.encode()) // 8 + 1), 'length for %d bytes' % len(plain.encode()))
    eq(ESys.DesDecryptStr(hexText, KEY), plain, 'round trip %s' % ascii(plain))
# The key is the text's bytes: three bytes of U+554A and five ASCII make eight.
wide = '\u554a12345'
eq(ESys.DesDecryptStr(ESys.DesEncryptStr('abc', wide), wide), 'abc', 'an 8-byte key of non-ASCII text')

# Failures give the empty text.
for key in ['', '7bytes!', '9bytes!!!', '\u554a\u554a\u554a']:
    eq(ESys.DesEncryptStr('abc', key), '', 'DesEncryptStr key %s' % ascii(key))
    eq(ESys.DesDecryptStr('974620ABEF5EF24A', key), '', 'DesDecryptStr key %s' % ascii(key))
for hexText in ['', '974620ABEF5EF24', '974620ABEF5EF24G', '974620AB', '97 620ABEF5EF24A', '0x4620ABEF5EF24A']:
    eq(ESys.DesDecryptStr(hexText, KEY), '', 'DesDecryptStr(%s)' % ascii(hexText))
eq(ESys.DesDecryptStr('1DFD2C97F33F4707C438FBE637B20E75', 'otherkey'), '', 'wrong key')
# Plain bytes that are not UTF-8 (FF FE 'ok') come back with replacement characters.
eq(ESys.DesDecryptStr('34363ADC8DDB90F1', KEY), '\ufffd\ufffdok', 'plain bytes that are not UTF-8')

# Argument errors.
raises(TypeError, 'DesEncryptStr one argument', ESys.DesEncryptStr, 'abc')
raises(TypeError, 'DesEncryptStr bytes', ESys.DesEncryptStr, b'abc', KEY)
raises(TypeError, 'DesEncryptStr key None', ESys.DesEncryptStr, 'abc', None)
raises(TypeError, 'DesDecryptStr number', ESys.DesDecryptStr, 1, KEY)
raises(TypeError, 'DesDecryptStr three arguments', ESys.DesDecryptStr, 'AA', KEY, KEY)

finish()
