# login: the login screen. A nine-slice panel with Chinese labels, an edit field for the player's
# name (the phone's keyboard, or the desktop host's text box) and a button; pressing the button
# starts the session (session.py), whose failures the screen shows.
#
#   login.show(scene, on_press)   builds the screen; on_press(name) when the button is pressed
#   login.hide()                  takes it away once the map is entered
from typing import Callable, Optional

import EDebug
import EObject

import session
import ui

BACKGROUND = 'ui/login.png'   # the launch image's picture, in ui.pkg
TITLE_COLOUR = (250, 220, 140)
STATUS_COLOUR = (255, 160, 120)
NAME_LIMIT = 24          # bytes: eight Chinese characters
PANEL_SIZE = (520, 320)
BUTTON_SIZE = (220, 64)
FIELD_SIZE = (260, 40)

_screen: Optional['Screen'] = None


class Screen(EObject.CLayer):
    """The login panel. The layer takes the touches on its button; the edit field takes its own."""

    def __init__(self, width: float, height: float, on_press: Callable[[str], None]) -> None:
        EObject.CLayer.__init__(self)
        self.SetContentSize(width, height)
        cx, cy = width / 2, height / 2
        self.on_press = on_press
        self.nodes = [ui.sprite(BACKGROUND, cx, cy), ui.panel(cx, cy, *PANEL_SIZE),
                      ui.label('长安奇遇', 40, cx, cy + 110, TITLE_COLOUR),
                      ui.label('角色名：', 26, cx - 150, cy + 20)]
        self.field = EObject.CEditText('请输入名字', ui.FONT, 24, *FIELD_SIZE)
        self.field.SetPos(cx - 90, cy)             # the field's lower-left corner
        self.field.SetLimit(NAME_LIMIT)
        self.field.SetColor(*ui.WHITE)             # the field's default black is lost on the panel
        self.field.SetString(session.remembered_name())   # the last start's player, if any
        self.button = ui.Button('进入游戏', cx, cy - 90, *BUTTON_SIZE)
        self.status = ui.label('', 20, cx, cy - 140, STATUS_COLOUR)
        for n in self.nodes + [self.field, self.button, self.status]:
            self.AddChild(n)

    def OnTouchBegan(self, touch: EObject.CTouch, event: object) -> bool:
        return self.button.contains(touch.GetLocation())

    def OnTouchEnded(self, touch: EObject.CTouch, event: object) -> None:
        if not self.button.contains(touch.GetLocation()) or not session.idle():
            return
        name = self.field.GetString().strip() or session.PLAYER
        EDebug.Print('login: %s presses the button' % name)
        self.on_press(name)
        self.status.SetString('正在登录……')
        session.start(name)

    def show_failure(self, why: str) -> None:
        self.status.SetString('登录失败：%s' % why)


def show(scene: EObject.CScene, on_press: Callable[[str], None]) -> Screen:
    """The login screen on the scene; on_press(name) when its button is pressed."""
    global _screen
    width, height = ui.win_size()
    _screen = Screen(width, height, on_press)
    scene.AddChild(_screen, 10)
    _screen.SetTouchEnabled(1)
    session.on_failed = _screen.show_failure
    EDebug.Print('login: screen shown')
    return _screen


def hide() -> None:
    global _screen
    if _screen is not None:
        parent = _screen.GetParent()
        if parent is not None:
            parent.RemoveChild(_screen, 1)
        session.on_failed = None
        _screen = None
