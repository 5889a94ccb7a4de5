// TextFieldTTF: a label that takes typed text while it is attached to the input method (IME).
// Empty, it shows its placeholder in the placeholder colour; with secure entry each character
// shows as a dot. A delegate may refuse attaching, detaching, inserted text and deletions.
//
// IMEDispatcher: the one field that currently receives text; the GL view feeds it typed text,
// Enter (a line feed), Backspace and key presses while the keyboard is open.
#pragma once
#include <string>

#include "2d/Label.h"

namespace engine {

class TextFieldTTF;

struct IMEKeyboardNotificationInfo {
    Rect begin, end;     // the keyboard's rectangle before and after, in points
    float duration = 0;  // seconds
};

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // true refuses
    virtual bool onTextFieldAttachWithIME(TextFieldTTF*) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF*) { return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t len) { return false; }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF*, const char* delText, size_t len) { return false; }
    virtual void onTextFieldDeleteBackwardNotify(TextFieldTTF*) {}
    virtual void onKeyPressed(int keyCode) {}
    virtual void keyboardWillShow(TextFieldTTF*, const IMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidShow(TextFieldTTF*, const IMEKeyboardNotificationInfo&) {}
    virtual void keyboardWillHide(TextFieldTTF*, const IMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidHide(TextFieldTTF*, const IMEKeyboardNotificationInfo&) {}
};

class TextFieldTTF : public Label {
public:
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize);
    TextFieldTTF();
    ~TextFieldTTF() override;

    bool attachWithIME();
    bool detachWithIME();
    bool isAttachedWithIME() const;
    void insertText(const char* text, size_t len);
    void deleteBackward();
    void keyPressed(int keyCode);

    void setString(const std::string& text) override;
    const std::string& getString() const override { return m_inputText; }
    int getCharCount() const { return m_charCount; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return m_placeHolder; }
    void setColorSpaceHolder(const Color3B& c) { setColorSpaceHolder(Color4B(c, m_placeHolderColor.a)); }
    void setColorSpaceHolder(const Color4B& c);
    const Color4B& getColorSpaceHolder() const { return m_placeHolderColor; }
    void setTextColor(const Color4B& c);
    void setSecureTextEntry(bool on);
    bool isSecureTextEntry() const { return m_secure; }
    void setSupportEnterChar(bool on) { m_supportEnter = on; }
    bool getSupportEnterChar() const { return m_supportEnter; }
    void setDelegate(TextFieldDelegate* d) { m_delegate = d; }  // not owned
    TextFieldDelegate* getDelegate() const { return m_delegate; }

    void onExit() override;

private:
    void refresh();
    std::string m_inputText, m_placeHolder;
    Color4B m_placeHolderColor{127, 127, 127, 255}, m_colorText{255, 255, 255, 255};
    int m_charCount = 0;
    bool m_secure = false, m_supportEnter = false;
    TextFieldDelegate* m_delegate = nullptr;
};

class IMEDispatcher {
public:
    static IMEDispatcher* getInstance();
    TextFieldTTF* getCurrent() const { return m_current; }
    bool isAnyAttached() const { return m_current != nullptr; }
    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    void dispatchKey(int keyCode);

private:
    friend class TextFieldTTF;
    TextFieldTTF* m_current = nullptr;
};

}  // namespace engine
