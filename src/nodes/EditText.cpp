// EditText: the label while idle, the host's text box while active.
//
// [SECTION] creation
// [SECTION] label
// [SECTION] text and looks
// [SECTION] focus and the host's box
// [SECTION] input-method notifications
#include "nodes/EditText.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/Director.h"
#include "base/Touch.h"
#include "hostcalls/HostCalls.h"
#include "nodes/UTF8String.h"
#include "platform/GLView.h"
#include "platform/GLViewImpl.h"

using namespace engine;

// Switches an input field between two holders of its text: a label built from the field's members,
// and the host's text box, reached through the JNI calls. setFocus pushes the stored settings,
// text and cursor to the box and makes the field s_active. From then on setters that have a host
// call forward to the box, and reads refresh m_text and m_cursorPos from it. Giving up focus is
// only a request: the field stays active until the host's report arrives through hostDetach, and
// onDetachWithIME then reads the box one last time, clears s_active and rebuilds the label. The
// box is shared, so one field must be detached before another sends its settings.
EditText* EditText::s_active = nullptr;
// Null until a hook is installed; onTouchBegan then counts the touch as not claimed.
EditText::ScriptTouchHook EditText::s_scriptTouch = nullptr;

namespace {
// Both scales stay 1 when there is no director or view, so callers can divide by them and still
// lay out a label without a window.
void viewScale(float& sx, float& sy) {
    sx = sy = 1;
    if (!Director::hasInstance()) return;
    if (GLView* v = Director::getInstance()->getOpenGLView()) {
        sx = v->getScaleX();
        sy = v->getScaleY();
    }
}

// While a field has the keyboard, the desktop's keys go to the host's box.
void openKeyboard(bool open) {
    if (!Director::hasInstance()) return;
    GLView* v = Director::getInstance()->getOpenGLView();
    if (!v) return;
    // Only this view class takes the text handlers; any other view just gets the keyboard state
    // below.
    if (auto* impl = dynamic_cast<GLViewImpl*>(v)) {
        if (open)
            impl->setTextInputHandler(
                [](const std::string& t) {
                    // The key goes to the host first, because the echo that follows reads the
                    // box's text back and would otherwise show it without this key.
                    if (t == "\n") keyboardKeyJNI(2);
                    else keyboardTextJNI(t);
                    // The active field is looked up at each key rather than captured, so the
                    // handler holds no pointer to a field that may be gone.
                    if (EditText* f = EditText::activeField()) f->echoHostText();
                },
                [] {
                    keyboardKeyJNI(1);
                    if (EditText* f = EditText::activeField()) f->echoHostText();
                });
        else impl->setTextInputHandler(nullptr, nullptr);
    }
    v->setIMEKeyboardState(open);
}

bool isTTFFile(const std::string& name) {
    // The size test demands at least one character before the extension. The comparison is
    // case-sensitive, so "a.TTF" is treated as a system font name.
    return name.size() > 4 &&
           (name.compare(name.size() - 4, 4, ".ttf") == 0 || name.compare(name.size() - 4, 4, ".ttc") == 0);
}

// The longest prefix of text of at most n bytes that ends at a whole character.
std::string cutAtCharacter(const std::string& text, size_t n) {
    if (text.size() <= n) return text;
    // text[end] is the first byte to be dropped; while it is a UTF-8 continuation byte, the cut
    // would split a character. With "abcé" (5 bytes) and n = 4, text[4] continues the é, so end
    // drops to 3 and the result is "abc".
    size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] creation

EditText* EditText::editWithParams(const std::string& prompt, float width, float height, int hAlignment, int vAlignment,
                                   const std::string& fontName, float fontSize, bool multiLine, bool flag) {
    auto* f = new EditText();
    if (f->initWithParams(prompt, width, height, hAlignment, vAlignment, fontName, fontSize, multiLine, flag)) {
        // The caller gets no reference of its own: the field must be added to a parent or retained
        // to outlive the autorelease pool.
        f->autorelease();
        return f;
    }
    delete f;
    return nullptr;
}

EditText::EditText() {
    setTouchEnabled(true);
    setSwallowsTouches(true);
}

EditText::~EditText() {
    safeRelease(m_label);
    // s_active is cleared before the host is called, so a notification sent during that call finds
    // no active field instead of one being destroyed.
    if (s_active == this) {
        s_active = nullptr;
        setEditTextFocusJNI(false, false, false);
        openKeyboard(false);
    }
    m_delegate.reset();
}

bool EditText::initWithParams(const std::string& prompt, float width, float height, int hAlignment, int vAlignment,
                              const std::string& fontName, float fontSize, bool multiLine, bool) {
    if (!Node::init()) return false;
    m_multiLine = multiLine;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    m_enabled = true;
    m_prompt = prompt;
    m_fontName = fontName;
    m_fontSize = fontSize;
    createEditTextJNI();
    Node::setContentSize(Size(width, height));
    setAnchorPoint(Vec2(0, 0));
    // Comes last because the label is built from the members and the content size set above.
    reloadDisplayResource();
    return true;
}

EditText* EditText::activeField() { return s_active; }

// ---------------------------------------------------------------------------------------------
// [SECTION] label

std::string EditText::displayText() const {
    // An active field that echoes shows the caret even with no text, so the prompt gives way to a
    // lone "|".
    bool echo = m_echo && editing();
    if (m_text.empty() && !echo) return m_prompt;
    // One star for each piece the UTF-8 split returns, not for each byte.
    std::string shown = m_password ? std::string(UTF8String::split(m_text).size(), '*') : m_text;
    return echo ? shown + "|" : shown;
}

void EditText::reloadDisplayResource() {
    // The new label inherits the old one's visibility; the first label counts as visible.
    bool wasVisible = !m_label || m_label->isVisible();
    if (m_label) {
        m_label->removeFromParent();
        safeRelease(m_label);
    }
    float sx, sy;
    viewScale(sx, sy);
    const Size& cs = getContentSize();
    // The label is laid out in window pixels and scaled back by 1/sx below, which keeps the glyphs
    // sharp. For a single-line field 300 wide with font size 24 and both scales 2, the box is 600
    // x 72 and the font 48, which is 300 x 36 in node units.
    Size dim = m_multiLine ? Size(cs.width * sx, cs.height * sy) : Size(cs.width * sx, 1.5f * m_fontSize * sy);
    // Clamped because the number is cast to an enum: 5 becomes 2 and -1 becomes 0. The member
    // keeps the unclamped value.
    auto h = static_cast<TextHAlignment>(std::clamp(m_hAlignment, 0, 2));
    auto v = static_cast<TextVAlignment>(std::clamp(m_vAlignment, 0, 2));
    std::string text = displayText();
    Label* l = isTTFFile(m_fontName) ? Label::createWithTTF(text, m_fontName, m_fontSize * sx, dim, h, v)
                                     : Label::createWithSystemFont(text, m_fontName, m_fontSize * sx, dim, h, v);
    if (!l) return;
    m_label = l;
    m_label->retain();
    m_label->setScale(1.0f / sx);
    m_label->setAnchorPoint(Vec2(0, 0));
    m_label->setPosition(Vec2(0, 0));
    // During editing the label shows only if it echoes the host's text; otherwise it would appear
    // along with the host's box. An idle field keeps the visibility of the label it replaces.
    m_label->setVisible(m_echo && editing() ? true : wasVisible && !editing());
    if (getGlobalZOrder() != 0) m_label->setGlobalZOrder(getGlobalZOrder());
    // The lowest local z order sorts the label before the field's other children.
    addChild(m_label, INT_MIN);
    resetcolorWithResource();
    // Needs the new label's size and scale, and replaces the provisional position set above.
    relocationDisplayResource();
}

void EditText::echoHostText() {
    if (!editing()) return;
    m_echo = true;
    m_text = getEditTextStringJNI();
    reloadDisplayResource();
}

void EditText::resetcolorWithResource() {
    if (!m_label) return;
    // The same test as in displayText, so the halved opacity applies exactly when the prompt is
    // shown: 255 becomes 127.
    bool prompt = m_text.empty() && !(m_echo && editing());
    m_label->setOpacity(prompt ? static_cast<uint8_t>(m_opacity / 2) : m_opacity);
    m_label->setColor(m_colour);
}

void EditText::relocationDisplayResource() {
    if (!m_label) return;
    // The height left over around the scaled label. With a field 40 high and a label 36 high, d is
    // 4, so y is 4 for alignment 0 (top), 2 for 1 (middle) and 0 otherwise (bottom). A label
    // taller than the field makes d negative, and alignment 0 still lines up the top edges.
    float d = getContentSize().height - m_label->getContentSize().height * m_label->getScaleY();
    float y = m_vAlignment == 0 ? d : m_vAlignment == 1 ? d * 0.5f : 0;
    m_label->setPosition(Vec2(0, y));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] text and looks

bool EditText::getAncestorIsVisible() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

std::string EditText::getString() {
    // While the field is active m_text is only a copy, refreshed here.
    if (editing()) m_text = getEditTextStringJNI();
    return m_text;
}

void EditText::setString(const std::string& text) {
    m_text = text;
    if (editing()) setEditTextStringJNI(m_text);
    else reloadDisplayResource();
}

void EditText::setPrompt(const std::string& prompt) {
    m_prompt = prompt;
    if (!editing()) reloadDisplayResource();
}

void EditText::setFont(const std::string& name, float size) {
    m_fontName = name;
    m_fontSize = size;
    if (editing()) {
        sendFont(Rect(0, 0, getContentSize().width, getContentSize().height));
    } else {
        reloadDisplayResource();
    }
}

void EditText::setIsPassword(bool on) {
    m_password = on;
    if (editing()) setEditTextSecurityJNI(on);
    else reloadDisplayResource();
}

void EditText::setTextAlignment(int h, int v) {
    m_hAlignment = h;
    m_vAlignment = v;
    if (editing()) setEditTextAlignJNI(h, v);
    else reloadDisplayResource();
}

void EditText::cutToLimit() {
    // A negative limit never cuts: the comparison is of unsigned sizes.
    if (static_cast<size_t>(static_cast<unsigned int>(m_limit)) >= m_text.size()) return;
    m_text = cutAtCharacter(m_text, static_cast<size_t>(m_limit));
}

void EditText::setLimit(int n) {
    m_limit = n;
    // The box's current text is fetched before cutting; cutting the older copy and sending it back
    // would lose what was typed since.
    if (editing()) m_text = getEditTextStringJNI();
    cutToLimit();
    if (editing()) {
        setEditTextStringJNI(m_text);
        setEditTextLimitJNI(n);
    } else {
        reloadDisplayResource();
    }
}

void EditText::setReturnType(int t) {
    m_returnType = t;
    if (editing()) setEditTextReturnKeyTypeJNI(t);
}

void EditText::setKeyboardType(int t) {
    m_keyboardType = t;
    if (editing()) setEditTextKeyboardTypeJNI(t);
}

void EditText::setCursorPos(int pos) {
    m_cursorPos = pos;
    if (editing()) setEditTextCursorPosJNI(pos);
}

int EditText::getCursorPos() {
    if (editing()) m_cursorPos = getEditTextCursorPosJNI();
    // Called for its side effect: it refreshes m_text, so the range check below uses the current
    // length.
    getString();
    // A negative or too large position means the end of the text, counted in bytes: with 5 bytes,
    // both -1 and 9 give 5.
    if (m_cursorPos < 0 || static_cast<size_t>(m_cursorPos) > m_text.size())
        m_cursorPos = static_cast<int>(m_text.size());
    return m_cursorPos;
}

void EditText::setIsEnable(bool on) {
    if (on) {
        if (!isTouchEnabled()) setTouchEnabled(true);
    } else {
        // This only asks the host to let go; s_active and the label change when the detach is
        // reported.
        if (editing()) setEditTextFocusJNI(false, false, true);
        setTouchEnabled(false);
    }
    m_enabled = on;
}

void EditText::updateContentSize(const Size& size) {
    Node::setContentSize(size);
    // The label is rebuilt before the frame is sent, because referenceRect takes the frame from
    // the label's new size and position.
    reloadDisplayResource();
    setSysEditFrame();
}

void EditText::setColor(const Color3B& c) {
    Node::setColor(c);
    m_colour = c;
    // During editing the label keeps its old colour; the rebuild on detach applies m_colour.
    if (editing()) setEditTextColorJNI(c.r, c.g, c.b);
    else resetcolorWithResource();
}

void EditText::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    m_opacity = o;
    resetcolorWithResource();
}

