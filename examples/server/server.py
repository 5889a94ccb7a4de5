"""The demo's game server: a small asyncio server that speaks the game library's frame format with
zero-packed sproto messages of game.sproto (compiled by sprotoc into game.spb at build time).

    python3 server.py --bundle build/examples/server/game.spb [--port 0] [--port-file F] [--seed N]

Frames: from the client, a 16-bit big-endian length and the payload; to the client, a 16-bit
big-endian length of a flag byte and the payload, the flag '1' when the payload is zlib-compressed
(larger answers) and '0' otherwise. A payload is the zero-packed encoding of a `package` header
followed by the message: a request or push carries the protocol tag in `type`; an answer carries
the request's `session` and the protocol's response.

The world: the town (map 1, "changan") with a few computer-driven travellers who wander and chat
(in Chinese, the chat also in GBK), the outskirts (map 2, "jiaowai") reached through the town's
gate (jump 1) and left through theirs (jump 2), a monster that roams the town east of the house
until the players wear its health down (attack: the server keeps the health, deals the damage
and tells everyone on the map of each blow and of the death), and the connected players, who log
in, enter a map, move, chat and fight; each sees the others on the same map enter, move and leave. A client that sends a malformed frame or message is
disconnected; the server goes on. It listens on 127.0.0.1 unless told otherwise, prints
"server: listening on HOST:PORT" once it does, and logs one line per event.
"""
import argparse
import asyncio
import math
import os
import random
import signal
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprotocodec import Schema, SprotoError, pack, unpack   # noqa: E402

MAX_PACKET = 40960        # the client's packet and decompression areas
COMPRESS_OVER = 256       # packed answers longer than this go compressed
MIN_VERSION = 1
MAP_ID = 1                # the town, where a player enters the world
MAP_SIZE = (4096, 4096)   # the town "changan": 16 x 16 tiles of 256 pixels; moves are clamped to it
START = (1280, 1280)      # where a player enters the map: the town around the house
OUTSKIRTS_ID = 2
MAPS = {MAP_ID: MAP_SIZE, OUTSKIRTS_ID: (2048, 2048)}   # map id -> size in pixels
# Jump points: (map, jump id) -> (the map it leads to, where the player arrives there: beside
# the other map's gate, not on it).
JUMPS = {(MAP_ID, 1): (OUTSKIRTS_ID, (400, 1000)), (OUTSKIRTS_ID, 2): (MAP_ID, (1880, 1560))}
TOWN = 2560              # travellers start within this square from the map's corner
MAX_NAME = 16
MAX_CHAT = 200
MAX_PATH = 256
MAX_BACKLOG = 1 << 20     # bytes waiting for a client that does not read; past it, it is dropped

# The monsters: (id, name, map, home, health). Ids apart from the roles'; a monster roams within
# MONSTER_ROAM pixels of its home, stands still for MONSTER_STAND seconds after a blow, and stays
# dead once killed. A player hits what is within ATTACK_REACH of where it stands.
MONSTERS = [(900, '牛角怪', MAP_ID, (2050, 1620), 100)]
MONSTER_ROAM = 30
MONSTER_STAND = 3.0
MONSTER_STEP_CHANCE = 0.15   # per world step
DAMAGE = (20, 36)            # a blow's damage: from, to (not included)
ATTACK_REACH = 600

TRAVELLERS = ['李逍遥', '赵灵儿', '林月如', '阿奴', '酒剑仙', '石长老']
LINES = ['今天天气真好，一起去长安城逛逛吧！', '有人组队打副本吗？', '东门外有怪物出没，大家小心。',
         '谁有多余的药水？愿意高价收购。', '晚上八点帮派集合，不要迟到。']
ITEMS = [(101, '铁剑'), (102, '木盾'), (201, '金创药'), (202, '回魂丹'), (301, '布衣')]


def log(text):
    print('server: ' + text, flush=True)


class Conn(object):
    """One connected client and, once logged in, its player."""

    def __init__(self, writer, peer):
        self.writer = writer
        self.peer = peer
        self.id = None
        self.name = None
        self.map = None
        self.x, self.y = 0, 0
        self.party = []


