# main: the script side of the host test. The first start reports the paths the host set and asks
# the host to restart the game (ESys.RestartGame -> HostSurfaceView.restartGame -> the renderer's
# restart); the second start ends the game from Loop, which runs PurgeEngineVariable and has the
# host terminate the process.
import builtins

import EDebug
import EObject
import ESys

_scene = None


def Start():
    global _scene
    builtins.host_test_starts = getattr(builtins, "host_test_starts", 0) + 1
    # A scene of the game's own, as every game has (the recovery screen goes back to it).
    _scene = EObject.CScene()
    EObject.CDirector.GetInstance().RunWithScene(_scene)
    EDebug.Print("host-test: Start %d" % builtins.host_test_starts)
    if builtins.host_test_starts == 1:
        EDebug.Print("host-test: work path %s" % ESys.GetAppWorkPath())
        EDebug.Print("host-test: script path %s" % ESys.GetScriptPath())
        EDebug.Print("host-test: home %s" % ESys.GetHomeDirectory())


# The second start also runs at least this many frames, so that host events scheduled by frame
# number (a lost context a few frames after a lifecycle check) still find the game running when
# a loaded machine makes frames slow.
MIN_FRAMES = 24


def Loop(elapsed):
    builtins.host_test_loops = getattr(builtins, "host_test_loops", 0) + 1
    if elapsed < 0.3:
        return None
    if builtins.host_test_starts == 1:
        if not getattr(builtins, "host_test_restart_asked", False):
            builtins.host_test_restart_asked = True
            EDebug.Print("host-test: RestartGame")
            ESys.RestartGame()
        return None
    builtins.host_test_second_loops = getattr(builtins, "host_test_second_loops", 0) + 1
    if builtins.host_test_second_loops < MIN_FRAMES:
        return None
    EDebug.Print("host-test: done")
    return 1


def PurgeEngineVariable():
    global _scene
    _scene = None
    EDebug.Print("host-test: PurgeEngineVariable")