void EditText::setGlobalZOrder(float z) {
    Node::setGlobalZOrder(z);
    if (m_label) m_label->setGlobalZOrder(z);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] focus and the host's box

Rect EditText::referenceRect() const {
    const Size& cs = getContentSize();
    Rect r(0, 0, cs.width, cs.height);
    if (m_label) {
        Size ls(m_label->getContentSize().width * m_label->getScaleX(),
                m_label->getContentSize().height * m_label->getScaleY());
        Vec2 lp = m_label->getPosition();
        // Each axis falls back to the field's own extent when the label has practically no size
        // there, so an empty label doesn't shrink the host's box to nothing. A 300 x 36 label at y
        // = 2 in a 300 x 40 field gives the rectangle (0, 2, 300, 36).
        if (ls.width > 0.1f) {
            r.origin.x = lp.x;
            r.size.width = ls.width;
        }
        if (ls.height > 0.1f) {
            r.origin.y = lp.y;
            r.size.height = ls.height;
        }
    }
    return r;
}

// The font size in window pixels for a box of the rectangle's width.
void EditText::sendFont(const Rect& rect) {
    float sx, sy;
    viewScale(sx, sy);
    setEditTextFontJNI(m_fontName);
    Vec2 tl = convertToWorldSpace(Vec2(rect.getMinX(), rect.getMaxY()));
    Vec2 br = convertToWorldSpace(Vec2(rect.getMaxX(), rect.getMinY()));
    // The field's width in its parent's units. The font name above is sent even if this is zero;
    // the size is not, since it would need a division by zero.
    float denom = getContentSize().width * getScaleX();
    if (denom <= 0) return;
    // Scales the font by the box's share of the field's width. With sx = 2, font size 24 and a box
    // filling a field 300 wide, 2 * (301 / 300) * 24 = 48.16 gives 48.
    int px = static_cast<int>(sx * ((br.x - tl.x + 1) / denom) * m_fontSize);
    if (px >= 1) setEditTextFontSizeJNI(px);
}

