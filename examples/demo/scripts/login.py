# login: the demo's session with the game server: connect, log in, enter the map, then follow
# what the server says (others moving, chat). Each step is logged as it happens; the session is
# ready once the player's own greeting has come back through the map's chat.
#
#   login.Start()      at the start; the server is GAME_SERVER ("host:port") from the environment
#   login.Update()     every frame
#   login.Done()       True once the session is ready, has failed, or there is no server
#   login.Stop()       at the end
import os
import time

import EDebug
import ESys
import net

PLAYER = '旅人'
MAP = 1
TIMEOUT = 10.0          # seconds of wall time from connecting to ready

_client = None
_state = 'idle'         # idle, connecting, login, entering, greeting, ready, failed
_since = 0.0
_others = {}            # role id -> role, as the server last told


def _fail(why):
    global _state
    _state = 'failed'
    EDebug.Print('login: failed: %s' % why)


def _on_connected(ok, message):
    global _state
    if not ok:
        _fail(message)
        return
    EDebug.Print('login: connected to the game server')
    _state = 'login'
    _client.request('login', {'name': PLAYER, 'version': 1}, _on_login)


def _on_login(answer):
    global _state
    if not answer.get('ok'):
        _fail(answer.get('message', 'refused'))
        return
    party = ' '.join(r['name'] for r in answer.get('roles', []))
    EDebug.Print('login: %s logged in (id %d, party %s): %s' % (PLAYER, answer['id'], party, answer.get('message', '')))
    _state = 'entering'
    _client.request('enter_map', {'map': MAP}, _on_enter)


def _on_enter(answer):
    global _state
    _others.update(answer.get('others', {}))
    EDebug.Print('map entered: map %d at %d,%d with %d others' % (answer['map'], answer['x'], answer['y'], len(_others)))
    _state = 'greeting'
    _client.request('chat', {'channel': 0, 'text': '大家好！'}, _on_greeted)


def _on_greeted(answer):
    # The server passes the line to everyone on the map (us too) before it confirms it.
    global _state
    _state = 'ready'
    EDebug.Print('login: ready')


def _on_role_enter(body):
    role = body['role']
    _others[role['id']] = role


def _on_role_move(body):
    role = _others.get(body['id'])
    if role is not None:
        role['x'], role['y'] = body['x'], body['y']


def _on_role_leave(body):
    _others.pop(body['id'], None)


def _on_chat(body):
    # The server sends the line in GBK as well, as older servers do; the library converts it.
    text = ESys.GbkToUtf8(body['gbk']) if 'gbk' in body else body.get('text', '')
    EDebug.Print('chat: %s: %s' % (body.get('sender', '?'), text))


def _on_lost():
    _fail('connection lost')


def Start():
    global _client, _state, _since
    server = os.environ.get('GAME_SERVER', '')
    host, _, port = server.rpartition(':')
    if not host or not port.isdigit():
        EDebug.Print('login: no game server (GAME_SERVER is %r)' % server)
        _state = 'failed'
        return
    _client = net.GameClient()
    for name, handler in (('role_enter', _on_role_enter), ('role_move', _on_role_move),
                          ('role_leave', _on_role_leave), ('chat_msg', _on_chat)):
        _client.on(name, handler)
    _client.on_lost = _on_lost
    _state, _since = 'connecting', time.monotonic()
    _client.connect(host, int(port), _on_connected)


def Update():
    if _client is None:
        return
    _client.update()
    if not Done() and time.monotonic() - _since > TIMEOUT:
        _fail('no answer from the server in %.0f s (%s)' % (TIMEOUT, _state))


def Done():
    return _state in ('idle', 'ready', 'failed')


def Others():
    return _others


def Stop():
    global _client
    if _client is not None:
        _client.close()
        _client = None
