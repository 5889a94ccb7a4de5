# The script side of the demo benchmark: the demo's map ("changan", from the built demo package)
# with the panels over it (chat panel, tool bar, inventory: the demo's own ui helpers), first
# without roles (the hero standing), then with 30 roles walking the route search (the hero among
# them, so the view moves and tiles stream). Each frame is one gamerun.frame(1), timed with the
# wall clock and the main thread's CPU clock. Prints one line per scene:
#   SCENE name frames N median M p95 P p99 Q worst W p99_after_loading R worst_after_loading L
#         cpu_ms C cpu_share S
# (milliseconds; "after loading" counts from 60 frames after the first screenful is in; cpu_ms is
# the main thread's CPU time per frame, cpu_share that time over the frames' wall time).
import os
import random
import shutil
import sys
import time
import types

import gamerun
import EMap
import EObject
import ESys

assets, demo_scripts, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
ROLES = 30
WARMUP = 60              # frames after the first screenful is in before "after loading" starts
MAP_W, MAP_H = 4096, 4096  # replaced by the map's own size once it is entered

# The installer's copy: the package's assets in the work path, where the game finds them.
shutil.copytree(assets, ESys.GetAppWorkPath(), dirs_exist_ok=True)
sys.path.insert(0, demo_scripts)
import ui                # the demo's widget helpers (panels, labels, buttons) and map panels
import update            # the demo's packs (the map tiles are in packs/map.pkg); no patch server here

os.environ.pop('DEMO_UPDATE_SERVER', None)
update.run()

rng = random.Random(21)
loaded = [False]

# The map world calls these by the module name "mapmgr"; the bench answers for the demo.
cb = types.ModuleType('mapmgr')
def _loading(map_object, progress):
    if progress >= 1.0:
        loaded[0] = True
cb.OnMapLoading = _loading
cb.MapTouchBegan = lambda t, e: True
for name in ('MapTouchMoved', 'MapTouchEnded', 'MapTouchCancelled'):
    setattr(cb, name, lambda t, e: None)
cb.HeroUpdatePos = lambda cx, cy: None
cb.HeroWalkInJump = lambda cx, cy, j: None
cb.HeroWalkTo = lambda cx, cy, trail: None
sys.modules['mapmgr'] = cb

the_map = [None]


class Role(EObject.CSprite3D):
    """A role that walks to a random free place and, arrived, sets off again."""

    def __init__(self, model, walking):
        EObject.CSprite3D.__init__(self, model)
        self.walking = walking
        clip = EObject.CAnimation3D.Create(model)
        self.walk = EObject.CAnimate3D.Create(clip, 0, -1, 1) if clip is not None else None

    def SetOrientation(self, sector):
        self.SetRotation3D(0, (sector * 360.0 / 32 + 90) % 360, 0)
        if self.walk is not None and not self.GetActionsCount():
            self.RunAction(EObject.CRepeatForever(self.walk))

    def WalkEnd(self, stopped):
        self.StopAllActions()
        if self.walking:
            self.go()

    def go(self):
        x, y = self.GetPos()
        for _ in range(8):
            tx = min(MAP_W - 40, max(40, x + rng.uniform(-600, 600)))
            ty = min(MAP_H - 40, max(40, y + rng.uniform(-400, 400)))
            if the_map[0].WalkTo(self, tx, ty, 1.0, None, 0, True) is not None:
                return


def panels(scene):
    """The demo's panels over the map: chat lines, tool bar, an open inventory page. The nodes
    are kept in a list as the demo keeps them in attributes: a script node lives while the
    script holds it."""
    w, h = EObject.CDirector.GetInstance().GetWinSize()
    layer = EObject.CLayer()
    nodes = [ui.panel(250, 130, 480, 220)]
    nodes += [ui.label('长安城 第%d行: 今天天气很好' % (i + 1), 18, 250, 210 - 24 * i, (230, 230, 230))
              for i in range(ui.CHAT_LINES)]
    nodes += [ui.Button(text, w - 80 - 140 * i, 50, 120, 56) for i, text in enumerate(('背包', '语音', '截图'))]
    nodes += [ui.panel(w - 300, 400, 520, 300), ui.label('背包', 26, w - 300, 520, (250, 220, 140))]
    for i in range(ui.ITEMS_PER_PAGE):
        x, y = w - 470 + 170 * (i % 3), 460 - 110 * (i // 3)
        nodes += [ui.panel(x, y, 90, 90), ui.label('物品%d' % (i + 1), 16, x, y - 34, (240, 240, 240))]
    for n in nodes:
        layer.AddChild(n)
    scene.AddChild(layer, 5)
    return layer, nodes


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * (len(s) - 1) + 0.5))] if s else 0.0


