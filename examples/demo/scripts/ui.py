# ui: small helpers for the demo's screens (sprites, nine-slice panels, labels, buttons), and the
# panels over the map: the tool bar, the bag's pages, the chat panel (with its GIF emote), the
# elder and his dialogue.
#
# Positions are design pixels with the origin at the lower left (the host's taps are window
# pixels from the top left: window y = 640 - design y on the 1136 x 640 design). Every place on
# the screen is a named rectangle below; the panels are laid out from them.
from typing import Callable, List, NamedTuple, Optional, Sequence, Tuple

import EDebug
import EObject

import items
import notice
import photo
import session
import sound
import voice

FONT = 'WenQuanYi Micro Hei'   # the Chinese system font of the desktop host
WHITE = (255, 255, 255)
TITLE_COLOUR = (250, 220, 140)
TEXT_COLOUR = (230, 230, 230)
VOICE_COLOUR = (255, 230, 150)

Point = Tuple[float, float]


class Rect(NamedTuple):
    """x, y of the lower-left corner, width, height."""
    x: float
    y: float
    w: float
    h: float

    @property
    def centre(self) -> Point:
        return (self.x + self.w / 2, self.y + self.h / 2)

    @property
    def top(self) -> float:
        return self.y + self.h

    def contains(self, point: Sequence[float]) -> bool:
        return self.x <= point[0] <= self.x + self.w and self.y <= point[1] <= self.y + self.h


def director() -> EObject.CDirector:
    d = EObject.CDirector.GetInstance()
    assert d is not None          # the library makes it before the first script runs
    return d


def win_size() -> Point:
    return director().GetWinSize()


def sprite(path: str, x: float, y: float) -> EObject.CSprite:
    s = EObject.CSprite.CreateWithFile(path)
    if s is None:                 # every picture ships in the packs: a missing one is a fault
        raise RuntimeError('ui: no picture %s' % path)
    s.SetPos(x, y)
    return s


def panel(x: float, y: float, w: float, h: float, art: str = 'ui/panelC.png') -> EObject.CScale9Sprite:
    """A nine-slice frame centred at (x, y): corners at their pixel size, edges and centre tiled."""
    p = EObject.CScale9Sprite.CreateWithRepeatFile(art)
    if p is None:
        raise RuntimeError('ui: no picture %s' % art)
    p.SetContentSize(w, h)
    p.SetPos(x, y)
    return p


def panel_in(rect: Rect, art: str = 'ui/panelC.png') -> EObject.CScale9Sprite:
    return panel(rect.centre[0], rect.centre[1], rect.w, rect.h, art)


def label(text: str, size: int, x: float, y: float, colour: Tuple[int, int, int] = WHITE) -> EObject.CLabelTTF:
    lab = EObject.CLabelTTF(text, FONT, size)
    lab.SetPos(x, y)
    lab.SetColor(*colour)
    return lab


class Button(EObject.CNode):
    """A nine-slice button with a caption, centred at (x, y)."""

    def __init__(self, text: str, x: float, y: float, w: float, h: float, art: str = 'ui/buttonC.png') -> None:
        EObject.CNode.__init__(self)
        self.rect = Rect(x - w / 2, y - h / 2, w, h)
        self.back = panel(x, y, w, h, art)
        self.caption = label(text, 26 if h >= 56 else 20, x, y)
        self.AddChild(self.back)
        self.AddChild(self.caption)

    def contains(self, point: Sequence[float]) -> bool:
        return self.rect.contains(point)


def button_in(text: str, rect: Rect) -> Button:
    return Button(text, rect.centre[0], rect.centre[1], rect.w, rect.h)


# [SECTION] the panels over the map
#
# Bottom left: the chat panel with the last lines and the chat field. Bottom right: the buttons
# (bag, voice, screenshot, notice board). The bag opens above them: a scroll layer of pages with
# page dots at its foot. The notice board opens at the top.

