# main: the demo's flow. The login screen first; once the map is entered the map scene and the
# panels over it. Each step of a session is logged and shot (PNGs in the writable folder):
#   demo-1-login.png  the login screen with the typed name, when the button is pressed
#   demo-2-map.png    the map once its first screenful of tiles is in
#   demo-3-walk.png   where the hero's walk ended
#   ...               the UI steps (see ui.py)
# With DEMO_SESSION=scripted (what `make run` plays headless) the game ends after the chat step
# and prints a summary; DEMO_AUTOPLAY=1 logs in without the screen and ends once the session is
# ready (for runs without any input). Otherwise the game runs until the player closes it.
import os
import time

import EDebug
import EObject
import ESys

import login
import mapmgr
import sound
import ui
import update

SESSION_LIMIT = 55.0     # seconds: a scripted session that has not ended by then has failed

_scene = None
_shot = None             # the screenshot object lives until its frame-end capture is written
_start = None
_frames = 0
_last = None
_frame_ms: list = []
_steps = []
_end_at = None
_autoplay = os.environ.get('DEMO_AUTOPLAY') == '1'
_no_server = not os.environ.get('GAME_SERVER')   # nothing to play: show the screen a moment, end
_scripted = os.environ.get('DEMO_SESSION') == 'scripted'


def Step(name, detail=''):
    """A step of the session: logged, and a screenshot at the end of this frame."""
    global _shot
    _steps.append(name)
    EDebug.Print('step %d: %s%s' % (len(_steps), name, (' (%s)' % detail) if detail else ''))
    _shot = EObject.CScreenShot()
    _shot.SaveToFile('demo-%d-%s.png' % (len(_steps), name.replace(' ', '-')), 1)


def _map_entered(answer):
    login.Hide()
    if mapmgr.Enter(_scene, answer['x'], answer['y'], login.Party(), login.Others()):
        ui.ShowMapUI(_scene, Step)


def _walk_ended(x, y):
    if 'walk ended' not in _steps:
        Step('walk ended', '%d,%d' % (x, y))


def Start():
    global _scene
    EDebug.Print("demo: Start (engine %s)" % ESys.GetEngineVersion())
    update.Run()           # the map pack, patched by the update server, before the map loads
    _scene = EObject.CScene()
    EObject.CDirector.GetInstance().RunWithScene(_scene)
    sound.Start()
    mapmgr.OnWalkEnded = _walk_ended
    mapmgr.OnLoaded = lambda: Step('map entered')
    if _autoplay:
        login.Start()
        return
    screen = login.Show(_scene, _map_entered)
    screen.on_press = lambda name: Step('login', name)


def _percentile(values, p):
    if not values:
        return 0.0
    s = sorted(values)
    return s[min(len(s) - 1, int(p * (len(s) - 1) + 0.5))]


def _summary(elapsed):
    client = login.Client()
    sent, got = (client.sent, client.received) if client is not None else (0, 0)
    ms = _frame_ms[10:] or _frame_ms
    EDebug.Print('summary: %d frames in %.1f s; frame time median %.1f ms, 95th %.1f ms, worst %.1f ms; '
                 'packets %d sent, %d received; tiles streamed %d; steps %s'
                 % (_frames, elapsed, _percentile(ms, 0.5), _percentile(ms, 0.95), max(ms or [0]), sent, got,
                    mapmgr.TilesSeen(), ', '.join(_steps)))


def Loop(elapsed):
    global _start, _frames, _last, _end_at
    now = time.perf_counter()
    if _last is not None:
        _frame_ms.append((now - _last) * 1000.0)
    _last = now
    _frames += 1
    if _start is None:
        _start = elapsed
    login.Update()
    mapmgr.Update()
    ui.Update(elapsed)
    if _no_server and elapsed - _start >= 3.0:
        EDebug.Print("demo: no game server (GAME_SERVER), nothing to play")
        EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
        return 1
    if _autoplay:
        if elapsed - _start >= 3.0 and login.Done():
            EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
            return 1
        return None
    if _scripted:
        if _end_at is None and ('chat' in _steps or elapsed - _start > SESSION_LIMIT):
            _end_at = _frames + 20
            if 'chat' not in _steps:
                EDebug.Print('demo: the scripted session did not finish (steps: %s)' % ', '.join(_steps))
        if _end_at is not None and _frames >= _end_at:
            _summary(elapsed - _start)
            EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
            return 1
    return None


def PurgeEngineVariable():
    global _scene, _shot
    ui.Stop()
    sound.Stop()
    mapmgr.Leave()
    login.Stop()
    _scene = None
    _shot = None
    EDebug.Print("demo: PurgeEngineVariable")
