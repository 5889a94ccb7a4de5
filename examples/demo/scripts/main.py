# main: the demo's first scene. Start builds it, Loop ends the game a few seconds later, and
# PurgeEngineVariable lets go of what the script kept.
import EDebug
import EObject
import ESys

import login

RUN_SECONDS = 3.0

_scene = None
_nodes = []      # nodes the script made stay in the scene only while the script holds them
_start = None


def _kind(name):
    kind = getattr(EObject, name, None)
    if kind is None:
        EDebug.Print("demo: EObject has no %s yet" % name)
    return kind


def _build():
    scene = _kind("CScene")()
    director = EObject.CDirector.GetInstance()
    width, height = director.GetWinSize()
    layer_color = getattr(EObject, "CLayerColor", None)
    layer = layer_color(30, 40, 90, 255) if layer_color is not None else _kind("CLayer")()
    scene.AddChild(layer)
    _nodes.append(layer)
    sprite_kind = _kind("CSprite")
    if sprite_kind is not None:
        back = sprite_kind.CreateWithFile("Default.png")
        if back is not None:
            back.SetPos(width / 2, height / 2)
            layer.AddChild(back)
            _nodes.append(back)
        sun = sprite_kind.CreateWithFile("Splash.png")
        if sun is not None:
            sun.SetPos(width / 2, height / 2 + 40)
            sun.SetScale(0.5, 0.5)
            layer.AddChild(sun)
            _nodes.append(sun)
            spin = getattr(EObject, "CRotateBy", None)
            forever = getattr(EObject, "CRepeatForever", None)
            if spin is not None and forever is not None:
                sun.RunAction(forever(spin(2.0, 360)))
    return scene


def Start():
    global _scene
    EDebug.Print("demo: Start (engine %s)" % ESys.GetEngineVersion())
    if _kind("CScene") is None:
        return
    _scene = _build()
    EObject.CDirector.GetInstance().RunWithScene(_scene)
    login.Start()


def Loop(elapsed):
    global _start
    if _start is None:
        _start = elapsed
    login.Update()
    if elapsed - _start >= RUN_SECONDS and login.Done():
        EDebug.Print("demo: done after %.1f s" % (elapsed - _start))
        return 1
    return None


def PurgeEngineVariable():
    global _scene
    login.Stop()
    del _nodes[:]
    _scene = None
    EDebug.Print("demo: PurgeEngineVariable")
