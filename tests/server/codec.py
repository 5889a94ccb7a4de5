# The demo server's own Python sproto codec against the library's pysproto: the same bytes for
# the same values (every type, the game's messages, edge values), each decoding the other's
# output to the same dicts, the same verdict on bad values and on damaged messages, and the same
# zero packing. Run by gamerun:  gamerun --script codec.py SPROTOC GAME_SPB
import os, random, shutil, subprocess, sys, tempfile
import pysproto as sp

here = os.path.dirname(os.path.abspath(sys.argv[0]))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, 'examples', 'server'))
import sprotocodec as pc

sprotoc, game_spb = sys.argv[1], sys.argv[2]
failures = []


def check(name, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (name, got, want))


def outcome(fn):
    """('ok', value) or ('error', None) for either codec's error type."""
    try:
        return 'ok', fn()
    except (sp.error, pc.SprotoError):
        return 'error', None


tmp = tempfile.mkdtemp(prefix='server_codec_')
alltypes = os.path.join(tmp, 'alltypes.spb')
r = subprocess.run([sprotoc, os.path.join(root, 'tests', 'sproto', 'alltypes.sproto'), alltypes])
if r.returncode != 0:
    raise SystemExit('sprotoc failed')

schemas = {}
for path in (alltypes, game_spb):
    bundle = open(path, 'rb').read()
    schemas[os.path.basename(path)] = (sp.sproto_create(bundle), pc.Schema(bundle))

item = {'id': 7, 'name': '剑', 'attrs': {'str': 5, 'agi': -3, '': 0}}
values = {
    'alltypes.spb': [
        ('All', {}),
        ('All', {'i': -(2 ** 63), 'fp': -2.5, 'd': -0.0, 'b': True, 's': '中文 \u0000', 'bin': b'\x00\xff',
                 'item': item, 'ints': [0, 32767, -1, 2 ** 63 - 1], 'fps': [1.25, -0.01, 0.0, 3],
                 'ds': [1e300, -2.5, 7], 'bs': [True, False, 1, 0], 'ss': ['', 'a', '长'], 'bins': [b'', bytearray(b'\x01')],
                 'items': [item, {'id': 1}, {}], 'byid': {7: item, 8: {'name': 'b'}}, 'byname': {'剑': item},
                 'pairs': {'k': 1, 'j': 2 ** 40}, 'attr': {'key': 'k'}, 'far': 70000}),
        ('All', {'i': 32766, 'fp': 0.0005, 'd': 1, 'ints': [], 'ds': [], 'bs': [], 'ss': [], 'items': [], 'byid': {}, 'pairs': {}}),
        ('All', {'i': 32767, 'fp': -1.0005, 'ints': [-2 ** 31, 2 ** 31 - 1], 'fps': [-0.005, 0.125]}),
        ('All', {'i': 2 ** 31, 'fp': 123456.7895, 'ints': [2 ** 31], 'far': 0, 'b': False}),
        ('All', {'i': -1, 'b': 5, 's': b'raw bytes', 'i': 3.0, 'fp': 2}),
        ('Item', item), ('Item.Attr', {'key': 'x', 'value': -7}),
        ('login.request', {'user': 'u' * 300, 'token': b'\x00' * 70}),
    ],
    'game.spb': [
        ('package', {'type': 1, 'session': 1}), ('package', {'session': 40000}),
        ('login.request', {'name': '旅人', 'version': 1}),
        ('login.response', {'ok': True, 'message': '欢迎', 'id': 1003,
                            'roles': [{'id': 1, 'name': '李逍遥', 'job': 0, 'level': 9, 'x': 1280, 'y': 640, 'speed': 120,
                                       'items': [{'id': 101, 'name': '铁剑', 'count': 1}]}]}),
        ('enter_map.response', {'map': 1, 'x': 5, 'y': 6, 'others': {3: {'id': 3, 'name': 'x'}, 1: {'name': 'y'}}}),
        ('role_move.request', {'id': 3, 'x': 100, 'y': -5, 'path': [{'x': 1, 'y': 2}, {'x': 40000, 'y': 0}]}),
        ('chat_msg.request', {'channel': 0, 'sender': '赵灵儿', 'text': '今天天气真好', 'gbk': '今天天气真好'.encode('gbk'), 'time': 1766640000}),
        ('enter_map.response', {'map': 1, 'monsters': {900: {'id': 900, 'name': '牛角怪', 'x': 2050, 'y': 1620, 'hp': 0, 'max_hp': 100}}}),
        ('attack.request', {'target': 900}), ('attack.response', {'ok': False}),
        ('monster_hit.request', {'id': 900, 'damage': 27, 'hp': 73, 'attacker': '勇者'}),
        ('monster_die.request', {'id': 900, 'killer': '勇者'}),
    ],
}
bad_values = [
    ('All', {'i': 'x'}), ('All', {'i': 2 ** 63}), ('All', {'i': 1.5}), ('All', {'i': float('nan')}),
    ('All', {'i': float('inf')}), ('All', {'fp': 1e17}), ('All', {'fp': float('nan')}), ('All', {'d': 'x'}),
    ('All', {'d': 10 ** 400}), ('All', {'b': 'yes'}), ('All', {'s': 5}), ('All', {'bin': 'text'}),
    ('All', {'item': 5}), ('All', {'ints': 5}), ('All', {'ints': [None]}), ('All', {'ss': [None]}),
    ('All', {'items': [5]}), ('All', {'byid': {1: {'id': 2}}}), ('All', {'byid': {1: 5}}),
    ('All', {'pairs': {'k': None}}), ('All', {'pairs': [1]}), ('All', [1]), ('All', {'s': '\udc80'}),
]

