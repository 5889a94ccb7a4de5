# mapmgr: the map scene. The map world calls this module by its name ("mapmgr") for loading
# progress, touches on the map and the hero's walk; the rest is the demo's own use of EMap.
#
#   mapmgr.Enter(scene, x, y, party, others)
#                                      the map "changan" with the hero at (x, y), its followers
#                                      (party) and the server's other roles (others: id -> role)
#   mapmgr.Update()                    every frame: the tiles the view has shown, for the summary
#   mapmgr.OnWalkEnded = callback      callback(x, y) when the hero arrives
#
# Roles are 3-D sprites (the generated glTF models) added to the map; the map sorts them by depth,
# walks them along the route search and tells them their facing, their see-through state behind
# masked buildings and the end of their walk.
import EDebug
import EMap
import EObject

import login

MAP = 'changan'
TILE, TILES = 256, 16
SPEED = 1.5              # the map's walking speed unit: 1.0 is 160 pixels a second
FOLLOW = 0               # leader distance: 0 lets the map pick the team places

_map = None
_hero = None
_followers = []
_others: dict = {}      # server role id -> Role
_effects = []
_tiles_seen = set()
_step_cell = None
_loading_reports = 0
OnWalkEnded = None
OnLoaded = None          # OnLoaded() once the first screenful of tiles is in


class Role(EObject.CSprite3D):
    """A walking character. The map calls SetOrientation, SetOpacity and WalkEnd on it."""

    def __init__(self, model, name):
        EObject.CSprite3D.__init__(self, model)
        self.name = name
        self.walk = None
        clip = EObject.CAnimation3D.Create(model)
        if clip is not None:
            self.walk = EObject.CAnimate3D.Create(clip, 0, -1, 1)

    def SetOrientation(self, sector):
        # 32 sectors counter-clockwise from east; the model faces the viewer (south) at 0 degrees.
        self.SetRotation3D(0, (sector * 360.0 / 32 + 90) % 360, 0)
        if self.walk is not None and not self.GetActionsCount():
            self.RunAction(EObject.CRepeatForever(self.walk))

    def SetOpacity(self, opacity):
        # Behind a masked building the map asks for see-through (128), then for 255 again.
        EObject.CSprite3D.SetOpacity(self, opacity)
        if self is _hero:
            EDebug.Print('map: hero %s' % ('behind the house (see-through)' if opacity < 255 else 'in the open'))

    def WalkEnd(self, stopped):
        self.StopAllActions()
        if self is _hero:
            x, y = self.GetPos()
            EDebug.Print('walk ended: hero at %d,%d%s' % (x, y, ' (stopped)' if stopped else ''))
            if OnWalkEnded is not None:
                OnWalkEnded(x, y)


def Enter(scene, x, y, party, others):
    global _map, _hero
    mgr = EMap.CMapSceneManager.GetInstance()
    mgr.SetMapResPath('map/', 'map/tiles/')
    # Streaming: a tile loads as soon as any of it comes into view; tiles stay cached once seen
    # (16 x 16 tiles of 256 pixels fit in memory; a bigger world would unload far tiles).
    mgr.SetDisplayScope(1, 0)
    names = [r['name'] for r in party] or ['旅人', '小白', '阿黄']
    _hero = Role('models/hero.gltf', names[0])
    _hero.SetPos(x, y)
    if not mgr.EnterScene(scene, MAP, _hero):
        EDebug.Print('map: cannot enter %s' % MAP)
        return False
    _map = mgr.GetCurrentMap()
    _map.AddChild(_hero)
    for i, name in enumerate(names[1:3]):
        f = Role('models/follower.gltf', name)
        f.SetPos(x - 40 * (i + 1), y)
        _map.AddChild(f)
        _followers.append(f)
    for rid, role in others.items():
        _add_other(role)
    login.Listen('role_enter', lambda body: _add_other(body['role']))
    login.Listen('role_move', _other_moved)
    login.Listen('role_leave', _other_left)
    w, h = _map.GetMapSize()
    EDebug.Print('map: %s is %d x %d pixels, %d roles' % (MAP, w, h, 3 + len(_others)))
    return True


def _add_other(role):
    if _map is None or role['id'] in _others:
        return
    model = 'models/monster.gltf' if role.get('job') == 2 else 'models/follower.gltf'
    r = Role(model, role['name'])
    r.SetPos(role['x'], role['y'])
    _map.AddChild(r)
    _others[role['id']] = r


def _other_moved(body):
    r = _others.get(body['id'])
    if r is not None and _map is not None:
        # Others walk the route search too; a target in a wall ends on the nearest free cell.
        _map.WalkTo(r, body['x'], body['y'], 1.0, None, 0, True)


def _other_left(body):
    r = _others.pop(body['id'], None)
    if r is not None and _map is not None:
        _map.RemoveChild(r, 1)


def WalkHero(x, y):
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


def _click_effect(x, y):
    # A ring where the finger touched; the newest four stay on the map.
    s = EObject.CSprite.CreateWithFile('ui/click0.png')
    if s is None:
        return
    s.SetPos(x, y)
    _map.AddChild(s)
    _effects.append(s)
    if len(_effects) > 4:
        old = _effects.pop(0)
        _map.RemoveChild(old, 1)


def ScenePosToMapPos(x, y):
    mx, my = _map.GetPos()
    s = _map.GetScale()
    s = s[0] if isinstance(s, tuple) else s
    return (x / s - mx, y / s - my)


def Update():
    # The tiles that the view has covered so far: what the map has streamed in as it moved.
    if _map is None:
        return
    mx, my = _map.GetPos()
    w, h = EObject.CDirector.GetInstance().GetWinSize()
    for r in range(max(0, int((TILE * TILES - (h - my)) // TILE)), min(TILES, int((TILE * TILES + my) // TILE) + 1)):
        for c in range(max(0, int(-mx // TILE)), min(TILES, int((w - mx) // TILE) + 1)):
            _tiles_seen.add(r * TILES + c)


def TilesSeen():
    return len(_tiles_seen)


def Hero():
    return _hero


def Map():
    return _map


def Leave():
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


# ---- called by the map world ----

def OnMapLoading(map_object, progress):
    global OnLoaded, _loading_reports
    _loading_reports += 1
    if progress >= 1.0:
        EDebug.Print('map: first screenful loaded (%d tiles)' % (_loading_reports - 1))
        if OnLoaded is not None:
            done, OnLoaded = OnLoaded, None
            done()


def MapTouchBegan(touch, event):
    return True          # the map claims the touches the UI above it has not taken


def MapTouchMoved(touch, event):
    pass


def MapTouchEnded(touch, event):
    x, y = ScenePosToMapPos(*touch.GetLocation())
    import sound
    sound.Click()
    _click_effect(x, y)
    WalkHero(x, y)


def MapTouchCancelled(touch, event):
    pass


def HeroUpdatePos(cx, cy):
    global _step_cell
    _step_cell = (cx, cy)


def HeroWalkInJump(cx, cy, jump_id):
    EDebug.Print('map: the hero stands on jump point %d' % jump_id)


def HeroWalkTo(cx, cy, trail):
    # The map's compact trail of the hero's walk goes to the server, which tells the others.
    client = login.Client()
    if client is not None and _map is not None:
        x, y = EMap.CMapSceneManager.GetInstance().GridPos2PixelPos(cx, cy)
        route = [{'x': p[0] * 20 + 10, 'y': p[1] * 20 + 10} for p in _map.GetHeroRoute()]
        end = route[-1] if route else {'x': x, 'y': y}
        client.request('move', {'x': end['x'], 'y': end['y'], 'path': route[:256]})
