# CMapObject.SetScale with a hero runs the map's own scale change: the map moves to where the
# camera rule puts the hero at the new scale, and the tiles that come into view stream in. The
# window is 1136 x 640; the map is 2048 x 1536 (8 x 6 tiles of 256 pixels). Then the map object
# outlives its scene.
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapworld
from mapworld import Checks

mgrmod = mapworld.recording_mapmgr()
import EMap
import gamerun
from EObject import CDirector, CNode, CScaleTo

c = Checks('map_scale')
scratch = tempfile.mkdtemp(prefix='emap_')
folder = mapworld.world(scratch)


def tiles(m):
    """The tile sprites: the children of the map's tile layer, its child with the most."""
    return max(k.GetChildrenCount() for k in m.GetChildren())


def settle(m, want):
    """Frames until the tiles are in. Decoded tiles become textures two a frame, so the wait is
    100 frames as well as 20 seconds: under the emulator (the ARM builds) a frame takes seconds."""
    frames, limit = 0, time.time() + 20
    while tiles(m) < want and (frames < 100 or time.time() < limit):
        gamerun.frame(1)
        frames += 1
    gamerun.frame(2)


gamerun.frame(1)
scene = CDirector.GetInstance().GetRunningScene()
mgr = EMap.CMapSceneManager.GetInstance()
mgr.SetMapResPath(folder + '/', folder + '/tiles/')
hero = CNode()
hero.SetPos(1000, 700)
c.check('enter', mgr.EnterScene(scene, 'world', hero), 1)
m = mgr.GetCurrentMap()
m.AddChild(hero)
settle(m, 18)
c.check('map position at scale 1', m.GetPos(), (-432.0, -380.0))
c.check('tiles at scale 1', tiles(m), 18)

m.SetScale(0.5, 0.5)
c.check('scale', m.GetScale(), (0.5, 0.5))
# Half size, the hero at the window's centre: x = 568 - 500 is kept at the left edge (0).
c.check('map position at scale 0.5', m.GetPos(), (0.0, -30.0))
settle(m, 48)
c.check('tiles at scale 0.5: the whole map', tiles(m), 48)

# A scale action takes the same way: back at scale 1 the camera rule holds again.
m.RunAction(CScaleTo(0.2, 1.0, 1.0))
gamerun.frame(30)
c.check('scale after the action', m.GetScale(), (1.0, 1.0))
c.check('map position after the action', m.GetPos(), (-432.0, -380.0))

# A map object left behind by its scene is unbound; going away it says so, as every unbound
# wrapper but a timer handler does.
mgr.LeaveScene()
gamerun.frame(2)
c.check('left map answers None', m.GetMapSize(), None)
del mgrmod.calls[:]  # the loading reports hold the map object too
del m
line = 'Error: tp_dealloc() c++ instance is null <CMyMap>'
c.check('unbound map going away', gamerun.log().count(line), 1)
shutil.rmtree(scratch, ignore_errors=True)
c.done()