class Monster(object):
    """A monster: where it is, its health and until when it stands still."""

    def __init__(self, mid, name, map_id, home, hp):
        self.id, self.name, self.map, self.home = mid, name, map_id, home
        self.x, self.y = home
        self.hp = self.max_hp = hp
        self.still_until = 0.0

    def body(self):
        return {'id': self.id, 'name': self.name, 'x': self.x, 'y': self.y, 'hp': self.hp, 'max_hp': self.max_hp}


class GameServer(object):
    def __init__(self, schema, seed=1, tick=0.2, chat_every=3.0):
        self.schema = schema
        self.rng = random.Random(seed)
        self.tick = tick
        self.chat_every = chat_every
        self.conns = set()
        self.next_id = 1000
        self.npcs = {}
        for i, name in enumerate(TRAVELLERS):
            self.npcs[i + 1] = self._role(i + 1, name, i % 3, 10 + 7 * i,
                                          self.rng.randrange(200, TOWN - 200),
                                          self.rng.randrange(200, TOWN - 200))
        self.monsters = {m[0]: Monster(*m) for m in MONSTERS}
        # The monsters' steps and blows draw from streams of their own: the travellers wander as
        # they did before there were monsters, and a fight goes the same way however the world's
        # steps fell before it.
        self.roam_rng = random.Random(seed + 1)
        self.fight_rng = random.Random(seed + 2)

    # [SECTION] messages

    def _role(self, rid, name, job, level, x, y):
        items = [{'id': iid, 'name': iname, 'count': self.rng.randrange(1, 20)}
                 for iid, iname in self.rng.sample(ITEMS, 3)]
        return {'id': rid, 'name': name, 'job': job, 'level': level, 'x': x, 'y': y, 'speed': 120,
                'items': items}

    def _send(self, conn, header, type_name, body):
        data = self.schema.encode('package', header)
        if type_name is not None:
            data += self.schema.encode(type_name, body)
        payload, flag = pack(data), b'0'
        if len(payload) > MAX_PACKET:
            log('dropped an answer of %d bytes to %s' % (len(payload), conn.peer))
            return
        if len(payload) > COMPRESS_OVER:
            payload, flag = zlib.compress(payload), b'1'
        if len(payload) + 1 > 0xFFFF or conn.writer.is_closing():
            return
        conn.writer.write(struct.pack('>H', len(payload) + 1) + flag + payload)
        if conn.writer.transport.get_write_buffer_size() > MAX_BACKLOG:
            # A client that stops reading must not hold up the world for the others.
            log('dropping %s: it does not read' % conn.peer)
            conn.writer.transport.abort()

    def leave_map(self, conn):
        for c in self.players_on(conn.map, but=conn):
            self.push(c, 'role_leave', {'id': conn.id})

    def push(self, conn, proto, body):
        tag, request, _ = self.schema.protocol(proto)
        self._send(conn, {'type': tag}, request, body)

    def players_on(self, map_id, but=None):
        return [c for c in self.conns if c.map == map_id and c is not but]

    # [SECTION] requests

    def on_login(self, conn, args):
        name = args.get('name', '')
        name = name.strip() if isinstance(name, str) else ''
        if conn.id is not None:
            return {'ok': False, 'message': '已经登录'}
        if not name or len(name) > MAX_NAME:
            return {'ok': False, 'message': '请输入%d个字以内的名字' % MAX_NAME}
        if args.get('version', MIN_VERSION) < MIN_VERSION:
            return {'ok': False, 'message': '版本过低，请更新'}
        self.next_id += 3
        conn.id, conn.name = self.next_id, name
        conn.party = [self._role(conn.id, name, 0, 1, 0, 0),
                      self._role(conn.id + 1, '小白', 1, 1, 0, 0),
                      self._role(conn.id + 2, '阿黄', 2, 1, 0, 0)]
        log('login %s (id %d) from %s' % (name, conn.id, conn.peer))
        return {'ok': True, 'message': '欢迎来到长安，%s！' % name, 'id': conn.id, 'roles': conn.party}

    def on_enter_map(self, conn, args):
        if conn.id is None:
            raise SprotoError('enter_map before login')
        map_id = args.get('map', MAP_ID)
        if map_id not in MAPS:
            raise SprotoError('no map %r' % map_id)
        jump = args.get('jump')
        if jump is not None:
            # Through a jump point of the map the player is on, to the map it leads to.
            if JUMPS.get((conn.map, jump), (None,))[0] != map_id:
                raise SprotoError('no jump %r from map %r to map %r' % (jump, conn.map, map_id))
            log('%s jumps from map %d to map %d (jump %d)' % (conn.name, conn.map, map_id, jump))
            self.leave_map(conn)
            conn.x, conn.y = JUMPS[(conn.map, jump)][1]
        elif conn.map not in (None, map_id):
            raise SprotoError('enter_map %r without a jump from map %r' % (map_id, conn.map))
        else:
            conn.x, conn.y = START
        conn.map = map_id
        others = {rid: dict(r) for rid, r in self.npcs.items()} if map_id == MAP_ID else {}
        for c in self.players_on(map_id, but=conn):
            others[c.id] = dict(c.party[0], x=c.x, y=c.y)
        me = dict(conn.party[0], x=conn.x, y=conn.y)
        for c in self.players_on(map_id, but=conn):
            self.push(c, 'role_enter', {'role': me})
        monsters = {m.id: m.body() for m in self.monsters.values() if m.map == map_id}
        log('%s entered map %d (%d others)' % (conn.name, map_id, len(others)))
        return {'map': map_id, 'x': conn.x, 'y': conn.y, 'others': others, 'monsters': monsters}

    def on_move(self, conn, args):
        if conn.map is None:
            raise SprotoError('move before enter_map')
        path = args.get('path', [])
        if len(path) > MAX_PATH:
            raise SprotoError('a path of %d points' % len(path))
        width, height = MAPS[conn.map]
        conn.x = min(max(args.get('x', conn.x), 0), width)
        conn.y = min(max(args.get('y', conn.y), 0), height)
        for c in self.players_on(conn.map, but=conn):
            self.push(c, 'role_move', {'id': conn.id, 'x': conn.x, 'y': conn.y, 'path': path})
        log('%s moves to %d,%d' % (conn.name, conn.x, conn.y))

    def on_chat(self, conn, args):
        if conn.map is None:
            raise SprotoError('chat before enter_map')
        text = args.get('text', '')[:MAX_CHAT]
        self.say(conn.name, text, args.get('channel', 0))
        log('%s says %s' % (conn.name, text))
        return {}

    def on_attack(self, conn, args):
        if conn.map is None:
            raise SprotoError('attack before enter_map')
        m = self.monsters.get(args.get('target'))
        if m is None or m.map != conn.map or m.hp == 0:
            return {'ok': False}
        if math.hypot(m.x - conn.x, m.y - conn.y) > ATTACK_REACH:
            log('%s is out of reach of %s (%d)' % (conn.name, m.name, m.id))
            return {'ok': False}
        damage = min(m.hp, self.fight_rng.randrange(*DAMAGE))
        m.hp -= damage
        m.still_until = time.monotonic() + MONSTER_STAND
        log('%s attacks %s (%d): %d damage, %d left' % (conn.name, m.name, m.id, damage, m.hp))
        for c in self.players_on(m.map):
            self.push(c, 'monster_hit', {'id': m.id, 'damage': damage, 'hp': m.hp, 'attacker': conn.name})
        if m.hp == 0:
            log('%s (%d) dies, slain by %s' % (m.name, m.id, conn.name))
            for c in self.players_on(m.map):
                self.push(c, 'monster_die', {'id': m.id, 'killer': conn.name})
        return {'ok': True}

    def say(self, sender, text, channel=0):
        body = {'channel': channel, 'sender': sender, 'text': text,
                'gbk': text.encode('gbk', errors='replace'), 'time': int(time.time())}
        for c in self.players_on(MAP_ID):
            self.push(c, 'chat_msg', body)

    HANDLERS = {'login': on_login, 'enter_map': on_enter_map, 'move': on_move, 'chat': on_chat, 'attack': on_attack}

    def dispatch(self, conn, payload):
        data = unpack(payload)
        header, used = self.schema.decode('package', data)
        proto = self.schema.protocol(header.get('type', -1))
        if proto is None or proto[0] not in self.HANDLERS:
            raise SprotoError('unknown protocol %r' % header.get('type'))
        name, request, _ = proto
        args = self.schema.decode(request, data[used:])[0] if request else {}
        answer = self.HANDLERS[name](self, conn, args)
        session = header.get('session')
        if session is not None:
            response = self.schema.protocol(name)[2]
            self._send(conn, {'session': session}, response, answer or {})

    # [SECTION] connections and the world

    async def handle(self, reader, writer):
        peer = '%s:%s' % writer.get_extra_info('peername')[:2]
        conn = Conn(writer, peer)
        self.conns.add(conn)
        try:
            while True:
                head = await reader.readexactly(2)
                payload = await reader.readexactly(struct.unpack('>H', head)[0])
                self.dispatch(conn, payload)
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        except (SprotoError, TypeError, ValueError, AttributeError) as e:
            # Whatever a client sends, the server stays up: the client is dropped.
            log('dropping %s: %s' % (peer, e))
        finally:
            self.conns.discard(conn)
            if conn.map is not None:
                self.leave_map(conn)
            if conn.id is not None:
                log('%s left' % conn.name)
            writer.close()

    async def world(self):
        last_chat = time.monotonic()
        while True:
            await asyncio.sleep(self.tick)
            watchers = self.players_on(MAP_ID)
            for rid, npc in self.npcs.items():
                if self.rng.random() < 0.3:
                    x = min(max(npc['x'] + self.rng.randrange(-160, 161), 0), MAP_SIZE[0])
                    y = min(max(npc['y'] + self.rng.randrange(-160, 161), 0), MAP_SIZE[1])
                    path = [{'x': npc['x'], 'y': npc['y']}, {'x': x, 'y': y}]
                    npc['x'], npc['y'] = x, y
                    for c in watchers:
                        self.push(c, 'role_move', {'id': rid, 'x': x, 'y': y, 'path': path})
            self.roam(time.monotonic())
            if watchers and time.monotonic() - last_chat >= self.chat_every:
                last_chat = time.monotonic()
                npc = self.npcs[self.rng.choice(sorted(self.npcs))]
                self.say(npc['name'], self.rng.choice(LINES))


    def roam(self, now):
        # A living monster not in a fight steps about its home; the players on its map see it move.
        for m in self.monsters.values():
            if m.hp == 0 or now < m.still_until or self.roam_rng.random() >= MONSTER_STEP_CHANCE:
                continue
            x = m.home[0] + self.roam_rng.randrange(-MONSTER_ROAM, MONSTER_ROAM + 1)
            y = m.home[1] + self.roam_rng.randrange(-MONSTER_ROAM, MONSTER_ROAM + 1)
            path = [{'x': m.x, 'y': m.y}, {'x': x, 'y': y}]
            m.x, m.y = x, y
            for c in self.players_on(m.map):
                self.push(c, 'role_move', {'id': m.id, 'x': x, 'y': y, 'path': path})


