# ui: small helpers for the demo's screens (sprites, nine-slice panels, labels, buttons), and the
# panels over the map: the tool bar, the inventory pages, the chat panel.
#
# Positions are design pixels with the origin at the lower left (the host's taps are window
# pixels from the top left: window y = 640 - design y on the 1136 x 640 design).
import EDebug
import EObject

FONT = 'WenQuanYi Micro Hei'   # the Chinese system font of the desktop host


def Sprite(path, x, y):
    s = EObject.CSprite.CreateWithFile(path)
    if s is not None:
        s.SetPos(x, y)
    return s


def Panel(x, y, w, h, art='ui/panelC.png'):
    """A nine-slice frame centred at (x, y): corners at their pixel size, edges and centre tiled."""
    p = EObject.CScale9Sprite.CreateWithRepeatFile(art)
    p.SetContentSize(w, h)
    p.SetPos(x, y)
    return p


def Label(text, size, x, y, colour=(255, 255, 255)):
    label = EObject.CLabelTTF(text, FONT, size)
    label.SetPos(x, y)
    label.SetColor(*colour)
    return label


class Button(EObject.CNode):
    """A nine-slice button with a caption; Inside(button, point) tells whether a touch hit it."""

    def __init__(self, text, x, y, w, h, art='ui/buttonC.png'):
        EObject.CNode.__init__(self)
        self.rect = (x - w / 2, y - h / 2, w, h)
        self.back = Panel(x, y, w, h, art)
        self.caption = Label(text, 26 if h >= 56 else 20, x, y)
        self.AddChild(self.back)
        self.AddChild(self.caption)


def Inside(button, point):
    x, y, w, h = button.rect
    return x <= point[0] <= x + w and y <= point[1] <= y + h


# ---- the panels over the map ----
#
# Bottom left: the chat panel with the last lines and the chat field. Bottom right: the buttons
# (inventory, voice). The inventory opens above them: a scroll layer of pages with page dots.

CHAT_LINES = 6
ITEMS_PER_PAGE = 6

_bar = None
_on_step = None


class _MapUI(EObject.CLayer):
    """Takes the touches on its buttons and panels; the others fall through to the map."""

    def __init__(self, width, height):
        EObject.CLayer.__init__(self)
        self.SetContentSize(width, height)
        self.chat_panel = Panel(250, 130, 480, 220)
        self.lines = [Label('', 18, 250, 210 - 24 * i, (230, 230, 230)) for i in range(CHAT_LINES)]
        self.chat = EObject.CEditText('说点什么……', FONT, 20, 440, 36)
        self.chat.SetPos(30, 30)                  # lower-left corner
        self.chat.SetLimit(90)
        self.chat_delegate = _ChatDelegate()      # the field holds its delegate weakly
        self.chat.SetDelegate(self.chat_delegate)
        self.bag = Button('背包', width - 80, 50, 120, 56)
        self.voice = Button('语音', width - 220, 50, 120, 56)
        self.voice_text = Label('', 20, width - 300, 110, (255, 230, 150))
        self.inventory = None
        for n in [self.chat_panel] + self.lines + [self.chat, self.bag, self.voice, self.voice_text]:
            self.AddChild(n)
        self.history = []

    def OnTouchBegan(self, touch, event):
        p = touch.GetLocation()
        x, y = p
        on_chat = 10 <= x <= 490 and 20 <= y <= 240     # the chat panel (its field opens itself)
        return Inside(self.bag, p) or Inside(self.voice, p) or on_chat

    def OnTouchEnded(self, touch, event):
        import sound
        p = touch.GetLocation()
        if Inside(self.bag, p) or Inside(self.voice, p):
            sound.Click()
        if Inside(self.bag, p):
            self.toggle_inventory()
        elif Inside(self.voice, p):
            import voice
            voice.Record(self.show_voice)

    def add_line(self, sender, text):
        self.history.append('%s：%s' % (sender, text))
        for label, line in zip(self.lines, self.history[-CHAT_LINES:]):
            label.SetString(line[:30])

    def show_voice(self, text):
        self.voice_text.SetString('语音：%s' % text)
        _on_step('voice message', text)

    def toggle_inventory(self):
        if self.inventory is not None:
            self.RemoveChild(self.inventory, 1)
            self.inventory = None
            return
        self.inventory = _inventory(self.GetContentSize())
        self.AddChild(self.inventory)
        _on_step('inventory', '%d pages' % self.inventory.pages.GetTotalLayer())


class _ChatDelegate(object):
    def OnEditReturn(self, field):
        import login
        text = field.GetString().strip()
        client = login.Client()
        if text and client is not None:
            client.request('chat', {'channel': 0, 'text': text})
            _bar.sent_line = text
            field.SetString('')


class _Inventory(EObject.CNode):
    pass


def _inventory(size):
    """The party's bag: a nine-slice panel and a scroll layer of pages of six items."""
    import login
    width, height = size
    box = _Inventory()
    box.back = Panel(width - 300, 400, 520, 300)
    box.title = Label('背包', 26, width - 300, 520, (250, 220, 140))
    items = []
    for role in login.Party():
        for item in role.get('items', []):
            items.append((role['name'], item))
    while len(items) < 2 * ITEMS_PER_PAGE + 1:       # empty slots fill the last pages
        items.append((None, None))
    pages = []
    box.keep = []
    for start in range(0, len(items), ITEMS_PER_PAGE):
        page = EObject.CLayer()
        page.SetContentSize(480, 220)
        for i, (owner, item) in enumerate(items[start:start + ITEMS_PER_PAGE]):
            x, y = 60 + 150 * (i % 3), 160 - 100 * (i // 3)
            icon = Sprite('ui/item%d.png' % ((item['id'] // 100) % 5 if item else 0), x, y)
            page.AddChild(icon)
            text = '%s×%d' % (item['name'], item['count']) if item else '空'
            tag = Label(text, 16, x + 50, y - 34, (240, 240, 240))
            page.AddChild(tag)
            box.keep += [icon, tag]
        pages.append(page)
    box.pages = EObject.CScrollLayer()
    box.pages.InitWithLayers(pages, 0)
    box.pages.SetScrollSize(480, 220)
    box.pages.SetScrollPosition(width - 540, 270)
    box.pages.SetShowPagesIndicator(1)
    box.page_list = pages
    for n in (box.back, box.title, box.pages):
        box.AddChild(n)
    return box


def _on_chat(body):
    if _bar is not None:
        _bar.add_line(body.get('sender', '?'), body.get('text', ''))
        if body.get('text') == getattr(_bar, 'sent_line', None):
            _bar.sent_line = None
            _on_step('chat', body['text'])


def ShowMapUI(scene, on_step):
    """The panels over the map; on_step(name, detail) for each step the player takes in them."""
    global _bar, _on_step
    import login
    _on_step = on_step
    width, height = EObject.CDirector.GetInstance().GetWinSize()
    _bar = _MapUI(width, height)
    scene.AddChild(_bar, 5)
    _bar.SetTouchEnabled(1)
    login.Listen('chat_msg', _on_chat)


def Update(elapsed):
    import voice
    voice.Update(elapsed)


def Stop():
    global _bar
    _bar = None
