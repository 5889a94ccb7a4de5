# login: the login screen and the session with the game server.
#
# The screen is a nine-slice panel with Chinese labels, an edit field for the player's name (the
# phone's keyboard, or the desktop host's text box) and a button. Pressing the button connects,
# logs in and enters the map; each step is logged as it happens. The session is ready once the
# player's own greeting has come back through the map's chat.
#
#   login.Show(scene, on_ready)   builds the screen; on_ready(answer of enter_map) once in the map
#   login.Start(name)             logs in without the screen (the demo's autoplay does this)
#   login.Update()                every frame
#   login.Done()                  True once the session is ready, has failed, or there is no server
#   login.Client()                the net client, for the map and the chat
#   login.Stop()                  at the end
import os
import time

import EDebug
import EObject
import ESys
import net
import ui

PLAYER = '旅人'         # the name the autoplay logs in with
MAP = 1
TIMEOUT = 10.0          # seconds of wall time from connecting to ready

_client = None
_state = 'idle'         # idle, connecting, login, entering, greeting, ready, failed
_since = 0.0
_name = PLAYER
_others = {}            # role id -> role, as the server last told
_party = []             # the player's roles: hero first, then the two followers
_entered = None         # the enter_map answer
_on_ready = None
_screen = None
_listeners: dict = {}   # push name -> extra callbacks (the chat panel, the map's other players)


def _fail(why):
    global _state
    _state = 'failed'
    EDebug.Print('login: failed: %s' % why)
    if _screen is not None:
        _screen.status.SetString('登录失败：%s' % why)


def _on_connected(ok, message):
    global _state
    if not ok:
        _fail(message)
        return
    EDebug.Print('login: connected to the game server')
    _state = 'login'
    _client.request('login', {'name': _name, 'version': 1}, _on_login)


def _on_login(answer):
    global _state, _party
    if not answer.get('ok'):
        _fail(answer.get('message', 'refused'))
        return
    _party = answer.get('roles', [])
    party = ' '.join(r['name'] for r in _party)
    EDebug.Print('login: %s logged in (id %d, party %s): %s' % (_name, answer['id'], party, answer.get('message', '')))
    _state = 'entering'
    _client.request('enter_map', {'map': MAP}, _on_enter)


def _on_enter(answer):
    global _state, _entered
    _others.update(answer.get('others', {}))
    _entered = answer
    EDebug.Print('map entered: map %d at %d,%d with %d others' % (answer['map'], answer['x'], answer['y'], len(_others)))
    _state = 'greeting'
    _client.request('chat', {'channel': 0, 'text': '大家好！'}, _on_greeted)
    if _on_ready is not None:
        _on_ready(answer)


def _on_greeted(answer):
    # The server passes the line to everyone on the map (us too) before it confirms it.
    global _state
    _state = 'ready'
    EDebug.Print('login: ready')


def _push(name):
    def handler(body):
        if name == 'role_enter':
            _others[body['role']['id']] = body['role']
        elif name == 'role_move' and body['id'] in _others:
            _others[body['id']]['x'], _others[body['id']]['y'] = body['x'], body['y']
        elif name == 'role_leave':
            _others.pop(body['id'], None)
        elif name == 'chat_msg':
            # The server sends the line in GBK as well, as older servers do; the library converts it.
            body['text'] = ESys.GbkToUtf8(body['gbk']) if 'gbk' in body else body.get('text', '')
            EDebug.Print('chat: %s: %s' % (body.get('sender', '?'), body['text']))
        for listener in _listeners.get(name, ()):
            listener(body)
    return handler


def _on_lost():
    _fail('connection lost')


def Listen(name, callback):
    """Adds a callback for a push of the server (role_enter, role_move, role_leave, chat_msg)."""
    _listeners.setdefault(name, []).append(callback)


def Start(name=PLAYER):
    global _client, _state, _since, _name
    _name = name
    server = os.environ.get('GAME_SERVER', '')
    host, _, port = server.rpartition(':')
    if not host or not port.isdigit():
        EDebug.Print('login: no game server (GAME_SERVER is %r)' % server)
        _state = 'failed'
        return
    _client = net.GameClient()
    for push in ('role_enter', 'role_move', 'role_leave', 'chat_msg'):
        _client.on(push, _push(push))
    _client.on_lost = _on_lost
    _state, _since = 'connecting', time.monotonic()
    _client.connect(host, int(port), _on_connected)


class _Screen(EObject.CLayer):
    """The login panel. The layer takes the touches on its button; the edit field takes its own."""

    def __init__(self, width, height):
        EObject.CLayer.__init__(self)
        self.SetContentSize(width, height)
        cx, cy = width / 2, height / 2
        self.nodes = [ui.Sprite('Default.png', cx, cy)]
        self.nodes.append(ui.Panel(cx, cy, 520, 320))
        self.nodes.append(ui.Label('长安奇遇', 40, cx, cy + 110, (250, 220, 140)))
        self.nodes.append(ui.Label('角色名：', 26, cx - 150, cy + 20))
        self.field = EObject.CEditText('请输入名字', ui.FONT, 24, 260, 40)
        self.field.SetPos(cx - 90, cy)             # the field's lower-left corner
        self.field.SetLimit(24)                    # bytes: eight Chinese characters
        self.button = ui.Button('进入游戏', cx, cy - 90, 220, 64)
        self.status = ui.Label('', 20, cx, cy - 140, (255, 160, 120))
        self.on_press = None                       # on_press(name) when the button is pressed
        for n in self.nodes + [self.field, self.button, self.status]:
            self.AddChild(n)

    def OnTouchBegan(self, touch, event):
        return ui.Inside(self.button, touch.GetLocation())

    def OnTouchEnded(self, touch, event):
        if not ui.Inside(self.button, touch.GetLocation()) or _state != 'idle':
            return
        name = self.field.GetString().strip() or PLAYER
        EDebug.Print('login: %s presses the button' % name)
        if self.on_press is not None:
            self.on_press(name)
        self.status.SetString('正在登录……')
        Start(name)


def Show(scene, on_ready):
    """The login screen on the scene; on_ready(enter_map answer) once the map is entered."""
    global _screen, _on_ready
    _on_ready = on_ready
    width, height = EObject.CDirector.GetInstance().GetWinSize()
    _screen = _Screen(width, height)
    scene.AddChild(_screen, 10)
    _screen.SetTouchEnabled(1)
    EDebug.Print('login: screen shown')
    return _screen


def Hide():
    global _screen
    if _screen is not None:
        _screen.RemoveFromParent() if hasattr(_screen, 'RemoveFromParent') else _screen.GetParent().RemoveChild(_screen, 1)
        _screen = None


def Update():
    if _client is None:
        return
    _client.update()
    if not Done() and time.monotonic() - _since > TIMEOUT:
        _fail('no answer from the server in %.0f s (%s)' % (TIMEOUT, _state))


def Done():
    return _state in ('idle', 'ready', 'failed')


def Ready():
    return _state == 'ready'


def Client():
    return _client


def Party():
    return _party


def Others():
    return _others


def Stop():
    global _client, _screen
    _screen = None
    if _client is not None:
        _client.close()
        _client = None