def measure(name, n):
    wall, after = [], []
    cpu = total = 0.0
    loaded_at = None
    for i in range(n):
        c0, t0 = time.thread_time(), time.perf_counter()
        gamerun.frame(1)
        t1, c1 = time.perf_counter(), time.thread_time()
        ms = (t1 - t0) * 1000.0
        wall.append(ms)
        cpu += c1 - c0
        total += t1 - t0
        if loaded_at is None and loaded[0]:
            loaded_at = i
        if loaded_at is not None and i >= loaded_at + WARMUP:
            after.append(ms)
    print('SCENE %s frames %d median %.2f p95 %.2f p99 %.2f worst %.2f p99_after_loading %.2f '
          'worst_after_loading %.2f cpu_ms %.2f cpu_share %.2f'
          % (name, n, percentile(wall, 0.5), percentile(wall, 0.95), percentile(wall, 0.99), max(wall),
             percentile(after, 0.99) if after else -1.0, max(after) if after else -1.0,
             cpu * 1000.0 / n if n else 0.0, cpu / total if total else 0.0))
    sys.stdout.flush()


def map_scene(with_roles):
    global MAP_W, MAP_H
    mgr = EMap.CMapSceneManager.GetInstance()
    mgr.SetMapResPath('map/', 'map/tiles/')
    mgr.SetDisplayScope(1, 0)
    scene = EObject.CScene()
    EObject.CDirector.GetInstance().RunWithScene(scene)
    loaded[0] = False
    hero = Role('models/hero.gltf', with_roles)
    hero.SetPos(MAP_W / 2, MAP_H / 2)
    if not mgr.EnterScene(scene, 'changan', hero):
        print('FAILED cannot enter the map')
        sys.exit(1)
    the_map[0] = mgr.GetCurrentMap()
    the_map[0].AddChild(hero)
    MAP_W, MAP_H = the_map[0].GetMapSize()
    roles = [hero]
    if with_roles:
        for i in range(ROLES - 1):
            model = ('models/follower.gltf', 'models/monster.gltf')[i % 2]
            r = Role(model, True)
            r.SetPos(hero.GetPos()[0] + rng.uniform(-500, 500), hero.GetPos()[1] + rng.uniform(-300, 300))
            the_map[0].AddChild(r)
            roles.append(r)
        for r in roles:
            r.go()
    return scene, panels(scene), roles


# The baseline frame: an empty scene.
EObject.CDirector.GetInstance().RunWithScene(EObject.CScene())
gamerun.frame(5)
loaded[0] = True
measure('empty', frames)

# The same map and panels, the hero standing, no other roles.
keep = map_scene(False)
measure('map_ui_no_roles', frames)
EMap.CMapSceneManager.GetInstance().LeaveScene()
keep = None
gamerun.frame(2)

# The demo's session: map, panels and 30 roles walking.
keep = map_scene(True)
start = [r.GetPos() for r in keep[2]]
measure('map_ui_30_roles', frames)
moved = sum(abs(a[0] - b[0]) + abs(a[1] - b[1]) for a, b in zip(start, [r.GetPos() for r in keep[2]]))
print('%d roles on the map, %.0f pixels from their start on average' % (len(keep[2]), moved / len(keep[2])))
if os.environ.get('DEMO_BENCH_SHOT'):    # a look at the measured scene: a PNG in the work path
    shot = EObject.CScreenShot()
    shot.SaveToFile(os.environ['DEMO_BENCH_SHOT'], 1)
    gamerun.frame(2)
EMap.CMapSceneManager.GetInstance().LeaveScene()
keep = None
gamerun.frame(2)