CHAT_PANEL = Rect(10, 20, 480, 220)
CHAT_FIELD = Rect(30, 30, 440, 36)
CHAT_LINES = 6
CHAT_LINE_HEIGHT = 24
CHAT_LINE_TOP = CHAT_PANEL.top - 30     # the first line's centre
CHAT_LINE_CHARS = 30
CHAT_LIMIT = 90                         # bytes a chat line may have
# An emote code in a chat line shows as the animated face (a GIF in packs/emote.pkg) after the
# line's text.
EMOTE_CODE = '[笑]'
EMOTE_GIF = 'emote/smile.gif'
EMOTE_ANIM = 'smile'
EMOTE_SIZE = 36
EMOTE_GAP = 6                           # between the line's text and the face

BAR_BUTTON = (120, 56)                  # the tool bar's buttons, from the right edge
BAR_STEP = 140
BAR_MARGIN = (20, 22)                   # from the right edge, from the bottom


def bar_button(width: float, index: int) -> Rect:
    w, h = BAR_BUTTON
    return Rect(width - BAR_MARGIN[0] - w - BAR_STEP * index, BAR_MARGIN[1], w, h)


NOTICE_SIZE = (600, 150)
NOTICE_TOP = 20                         # from the top edge
NOTICE_LINE_HEIGHT = 30


def notice_panel(width: float, height: float) -> Rect:
    w, h = NOTICE_SIZE
    return Rect((width - w) / 2, height - NOTICE_TOP - h, w, h)


def bag_panel(width: float) -> Rect:
    return Rect(width - 560, 250, 520, 300)


def bag_pages(width: float) -> Rect:
    return Rect(width - 540, 270, 480, 220)


# The village elder stands at the upper right; a tap on him opens the dialogue panel in the
# middle: his talking portrait at its left, a scroll layer of pages of what he says, and a button
# drawn grey by the shader sprite until the last page is reached.
ELDER = Rect(980, 400, 96, 128)
ELDER_ANIMS = 'npc/elder.xml'           # in packs/npc.pkg: the sheet, its plist and the animations
DIALOGUE_PANEL = Rect(280, 250, 580, 200)
DIALOGUE_PORTRAIT = (350, 340)          # the portrait's centre
DIALOGUE_PAGES = Rect(420, 300, 420, 130)
DIALOGUE_BUTTON = Rect(740, 262, 110, 36)
DIALOGUE_LINE_CHARS = 16
DIALOGUE = ['年轻人，长安城外不太平。', '东门外的郊外有野狼出没，带上药再去。', '回来的时候，记得来找我喝茶。']

def bag_colours(width: float) -> Rect:
    return Rect(width - 160, 500, 100, 36)   # the hero's colours, at the bag's top right


ITEMS_PER_PAGE = 6
ITEM_COLUMNS = (60, 210, 360)           # icon centres across a page
ITEM_ROWS = (170, 90)                   # icon centres up a page: the page dots sit at its foot
ITEM_TAG_DROP = 40                      # the item's name below its icon
ITEM_ICONS = 5
TAG_COLOUR = (240, 240, 240)


