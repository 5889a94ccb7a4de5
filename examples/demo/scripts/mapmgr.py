# mapmgr: the map scene. The map world calls this module by its name ("mapmgr") for loading
# progress, touches on the map and the hero's walk; the rest is the demo's own use of EMap.
#
#   mapmgr.enter(scene, map_id, x, y)  the map (MAPS) with the hero at (x, y), its followers
#                                      (the session's party) and the server's other roles
#   mapmgr.leave()                     off the map, before the next one is entered
#   mapmgr.hero_behind()               True while the hero stands behind a masked building
#   mapmgr.on_jump = callback          callback(map_id, jump_id) once when the hero steps on a
#                                      jump point that leads to map map_id
#   mapmgr.update()                    every frame: the tiles the view has shown, for the summary
#   mapmgr.on_walk_ended = callback    callback(x, y) when the hero arrives
#   mapmgr.on_loaded = callback        callback() once the first screenful of tiles is in
#   mapmgr.on_tap = callback           callback(x, y) for a tap at map pixel (x, y) before the hero
#                                      walks there; a true result keeps the hero where it is
#
# The functions in PascalCase at the end are the ones the map world calls.
#
# Roles are 3-D sprites (the generated glTF models) added to the map; the map sorts them by depth,
# walks them along the route search and tells them their facing, their see-through state behind
# masked buildings and the end of their walk.
from typing import Callable, Dict, List, Optional, Set, Tuple

import EDebug
import EMap
import EObject

import session
import sound
import ui

MAPS = {1: 'changan', 2: 'jiaowai'}     # server map id -> map files: the town and its outskirts
JUMPS = {(1, 1): 2, (2, 2): 1}           # (map id, jump id) -> the map id it leads to
TILE = 256               # pixels of a map tile
SPEED = 1.5              # the map's walking speed unit: 1.0 is 160 pixels a second
FOLLOW = 0               # leader distance: 0 lets the map pick the team places

FOLLOWER_GAP = 40        # pixels between the followers where they start
CLICK_RINGS = 4          # the newest rings where the finger touched stay on the map
SEE_THROUGH = 128        # the opacity the map asks for behind a masked building
ROUTE_CELL = 20          # pixels of a route cell: the server gets cell centres
MAX_ROUTE = 256          # route points a move may carry

on_walk_ended: Optional[Callable[[int, int], None]] = None
on_loaded: Optional[Callable[[str], None]] = None
on_jump: Optional[Callable[[int, int], object]] = None
on_tap: Optional[Callable[[float, float], bool]] = None

_map_id = 0
_jumped = False          # the hero's jump is on its way: the map reports every step on the cell
_listening = False

_map: Optional[EMap.CMapObject] = None
_hero: Optional['Role'] = None
_followers: List['Role'] = []
_others: Dict[int, 'Role'] = {}       # server role id -> Role
_effects: List[EObject.CSprite] = []
_tiles_seen: Set[int] = set()       # map id * 1000 + tile index
_step_cell: Optional[Tuple[int, int]] = None
_loading_reports = 0


class Role(EObject.CSprite3D):
    """A walking character. The map calls SetOrientation, SetOpacity and WalkEnd on it."""

    def __init__(self, model: str, name: str) -> None:
        EObject.CSprite3D.__init__(self, model)
        self.name = name
        self.walk: Optional[EObject.CAnimate3D] = None
        self.walking: Optional[EObject.CRepeatForever] = None   # the walk clip while it loops
        self.behind = False
        clip = EObject.CAnimation3D.Create(model)
        if clip is not None:
            self.walk = EObject.CAnimate3D.Create(clip, 0, -1, 1)

    def SetOrientation(self, sector: int) -> None:
        # 32 sectors counter-clockwise from east; the model faces the viewer (south) at 0 degrees.
        self.SetRotation3D(0, (sector * 360.0 / 32 + 90) % 360, 0)
        if self.walk is not None and not self.GetActionsCount():
            self.walking = EObject.CRepeatForever(self.walk)
            self.RunAction(self.walking)

    def SetOpacity(self, opacity: int) -> None:
        # Behind a masked building the map asks for see-through (SEE_THROUGH), then for 255 again
        # (it asks for 255 on a jump cell too).
        EObject.CSprite3D.SetOpacity(self, opacity)
        behind = opacity < 255
        if self is _hero and behind != self.behind:
            EDebug.Print('map: hero %s' % ('behind the house (see-through)' if behind else 'in the open'))
        self.behind = behind

    def WalkEnd(self, stopped: bool) -> None:
        self.StopAllActions()
        if self is _hero:
            x, y = self.GetPos()
            EDebug.Print('walk ended: hero at %d,%d%s' % (x, y, ' (stopped)' if stopped else ''))
            if on_walk_ended is not None:
                on_walk_ended(int(x), int(y))


