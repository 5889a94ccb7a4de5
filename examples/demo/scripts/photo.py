# photo: the screenshot button. The frame is saved at its end (CScreenShot, in the writable
# folder); on the next frame the share plug-in of the host ("ShareDesktop" on the desktop) is
# offered the picture, and its answer comes to a listener.
#
#   photo.take(on_shared)   on_shared(code, message) with the plug-in's answer (0: shared)
#   photo.update()          every frame
from typing import Callable, Optional

import EDebug
import EObject
import ESys

PLUGIN = 'ShareDesktop'
PICTURE = 'photo.png'
SHARE_SUCCESS = 0

_shot: Optional[EObject.CScreenShot] = None       # lives until the frame end has written it
_share: Optional[EObject.CPluginShare] = None
_pending = 0             # frames to wait before sharing: the picture is written at frame end
_on_shared: Optional[Callable[[int, str], None]] = None


def _result(code: int, message: str) -> None:
    EDebug.Print('photo: the share plug-in answers %d (%s)' % (code, message))
    if _on_shared is not None:
        _on_shared(code, message)


def take(on_shared: Callable[[int, str], None]) -> None:
    global _shot, _pending, _on_shared
    _on_shared = on_shared
    _shot = EObject.CScreenShot()
    _shot.SaveToFile(PICTURE, 1)
    _pending = 2
    EDebug.Print('photo: taken')


def update() -> None:
    global _pending, _share
    if _pending == 0:
        return
    _pending -= 1
    if _pending:
        return
    if _share is None:
        _share = EObject.CPluginShare.Create(PLUGIN)
        if _share is None:
            _result(1, 'no share plug-in %s' % PLUGIN)
            return
        _share.SetResultListener(_result)
    _share.Share({'title': '长安奇遇', 'text': '我在长安', 'image': ESys.GetAppWorkPath() + PICTURE})