class MapPanels(EObject.CLayer):
    """Takes the touches on its buttons and panels; the others fall through to the map."""

    def __init__(self, width: float, height: float, on_step: Callable[[str, str], None]) -> None:
        EObject.CLayer.__init__(self)
        self.SetContentSize(width, height)
        self.on_step = on_step
        self.chat_panel = panel_in(CHAT_PANEL)
        self.lines = [label('', 18, CHAT_PANEL.centre[0], CHAT_LINE_TOP - CHAT_LINE_HEIGHT * i, TEXT_COLOUR)
                      for i in range(CHAT_LINES)]
        self.emotes = [emote() for _ in range(CHAT_LINES)]
        self.chat = EObject.CEditText('说点什么……', FONT, 20, CHAT_FIELD.w, CHAT_FIELD.h)
        self.chat.SetPos(CHAT_FIELD.x, CHAT_FIELD.y)
        self.chat.SetLimit(CHAT_LIMIT)
        self.chat.SetColor(*TEXT_COLOUR)
        self.chat_delegate = ChatDelegate(self)   # the field holds its delegate weakly
        self.chat.SetDelegate(self.chat_delegate)
        self.bag = button_in('背包', bar_button(width, 0))
        self.voice = button_in('语音', bar_button(width, 1))
        self.photo = button_in('截图', bar_button(width, 2))
        self.notice = button_in('公告', bar_button(width, 3))
        self.buttons = [self.bag, self.voice, self.photo, self.notice]
        self.elder = EObject.CSprite2D()
        if not self.elder.InitWithAnimConfig(ELDER_ANIMS):
            raise RuntimeError('ui: no animation config %s' % ELDER_ANIMS)
        self.elder.SetPos(*ELDER.centre)
        self.elder.PlayAnimation('idle', 0, 0, _no_end)
        self.dialogue: Optional[Dialogue] = None
        self.board: Optional[Board] = None
        self.voice_text = label('', 20, self.voice.rect.x, self.voice.rect.top + 32, VOICE_COLOUR)
        self.inventory: Optional[Bag] = None
        self.history: List[str] = []
        self.sent_line: Optional[str] = None
        for n in [self.chat_panel] + self.lines + self.emotes + [self.chat] + self.buttons + \
                [self.voice_text, self.elder]:
            self.AddChild(n)

    def OnTouchBegan(self, touch: EObject.CTouch, event: object) -> bool:
        # An open panel takes the touches on it, so that a click on it does not walk the hero
        # underneath (its scroll layer still sees them and swipes its pages).
        p = touch.GetLocation()
        return any(b.contains(p) for b in self.buttons) or CHAT_PANEL.contains(p) or ELDER.contains(p) or \
            (self.dialogue is not None and DIALOGUE_PANEL.contains(p)) or \
            (self.inventory is not None and self.inventory.area.contains(p)) or \
            (self.board is not None and self.board.area.contains(p))

    def OnTouchEnded(self, touch: EObject.CTouch, event: object) -> None:
        p = touch.GetLocation()
        if any(b.contains(p) for b in self.buttons):
            sound.click()
        if self.bag.contains(p):
            self.toggle_bag()
        elif self.voice.contains(p):
            voice.record(self.show_voice)
        elif self.photo.contains(p):
            photo.take(self.shared)
        elif self.notice.contains(p):
            self.toggle_notice()
        elif self.inventory is not None and self.inventory.area.contains(p):
            if self.inventory.colours.contains(p):     # the bag covers the elder: only its button
                sound.click()
                self.on_step('colours', 'colour %d' % on_colours())
        elif self.board is not None and self.board.area.contains(p):
            pass
        elif ELDER.contains(p):
            self.toggle_dialogue()
        elif self.dialogue is not None and self.dialogue.close_rect.contains(p) and self.dialogue.can_close():
            self.toggle_dialogue()

    def toggle_dialogue(self) -> None:
        if self.dialogue is not None:
            self.RemoveChild(self.dialogue, 1)
            self.dialogue = None
            return
        self.dialogue = Dialogue(DIALOGUE)
        self.AddChild(self.dialogue)
        self.on_step('dialogue', '%d pages' % self.dialogue.pages.GetTotalLayer())

    def shared(self, code: int, message: str) -> None:
        self.on_step('screenshot', 'shared' if code == photo.SHARE_SUCCESS else message)

    def toggle_notice(self) -> None:
        if self.board is not None:
            self.RemoveChild(self.board, 1)
            self.board = None
        elif not notice.fetch(self.show_notice):
            self.on_step('notice board', 'no update server')

    def show_notice(self, lines: List[str]) -> None:
        width, height = self.GetContentSize()
        area = notice_panel(width, height)
        self.board = Board(area, lines[:3] or ['公告暂时无法读取'])
        self.AddChild(self.board)
        self.on_step('notice board', lines[0] if lines else 'failed')

    def add_line(self, sender: str, text: str) -> None:
        self.history.append('%s：%s' % (sender, text))
        for lab, face, line in zip(self.lines, self.emotes, self.history[-CHAT_LINES:]):
            lab.SetString(line.replace(EMOTE_CODE, '')[:CHAT_LINE_CHARS])
            face.SetVisible(1 if EMOTE_CODE in line else 0)
            x, y = lab.GetPos()
            face.SetPos(x + lab.GetContentSize()[0] / 2 + EMOTE_GAP + EMOTE_SIZE / 2, y)

    def send_line(self, text: str) -> None:
        if session.request('chat', {'channel': 0, 'text': text}):
            self.sent_line = text

    def on_chat(self, body: session.Body) -> None:
        self.add_line(body.get('sender', '?'), body.get('text', ''))
        if self.sent_line is not None and body.get('text') == self.sent_line:
            self.sent_line = None
            self.on_step('chat', body['text'])

    def show_voice(self, text: str) -> None:
        self.voice_text.SetString('语音：%s' % text)
        self.on_step('voice message', text)

    def toggle_bag(self) -> None:
        if self.inventory is not None:
            self.RemoveChild(self.inventory, 1)
            self.inventory = None
            return
        self.inventory = Bag(self.GetContentSize()[0])
        self.AddChild(self.inventory)
        self.on_step('inventory', '%d pages' % self.inventory.pages.GetTotalLayer())


