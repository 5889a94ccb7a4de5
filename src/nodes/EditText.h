// EditText: the game's text input field. Idle, it is a node that shows its text (or its prompt at
// half opacity) with a TTF label; touched, it hands editing to the host's native text box laid
// over it, and the host reports every change back so that a delegate can accept or refuse it.
//
//   EditText* f = EditText::editWithParams("name", 300, 40, 0, 1, "Arial", 24, false, false);
//   f->setEditDelegate(delegate);     // accepts or refuses inserts, removals and replacements
//   f->setLimit(16);                  // bytes, cut at a whole character
//   f->setFocus(true);                // the host's box takes over until it reports the detach
//
// At most one field is active at a time (EditText::activeField()); the host's input-method
// notifications go to it through the static on* entry points, which the natives call on the GL
// thread. While a field is active its text and cursor live in the host's box: setters forward at
// once and getString/getCursorPos read back. Without a host every host call does nothing and the
// two reads answer "" and -1.
//
// Limits: main (GL) thread only. Dependencies: engine (Node, Label, GLView), the host calls.
//
// [SECTION] text and looks
// [SECTION] editing
// [SECTION] KvEditDelegate
// [SECTION] the host's notifications, for the active field (true accepts; none active: true)
#pragma once
#include <memory>
#include <string>

#include "2d/Label.h"
#include "2d/Node.h"

class EditText;

// The receiver of a field's edit events (the script delegate, in the game).
class EditTextDelegate {
public:
    virtual ~EditTextDelegate() = default;
    virtual void onAttach(EditText* field) = 0;
    // True accepts the change.
    virtual bool onInsert(EditText* field, const std::string& text, int a, int b) = 0;
    virtual bool onRemove(EditText* field, const std::string& text, int a, int b) = 0;
    virtual bool onModify(EditText* field, const std::string& text, int a, int b, int c) = 0;
    virtual void onReturn(EditText* field) = 0;
    virtual void onDetach(EditText* field, int reason) = 0;
};

// The input-method callbacks a field receives from the host.
class KvEditDelegate {
public:
    virtual ~KvEditDelegate() = default;
    virtual bool editing() const = 0;
    virtual void onReturn() = 0;
    virtual void onAttachWithIME() = 0;
    virtual void onDetachWithIME(int reason) = 0;
    virtual bool onInsertText(const std::string& text, int a, int b) = 0;
    virtual bool onRemoveText(const std::string& text, int a, int b) = 0;
    virtual bool onModifyText(const std::string& text, int a, int b, int c) = 0;
    virtual void onKeyboardWillShow() {}
    virtual void onKeyboardDidShow() {}
    virtual void onKeyboardWillHide() {}
    virtual void onKeyboardDidHide() {}
};

class EditText : public engine::Node, public KvEditDelegate {
public:
    static EditText* editWithParams(const std::string& prompt, float width, float height, int hAlignment,
                                    int vAlignment, const std::string& fontName, float fontSize, bool multiLine,
                                    bool flag);
    EditText();
    ~EditText() override;
    bool initWithParams(const std::string& prompt, float width, float height, int hAlignment, int vAlignment,
                        const std::string& fontName, float fontSize, bool multiLine, bool flag);

    static EditText* activeField();

    // [SECTION] text and looks
    bool getAncestorIsVisible() const;
    std::string getString();
    void setString(const std::string& text);
    const std::string& getPrompt() const { return m_prompt; }
    void setPrompt(const std::string& prompt);
    float getFontSize() const { return m_fontSize; }
    const std::string& getFontName() const { return m_fontName; }
    void setFont(const std::string& name, float size);
    bool getIsPassword() const { return m_password; }
    void setIsPassword(bool on);
    int getHAlignment() const { return m_hAlignment; }
    int getVAlignment() const { return m_vAlignment; }
    void setTextAlignment(int h, int v);
    int getLimit() const { return m_limit; }
    void setLimit(int n);
    bool getRealTimeCheck() const { return m_realTimeCheck; }
    void setRealTimeCheck(bool on) { m_realTimeCheck = on; }
    int getReturnType() const { return m_returnType; }
    void setReturnType(int t);
    int getKeyboardType() const { return m_keyboardType; }
    void setKeyboardType(int t);
    bool getIsMultiLine() const { return m_multiLine; }
    void setCursorPos(int pos);
    int getCursorPos();
    bool getIsEnable() const { return m_enabled; }
    void setIsEnable(bool on);
    float getTextHeight() const { return 0; }
    void updateContentSize(const engine::Size& size);
    engine::Label* getLabel() const { return m_label; }

    void setColor(const engine::Color3B& c) override;
    void setOpacity(uint8_t o) override;
    void setGlobalZOrder(float z) override;

    // [SECTION] editing
    void setFocus(bool on);
    bool editing() const override { return s_active == this; }
    void setEditDelegate(std::shared_ptr<EditTextDelegate> d) { m_delegate = std::move(d); }
    EditTextDelegate* getEditDelegate() const { return m_delegate.get(); }

    void reloadDisplayResource();
    // The desktop window has no native box over the field: after each key of the desktop
    // keyboard the label shows the host box's text with a caret, until editing ends.
    void echoHostText();
    void resetcolorWithResource();
    void relocationDisplayResource();

    // [SECTION] KvEditDelegate
    void onReturn() override;
    void onAttachWithIME() override;
    void onDetachWithIME(int reason) override;
    bool onInsertText(const std::string& text, int a, int b) override;
    bool onRemoveText(const std::string& text, int a, int b) override;
    bool onModifyText(const std::string& text, int a, int b, int c) override;

    // [SECTION] the host's notifications, for the active field (true accepts; none active: true)
    static void hostAttach();
    static void hostDetach(int reason);
    static bool hostInsert(const std::string& text, int a, int b);
    static bool hostRemove(const std::string& text, int a, int b);
    static bool hostModify(const std::string& text, int a, int b, int c);

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;

    // Whether the touch handling of the scripts claimed a touch first; the bindings install it.
    using ScriptTouchHook = bool (*)(EditText* field, engine::Touch* touch, engine::Event* event);
    static void setScriptTouchHook(ScriptTouchHook hook) { s_scriptTouch = hook; }

private:
    void setSysEditFrame();
    void sendFont(const engine::Rect& rect);
    engine::Rect referenceRect() const;
    std::string displayText() const;
    void cutToLimit();

    engine::Label* m_label = nullptr;
    std::string m_text, m_prompt, m_fontName;
    float m_fontSize = 10.0f;
    bool m_multiLine = false;
    engine::Color3B m_colour{0, 0, 0};
    uint8_t m_opacity = 255;
    bool m_realTimeCheck = true;
    bool m_focusWanted = true;
    bool m_enabled = true;
    bool m_password = false;
    bool m_echo = false;  // the label shows the host box's text while editing (echoHostText)
    int m_returnType = 0;
    int m_keyboardType = 0;
    std::shared_ptr<EditTextDelegate> m_delegate;
    int m_vAlignment = 0, m_hAlignment = 0;
    int m_limit = -1;
    int m_cursorPos = -1;

    static EditText* s_active;
    static ScriptTouchHook s_scriptTouch;
};
