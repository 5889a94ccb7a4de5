# UTF8String and the XML view through the real boot: character indexing on mixed Chinese, ASCII
# and emoji text, editing, GBK, and XML documents good and bad.
import os
import sys
from EObject import *

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *

# [SECTION] UTF8String
cases = [
    # text, length, chars
    ('', 0, ()),
    ('abc', 3, ('a', 'b', 'c')),
    ('中文abc', 5, ('中', '文', 'a', 'b', 'c')),
    ('a😀中', 3, ('a', '😀', '中')),
    ('naïve', 5, ('n', 'a', 'ï', 'v', 'e')),   # one two-byte letter among five
]
for text, n, chars in cases:
    s = CUTF8String(text)
    check('length %r' % text, s.Length(), n)
    check('chars %r' % text, s.CharTuple(), chars)
    check('round trip %r' % text, s.GetString(), text)

s = CUTF8String('一二三')
check('char past the end is the last', s.CharAt(99), '三')
check('char of empty', CUTF8String('').CharAt(0), '')
f = CUTF8String('abcde')
check('sub -3..-1', f.GetSubString(-3, -1), 'cd')
check('sub clamps', f.GetSubString(-99, 99), 'abcde')
check('sub end before start', f.GetSubString(3, 1), '')

e = CUTF8String('你好world')
e.InsertString('，', 2)
check('insert', e.GetString(), '你好，world')
e.InsertString('!', 999)
check('insert past the end appends', e.GetString(), '你好，world!')
e.DeleteChars(2, 1)
check('delete', e.GetString(), '你好world!')
e.DeleteChars(5, 99)
check('delete clamps', e.GetString(), '你好wor')
e.DeleteChars(99, 1)
check('delete past the end', e.GetString(), '你好wor')
e.AppendString('ld')
check('append', e.GetString(), '你好world')

check('gbk bytes', CUTF8String('中a').ToGBK(), '中a'.encode('gbk'))
check('has chinese', CUTF8String('abc中').HasChineseChar(0), 1)
check('has no chinese', CUTF8String('abc').HasChineseChar(0), 0)

# [SECTION] XML
path = os.path.abspath('texthelpers_test.xml')
with open(path, 'w', encoding='utf-8') as fh:
    fh.write('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<config version="2">\n'
             '  <item name="剑" price="10">铁剑 &amp; 盾</item>\n'
             '  <item name="盾"/>\n'
             '  <other/>\n'
             '  <item name="弓">  two  spaces  </item>\n'
             '</config>\n')
doc = CXmlDocument()
check('load', doc.LoadFile(path), 1)
root = doc.FirstChildElement('config')
check('root attribute', root.Attribute('version'), '2')
check('missing attribute', root.Attribute('nope'), None)
check('no such root', doc.FirstChildElement('nothing'), None)
names = []
it = root.FirstChildElement('item')
while it is not None:
    names.append(it.Attribute('name'))
    it = it.NextSiblingElement('item')
check('items by name', names, ['剑', '盾', '弓'])
first = root.FirstChildElement('')
check('empty name matches any', first.Attribute('name'), '剑')
check('entity text', first.GetText(), '铁剑 & 盾')
check('no text', first.NextSiblingElement('').GetText(), None)
check('any sibling', first.NextSiblingElement('').NextSiblingElement('').Attribute('name'), None)
last = root.FirstChildElement('other').NextSiblingElement('item')
check('whitespace kept', last.GetText(), '  two  spaces  ')

# An element keeps working after its document is dropped by the script.
el = doc.FirstChildElement('config').FirstChildElement('item')
del doc, root
check('element outlives document wrapper', el.Attribute('price'), '10')

bad = os.path.abspath('texthelpers_bad.xml')
with open(bad, 'w') as fh:
    fh.write('<config><item></config>')
check('missing file', CXmlDocument().LoadFile(os.path.abspath('no_such_file.xml')), 0)
check('malformed file', CXmlDocument().LoadFile(bad), 0)
d2 = CXmlDocument()
check('unloaded document', d2.FirstChildElement(''), None)
# Reloading turns old elements into empty ones instead of dangling pointers.
d3 = CXmlDocument(); d3.LoadFile(path)
old = d3.FirstChildElement('config')
d3.LoadFile(bad)
check('element of a reloaded document', (old.Attribute('version'), old.FirstChildElement('')), (None, None))
check('plain element', CXmlElement().GetText(), None)
for p in (path, bad):
    os.remove(p)

finish('texthelpers.py')