class ChatDelegate(object):
    def __init__(self, panels: MapPanels) -> None:
        self.panels = panels

    def OnEditReturn(self, field: EObject.CEditText) -> None:
        text = field.GetString().strip()
        if text:
            self.panels.send_line(text)
            field.SetString('')


class Board(EObject.CNode):
    """The notice board: a nine-slice panel with the title and the lines under it."""

    def __init__(self, area: Rect, lines: List[str]) -> None:
        EObject.CNode.__init__(self)
        self.area = area
        self.back = panel_in(area)
        self.lines = [label(line, 26 if i == 0 else 20, area.centre[0], area.top - 30 - NOTICE_LINE_HEIGHT * i,
                            TITLE_COLOUR if i == 0 else TEXT_COLOUR) for i, line in enumerate(lines)]
        for n in [self.back] + self.lines:
            self.AddChild(n)


def _no_end() -> None:
    pass                            # a looping animation: nothing to do at its end


def emote() -> EObject.CSprite2D:
    """The chat's animated face, playing its GIF's frames for ever; hidden until a line has it."""
    face = EObject.CSprite2D()
    if not face.InitWithGif(EMOTE_GIF, EMOTE_ANIM):
        raise RuntimeError('ui: no emote %s' % EMOTE_GIF)
    face.PlayAnimation(EMOTE_ANIM, 0, 0, _no_end)
    face.SetVisible(0)
    return face


class Dialogue(EObject.CNode):
    """The elder's dialogue: a nine-slice panel, his talking portrait (a frame animation from
    its config), a scroll layer of pages and a close button, grey until the last page."""

    def __init__(self, lines: List[str]) -> None:
        EObject.CNode.__init__(self)
        self.back = panel_in(DIALOGUE_PANEL)
        self.portrait = EObject.CSprite2D()
        if not self.portrait.InitWithAnimConfig(ELDER_ANIMS):
            raise RuntimeError('ui: no animation config %s' % ELDER_ANIMS)
        self.portrait.SetPos(*DIALOGUE_PORTRAIT)
        self.portrait.PlayAnimation('talk', 0, 0, _no_end)
        self.page_list = []
        self.keep = []
        for line in lines:
            page = EObject.CLayer()
            page.SetContentSize(DIALOGUE_PAGES.w, DIALOGUE_PAGES.h)
            rows = [line[i:i + DIALOGUE_LINE_CHARS] for i in range(0, len(line), DIALOGUE_LINE_CHARS)]
            for i, row in enumerate(rows):
                text = label(row, 22, DIALOGUE_PAGES.w / 2, DIALOGUE_PAGES.h - 30 - 32 * i, TEXT_COLOUR)
                page.AddChild(text)
                self.keep.append(text)
            self.page_list.append(page)
        self.pages = EObject.CScrollLayer()
        self.pages.InitWithLayers(self.page_list, 0)
        self.pages.SetScrollSize(DIALOGUE_PAGES.w, DIALOGUE_PAGES.h)
        self.pages.SetScrollPosition(DIALOGUE_PAGES.x, DIALOGUE_PAGES.y)
        self.pages.SetShowPagesIndicator(1)
        self.close_rect = DIALOGUE_BUTTON
        art = 'ui/buttonC.png'
        close = EObject.CShaderSprite.CreateWithFile(art)
        if close is None:
            raise RuntimeError('ui: no picture %s' % art)
        self.close = close
        w, h = self.close.GetContentSize()
        self.close.SetScaleX(DIALOGUE_BUTTON.w / w)
        self.close.SetScaleY(DIALOGUE_BUTTON.h / h)
        self.close.SetPos(*DIALOGUE_BUTTON.centre)
        self.caption = label('再会', 20, DIALOGUE_BUTTON.centre[0], DIALOGUE_BUTTON.centre[1])
        self.pages.SetScrollEndCallback(self.OnScrollEnd)
        self.OnScrollEnd()
        for n in (self.back, self.portrait, self.pages, self.close, self.caption):
            self.AddChild(n)

    def can_close(self) -> bool:
        return self.pages.GetCurrentLayer() == self.pages.GetTotalLayer() - 1

    def OnScrollEnd(self) -> None:
        # Grey (disabled) until the player has paged to the end of what the elder says.
        self.close.SetGrey(0 if self.can_close() else 1)


