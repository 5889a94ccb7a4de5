# A session with the demo's game server on a free port, through the library's ENet client: login,
# the party, entering the map with the others there, travellers moving and chatting in Chinese
# (with GBK), a second player entering, moving, chatting and leaving, the monster roaming and
# fought to its death, and a client that sends garbage being dropped while the others play on. The players are the demo's own client module
# (examples/demo/scripts/net.py); the raw connections build and read messages with pysproto.
# Run by gamerun:  gamerun --script session.py PYTHON SERVER_PY GAME_SPB
import os, socket, struct, subprocess, sys, time, zlib
import ENet, gamerun
import pysproto as sp

python, server_py, bundle_path = sys.argv[1:4]
failures = []


def check(name, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (name, got, want))


schema = sp.sproto_create_file(bundle_path)
package = sp.sproto_type(schema, 'package')
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[0])))),
                                'examples', 'demo', 'scripts'))
import net   # the demo's own client module


class Player(net.GameClient):
    """The demo's client, keeping what it is told: answers by protocol, pushes in order."""

    def __init__(self):
        net.GameClient.__init__(self, bundle_path)
        self.answers = {}
        self.pushes = []
        self.connected = []
        self.errors = 0
        for name in ('role_enter', 'role_move', 'role_leave', 'chat_msg', 'monster_hit', 'monster_die'):
            self.on(name, lambda body, name=name: self.pushes.append((name, body)))

    def OnError(self):
        self.errors += 1
        net.GameClient.OnError(self)

    def ask(self, name, args):
        return self.request(name, args, lambda body: self.answers.__setitem__(name, body))

    def pushed(self, name):
        return [body for n, body in self.pushes if n == name]


