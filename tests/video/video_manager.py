# CVideoManager through the real boot: the playing and event callbacks, one widget for every
# play request, a dead bound method called never, a missing movie reported as -2, and a movie
# asked for in the frame that replaces the scene.
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *
import gamerun
from EObject import *


movie = sys.argv[1]
gamerun.frame(1)

class Watcher(object):
    def __init__(self):
        self.playing = 0
        self.events = []
    def OnPlaying(self):
        self.playing += 1
    def OnEvent(self, code):
        self.events.append(code)

v = CVideoManager()
v.StopVideo()            # nothing to stop yet
v.PauseVideo()
w = Watcher()
v.SetCallback(w.OnPlaying, w.OnEvent)
v.PlayVideoWithFile(movie)
check('playing not before the queue ran', w.playing, 0)
gamerun.frame(2)
check('playing', w.playing, 1)
scene = CDirector.GetInstance().GetRunningScene()
check('widget on the scene', scene.GetChildrenCount(), 1)
gamerun.frame(150)       # a two-second movie at 60 frames a second
check('completed', w.events, [0])

v.PlayVideoWithFile(movie)   # the same widget again
gamerun.frame(2)
check('second play', w.playing, 2)
check('one widget', scene.GetChildrenCount(), 1)

gone = Watcher()
v.SetCallback(gone.OnPlaying, gone.OnEvent)
del gone
gamerun.frame(150)
check('dead target not called', w.events, [0])

codes = []
v.SetCallback(None, lambda code: codes.append(code))
v.PlayVideoWithFile('no/such/movie.mp4')
gamerun.frame(3)
check('missing movie', codes, [-2])

v.SetCallback(42, 'not callable')   # other objects leave the targets empty
v.PlayVideoWithFile(movie)
gamerun.frame(2)
v.ReleaseVideo()
check('released widget leaves the scene', scene.GetChildrenCount(), 0)
v.ResumeVideo()

# Asked for in the frame that replaces the scene: the movie plays on the scene that runs.
late = Watcher()
v2 = CVideoManager()
v2.SetCallback(late.OnPlaying, late.OnEvent)
fresh = CScene()
CDirector.GetInstance().RunWithScene(fresh)
v2.PlayVideoWithFile(movie)
gamerun.frame(2)
check('replacing scene runs', CDirector.GetInstance().GetRunningScene() is fresh, True)
check('widget on the new scene', fresh.GetChildrenCount(), 1)
gamerun.frame(150)
check('completed on the new scene', late.events, [0])
v2.ReleaseVideo()

finish('video_manager.py')
