# A scene asked for before the first frame is the one that runs (the runner's own empty scene is
# still waiting for that frame when the script starts).
import sys
import gamerun
from EObject import CDirector, CScene

d = CDirector.GetInstance()
s = CScene()
d.RunWithScene(s)
gamerun.frame(1)
if d.GetRunningScene() is not s:
    print('FAIL running scene: got %r' % (d.GetRunningScene(),))
    sys.exit(1)