for sname, cases in values.items():
    ours, theirs = schemas[sname]
    for tname, value in cases:
        t = sp.sproto_type(ours, tname)
        a = sp.sproto_encode(t, value)
        b = theirs.encode(tname, value)
        check('%s %s encode %r' % (sname, tname, value), b.hex(' '), a.hex(' '))
        check('%s %s decode' % (sname, tname), theirs.decode(tname, a), sp.sproto_decode(t, a))
        check('%s %s pack' % (sname, tname), pc.pack(a), sp.sproto_pack(a))
        check('%s %s unpack' % (sname, tname), pc.unpack(pc.pack(a)), sp.sproto_unpack(sp.sproto_pack(a)))
    # Damaged messages: both accept (with the same result) or both refuse.
    rng = random.Random(11)
    for tname, value in cases:
        t = sp.sproto_type(ours, tname)
        good = sp.sproto_encode(t, value)
        for _ in range(150):
            data = bytearray(good)
            for _ in range(rng.randrange(1, 4)):
                op = rng.randrange(3)
                if op == 0 and data:
                    data[rng.randrange(len(data))] = rng.randrange(256)
                elif op == 1 and data:
                    del data[rng.randrange(len(data)):]
                else:
                    data.insert(rng.randrange(len(data) + 1), rng.choice([0, 1, 4, 8, 0xFF]))
            data = bytes(data)
            x = outcome(lambda: sp.sproto_decode(t, data))
            y = outcome(lambda: theirs.decode(tname, data))
            if x != y:
                failures.append('%s %s damaged %s: pysproto %r, server codec %r' % (sname, tname, data.hex(), x, y))

ours, theirs = schemas['alltypes.spb']
for tname, value in bad_values:
    x = outcome(lambda: sp.sproto_encode(sp.sproto_type(ours, tname), value))
    y = outcome(lambda: theirs.encode(tname, value))
    check('bad value %r' % (value,), (x[0], y[0]), ('error', 'error'))
cyclic = {'id': 1}
cyclic['items'] = [cyclic]
deep_ours = outcome(lambda: sp.sproto_encode(sp.sproto_type(ours, 'All'), {'items': [{'attrs': {}}]}))
check('nested ok', deep_ours[0], 'ok')

# Zero packing of random bytes of every density, and unpacking of random streams.
rng = random.Random(5)
for n in list(range(0, 40)) + [2047, 2048, 2049, 4100]:
    for density in (0.0, 0.3, 0.75, 0.9, 1.0):
        data = bytes(rng.randrange(1, 256) if rng.random() < density else 0 for _ in range(n))
        check('pack %d bytes at %.2f' % (n, density), pc.pack(data), sp.sproto_pack(data))
for _ in range(400):
    data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 40)))
    check('unpack %s' % data.hex(), outcome(lambda: pc.unpack(data)), outcome(lambda: sp.sproto_unpack(data)))

for bad in (b'', b'\x01\x00', open(alltypes, 'rb').read()[:-3]):
    check('bad bundle %r' % bad[:8], (outcome(lambda: pc.Schema(bad))[0], outcome(lambda: sp.sproto_create(bad))[0]),
          ('error', 'error'))
_, theirs = schemas['game.spb']
check('protocol by name', theirs.protocol('chat'), (4, 'chat.request', None))
check('protocol by tag', theirs.protocol(11), ('role_move', 'role_move.request', None))
check('unknown protocol', theirs.protocol('nope'), None)

shutil.rmtree(tmp, ignore_errors=True)
if failures:
    for f in failures[:60]:
        print('FAIL ' + f)
    print('%d failures' % len(failures))
    sys.exit(1)
print('server codec: all checks passed')
