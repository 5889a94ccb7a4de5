# EMap through the real boot: entering a map, loading progress, walking the hero with every
# "mapmgr" and role callback, followers, touches and leaving.
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapworld
from mapworld import Checks

mgrmod = mapworld.recording_mapmgr()
import EMap
import EObject
import gamerun
from EObject import CDirector, CNode

c = Checks('scene_and_walk')
scratch = tempfile.mkdtemp(prefix='emap_')
folder = mapworld.world(scratch)

class Role(CNode):
    def __init__(self):
        CNode.__init__(self)
        self.calls = []
    def SetOrientation(self, d): self.calls.append(('SetOrientation', d))
    def SetOpacity(self, o): self.calls.append(('SetOpacity', o))
    def WalkEnd(self, stopped): self.calls.append(('WalkEnd', stopped))

gamerun.frame(1)
scene = CDirector.GetInstance().GetRunningScene()
mgr = EMap.CMapSceneManager.GetInstance()
c.true('same manager object', mgr is EMap.CMapSceneManager.GetInstance())
mgr.SetMapResPath(folder + '/', folder + '/tiles/')

hero = Role()
hero.SetPos(310, 310)
c.check('enter without hero', mgr.EnterScene(scene, 'world', None), 0)
c.check('enter with empty name', mgr.EnterScene(scene, '', hero), 0)
c.check('enter a missing map', mgr.EnterScene(scene, 'nowhere', hero), 0)
c.check('enter', mgr.EnterScene(scene, 'world', hero), 1)
m = mgr.GetCurrentMap()
c.true('current map', m is not None)
c.check('current map type', type(m).__name__, 'CMyMap')
c.check('map size', m.GetMapSize(), (2048, 1536))
c.check('enter again', mgr.EnterScene(scene, 'world', hero), 1)
c.check('enter with empty name keeps the map', (mgr.EnterScene(scene, '', hero), mgr.GetCurrentMap() is m), (0, True))
c.check('enter without hero keeps the map', (mgr.EnterScene(scene, 'world2', None), mgr.GetCurrentMap() is m), (0, True))
c.true('same map after entering again', mgr.GetCurrentMap() is m)
m.AddChild(hero)
# The window is 1136 x 640; the hero at (310, 310) pins the map to its lower-left corner.
c.check('map position', m.GetPos(), (0.0, 0.0))

import time
# Tiles become textures two a frame: the wait is 100 frames as well as 20 seconds, since under
# the emulator (the ARM builds) a frame takes seconds.
frames, limit = 0, time.time() + 20
while frames < 100 or time.time() < limit:
    gamerun.frame(1)
    frames += 1
    if any(k[0] == 'OnMapLoading' and k[2] >= 1.0 for k in mgrmod.calls):
        break
progress = [k[2] for k in mgrmod.calls if k[0] == 'OnMapLoading']
# The first screenful: columns 0..4 and rows 3..5 of the 256-pixel grid (15 tiles).
c.check('progress reports', len(progress), 15)
c.check('progress rises to 1', progress[-1], 1.0)
c.true('progress in order', progress == sorted(progress))
c.true('progress map object', all(k[1] is m for k in mgrmod.calls if k[0] == 'OnMapLoading'))

# Walk right three cells: 60 pixels at speed 1.0 take 0.375 s.
del mgrmod.calls[:]
hero.calls[:] = []
dest = m.WalkTo(hero, 370, 310, 1.0, None, 0, False)
c.check('walk destination', dest, (370, 310))
c.check('walking', m.IsWalking(hero), 1)
c.check('hero route', m.GetHeroRoute(), [(15, 15), (18, 15)])
gamerun.frame(40)
c.check('arrived', hero.GetPos(), (370.0, 310.0))
c.check('not walking', m.IsWalking(hero), 0)
c.check('walk end', hero.calls[-1], ('WalkEnd', 0))
c.check('faces right', [x for x in hero.calls if x[0] == 'SetOrientation'][:1], [('SetOrientation', 29)])
cells = [k[1:] for k in mgrmod.calls if k[0] == 'HeroUpdatePos']
c.check('hero cells', cells, [(16, 15), (17, 15), (18, 15)])
trail = [k for k in mgrmod.calls if k[0] == 'HeroWalkTo']
c.check('trail: three cells right', trail, [('HeroWalkTo', 15, 15, [7, 3])])

# Stopping ends the walk with WalkEnd(True).
hero.calls[:] = []
m.WalkTo(hero, 900, 310, 1.0, None, 0, False)
gamerun.frame(3)
m.StopWalk(hero)
c.check('stopped', hero.calls[-1], ('WalkEnd', 1))
c.check('not walking after stop', m.IsWalking(hero), 0)

