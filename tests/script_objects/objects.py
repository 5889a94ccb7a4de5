# EObject through the real boot: wrapper ownership, getters, comparisons and node queries.
import os, sys
import EObject
from EObject import *

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *

import gamerun
gamerun.frame(1)   # the empty scene is running from the first frame on
d = CDirector.GetInstance()
scene = d.GetRunningScene()
check('running scene', scene is not None, True)

# Ownership: a script-owned node leaves with its last reference, an entrusted one stays.
base = scene.GetChildrenCount()
n = CNode(); scene.AddChild(n); del n
check('dropped node removed', scene.GetChildrenCount(), base)
m = CNode(); scene.AddChild(m, 0, 77); m.Entrust(); del m
check('entrusted node kept', scene.GetChildByTag(77) is not None, True)

# One script object per engine object.
k = scene.GetChildByTag(77)
check('same object twice', k is scene.GetChildByTag(77), True)
check('equal wrappers', k == scene.GetChildByTag(77), True)
check('unbound pair equal', CDirector() == CDirector(), True)
check('unequal is greater both ways', (k > scene, scene > k), (True, True))

# AddChild z and tag, camera masks.
cases = [((0, 5), (4, 5)), ((3,), (3, -1))]
for args, want in cases:
    c = CNode(); c.SetZ(4); scene.AddChild(c, *args)
    check('AddChild%r' % (args,), (c.GetZ(), c.GetTag()), want)
for flag, mask in [(0, 1), (2, 4), (16, 0), (40, 0)]:
    c = CNode(); c.SetCameraMask(flag)
    check('SetCameraMask(%d)' % flag, c.GetCameraMask(), mask)

# Actions run through frames.
mover = CNode(); scene.AddChild(mover)
mover.RunAction(CSequence([CMoveTo(0.1, 10, 20), CCallFunc(lambda: setattr(mover, 'done', 1))]))
gamerun.frame(20)
check('moved', mover.GetPos(), (10.0, 20.0))
check('call func ran', getattr(mover, 'done', 0), 1)

# A timer runs while it returns true.
ticks = []
def tick(node, dt):
    ticks.append(dt)
    return len(ticks) < 3
t = mover.CreateTimer(tick, 0)
gamerun.frame(10)
check('timer ticks', len(ticks), 3)

finish('objects.py')