def enter(scene: EObject.CScene, map_id: int, x: int, y: int) -> bool:
    global _map, _hero, _map_id, _jumped, _listening, _loading_reports
    name = MAPS[map_id]
    mgr = EMap.CMapSceneManager.GetInstance()
    mgr.SetMapResPath('map/', 'map/tiles/')
    # Streaming: a tile loads as soon as any of it comes into view; tiles stay cached once seen
    # (16 x 16 tiles of 256 pixels fit in memory; a bigger world would unload far tiles).
    mgr.SetDisplayScope(1, 0)
    names = [r['name'] for r in session.party()] or ['旅人', '小白', '阿黄']
    _hero = Role('models/hero.gltf', names[0])
    _hero.SetPos(x, y)
    _paint_hero(session.remembered_colours())
    _loading_reports = 0
    # The manager outlives a restart of the script world (edited scripts reloaded): a map of the
    # world before it, never left, would be taken for this one and stay in the old scene.
    mgr.LeaveScene()
    if not mgr.EnterScene(scene, name, _hero):
        EDebug.Print('map: cannot enter %s' % name)
        return False
    world = mgr.GetCurrentMap()
    if world is None:
        EDebug.Print('map: %s entered but not current' % name)
        return False
    _map, _map_id, _jumped = world, map_id, False
    world.AddChild(_hero)
    for i, follower in enumerate(names[1:3]):
        f = Role('models/follower.gltf', follower)
        f.SetPos(x - FOLLOWER_GAP * (i + 1), y)
        world.AddChild(f)
        _followers.append(f)
    for role in session.others().values():
        _add_other(role)
    if not _listening:
        session.listen('role_enter', lambda body: _add_other(body['role']))
        session.listen('role_move', _other_moved)
        session.listen('role_leave', _other_left)
        _listening = True
    w, h = world.GetMapSize()
    EDebug.Print('map: %s is %d x %d pixels, %d roles' % (name, w, h, 3 + len(_others)))
    return True


def _add_other(role: session.Body) -> None:
    if _map is None or role['id'] in _others:
        return
    r = Role('models/follower.gltf', role['name'])     # travellers and players; monster.py draws the monsters
    r.SetPos(role['x'], role['y'])
    _map.AddChild(r)
    _others[role['id']] = r


def _other_moved(body: session.Body) -> None:
    r = _others.get(body['id'])
    if r is not None and _map is not None:
        # Others walk the route search too; a target in a wall ends on the nearest free cell.
        _map.WalkTo(r, body['x'], body['y'], 1.0, None, 0, True)


def _other_left(body: session.Body) -> None:
    r = _others.pop(body['id'], None)
    if r is not None and _map is not None:
        _map.RemoveChild(r, 1)


def walk_hero(x: float, y: float) -> bool:
    """Sends the hero to map pixel (x, y); the followers trail it. False when refused."""
    if _map is None:
        return False
    dest = _map.WalkTo(_hero, x, y, SPEED, None, 0, False)
    if dest is None:
        EDebug.Print('map: no way to %d,%d' % (x, y))
        return False
    for i, f in enumerate(_followers):
        _map.WalkTo(f, dest[0], dest[1], SPEED, _hero, FOLLOW, False, i + 1)
    EDebug.Print('map: hero walks to %d,%d' % dest)
    return True


def _click_effect(world: EMap.CMapObject, x: float, y: float) -> None:
    # A ring where the finger touched; the newest few stay on the map.
    s = ui.sprite('ui/click0.png', x, y)
    world.AddChild(s)
    _effects.append(s)
    if len(_effects) > CLICK_RINGS:
        world.RemoveChild(_effects.pop(0), 1)


def scene_to_map(world: EMap.CMapObject, x: float, y: float) -> Tuple[float, float]:
    mx, my = world.GetPos()
    sx, sy = world.GetScale()
    return (x / sx - mx, y / sy - my)


