// TextFieldTTF: a label that takes typed text while it is attached to the input method (IME); the interface and its
// contracts: TextFieldTTF.h.
//
// [SECTION] dispatcher
#include "2d/TextFieldTTF.h"

#include "base/Director.h"
#include "platform/GLView.h"

namespace engine {

namespace {
// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes C3 A9 count
// as one character. Malformed text is not detected.
size_t utf8Count(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The keyboard as the desktop shows none: the bottom 40 % of the visible area slides in.
IMEKeyboardNotificationInfo keyboardInfo(bool showing) {
    IMEKeyboardNotificationInfo info;
    Size vs = Director::getInstance()->getVisibleSize();
    Vec2 vo = Director::getInstance()->getVisibleOrigin();
    Rect hidden(vo.x, vo.y - vs.height * 0.4f, vs.width, vs.height * 0.4f),
        shown(vo.x, vo.y, vs.width, vs.height * 0.4f);
    info.begin = showing ? hidden : shown;
    info.end = showing ? shown : hidden;
    info.duration = 0.25f;
    return info;
}
}  // namespace

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                     float fontSize) {
    return textFieldWithPlaceHolder(placeholder, Size::ZERO, TextHAlignment::LEFT, fontName, fontSize);
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const Size& dim,
                                                     TextHAlignment align, const std::string& fontName,
                                                     float fontSize) {
    auto* t = new TextFieldTTF();
    t->m_placeHolder = placeholder;
    t->m_width = dim.width;
    t->m_height = dim.height;
    t->m_hAlign = align;
    bool ok = (fontName.size() > 4 && fontName.find(".ttf") != std::string::npos)
                  ? t->setTTFConfig(fontName, fontSize)
                  : t->setSystemFont(fontName, fontSize);
    if (!ok) {
        delete t;
        return nullptr;
    }
    t->refresh();
    t->autorelease();
    return t;
}

TextFieldTTF::TextFieldTTF() = default;

TextFieldTTF::~TextFieldTTF() {
    // Clears the pointer directly instead of calling detachWithIME, so the delegate, which is not
    // owned, is neither called nor able to refuse during destruction.
    if (IMEDispatcher::getInstance()->m_current == this) IMEDispatcher::getInstance()->m_current = nullptr;
}

void TextFieldTTF::onExit() {
    detachWithIME();
    Label::onExit();
}

bool TextFieldTTF::isAttachedWithIME() const { return IMEDispatcher::getInstance()->m_current == this; }

bool TextFieldTTF::attachWithIME() {
    IMEDispatcher* ime = IMEDispatcher::getInstance();
    if (ime->m_current == this) return true;
    // This field's delegate is asked before anything changes, so a refusal leaves the field that
    // was attached before in place.
    if (m_delegate && m_delegate->onTextFieldAttachWithIME(this)) return false;
    if (ime->m_current) ime->m_current->detachWithIME();
    ime->m_current = this;
    IMEKeyboardNotificationInfo info = keyboardInfo(true);
    if (m_delegate) m_delegate->keyboardWillShow(this, info);
    if (GLView* v = Director::getInstance()->getOpenGLView()) v->setIMEKeyboardState(true);
    if (m_delegate) m_delegate->keyboardDidShow(this, info);
    return true;
}

bool TextFieldTTF::detachWithIME() {
    IMEDispatcher* ime = IMEDispatcher::getInstance();
    if (ime->m_current != this) return false;
    if (m_delegate && m_delegate->onTextFieldDetachWithIME(this)) return false;
    // Cleared before the hide callbacks, so isAttachedWithIME is already false inside them.
    // Attaching likewise sets m_current before the show callbacks.
    ime->m_current = nullptr;
    IMEKeyboardNotificationInfo info = keyboardInfo(false);
    if (m_delegate) m_delegate->keyboardWillHide(this, info);
    if (GLView* v = Director::getInstance()->getOpenGLView()) v->setIMEKeyboardState(false);
    if (m_delegate) m_delegate->keyboardDidHide(this, info);
    return true;
}

void TextFieldTTF::insertText(const char* text, size_t len) {
    if (!text || !len) return;
    std::string in(text, len);
    // A line break arrives on its own: it may end the input instead of entering the text.
    size_t pos = 0;
    // The condition includes pos equal to the size, which happens after a trailing line break: for
    // "ab\n" pos becomes 3, the last part is empty and the loop ends. With m_supportEnter,
    // "ab\ncd" is offered to the delegate as "ab", "\n" and "cd", and each can be refused
    // separately.
    while (pos <= in.size()) {
        size_t nl = in.find('\n', pos);
        std::string part = in.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!part.empty() && !(m_delegate && m_delegate->onTextFieldInsertText(this, part.c_str(), part.size()))) {
            m_inputText += part;
            refresh();
        }
        if (nl == std::string::npos) break;
        if (!(m_delegate && m_delegate->onTextFieldInsertText(this, "\n", 1))) {
            if (m_supportEnter) {
                m_inputText += '\n';
                refresh();
            } else {
                detachWithIME();
            }
        }
        pos = nl + 1;
    }
}

void TextFieldTTF::deleteBackward() {
    if (m_inputText.empty()) return;
    // Walks back over continuation bytes so that a whole character goes: for the bytes 61 C3 A9,
    // start moves from 2 to 1 and two bytes are removed.
    size_t start = m_inputText.size() - 1;
    while (start > 0 && ((unsigned char)m_inputText[start] & 0xC0) == 0x80) --start;
    size_t len = m_inputText.size() - start;
    // The delegate gets a pointer into m_inputText, valid only until the erase below. The
    // notification at the end sees the shortened text.
    if (m_delegate && m_delegate->onTextFieldDeleteBackward(this, m_inputText.c_str() + start, len)) return;
    m_inputText.erase(start);
    refresh();
    if (m_delegate) m_delegate->onTextFieldDeleteBackwardNotify(this);
}

void TextFieldTTF::keyPressed(int keyCode) {
    if (m_delegate) m_delegate->onKeyPressed(keyCode);
}

// Text set by code replaces the input without asking the delegate.
void TextFieldTTF::setString(const std::string& text) {
    m_inputText = text;
    refresh();
}

void TextFieldTTF::setPlaceHolder(const std::string& text) {
    m_placeHolder = text;
    refresh();
}

void TextFieldTTF::setColorSpaceHolder(const Color4B& c) {
    m_placeHolderColor = c;
    refresh();
}

void TextFieldTTF::setTextColor(const Color4B& c) {
    m_colorText = c;
    refresh();
}

void TextFieldTTF::setSecureTextEntry(bool on) {
    m_secure = on;
    refresh();
}

void TextFieldTTF::refresh() {
    m_charCount = (int)utf8Count(m_inputText);
    if (m_inputText.empty()) {
        m_textColor = m_placeHolderColor;
        m_text = m_placeHolder;
    } else {
        m_textColor = m_colorText;
        if (m_secure) {
            m_text.clear();
            for (int i = 0; i < m_charCount; ++i) m_text += "\xE2\x80\xA2";  // a bullet per character
        } else {
            m_text = m_inputText;
        }
    }
    m_dirty = true;
    updateContent();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] dispatcher
// ---------------------------------------------------------------------------------------------
IMEDispatcher* IMEDispatcher::getInstance() {
    static IMEDispatcher d;
    return &d;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len) {
    if (m_current) m_current->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (m_current) m_current->deleteBackward();
}

void IMEDispatcher::dispatchKey(int keyCode) {
    if (m_current) m_current->keyPressed(keyCode);
}

}  // namespace engine