void EditText::setSysEditFrame() {
    float sx, sy;
    viewScale(sx, sy);
    Rect rect = referenceRect();
    Vec2 tl = convertToWorldSpace(Vec2(rect.getMinX(), rect.getMaxY()));
    Vec2 br = convertToWorldSpace(Vec2(rect.getMaxX(), rect.getMinY()));
    // Window coordinates: the origin at the top left.
    float winH = Director::hasInstance() ? Director::getInstance()->getWinSize().height : 0;
    // World y grows upwards and window y downwards, so the top edge is subtracted from the window
    // height: with winH 600, a top edge at world y 400 lies at 200.
    float left = tl.x, top = winH - tl.y, right = br.x, bottom = winH - br.y;
    float ox = 0, oy = 0;
    if (Director::hasInstance())
        if (GLView* v = Director::getInstance()->getOpenGLView())
            if (v->getResolutionPolicy() == ResolutionPolicy::SHOW_ALL) {
                const Size& frame = v->getFrameSize();
                const Size& design = v->getDesignResolutionSize();
                // SHOW_ALL centres the scaled design area in the window, so half the leftover on
                // each axis is added. A 1000 x 600 frame with an 800 x 600 design at scale 1 gives
                // ox = 100 and oy = 0.
                ox = (frame.width - design.width * sx) / 2;
                oy = (frame.height - design.height * sy) / 2;
            }
    setEditTextFrameJNI(static_cast<int>(ox + sx * left), static_cast<int>(oy + sy * top),
                        static_cast<int>(sx * (right - left + 1)), static_cast<int>(sy * (bottom - top)));
    sendFont(rect);
}

