// Text fields: the input method, delegates that refuse, typed text from the GL view's events,
// deletion by characters, placeholder and secure entry.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>

#include "2d/TextFieldTTF.h"
#include "GoldenHarness.h"
#include "platform/GLViewImpl.h"

using namespace engine;
using namespace gfxtest;

namespace {
// Drives one text field through SDL events and direct calls, then compares the complete sequence
// of delegate callbacks. Recorder logs a callback before answering it, so a refused operation
// still leaves an entry; returning true from a hook is the refusal. Queued events reach the field
// only when the view polls. The test keeps one field and one recorder throughout, so its steps
// depend on the text left by earlier ones.
struct Recorder : TextFieldDelegate {
    std::vector<std::string> calls;
    bool refuseAttach = false, refuseDigits = false, refuseDelete = false;
    bool onTextFieldAttachWithIME(TextFieldTTF*) override {
        calls.push_back("attach");
        return refuseAttach;
    }
    bool onTextFieldDetachWithIME(TextFieldTTF*) override {
        calls.push_back("detach");
        return false;
    }
    bool onTextFieldInsertText(TextFieldTTF*, const char* t, size_t n) override {
        calls.push_back("insert " + std::string(t, n));
        return refuseDigits && n == 1 && t[0] >= '0' && t[0] <= '9';
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* t, size_t n) override {
        // The length is in bytes, so deleting one three-byte character logs "delete 3".
        calls.push_back("delete " + std::to_string(n));
        return refuseDelete;
    }
    void onTextFieldDeleteBackwardNotify(TextFieldTTF*) override { calls.push_back("deleted"); }
    void keyboardDidShow(TextFieldTTF*, const IMEKeyboardNotificationInfo& i) override {
        calls.push_back(i.end.size.height > 0 ? "shown" : "shown?");
    }
    void keyboardDidHide(TextFieldTTF*, const IMEKeyboardNotificationInfo&) override { calls.push_back("hidden"); }
};

void pushText(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event is zeroed, so copying one byte less than the buffer leaves a terminator; longer
    // text is cut.
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
}
}  // namespace

TEST(TextField, TypingThroughTheInputMethod) {
    GLViewImpl* v = view();
    ASSERT_NE(v, nullptr);
    TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder("name?", "Arial", 16);
    ASSERT_NE(f, nullptr);
    f->retain();
    Recorder r;
    f->setDelegate(&r);
    EXPECT_EQ(f->getCharCount(), 0);
    Size placeholderSize = f->getContentSize();
    EXPECT_GT(placeholderSize.width, 0);  // the placeholder shows

    r.refuseAttach = true;
    EXPECT_FALSE(f->attachWithIME());
    r.refuseAttach = false;
    EXPECT_TRUE(f->attachWithIME());
    EXPECT_TRUE(f->isAttachedWithIME());

    pushText("ab");
    pushText("\xe4\xbd\xa0");  // 你
    pushText("7");
    v->pollEvents();
    // The literal is split because a hex escape would take the 7 as a further digit.
    EXPECT_EQ(f->getString(),
              "ab\xe4\xbd\xa0"
              "7");
    EXPECT_EQ(f->getCharCount(), 4);
    r.refuseDigits = true;
    f->insertText("8", 1);
    EXPECT_EQ(f->getCharCount(), 4);

    pushKey(SDLK_BACKSPACE);  // the 7
    v->pollEvents();
    f->deleteBackward();  // 你: one character of three bytes
    EXPECT_EQ(f->getString(), "ab");
    r.refuseDelete = true;
    // A refused deletion logs "delete 1" without the following "deleted".
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "ab");
    r.refuseDelete = false;

    f->setSecureTextEntry(true);
    EXPECT_EQ(f->getString(), "ab");  // the text itself is kept
    f->setSupportEnterChar(true);
    // With Enter supported, the newline is stored and the three characters arrive as three
    // callbacks.
    f->insertText("x\ny", 3);
    EXPECT_EQ(f->getString(), "abx\ny");
    f->setSupportEnterChar(false);
    // With Enter unsupported, the newline is still offered to the delegate, but the text stays
    // unchanged and the field detaches.
    pushKey(SDLK_RETURN);  // Enter ends the input
    v->pollEvents();
    EXPECT_FALSE(f->isAttachedWithIME());
    EXPECT_EQ(f->getString(), "abx\ny");

    std::vector<std::string> expect{"attach",    "attach",   "shown",    "insert ab", "insert \xe4\xbd\xa0",
                                    "insert 7",  "insert 8", "delete 1", "deleted",   "delete 3",
                                    "deleted",   "delete 1", "insert x", "insert \n", "insert y",
                                    "insert \n", "detach",   "hidden"};
    EXPECT_EQ(r.calls, expect);
    // Emptying the text brings the placeholder back, hence the size saved at the start.
    f->setString("");
    EXPECT_EQ(f->getContentSize(), placeholderSize);
    // The recorder is a local, so the field must forget it before it goes out of scope.
    f->setDelegate(nullptr);
    f->release();
}