# Onto the wall (cell 40, 20): the walk ends on a free cell three cells back toward the hero.
m.GoTo(700, 410)
c.check('walk onto a wall', m.WalkTo(hero, 810, 410, 1.0, None, 0, False), (750, 410))
m.StopWalk(hero)
# Off the map: refused.
c.check('walk off the map', m.WalkTo(hero, -50, 300, 1.0, None, 0, False), None)

# Into the masked patch (cells 60..63 x 20..23): see-through once, and back.
hero.calls[:] = []
m.GoTo(1150, 430)
m.WalkTo(hero, 1330, 430, 2.0, None, 0, True)
gamerun.frame(60)
op = [x[1] for x in hero.calls if x[0] == 'SetOpacity']
c.check('mask opacity', op, [128, 255])

# A 3-D sprite added on a masked cell turns see-through once, whichever AddChild form adds it.
class Sprite(EObject.CSprite3D):
    def __init__(self):
        EObject.CSprite3D.__init__(self)
        self.calls = []
    def SetOpacity(self, o): self.calls.append(o)
added = []
for args in ((), (3,), (3, 7)):
    s = Sprite()
    s.SetPos(1250, 430)
    m.AddChild(s, *args)
    added.append(s.calls)
    m.RemoveChild(s, True)
c.check('mask opacity once per AddChild form', added, [[128], [128], [128]])

# A jump point at cell (70, 20): reports on every step there.
del mgrmod.calls[:]
m.GoTo(1370, 410)
m.WalkTo(hero, 1450, 410, 1.0, None, 0, True)
gamerun.frame(40)
jumps = [k[1:] for k in mgrmod.calls if k[0] == 'HeroWalkInJump']
c.true('jump reports', len(jumps) >= 2 and all(j == (70, 20, 7) for j in jumps))

# A follower walks behind the leader and ends with WalkEnd(False).
f = Role()
f.SetPos(300, 300)
m.AddChild(f)
m.GoTo(600, 300)
gamerun.frame(2)
got = m.WalkTo(f, 600, 300, 1.0, hero, 0, False, 1)
c.true('follower walks', got is not None)
gamerun.frame(120)
c.check('follower end', f.calls[-1:], [('WalkEnd', 0)])
fx, fy = f.GetPos()
c.true('follower keeps its distance', 40 <= ((fx - 600) ** 2 + (fy - 300) ** 2) ** 0.5 <= 100)
c.check('follower already there', m.WalkTo(f, 600, 300, 1.0, hero, 0, False, 1), None)

# A flying hero: the map tells the scripts where it moved.
bird = EObject.CSprite3D(os.path.join(os.getcwd(), 'models', 'crate.gltf'))   # tests run in the build folder
bird.SetIsFlying(1)
bird.SetPos(1150, 430)
m.AddChild(bird)
m.SetMapHero(bird)
del mgrmod.calls[:]
c.true('flying walk', m.WalkTo(bird, 1330, 430, 2.0, None, 0, True) is not None)
gamerun.frame(60)
moves = [k for k in mgrmod.calls if k[0] == 'MapUpdatePos']
c.true('map moves reported', len(moves) > 3)
c.check('last map move', moves[-1][1:], m.GetPos() if moves else None)
m.SetMapHero(hero)

# Depth and helpers.
c.check('CalcPosZ origin', m.CalcPosZ(0, 0), 0.0)
c.check('FindNonblock free', m.FindNonblock(5, 5, 0), (5, 5))
c.check('GetBlock wall', m.GetBlock(40, 20), 1)
c.check('GetBlock mask', m.GetBlock(61, 21), 2)
c.check('IsBlock wall', m.IsBlock(40, 20), 1)
c.check('PixelPos2GridPos', mgr.PixelPos2GridPos(45, 99), (2, 4))
c.check('GridPos2PixelPos', mgr.GridPos2PixelPos(2, 4), (50, 90))

# Leaving: the map object is left behind and warns instead of crashing.
c.check('leave', mgr.LeaveScene(), 1)
c.check('leave twice', mgr.LeaveScene(), 0)
c.check('no current map', mgr.GetCurrentMap(), None)
gamerun.frame(2)
c.check('left map answers None', m.GetMapSize(), None)
c.check('left map walk', m.WalkTo(hero, 10, 10, 1.0, None, 0, False), None)
EMap.CMapSceneManager.Destroy()
again = EMap.CMapSceneManager.GetInstance()
c.true('manager after Destroy', again is not None)
c.check('folders kept after Destroy', again.EnterScene(scene, 'world', hero), 1)
c.check('leave after Destroy', again.LeaveScene(), 1)
shutil.rmtree(scratch, ignore_errors=True)
c.done()