void EditText::setFocus(bool on) {
    if (on) {
        // Asking again for an active field changes nothing, so the text in the box isn't
        // overwritten with the older m_text.
        if (!m_enabled || editing()) return;
        retain();  // the detach of the other field may run scripts that drop this one
        // Must precede the settings below: the detach reads the old field's text and cursor from
        // the shared box, which this field is about to overwrite.
        if (s_active) s_active->onDetachWithIME(0);
        // The host is called directly because the setters forward only once the field is active,
        // which it isn't yet.
        setEditTextKeyboardTypeJNI(m_keyboardType);
        setEditTextReturnKeyTypeJNI(m_returnType);
        setEditTextAlignJNI(m_hAlignment, m_vAlignment);
        setEditTextLimitJNI(m_limit);
        setEditTextSecurityJNI(m_password);
        setSysEditFrame();
        setEditTextColorJNI(m_colour.r, m_colour.g, m_colour.b);
        setEditTextStringJNI(m_text);
        int cursor = m_cursorPos;
        // Without a stored position, or with one past the text, the cursor starts at the end.
        if (cursor < 0 || static_cast<size_t>(cursor) > m_text.size()) cursor = static_cast<int>(m_text.size());
        setEditTextCursorPosJNI(cursor);
        m_focusWanted = true;
        // Set before focus is requested, so an attach notification sent during that call reaches
        // this field.
        s_active = this;
        setEditTextFocusJNI(true, m_multiLine, true);
        openKeyboard(true);
        release();
    } else if (m_focusWanted && editing()) {
        // Cleared so that a second setFocus(false) before the host reports the detach sends no
        // second request.
        m_focusWanted = false;
        setEditTextFocusJNI(false, false, true);
    }
}