def pump(players, until, seconds=5.0):
    """Frames until until() is true or the time is up (the server's world runs on wall time)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if until():
            return True
        for p in players:
            p.ProcessServerPacket()
        gamerun.frame(1)
        time.sleep(0.001)
    return until()


server = subprocess.Popen([python, server_py, '--bundle', bundle_path, '--port', '0', '--seed', '3',
                           '--tick', '0.05', '--chat-every', '0.2'],
                          stdout=subprocess.PIPE, text=True, encoding='utf-8')
try:
    line = server.stdout.readline()
    check('server start line', line.startswith('server: listening on 127.0.0.1:'), True)
    port = int(line.rsplit(':', 1)[1])

    a = Player()
    a.connect('127.0.0.1', port, lambda ok, msg: a.connected.append(ok))
    pump([a], lambda: a.connected)
    check('connected', a.connected, [1])

    # A name that is too long is refused with a message; then a real login.
    a.ask('login', {'name': '长' * 17, 'version': 1})
    pump([a], lambda: 'login' in a.answers)
    check('refused login', (a.answers.get('login', {}).get('ok'), 'message' in a.answers.get('login', {})), (False, True))
    a.answers.clear()
    a.ask('login', {'name': '旅人', 'version': 1})
    pump([a], lambda: 'login' in a.answers)
    login = a.answers.get('login', {})
    check('login', (login.get('ok'), login.get('message')), (True, '欢迎来到长安，旅人！'))
    check('party', [r['name'] for r in login.get('roles', [])], ['旅人', '小白', '阿黄'])
    check('party items', all(len(r['items']) == 3 for r in login.get('roles', [])), True)

    # Entering the map: the travellers are there (a long answer: it arrives compressed).
    a.ask('enter_map', {'map': 1})
    pump([a], lambda: 'enter_map' in a.answers)
    entered = a.answers.get('enter_map', {})
    check('map', (entered.get('map'), entered.get('x'), entered.get('y')), (1, 1280, 1280))
    others = entered.get('others', {})
    check('travellers', sorted(r['name'] for r in others.values()),
          sorted(['李逍遥', '赵灵儿', '林月如', '阿奴', '酒剑仙', '石长老']))
    check('others keyed by id', all(k == r['id'] for k, r in others.items()), True)

    # Travellers wander and chat; the chat carries the text in GBK too.
    pump([a], lambda: a.pushed('role_move') and a.pushed('chat_msg'))
    moves = [m for m in a.pushed('role_move') if m['id'] not in entered.get('monsters', {})]
    check('travellers move', bool(moves) and all(m['id'] in others and len(m['path']) == 2 for m in moves), True)
    chats = a.pushed('chat_msg')
    check('traveller chat', bool(chats) and chats[0]['sender'] in [r['name'] for r in others.values()], True)
    check('chat in GBK too', bool(chats) and chats[0]['gbk'].decode('gbk') == chats[0]['text'], True)

    # A second player: the first sees it enter, move, chat and leave.
    b = Player()
    b.connect('127.0.0.1', port, lambda ok, msg: b.connected.append(ok))
    pump([a, b], lambda: b.connected)
    b.ask('login', {'name': '侠客', 'version': 1})
    pump([a, b], lambda: 'login' in b.answers)
    b.ask('enter_map', {'map': 1})
    pump([a, b], lambda: 'enter_map' in b.answers and a.pushed('role_enter'))
    b_id = b.answers['login']['id']
    check('a sees b enter', [e['role']['name'] for e in a.pushed('role_enter')], ['侠客'])
    check('b sees a on the map', b.answers['enter_map']['others'].get(login['id'], {}).get('name'), '旅人')
    b.ask('move', {'x': 300, 'y': 400, 'path': [{'x': 1280, 'y': 1280}, {'x': 300, 'y': 400}]})
    pump([a, b], lambda: any(m['id'] == b_id for m in a.pushed('role_move')))
    check('a sees b move', [(m['x'], m['y'], len(m['path'])) for m in a.pushed('role_move') if m['id'] == b_id],
          [(300, 400, 2)])
    b.ask('chat', {'channel': 0, 'text': '大家好，我是新来的'})
    said = lambda p: [c for c in p.pushed('chat_msg') if c['sender'] == '侠客']
    pump([a, b], lambda: said(a) and said(b) and 'chat' in b.answers)
    check('chat reaches both', (said(a)[0]['text'] if said(a) else None, len(said(b))), ('大家好，我是新来的', 1))
    check('chat confirmed', b.answers.get('chat'), {})

    # A client that sends garbage is dropped; the others play on.
    raw = socket.create_connection(('127.0.0.1', port), timeout=5)
    raw.sendall(struct.pack('>H', 5) + b'\xff\x7f\x01\x02\x03')
    raw.settimeout(5)
    check('garbage client dropped', raw.recv(10), b'')
    raw.close()
    # A raw client that speaks properly sees the compression flag on the long answer.
    raw = socket.create_connection(('127.0.0.1', port), timeout=5)
    def raw_request(session, name, args):
        tag, req, _ = sp.sproto_protocol(schema, name)
        data = sp.sproto_pack(sp.sproto_encode(package, {'type': tag, 'session': session}) + sp.sproto_encode(req, args))
        raw.sendall(struct.pack('>H', len(data)) + data)
    def raw_frame():
        head = b''
        while len(head) < 2:
            head += raw.recv(2 - len(head))
        n = struct.unpack('>H', head)[0]
        body = b''
        while len(body) < n:
            body += raw.recv(n - len(body))
        return body[:1], body[1:]
    raw_request(1, 'login', {'name': ''})
    flag, payload = raw_frame()
    check('short answer uncompressed', flag, b'0')
    raw_request(3, 'login', {'name': '观察者'})
    raw_frame()
    raw_request(2, 'enter_map', {'map': 1})
    while True:
        flag, payload = raw_frame()
        data = sp.sproto_unpack(zlib.decompress(payload) if flag == b'1' else payload)
        header, used = sp.sproto_decode(package, data)
        if header.get('session') == 2:
            break
    check('long answer compressed', flag, b'1')
    check('long answer decodes', len(sp.sproto_decode(sp.sproto_protocol(schema, 'enter_map')[2], data[used:])[0]['others']), 8)
    raw.close()

    # Through the town's gate (jump 1) to the outskirts, and back through theirs (jump 2): the
    # player arrives beside the other gate, the town sees it leave and come back.
    left = lambda: [e['id'] for e in a.pushed('role_leave') if e['id'] == b_id]
    b.answers.pop('enter_map', None)
    b.ask('enter_map', {'map': 2, 'jump': 1})
    pump([a, b], lambda: 'enter_map' in b.answers and left())
    out = b.answers.get('enter_map', {})
    check('jump to the outskirts', (out.get('map'), out.get('x'), out.get('y'), out.get('others', {})), (2, 400, 1000, {}))
    check('the town sees b leave', left(), [b_id])
    b.answers.pop('enter_map', None)
    b.ask('enter_map', {'map': 1, 'jump': 2})
    pump([a, b], lambda: 'enter_map' in b.answers and len(a.pushed('role_enter')) == 2)
    back = b.answers.get('enter_map', {})
    check('jump back to the town', (back.get('map'), back.get('x'), back.get('y')), (1, 1880, 1560))

    # The monster: in the town with its health, roaming about its home (role_move pushes with its
    # id). A blow from afar is refused (a stands where it entered); b, beside it, strikes until it
    # dies: both are told of each blow and of the death; a dead monster takes no more blows.
    monsters = entered.get('monsters', {})
    check('the monster', [(m['name'], m['hp'], m['max_hp']) for m in monsters.values()], [('牛角怪', 100, 100)])
    mid = next(iter(monsters), None)
    check('the outskirts have no monster', out.get('monsters', {}), {})
    pump([a], lambda: any(m['id'] == mid for m in a.pushed('role_move')))
    steps = [(m['x'], m['y']) for m in a.pushed('role_move') if m['id'] == mid]
    check('the monster roams about its home',
          bool(steps) and all(abs(x - 2050) <= 30 and abs(y - 1620) <= 30 for x, y in steps), True)
    a.ask('attack', {'target': mid})
    pump([a], lambda: 'attack' in a.answers)
    check('a blow from afar', a.answers.get('attack'), {'ok': False})
    hits = lambda p: [(h['damage'], h['hp'], h['attacker']) for h in p.pushed('monster_hit') if h['id'] == mid]
    for blow in range(1, 11):
        b.answers.pop('attack', None)
        b.ask('attack', {'target': mid})
        pump([a, b], lambda: b.answers.get('attack') == {'ok': True} and len(hits(a)) == blow)
        if hits(b) and hits(b)[-1][1] == 0:
            break
    health = [hp for _, hp, _ in hits(a)]
    check('blows wear the health down to 0', (health == sorted(health, reverse=True), health[-1:],
                                               sum(d for d, _, _ in hits(a))), (True, [0], 100))
    check('both see every blow', hits(b) == hits(a) and all(who == '侠客' for _, _, who in hits(a)), True)
    pump([a, b], lambda: a.pushed('monster_die') and b.pushed('monster_die'))
    check('both see it die', (a.pushed('monster_die'), b.pushed('monster_die')), ([{'id': mid, 'killer': '侠客'}],) * 2)
    b.answers.pop('attack', None)
    b.ask('attack', {'target': mid})
    pump([a, b], lambda: 'attack' in b.answers)
    check('the dead take no blows', (b.answers.get('attack'), len(hits(a))), ({'ok': False}, len(health)))

    b.close()
    pump([a, b], lambda: len(left()) == 2)
    check('a sees b leave', left(), [b_id, b_id])
    a.ask('move', {'x': 10, 'y': 20})
    pump([a], lambda: False, seconds=0.1)
    check('no connection errors', (a.errors, b.errors), (0, 0))
    a.close()
    pump([a], lambda: a.IsSent(), seconds=1)
finally:
    server.terminate()
    try:
        out, _ = server.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        out, _ = server.communicate()
check('server exit status', server.returncode, 0)
for text in ('login 旅人', '旅人 entered map 1', '侠客 moves to 300,400', '侠客 says 大家好，我是新来的',
             '旅人 is out of reach of 牛角怪 (900)', '侠客 attacks 牛角怪 (900): ', '牛角怪 (900) dies, slain by 侠客',
             'dropping', '侠客 left', 'stopped'):
    check('server log has %r' % text, text in out, True)

if failures:
    for f in failures:
        print('FAIL ' + f)
    print(out)
    sys.exit(1)
print('server session: all checks passed')
