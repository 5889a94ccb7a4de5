# Labels, drawing and effect types through the real boot: sizes follow text, actions move a
# progress timer over frames, grid effects and render textures run in the game's own frames.
import os, sys
import EObject
from EObject import *

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *

import gamerun
gamerun.frame(1)
scene = CDirector.GetInstance().GetRunningScene()

# A TTF label grows with its text; the same object is its own inner label.
l = CLabelTTF('go', 'Arial', 24); scene.AddChild(l)
w1 = l.GetContentSize()[0]; l.SetString('go further'); w2 = l.GetContentSize()[0]
check('label grows', w2 > w1, True)
check('inner label', l.GetLabel() is l, True)
try:
    CLabelTTF('go')
    check('bad label raises', False, True)
except Exception as e:
    check('bad label text', str(e), 'LabelTTF')

# Colour layers and gradients.
lc = CLayerColor(0, 128, 255, 200, 64, 32); scene.AddChild(lc)
check('layer size', lc.GetContentSize(), (64.0, 32.0))
check('layer colour', (lc.GetColor(), lc.GetOpacity()), ((0, 128, 255), 200))
lc.ChangeWidthAndHeight(10, 20)
check('layer resized', lc.GetContentSize(), (10.0, 20.0))
scene.AddChild(CLayerGradient(255, 0, 0, 255, 0, 0, 255, 255))

# A progress timer over a render texture's sprite, moved by progress actions in real frames.
rt = CRenderTexture(32, 32)
d = CDrawNode(); d.DrawDot(16, 16, 10, 255, 255, 0, 255)
rt.BeginWithClear(0, 0, 0, 255); d.Visit(); rt.End()
check('render texture saved', rt.SaveToFile('kinds_rt.png', 1), 1)
p = CProgressTimer(); p.InitWithSprite(CSprite.CreateWithTexture(rt.GetTexture())); scene.AddChild(p)
p.SetType(1); p.SetMidpoint(0, 0); p.SetBarChangeRate(1, 0)
p.RunAction(CSequence([CProgressTo(0.1, 60), CProgressFromTo(0.1, 60, 30)]))
gamerun.frame(30)
check('progress', p.GetPercentage(), 30.0)

# Grid effects on a grid node; a clipping node with a draw-node stencil; a particle system.
g = CNodeGrid(); scene.AddChild(g); g.AddChild(CLabelTTF('wave', 'Arial', 20))
w = CWaves3D(0.2, 10, 8, 2, 6.5)
check('amplitude', w.GetAmplitude(), 6.5)
g.RunAction(CSequence([w, CShaky3D(0.1, 10, 8, 3, 0), CPageTurn3D(0.1, 10, 8)]))
gamerun.frame(30)
check('grid kept', type(g.GetGrid()).__name__, 'CRef')
c = CClippingNode(50, 50); st = CDrawNode(); st.DrawTriangle(0, 0, 50, 0, 0, 50, 255, 255, 255, 255)
c.SetStencil(st); c.AddChild(CLayerColor(255, 255, 255, 255, 50, 50)); scene.AddChild(c)
gamerun.frame(2)
check('stencil', c.GetStencil() is st, True)
u = CParticleSystem()
check('particle system is abstract', u.GetDuration(), None)

# A motion streak follows its node's moves.
m = CMotionStreak(); check('streak init', m.InitWithFile('no/such/file.png', 0.5, 1, 4), 0)
m.InitWithTexture(rt.GetTexture(), 0.5, 1, 4, 255, 255, 255); scene.AddChild(m)
m.RunAction(CMoveBy(0.2, 100, 0)); gamerun.frame(20)
check('streak moved', m.GetPos(), (100.0, 0.0))

finish('kinds.py')