bool EditText::onTouchBegan(Touch* touch, Event* event) {
    // The hook runs for every touch delivered here, even one outside the field; its answer is
    // returned only when the touch starts or ends editing.
    bool kept = s_scriptTouch ? s_scriptTouch(this, touch, event) : false;
    if (!getAncestorIsVisible()) return false;
    // While another field is active this one ignores touches, so a touch cannot move the focus
    // straight across.
    if (s_active && s_active != this) return false;
    // No position test: a touch anywhere, even inside the field, ends editing.
    if (editing()) {
        setFocus(false);
        return kept;
    }
    Vec2 p = convertTouchToNodeSpace(touch);
    const Size& cs = getContentSize();
    // The edges are excluded, so a touch at exactly x = 0 misses.
    if (p.x > 0 && p.x < cs.width && p.y > 0 && p.y < cs.height) {
        setFocus(true);
        return kept;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] input-method notifications

void EditText::onReturn() {
    if (m_delegate) m_delegate->onReturn(this);
}

void EditText::onAttachWithIME() {
    // The host's box takes the label's place; echoHostText brings it back where keys are echoed.
    if (m_label) m_label->setVisible(false);
    if (m_delegate) m_delegate->onAttach(this);
}

void EditText::onDetachWithIME(int reason) {
    // Has to run while the field is still active: it also pulls the final text into m_text, and
    // once s_active is cleared neither can be read from the box.
    m_cursorPos = getCursorPos();
    if (!editing()) return;
    // Delegate calls below may drop the last other reference; this one keeps the field alive until
    // the end.
    retain();
    // From here editing() is false, so the rebuild below draws the idle look: no caret, and the
    // prompt if the text is empty.
    s_active = nullptr;
    m_echo = false;
    openKeyboard(false);
    // The return is reported before the detach, with the final text already stored.
    if (reason == 1) onReturn();
    // Undoes the hiding done on attach, and must come before the rebuild, which copies the
    // visibility of the label it replaces.
    if (m_label) m_label->setVisible(true);
    reloadDisplayResource();
    // Told last, so the delegate sees an idle field with its final text and may set the focus
    // again.
    if (m_delegate) m_delegate->onDetach(this, reason);
    release();
}

bool EditText::onInsertText(const std::string& text, int a, int b) {
    // Only answers whether the change is accepted; m_text is not touched here and follows when the
    // box is next read.
    return m_delegate ? m_delegate->onInsert(this, text, a, b) : true;
}

bool EditText::onRemoveText(const std::string& text, int a, int b) {
    return m_delegate ? m_delegate->onRemove(this, text, a, b) : true;
}

bool EditText::onModifyText(const std::string& text, int a, int b, int c) {
    return m_delegate ? m_delegate->onModify(this, text, a, b, c) : true;
}

void EditText::hostAttach() {
    if (s_active) s_active->onAttachWithIME();
}

void EditText::hostDetach(int reason) {
    // The detach clears s_active, so a repeated report does nothing unless a field has taken the
    // focus meanwhile.
    if (s_active) s_active->onDetachWithIME(reason);
}

bool EditText::hostInsert(const std::string& text, int a, int b) {
    return s_active ? s_active->onInsertText(text, a, b) : true;
}

bool EditText::hostRemove(const std::string& text, int a, int b) {
    return s_active ? s_active->onRemoveText(text, a, b) : true;
}

bool EditText::hostModify(const std::string& text, int a, int b, int c) {
    return s_active ? s_active->onModifyText(text, a, b, c) : true;
}
