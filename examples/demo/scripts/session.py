# session: the game server's session. Owns the connection, the player's party, the other roles on
# the map and the listeners for the server's pushes; the login screen, the map and the panels ask
# it and listen to it, and none of them talks to the connection on its own.
#
#   session.start(name)          connects, logs in, enters the town and greets it; the name is
#                                kept in the protected user data for the next start
#   session.remembered_name()    the name of the last start ('' on the first)
#   session.remembered_colours() the hero's colour number chosen in the bag (0 on the first start)
#   session.remember_colours(n)  keeps it in the user data for the next start
#   session.jump(map_id, jump)   asks to go through a jump point to another map
#   session.on_ready = f         f(enter_map answer) each time a map is entered
#   session.on_failed = f        f(reason) when connecting, logging in or the connection fails
#   session.update()             every frame: delivers what arrived, times the start out
#   session.monsters()           monster id -> monster (name, x, y, hp, max_hp) on the current map
#   session.attack(id, f)        strikes at a monster; f(ok) when the server answers (the blow
#                                itself comes as a monster_hit push to everyone on the map)
#   session.listen(push, f)      f(body) for each push (role_enter, role_move, role_leave, chat_msg,
#                                monster_hit, monster_die; a monster's moves are role_move pushes)
#   session.request(name, args, on_answer)   any other request of game.sproto
#   session.stop()               at the end
import os
import time
from typing import Any, Callable, Dict, List, Optional

import EDebug
import ESys

import net

PLAYER = '旅人'         # the name the autoplay logs in with
MAP = 1                 # the town, where the session starts
TIMEOUT = 10.0          # seconds of wall time from connecting to ready
GREETING = '大家好！'
NAME_KEY = 'demo.player'     # the player's name in the user data (the host encrypts the store)
COLOURS_KEY = 'demo.colours'  # the hero's colour number, beside it
PUSHES = ('role_enter', 'role_move', 'role_leave', 'chat_msg', 'monster_hit', 'monster_die')

Body = Dict[str, Any]

on_ready: Optional[Callable[[Body], None]] = None
on_failed: Optional[Callable[[str], None]] = None

_client: Optional[net.GameClient] = None
_state = 'idle'         # idle, connecting, login, entering, greeting, ready, failed
_since = 0.0
_name = PLAYER
_map = 0                # the map the server last put us on
_others: Dict[int, Body] = {}     # role id -> role, as the server last told
_monsters: Dict[int, Body] = {}   # monster id -> monster, as the server last told
_party: List[Body] = []           # the player's roles: hero first, then the two followers
_listeners: Dict[str, List[Callable[[Body], None]]] = {}


def _fail(why: str) -> None:
    global _state
    _state = 'failed'
    EDebug.Print('login: failed: %s' % why)
    if on_failed is not None:
        on_failed(why)


def _on_connected(ok: bool, message: str) -> None:
    global _state
    if not ok:
        _fail(message)
        return
    EDebug.Print('login: connected to the game server')
    _state = 'login'
    request('login', {'name': _name, 'version': 1}, _on_login)


def _on_login(answer: Body) -> None:
    global _state, _party
    if not answer.get('ok'):
        _fail(answer.get('message', 'refused'))
        return
    _party = answer.get('roles', [])
    ESys.WriteUserData(NAME_KEY, _name)
    party = ' '.join(r['name'] for r in _party)
    EDebug.Print('login: %s logged in (id %d, party %s): %s' % (_name, answer['id'], party, answer.get('message', '')))
    _state = 'entering'
    request('enter_map', {'map': MAP}, _on_enter)


def _on_enter(answer: Body) -> None:
    global _state, _map
    _map = answer['map']
    _others.clear()
    _others.update(answer.get('others', {}))
    _monsters.clear()
    _monsters.update(answer.get('monsters', {}))
    EDebug.Print('map entered: map %d at %d,%d with %d others' % (answer['map'], answer['x'], answer['y'], len(_others)))
    if _state == 'entering':
        _state = 'greeting'
        request('chat', {'channel': 0, 'text': GREETING}, _on_greeted)
    if on_ready is not None:
        on_ready(answer)