def update() -> None:
    # The tiles that the view has covered so far: what the map has streamed in as it moved.
    if _map is None:
        return
    mx, my = _map.GetPos()
    w, h = ui.win_size()
    size = _map.GetMapSize()[0]
    n = int(size // TILE)
    for r in range(max(0, int((size - (h - my)) // TILE)), min(n, int((size + my) // TILE) + 1)):
        for c in range(max(0, int(-mx // TILE)), min(n, int((w - mx) // TILE) + 1)):
            _tiles_seen.add(_map_id * 1000 + r * n + c)


def tiles_seen() -> int:
    return len(_tiles_seen)


def hero_behind() -> bool:
    return _hero is not None and _hero.behind


HERO_COLOURS = 4     # colours of the shirt in the hero's palette file (models/hero.gltf.pal)


def _paint_hero(colours: int) -> None:
    # The palette file beside the model ("" = "models/hero.gltf.pal") and its region mask
    # ("models/hero.gltf_p.png"): colour n for the shirt, the trousers and shoes as drawn.
    if _hero is not None and _hero.SetPalette(EObject.CPaletteManager.GetInstance(), '', '%d,0,0' % colours):
        EDebug.Print('map: hero in colours %d' % colours)


def next_hero_colours() -> int:
    """Dresses the hero in the palette's next shirt colour and keeps it in the user data."""
    colours = (session.remembered_colours() + 1) % HERO_COLOURS
    session.remember_colours(colours)
    _paint_hero(colours)
    return colours


def hero() -> Optional[Role]:
    return _hero


def current() -> Optional[EMap.CMapObject]:
    return _map


def leave() -> None:
    global _map, _hero
    entered = _map is not None
    # Dropped while the map is still ours: a map object that outlives its scene is unbound, and
    # an unbound object going away is an error in the log.
    _map, _hero = None, None
    if entered:
        EMap.CMapSceneManager.GetInstance().LeaveScene()
    _followers[:] = []
    _others.clear()
    _effects[:] = []


# [SECTION] called by the map world

def OnMapLoading(map_object: EMap.CMapObject, progress: float) -> None:
    global on_loaded, _loading_reports
    _loading_reports += 1
    if progress >= 1.0:
        EDebug.Print('map: %s: first screenful loaded (%d tiles)' % (MAPS[_map_id], _loading_reports - 1))
        if on_loaded is not None:
            on_loaded(MAPS[_map_id])
    elif _loading_reports == 1:
        EDebug.Print('map: %s loading (%.0f%%)' % (MAPS[_map_id], progress * 100))


def MapTouchBegan(touch: EObject.CTouch, event: object) -> bool:
    return True          # the map claims the touches the UI above it has not taken


def MapTouchMoved(touch: EObject.CTouch, event: object) -> None:
    pass


def MapTouchEnded(touch: EObject.CTouch, event: object) -> None:
    if _map is None:
        return
    x, y = scene_to_map(_map, *touch.GetLocation())
    sound.click()
    if on_tap is not None and on_tap(x, y):
        return
    _click_effect(_map, x, y)
    walk_hero(x, y)


def MapTouchCancelled(touch: EObject.CTouch, event: object) -> None:
    pass


def HeroUpdatePos(cx: int, cy: int) -> None:
    global _step_cell
    _step_cell = (cx, cy)


def HeroWalkInJump(cx: int, cy: int, jump_id: int) -> None:
    global _jumped
    to = JUMPS.get((_map_id, jump_id))
    if _jumped or to is None:
        return
    _jumped = True
    EDebug.Print('map: the hero stands on jump point %d of %s (cell %d,%d)' % (jump_id, MAPS[_map_id], cx, cy))
    if on_jump is not None:
        on_jump(to, jump_id)


def HeroWalkTo(cx: int, cy: int, trail: object) -> None:
    # The map's compact trail of the hero's walk goes to the server, which tells the others.
    if _map is not None:
        x, y = EMap.CMapSceneManager.GetInstance().GridPos2PixelPos(cx, cy)
        route = [{'x': p[0] * ROUTE_CELL + ROUTE_CELL // 2, 'y': p[1] * ROUTE_CELL + ROUTE_CELL // 2}
                 for p in _map.GetHeroRoute()]
        end = route[-1] if route else {'x': x, 'y': y}
        session.request('move', {'x': end['x'], 'y': end['y'], 'path': route[:MAX_ROUTE]})
