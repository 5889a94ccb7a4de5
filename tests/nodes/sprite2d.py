# CSprite2D and ESys's animation-configuration functions through the real boot: play with end
# and key-frame callbacks in the game's own frames, removal at the end, refused callbacks, the
# background preload with its callback, and the cache emptied.
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *
import EObject
import ESys
from EObject import *

import gamerun
gamerun.frame(1)
scene = CDirector.GetInstance().GetRunningScene()
work = ESys.GetAppWorkPath()

# A 32 x 8 sheet of four frames, and two configurations over it.
rt = CRenderTexture(32, 8)
rt.BeginWithClear(200, 100, 50, 255); rt.End()
check('sheet image', rt.SaveToFile('anim.png', 1), 1)
frames = ''.join('<key>f%d.png</key><dict><key>frame</key><string>{{%d,0},{8,8}}</string></dict>' % (i, i * 8)
                 for i in range(4))
open(work + 'anim.plist', 'w').write('<?xml version="1.0"?><plist version="1.0"><dict><key>frames</key><dict>' + frames +
    '</dict><key>metadata</key><dict><key>format</key><integer>2</integer>'
    '<key>textureFileName</key><string>anim.png</string></dict></dict></plist>')
anims = ('<Animations><Plist path="%sanim.plist"/>'
         '<Anim name="run" fps="30"><F id="f0.png"/><F id="f1.png" iskey="1" tag="step"/><F id="f2.png"/><F id="f3.png"/></Anim>'
         '<Anim name="idle" fps="30"><F id="f0.png"/><F id="f1.png"/></Anim></Animations>') % work
open(work + 'anim.xml', 'w').write(anims)
open(work + 'other.xml', 'w').write(anims)

class Watcher(object):
    def __init__(self):
        self.ends = 0
        self.keys = []
    def OnEnd(self):
        self.ends += 1
        return True
    def OnKey(self, tag):
        self.keys.append(tag)
    def Loaded(self, tag):
        self.loaded = tag

w = Watcher()
s = CSprite2D()
check('init', s.InitWithAnimConfig(work + 'anim.xml'), 1)
check('find', (s.FindAnimation('run'), s.FindAnimation('fly')), (1, 0))
scene.AddChild(s)
s.SetKeyFrameCallback(w.OnKey)
s.PlayAnimation('run', 1, -1, w.OnEnd)
check('frame amount', s.GetCurAnimFrameAmount(), 4)
gamerun.frame(12)
check('end called once', w.ends, 1)
check('key frames', w.keys, ['step'])
check('past the end reads as the start', s.GetCurFrameIndex(), 0)

# Removal at the end: a callback answering True lets the node go; a plain function answering
# None keeps it.
s2 = CSprite2D(); s2.InitWithAnimConfig(work + 'anim.xml'); scene.AddChild(s2)
s2.PlayAnimationAndDelItself('idle', 1, -1, w.OnEnd)
s3 = CSprite2D(); s3.InitWithAnimConfig(work + 'anim.xml'); scene.AddChild(s3)
def quiet():
    pass
s3.PlayAnimationAndDelItself('idle', 1, -1, quiet)
gamerun.frame(8)
check('removed itself', s2.GetParent(), None)
check('kept by its callback', s3.GetParent() is not None, True)

# Ping-pong forever through StartAnimation; a callback that is neither function nor method.
s.SetCurAnimation('run')
s.StartAnimation(-1, -1, 0, 0, None, 30, 1, 0)
gamerun.frame(10)
check('still playing', s.GetCurFrameIndex() in (0, 1, 2, 3), True)
s.StopAnimation()
s.PlayAnimation('run', 1, 0, 42)
s.SetFrameIndex(2)
check('set frame index', s.GetCurFrameIndex(), 2)

# The background preload: the callback once with the integer, in a later frame; a target that
# is gone before the load ends is not called.
ESys.PreloadSpriteAnimConfigAsync(work + 'other.xml', w.Loaded, 5)
gone = Watcher()
ESys.PreloadSpriteAnimConfigAsync(work + 'missing.xml', gone.Loaded, 6)
check('missing config: at once', getattr(gone, 'loaded', None), 6)
for i in range(100):
    gamerun.frame(1)
    if getattr(w, 'loaded', None) is not None:
        break
check('preloaded', getattr(w, 'loaded', None), 5)
ESys.ClearAllSpriteAnimConfig()
s4 = CSprite2D()
check('loads again after the clear', s4.InitWithAnimConfig(work + 'other.xml'), 1)

try:
    CSprite2D().PlayAnimation('run', 1)
    check('short arguments raise', False, True)
except TypeError:
    pass

finish('sprite2d.py')
