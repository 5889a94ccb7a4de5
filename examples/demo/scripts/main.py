# main: the demo's first scene. Start builds it, Loop ends the game a few seconds later, and
# PurgeEngineVariable lets go of what the script kept.
import EDebug
import EObject
import ESys

RUN_SECONDS = 3.0

_scene = None
_start = None


def _make(name, *args):
    kind = getattr(EObject, name, None)
    return kind(*args) if kind is not None else None


def Start():
    global _scene
    EDebug.Print("demo: Start (engine %s)" % ESys.GetEngineVersion())
    _scene = _make("CScene")
    if _scene is None:
        EDebug.Print("demo: no scene types in EObject yet")
        return
    layer = _make("CLayerColor", 30, 40, 90, 255) or _make("CLayer")
    if layer is not None:
        _scene.AddChild(layer)
    sprite = _make("CSprite", "Splash.png")
    if sprite is not None and layer is not None:
        size = EObject.CDirector.GetInstance().GetWinSize()
        sprite.SetPosition(size[0] / 2, size[1] / 2)
        layer.AddChild(sprite)
    EObject.CDirector.GetInstance().RunWithScene(_scene)


def Loop(elapsed):
    global _start
    if _start is None:
        _start = elapsed
    if elapsed - _start >= RUN_SECONDS:
        EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
        return 1
    return None


def PurgeEngineVariable():
    global _scene
    _scene = None
    EDebug.Print("demo: PurgeEngineVariable")
