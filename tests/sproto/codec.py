# pysproto's schema functions against the byte examples, a schema of every type, an older and a
# newer schema, bad input of every kind, and the zero packing of encoded messages. Run by gamerun:
#     gamerun --script codec.py SPROTOC
import os, shutil, subprocess, sys, tempfile
import pysproto as sp

here = os.path.dirname(os.path.abspath(sys.argv[0]))
sprotoc = sys.argv[1]
tmp = tempfile.mkdtemp(prefix='sproto_test_')
failures = []


def check(name, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (name, got, want))


def compile_schema(name):
    out = os.path.join(tmp, name + '.spb')
    r = subprocess.run([sprotoc, os.path.join(here, name + '.sproto'), out], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit('sprotoc %s failed: %s' % (name, r.stderr))
    return out


def raises(name, fn, *needles):
    try:
        fn()
    except sp.error as e:
        for n in needles:
            if n not in str(e):
                failures.append('%s: message %r lacks %r' % (name, str(e), n))
        return
    except Exception as e:
        failures.append('%s: raised %s %r, not pysproto.error' % (name, type(e).__name__, e))
        return
    failures.append('%s: did not raise' % name)


book = sp.sproto_create_file(compile_schema('book'))   # a path on disk, through the pack layer
Person, Data = sp.sproto_type(book, 'Person'), sp.sproto_type(book, 'Data')

# [SECTION] the byte examples, both ways
examples = [
    (Person, {'name': 'Alice', 'age': 13, 'marital': False},
     '03 00 00 00 1C 00 02 00 05 00 00 00 41 6C 69 63 65'),
    (Person, {'name': 'Bob', 'age': 40, 'children': [{'name': 'Alice', 'age': 13}, {'name': 'Carol', 'age': 5}]},
     '04 00 00 00 52 00 01 00 00 00 03 00 00 00 42 6F 62 26 00 00 00 0F 00 00 00 02 00 00 00 1C 00 05 00 00 00'
     ' 41 6C 69 63 65 0F 00 00 00 02 00 00 00 0C 00 05 00 00 00 43 61 72 6F 6C'),
    (Data, {'numbers': [1, 2, 3, 4, 5]},
     '01 00 00 00 15 00 00 00 04 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00'),
    (Data, {'numbers': [2 ** 32 + 1, 2 ** 32 + 2, 2 ** 32 + 3]},
     '01 00 00 00 19 00 00 00 08 01 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 03 00 00 00 01 00 00 00'),
    (Data, {'bools': [False, True, False]}, '02 00 01 00 00 00 03 00 00 00 00 01 00'),
    (Data, {'number': 100000, 'bignumber': -10000000000},
     '03 00 03 00 00 00 00 00 04 00 00 00 A0 86 01 00 08 00 00 00 00 1C F4 AB FD FF FF FF'),
    # The doubles' chunk is 0x19 bytes: the size byte 8 and three doubles.
    (Data, {'double': 0.01171875, 'doubles': [0.01171875, 23.0, 4.0]},
     '03 00 07 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 88 3F 19 00 00 00 08'
     ' 00 00 00 00 00 00 88 3F 00 00 00 00 00 00 37 40 00 00 00 00 00 00 10 40'),
    (Data, {'fpn': 1.82}, '02 00 0B 00 6E 01'),
]
for t, value, hexed in examples:
    want = bytes.fromhex(hexed)
    check('encode %r' % value, sp.sproto_encode(t, value).hex(' '), want.hex(' '))
    check('decode %r' % value, sp.sproto_decode(t, want), (value, len(want)))

# [SECTION] the forms the encoder chooses
forms = [
    ({'number': 32766}, '02 00 03 00 FE FF'),                         # the largest inline value
    ({'number': 32767}, '02 00 03 00 00 00 04 00 00 00 FF 7F 00 00'),   # data from here on
    ({'number': -1}, '02 00 03 00 00 00 04 00 00 00 FF FF FF FF'),
    ({'number': 2 ** 31}, '02 00 03 00 00 00 08 00 00 00 00 00 00 80 00 00 00 00'),
    ({'number': -2 ** 31}, '02 00 03 00 00 00 04 00 00 00 00 00 00 80'),
    ({'numbers': []}, '01 00 00 00 00 00 00 00'),                     # empty arrays are present
    ({'numbers': [1, -2 ** 40]}, '01 00 00 00 11 00 00 00 08 01 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF'),
    ({'fpn': -1.005}, '02 00 0B 00 00 00 04 00 00 00 9C FF FF FF'),     # -100.4999... -> -100
    ({'fpn': 0.125}, '02 00 0B 00 1C 00'),                            # 12.5 -> 13, away from zero
    ({'fpn': 3}, '02 00 0B 00 5A 02'),                                # an int scales too
    ({'bools': [], 'doubles': []}, '04 00 01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00'),
    ({'number': None}, '00 00'),                                      # None is absent
]
for value, hexed in forms:
    check('form %r' % value, sp.sproto_encode(Data, value).hex(' '), bytes.fromhex(hexed).hex(' '))
check('fixed point back', sp.sproto_decode(Data, sp.sproto_encode(Data, {'fpn': 0.125}))[0], {'fpn': 0.13})
check('extra dict keys are ignored', sp.sproto_encode(Person, {'name': 'x', 'zzz': object()}),
      sp.sproto_encode(Person, {'name': 'x'}))
check('trailing bytes are left', sp.sproto_decode(Person, bytes.fromhex('02 00 01 00 04 00 00 00')), ({'age': 1}, 6))

# [SECTION] a schema of every type
allb = sp.sproto_create(open(compile_schema('alltypes'), 'rb').read())
All = sp.sproto_type(allb, 'All')
check('names', [sp.sproto_name(sp.sproto_type(allb, n)) for n in ('All', 'Item.Attr', 'login.request')],
      ['All', 'Item.Attr', 'login.request'])
item = {'id': 7, 'name': '剑', 'attrs': {'str': 5, 'agi': -3, '': 0}}
full = {
    'i': -(2 ** 63), 'fp': -2.5, 'd': -0.0, 'b': True, 's': '中文 text \u0000 end', 'bin': b'\x00\xff\x80',
    'item': item, 'ints': [0, 32767, -1, 2 ** 63 - 1], 'fps': [1.25, -0.01, 0.0], 'ds': [1e300, -2.5],
    'bs': [True, False, True], 'ss': ['', 'a', '长'], 'bins': [b'', b'\x01'],
    'items': [item, {'id': 1}, {}], 'byid': {7: item, 8: {'id': 8, 'name': 'b'}},
    'byname': {'剑': item, 'x': {'name': 'x'}}, 'pairs': {'k': 1, 'j': 2 ** 40},
    'attr': {'key': 'only key'}, 'far': 70000,
}
data = sp.sproto_encode(All, full)
check('all types round trip', sp.sproto_decode(All, data), (full, len(data)))
check('empty message', sp.sproto_decode(All, sp.sproto_encode(All, {})), ({}, 2))
check('map element key filled from the dict key', sp.sproto_decode(All, sp.sproto_encode(All, {'byid': {3: {'name': 'n'}}}))[0],
      {'byid': {3: {'id': 3, 'name': 'n'}}})
check('map order is the dict order', list(sp.sproto_decode(All, sp.sproto_encode(All, {'pairs': {'z': 1, 'a': 2, 'm': 3}}))[0]['pairs']),
      ['z', 'a', 'm'])
check('binary takes any bytes-like value', sp.sproto_decode(All, sp.sproto_encode(All, {'bin': bytearray(b'ab')}))[0], {'bin': b'ab'})

# Protocols by name and by tag, and their inline types.
tag, req, resp = sp.sproto_protocol(allb, 'login')
check('login', (tag, sp.sproto_name(req), sp.sproto_name(resp)), (1, 'login.request', 'All'))
name, req, resp = sp.sproto_protocol(allb, 100)
check('move', (name, sp.sproto_name(req), resp), ('move', 'All', None))
check('ping', sp.sproto_protocol(allb, 'ping')[1:], (None, None))
check('bye by tag', sp.sproto_protocol(allb, 3), ('bye', None, None))
check('unknown protocols', (sp.sproto_protocol(allb, 'nope'), sp.sproto_protocol(allb, 99), sp.sproto_protocol(allb, -1)),
      (None, None, None))
token = sp.sproto_encode(sp.sproto_protocol(allb, 'login')[1], {'user': 'u', 'token': b'\x01'})
check('inline request type', sp.sproto_decode(sp.sproto_protocol(allb, 1)[1], token)[0], {'user': 'u', 'token': b'\x01'})
check('dump returns None', sp.sproto_dump(allb), None)

# A type object keeps its schema alive.
keep = sp.sproto_type(sp.sproto_create(open(os.path.join(tmp, 'book.spb'), 'rb').read()), 'Person')
import gc; gc.collect()
check('type outlives its schema variable', sp.sproto_decode(keep, sp.sproto_encode(keep, {'age': 3}))[0], {'age': 3})

# [SECTION] older and newer peers
old = sp.sproto_create_file(compile_schema('old'))
new = sp.sproto_create_file(compile_schema('new'))
OldHero, NewHero = sp.sproto_type(old, 'Hero'), sp.sproto_type(new, 'Hero')
newer = {'name': 'h', 'title': 't', 'level': 40, 'pos': {'x': -5, 'y': 9}, 'hp': 100000,
         'items': [{'id': 1, 'count': 2, 'bonus': [0.5]}, {'id': 2}], 'tags': ['a'], 'mana': 3}
data = sp.sproto_encode(NewHero, newer)
check('old peer reads a newer message', sp.sproto_decode(OldHero, data),
      ({'name': 'h', 'level': 40, 'items': [{'id': 1}, {'id': 2}]}, len(data)))
older = {'name': 'o', 'level': 2, 'items': [{'id': 9}]}
data = sp.sproto_encode(OldHero, older)
check('new peer reads an older message', sp.sproto_decode(NewHero, data), (older, len(data)))

# [SECTION] errors: each names the type and the field
raises('wrong type', lambda: sp.sproto_encode(Person, {'age': 'x'}), 'Person.age', 'integer')
raises('wrong text type', lambda: sp.sproto_encode(Person, {'name': 5}), 'Person.name')
raises('binary from str', lambda: sp.sproto_encode(All, {'bin': 'text'}), 'All.bin')
raises('non-integral float', lambda: sp.sproto_encode(Person, {'age': 1.5}), 'Person.age')
raises('integer too large', lambda: sp.sproto_encode(Person, {'age': 2 ** 63}), 'Person.age', 'range')
raises('fixed point too large', lambda: sp.sproto_encode(Data, {'fpn': 1e17}), 'Data.fpn', 'range')
raises('array item type', lambda: sp.sproto_encode(Data, {'numbers': [1, 'x']}), 'Data.numbers')
raises('array not a list', lambda: sp.sproto_encode(Data, {'numbers': 5}), 'Data.numbers', 'list')
raises('struct not a dict', lambda: sp.sproto_encode(Person, {'children': [5]}), 'Person.children', 'dict')
raises('value not a dict', lambda: sp.sproto_encode(Person, [1]), 'Person')
raises('map value missing', lambda: sp.sproto_encode(All, {'pairs': {'k': None}}), 'All.pairs', 'value')
raises('map key differs', lambda: sp.sproto_encode(All, {'byid': {1: {'id': 2}}}), 'All.byid')
cyclic = {'name': 'c'}
cyclic['children'] = [cyclic]
raises('cyclic value', lambda: sp.sproto_encode(Person, cyclic), 'Person', 'deep')
raises('unknown type', lambda: sp.sproto_type(book, 'Nobody'), 'Nobody')

malformed = [
    ('empty', Person, b'', 'Person'),
    ('truncated words', Person, bytes.fromhex('03 00 00 00'), 'Person'),
    ('chunk past the end', Person, bytes.fromhex('01 00 00 00 09 00 00 00 41'), 'Person'),
    ('short length', Person, bytes.fromhex('01 00 00 00 01 00'), 'Person'),
    ('integer of 3 bytes', Person, bytes.fromhex('02 00 01 00 00 00 03 00 00 00 01 02 03'), 'Person.age'),
    ('inline string', Person, bytes.fromhex('01 00 04 00'), 'Person.name'),
    ('boolean as data', Person, bytes.fromhex('02 00 03 00 00 00 00 00 00 00'), 'Person.marital'),
    ('bad UTF-8', Person, bytes.fromhex('01 00 00 00 02 00 00 00 C3 28'), 'Person.name'),
    ('nested struct short of its chunk', Person,
     bytes.fromhex('02 00 05 00 00 00 0C 00 00 00 08 00 00 00 02 00 01 00 04 00 00 00'), 'Person.children'),
    ('nested struct past its chunk', Person,
     bytes.fromhex('02 00 03 00 00 00 08 00 00 00 04 00 00 00 02 00 01 00 04 00'), 'Person'),
    ('integer array size byte', Data, bytes.fromhex('01 00 00 00 05 00 00 00 03 01 00 00 00'), 'Data.numbers'),
    ('integer array remainder', Data, bytes.fromhex('01 00 00 00 04 00 00 00 04 01 00 00'), 'Data.numbers'),
    ('double array size byte', Data, bytes.fromhex('02 00 09 00 00 00 09 00 00 00 04 00 00 00 00 00 00 00 00'), 'Data.doubles'),
    ('map entry without value', All,
     bytes.fromhex('02 00 1F 00 00 00 0D 00 00 00 09 00 00 00 01 00 00 00 01 00 00 00 6B'), 'All.pairs'),
]
for name, t, data, needle in malformed:
    raises('decode ' + name, lambda: sp.sproto_decode(t, data), needle)
deep = b'\x00\x00'
for _ in range(200):   # Person within Person, far past any real nesting
    elem = len(deep).to_bytes(4, 'little') + deep
    deep = bytes.fromhex('02 00 05 00 00 00') + len(elem).to_bytes(4, 'little') + elem
raises('decode deep nesting', lambda: sp.sproto_decode(Person, deep), 'deep')

bundle = open(os.path.join(tmp, 'alltypes.spb'), 'rb').read()
for cut in (1, 2, 7, len(bundle) // 2, len(bundle) - 1):
    raises('bundle cut at %d' % cut, lambda: sp.sproto_create(bundle[:cut]), 'bundle')
raises('bundle with trailing bytes', lambda: sp.sproto_create(bundle + b'\x00'), 'bundle')
check('empty schema', sp.sproto_protocol(sp.sproto_create(b'\x00\x00'), 1), None)
raises('missing file', lambda: sp.sproto_create_file(os.path.join(tmp, 'none.spb')), 'none.spb')
# A bundle inside a pack archive, found by its element name.
import ESys
root = os.path.join(tmp, 'packroot')
os.makedirs(os.path.join(root, 'proto'))
with open(os.path.join(root, 'proto', 'inpack.spb'), 'wb') as f:
    f.write(open(os.path.join(tmp, 'book.spb'), 'rb').read())
pack = os.path.join(tmp, 'schemas.pkg')
r = subprocess.run([os.path.join(os.path.dirname(sprotoc), 'pkgtool'), 'create', pack, root], capture_output=True, text=True)
check('pkgtool create', r.returncode, 0)
packlist = os.path.join(tmp, 'packs.txt')
with open(packlist, 'w') as f:
    f.write(pack + '\n')
check('pack list loaded', ESys.LoadPkgFiles(packlist), 1)
inpack = sp.sproto_create_file('proto/inpack.spb')
check('schema from a pack', sp.sproto_name(sp.sproto_type(inpack, 'Person')), 'Person')
for bad in (5, 'x'):
    try:
        sp.sproto_encode(bad, {})
        failures.append('encode with %r as type did not raise' % bad)
    except TypeError:
        pass

# [SECTION] zero packing of encoded messages
for t, value, _ in examples + [(All, full, '')]:
    data = sp.sproto_encode(t, value)
    packed = sp.sproto_pack(data)
    unpacked = sp.sproto_unpack(packed)
    check('pack %r' % sp.sproto_name(t), (len(unpacked) % 8, unpacked[:len(data)], set(unpacked[len(data):]) <= {0}),
          (0, data, True))
    check('decode unpacked %r' % sp.sproto_name(t), sp.sproto_decode(t, unpacked), (value, len(data)))
check('packed example', sp.sproto_pack(bytes.fromhex('08 00 00 00 03 00 02 00 19 00 00 00 AA 01 00 00')).hex(' '),
      '51 08 03 02 31 19 aa 01')

# [SECTION] sprotoc: schema errors name the line and exit non-zero
bad_schemas = [
    ('redefined type', '.A {}\n.B {}\n.A {}\n', 3, 'redefined type A'),
    ('redefined tag', '.A {\n a 0 : integer\n b 0 : string\n}\n', 3, 'redefined field tag 0'),
    ('redefined field', '.A {\n a 0 : integer\n a 1 : string\n}\n', 3, 'redefined field a'),
    ('redefined protocol', 'p 1 {}\n\np 2 {}\n', 3, 'redefined protocol p'),
    ('redefined protocol tag', 'p 1 {}\nq 1 {}\n', 2, 'redefined protocol tag 1'),
    ('unknown type', '.A {\n a 0 : Nope\n}\n', 2, 'unknown type Nope'),
    ('unknown request type', 'p 1 {\n request Nope\n}\n', 2, 'unknown type Nope'),
    ('map key not built-in', '.K { k 0 : K }\n.A {\n m 0 : *K(k)\n}\n', 3, 'map key'),
    ('map key not a field', '.K { k 0 : integer }\n.A { m 0 : *K(j) }\n', 2, 'map key j'),
    ('two-field map', '.K { a 0 : integer }\n.A {\n\n m 0 : *K()\n}\n', 4, 'exactly two fields'),
    ('tag past 32766', '.A {\n a 32767 : integer\n}\n', 2, 'past 32766'),
    ('syntax', '.A {\n a 0 integer\n}\n', 2, "':' expected"),
    ('unclosed', '.A {\n a 0 : integer\n', 3, "'}' expected"),
]
for name, text, line, needle in bad_schemas:
    src = os.path.join(tmp, 'bad.sproto')
    out = os.path.join(tmp, 'bad.spb')
    with open(src, 'w') as f:
        f.write(text)
    if os.path.exists(out):
        os.remove(out)
    r = subprocess.run([sprotoc, src, out], capture_output=True, text=True)
    check('sprotoc %s: status' % name, r.returncode, 1)
    check('sprotoc %s: message' % name, ('%s:%d:' % (src, line) in r.stderr, needle in r.stderr), (True, True))
    check('sprotoc %s: no output' % name, os.path.exists(out), False)
r = subprocess.run([sprotoc], capture_output=True, text=True)
check('sprotoc usage status', r.returncode, 2)

shutil.rmtree(tmp, ignore_errors=True)
if failures:
    for f in failures:
        print('FAIL ' + f)
    sys.exit(1)
print('codec: all checks passed')