class Bag(EObject.CNode):
    """The party's bag: a nine-slice panel and a scroll layer of pages of six items."""

    def __init__(self, width: float) -> None:
        EObject.CNode.__init__(self)
        area, view = bag_panel(width), bag_pages(width)
        self.area = area
        self.back = panel_in(area)
        self.title = label('背包', 26, area.centre[0], area.top - 30, TITLE_COLOUR)
        slots: List[Optional[session.Body]] = [item for role in session.party() for item in role.get('items', [])]
        slots += [None] * max(0, 2 * ITEMS_PER_PAGE + 1 - len(slots))    # empty slots fill the last pages
        self.page_list = []
        self.keep = []
        for first in range(0, len(slots), ITEMS_PER_PAGE):
            page = EObject.CLayer()
            page.SetContentSize(view.w, view.h)
            for i, item in enumerate(slots[first:first + ITEMS_PER_PAGE]):
                x, y = ITEM_COLUMNS[i % len(ITEM_COLUMNS)], ITEM_ROWS[i // len(ITEM_COLUMNS)]
                icon = sprite('ui/item%d.png' % (items.kind(item['id']) % ITEM_ICONS if item else 0), x, y)
                text = '%s×%d' % (item['name'], item['count']) if item else '空'
                tag = label(text, 16, x + 50, y - ITEM_TAG_DROP, TAG_COLOUR)
                page.AddChild(icon)
                page.AddChild(tag)
                self.keep += [icon, tag]
            self.page_list.append(page)
        self.pages = EObject.CScrollLayer()
        self.pages.InitWithLayers(self.page_list, 0)
        self.pages.SetScrollSize(view.w, view.h)
        self.pages.SetScrollPosition(view.x, view.y)
        self.pages.SetShowPagesIndicator(1)
        self.colours = button_in('换色', bag_colours(width))
        for n in (self.back, self.title, self.pages, self.colours):
            self.AddChild(n)


_panels: Optional[MapPanels] = None
# The bag's colour button: the map scene dresses the hero and answers the colour number (main
# wires it to mapmgr, which draws the hero; ui does not reach into the map).
on_colours: Callable[[], int] = lambda: 0


def show_map_panels(scene: EObject.CScene, on_step: Callable[[str, str], None]) -> MapPanels:
    """The panels over the map; on_step(name, detail) for each step the player takes in them."""
    global _panels
    width, height = win_size()
    _panels = MapPanels(width, height, on_step)
    scene.AddChild(_panels, 5)
    _panels.SetTouchEnabled(1)
    session.listen('chat_msg', _panels.on_chat)
    EDebug.Print('ui: map panels shown')
    return _panels


def update(elapsed: float) -> None:
    voice.update(elapsed)
    photo.update()


def stop() -> None:
    global _panels
    _panels = None