async def main_async(args):
    schema = Schema(open(args.bundle, 'rb').read())
    game = GameServer(schema, seed=args.seed, tick=args.tick, chat_every=args.chat_every)
    server = await asyncio.start_server(game.handle, args.host, args.port)
    host, port = server.sockets[0].getsockname()[:2]
    if args.port_file:
        with open(args.port_file + '.tmp', 'w') as f:
            f.write('%d\n' % port)
        os.replace(args.port_file + '.tmp', args.port_file)
    log('listening on %s:%d' % (host, port))
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    world = asyncio.ensure_future(game.world())
    async with server:
        await stop.wait()
    world.cancel()
    log('stopped')


def main():
    p = argparse.ArgumentParser(description='The demo game server.')
    p.add_argument('--bundle', required=True, help='game.spb, compiled by sprotoc')
    p.add_argument('--host', default='127.0.0.1')
    p.add_argument('--port', type=int, default=0, help='0: a free port')
    p.add_argument('--port-file', help='write the port here once listening')
    p.add_argument('--seed', type=int, default=1)
    p.add_argument('--tick', type=float, default=0.2, help='seconds between world steps')
    p.add_argument('--chat-every', type=float, default=3.0, help='seconds between travellers\' lines')
    asyncio.run(main_async(p.parse_args()))


if __name__ == '__main__':
    main()