def _on_greeted(answer: Body) -> None:
    # The server passes the line to everyone on the map (us too) before it confirms it.
    global _state
    _state = 'ready'
    EDebug.Print('login: ready')


def _handler(name: str) -> Callable[[Body], None]:
    def handle(body: Body) -> None:
        if name == 'role_enter':
            _others[body['role']['id']] = body['role']
        elif name == 'role_move' and body['id'] in _others:
            _others[body['id']]['x'], _others[body['id']]['y'] = body['x'], body['y']
        elif name == 'role_move' and body['id'] in _monsters:
            _monsters[body['id']]['x'], _monsters[body['id']]['y'] = body['x'], body['y']
        elif name in ('monster_hit', 'monster_die') and body['id'] in _monsters:
            _monsters[body['id']]['hp'] = body['hp'] if name == 'monster_hit' else 0
        elif name == 'role_leave':
            _others.pop(body['id'], None)
        elif name == 'chat_msg':
            # The server sends the line in GBK as well, as older servers do; the library converts it.
            body['text'] = ESys.GbkToUtf8(body['gbk']) if 'gbk' in body else body.get('text', '')
            EDebug.Print('chat: %s: %s' % (body.get('sender', '?'), body['text']))
        for listener in _listeners.get(name, ()):
            listener(body)
    return handle


def _on_lost() -> None:
    _fail('connection lost')


def listen(name: str, callback: Callable[[Body], None]) -> None:
    """Adds a callback for a push of the server (one of PUSHES)."""
    _listeners.setdefault(name, []).append(callback)


def request(name: str, args: Optional[Body] = None, on_answer: Optional[Callable[[Body], None]] = None) -> bool:
    """Sends a request of game.sproto; False without a connection or when it could not be sent."""
    return _client is not None and _client.request(name, args, on_answer)


def jump(map_id: int, jump_id: int) -> bool:
    """Through jump point jump_id of the current map to map_id; on_ready gets the answer."""
    EDebug.Print('session: through jump point %d to map %d' % (jump_id, map_id))
    return request('enter_map', {'map': map_id, 'jump': jump_id}, _on_enter)


def attack(monster_id: int, on_answer: Callable[[bool], None]) -> bool:
    """Strikes at a monster on the map; on_answer(ok): False when it is gone, dead or out of reach."""
    return request('attack', {'target': monster_id}, lambda answer: on_answer(bool(answer.get('ok'))))


def monsters() -> Dict[int, Body]:
    return _monsters


def current_map() -> int:
    return _map


def remembered_name() -> str:
    return ESys.ReadUserData(NAME_KEY) or ''


def remembered_colours() -> int:
    kept = ESys.ReadUserData(COLOURS_KEY) or ''
    return int(kept) if kept.isdigit() else 0


def remember_colours(colours: int) -> None:
    ESys.WriteUserData(COLOURS_KEY, str(colours))


def start(name: str = PLAYER) -> None:
    global _client, _state, _since, _name
    _name = name
    server = os.environ.get('GAME_SERVER', '')
    host, _, port = server.rpartition(':')
    if not host or not port.isdigit():
        EDebug.Print('login: no game server (GAME_SERVER is %r)' % server)
        _state = 'failed'
        return
    _client = net.GameClient()
    for push in PUSHES:
        _client.on(push, _handler(push))
    _client.on_lost = _on_lost
    _state, _since = 'connecting', time.monotonic()
    _client.connect(host, int(port), _on_connected)


def update() -> None:
    if _client is None:
        return
    _client.update()
    if not done() and time.monotonic() - _since > TIMEOUT:
        _fail('no answer from the server in %.0f s (%s)' % (TIMEOUT, _state))


def idle() -> bool:
    return _state == 'idle'


def done() -> bool:
    """True once the session is ready, has failed, or was never started."""
    return _state in ('idle', 'ready', 'failed')


def ready() -> bool:
    return _state == 'ready'


def name() -> str:
    return _name


def party() -> List[Body]:
    return _party


def others() -> Dict[int, Body]:
    return _others


def packets() -> 'tuple[int, int]':
    """(sent, received) packets, for the summary."""
    return (_client.sent, _client.received) if _client is not None else (0, 0)


def stop() -> None:
    global _client
    _listeners.clear()
    if _client is not None:
        _client.close()
        _client = None
