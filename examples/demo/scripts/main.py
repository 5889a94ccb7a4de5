# main: the demo's flow, and the three functions the engine calls (Start, Loop,
# PurgeEngineVariable). On the first start the intro movie (intro.py), then the login screen; once
# the map is entered the map scene and the panels over it. Each step of a session is logged and
# shot (PNGs in the writable folder):
#   demo-1-intro-movie.png  the intro movie while it plays (first start only)
#   demo-2-login.png        the login screen with the typed name, when the button is pressed
#   demo-3-map-entered.png  the map once its first screenful of tiles is in
#   demo-4-walk-ended.png   where the hero's walk ended
#   ...                     the panels' steps (see ui.py), each blow on the monster at its hit
#                           frame ("monster hit") and the monster lying dead ("monster down")
# With DEMO_SESSION=scripted (what `make run` plays headless) the game ends after the last step
# (LAST_STEP) and prints a summary; DEMO_AUTOPLAY=1 logs in without the screen and ends once the session is
# ready (for runs without any input). Otherwise the game runs until the player closes it, and
# schedules the notification as it ends (the last step there).
# DEMO_STATS=1 shows the engine's frame statistics (off: they would cover the chat panel).
import os
from typing import List, Optional

import EDebug
import EObject
import ESys

import intro
import items
import login
import mapmgr
import monster
import notice
import session
import sound
import stats
import ui
import update

SESSION_LIMIT = 100.0    # seconds: a scripted session not ended by then has failed (a loaded machine draws slower)
LAST_STEP = 'screenshot'   # the scripted session ends with it, then schedules a notification
END_FRAMES = 20          # frames drawn after the last step, so that its screenshot is written
IDLE_END = 3.0           # seconds shown without a server or in the autoplay before ending

_scene: Optional[EObject.CScene] = None
_shot: Optional[EObject.CScreenShot] = None   # lives until its frame-end capture is written
_start: Optional[float] = None
_steps: List[str] = []
_maps: List[str] = []    # the maps entered, in order
_end_at: Optional[int] = None
_autoplay = os.environ.get('DEMO_AUTOPLAY') == '1'
_no_server = not os.environ.get('GAME_SERVER')   # nothing to play: show the screen a moment, end
_scripted = os.environ.get('DEMO_SESSION') == 'scripted'
_show_stats = os.environ.get('DEMO_STATS') == '1'


def step(name: str, detail: str = '', shoot: bool = True) -> None:
    """A step of the session: logged, and a screenshot at the end of this frame (unless no
    frame follows)."""
    global _shot
    _steps.append(name)
    EDebug.Print('step %d: %s%s' % (len(_steps), name, (' (%s)' % detail) if detail else ''))
    if not shoot:
        return
    _shot = EObject.CScreenShot()
    _shot.SaveToFile('demo-%d-%s.png' % (len(_steps), name.replace(' ', '-')), 1)


def _map_entered(answer: session.Body) -> None:
    # The first map after the login screen, and each map a jump point leads to.
    first = mapmgr.current() is None
    login.hide()
    monster.leave()
    mapmgr.leave()
    if _scene is None or not mapmgr.enter(_scene, answer['map'], answer['x'], answer['y']):
        return
    world = mapmgr.current()
    if world is not None:
        monster.enter(world)
    if first:
        ui.show_map_panels(_scene, step)


def _map_loaded(name: str) -> None:
    step('map ' + name if _maps else 'map entered', name)
    _maps.append(name)


def _walk_ended(x: int, y: int) -> None:
    if 'walk ended' not in _steps:
        step('walk ended', '%d,%d' % (x, y))
    elif mapmgr.hero_behind() and 'behind the house' not in _steps:
        step('behind the house', '%d,%d' % (x, y))


def Start() -> None:
    global _scene
    EDebug.Print("demo: Start (engine %s)" % ESys.GetEngineVersion())
    director = ui.director()
    director.SetDisplayStats(_show_stats)
    update.run()           # the packs, patched by the update server, before anything loads
    items.load()
    _scene = EObject.CScene()
    director.RunWithScene(_scene)
    sound.start()
    mapmgr.on_walk_ended = _walk_ended
    mapmgr.on_loaded = _map_loaded
    mapmgr.on_jump = session.jump
    mapmgr.on_tap = monster.tap
    monster.on_hit = lambda name, damage, hp: step('monster hit', '%s -%d, %d left' % (name, damage, hp))
    monster.on_down = lambda name: step('monster down', name)
    ui.on_colours = mapmgr.next_hero_colours
    session.on_ready = _map_entered
    known = session.remembered_name()
    if known:
        EDebug.Print('demo: welcome back, %s' % known)
    intro.play(lambda: _begin(known), step)


def _begin(known: str) -> None:
    # After the intro movie (or at once when an earlier start showed it).
    if _autoplay:
        session.start(known or session.PLAYER)
        return
    if _scene is not None:
        login.show(_scene, lambda name: step('login', name))


REMINDER = (3600, 0, '长安的朋友们在等你回来！', '长安奇遇')   # delay s, repeat s, text, title


def _remind(shoot: bool = True) -> None:
    # A local notification for later, as a game schedules when the player leaves: after the last
    # step of the scripted session, and when the player closes the window: no frame is drawn
    # after that, so nothing to shoot.
    delay, repeat, text, title = REMINDER
    ESys.AddLocalNotification(delay, repeat, text, 1, 'default', 'come back', title)
    step('notification', 'in %d s' % delay, shoot)


def _summary(elapsed: float) -> None:
    sent, got = session.packets()
    EDebug.Print(stats.summary(elapsed, {'packets': '%d sent, %d received' % (sent, got),
                                         'tiles streamed': mapmgr.tiles_seen(), 'maps entered': len(_maps),
                                         'monsters fought': monster.fought(), 'HTTP requests': notice.requests()},
                                _steps))


def Loop(elapsed: float) -> Optional[int]:
    global _start, _end_at
    stats.frame()
    if _start is None:
        _start = elapsed
    intro.update()
    session.update()
    mapmgr.update()
    ui.update(elapsed)
    if _no_server and elapsed - _start >= IDLE_END:
        EDebug.Print("demo: no game server (GAME_SERVER), nothing to play")
        EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
        return 1
    if _autoplay:
        if elapsed - _start >= IDLE_END and session.done():
            EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
            return 1
        return None
    if _scripted:
        if _end_at is None and (LAST_STEP in _steps or elapsed - _start > SESSION_LIMIT):
            _end_at = stats.frames() + END_FRAMES
            if LAST_STEP not in _steps:
                EDebug.Print('demo: the scripted session did not finish (steps: %s)' % ', '.join(_steps))
            else:
                _remind()
        if _end_at is not None and stats.frames() >= _end_at:
            _summary(elapsed - _start)
            EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
            return 1
    return None


def PurgeEngineVariable() -> None:
    global _scene, _shot
    if not _scripted and not _autoplay and _maps:
        _remind(shoot=False)     # the player leaves a game played in the window
    intro.stop()
    ui.stop()
    sound.stop()
    monster.leave()
    mapmgr.leave()
    session.stop()
    _scene = None
    _shot = None
    EDebug.Print("demo: PurgeEngineVariable")
