// The edit field without a host: its label (prompt at half opacity, text, password stars), the
// byte limit cut at whole characters, touch focus rules, and golden images of prompt and text.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>

#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Touch.h"
#include "nodes/EditText.h"
#include "platform/GLViewImpl.h"

using namespace engine;
using namespace gfxtest;

namespace {
// Makes a 120 x 30 field and adds it to the scene. Tests with a second field move that one down to
// y = 5, clear of this one at y = 45.
EditText* field(Scene* s, const char* prompt = "name") {
    EditText* f = EditText::editWithParams(prompt, 120, 30, 0, 1, "Arial", 16, false, false);
    f->setPosition(20, 45);
    s->addChild(f);
    return f;
}

struct Recording : EditTextDelegate {
    std::vector<std::string> seen;
    bool answer = true;
    void onAttach(EditText*) override { seen.push_back("attach"); }
    bool onInsert(EditText*, const std::string& t, int, int) override {
        seen.push_back("insert " + t);
        return answer;
    }
    bool onRemove(EditText*, const std::string& t, int, int) override {
        seen.push_back("remove " + t);
        return answer;
    }
    bool onModify(EditText*, const std::string& t, int, int, int) override {
        seen.push_back("modify " + t);
        return answer;
    }
    void onReturn(EditText*) override { seen.push_back("return"); }
    void onDetach(EditText*, int r) override { seen.push_back("detach " + std::to_string(r)); }
};

// Takes x and y in the field's own coordinates and converts them to world space for the touch.
// onTouchBegan is called directly, without the event dispatcher, so only the field's own rules
// decide the result.
bool tapAt(EditText* f, float x, float y) {
    Touch t;
    t.setTouchInfo(0, f->convertToWorldSpace(Vec2(x, y)), Vec2(x, y));
    return f->onTouchBegan(&t, nullptr);
}
}  // namespace

TEST(EditText, PromptAtHalfOpacityTextAtFull) {
    Scene* s = scene();
    EditText* f = field(s);
    ASSERT_NE(f->getLabel(), nullptr);
    EXPECT_EQ(f->getLabel()->getString(), "name");
    // Half of 255, rounded down.
    EXPECT_EQ(f->getLabel()->getOpacity(), 127);
    f->setString("勇者");
    EXPECT_EQ(f->getLabel()->getString(), "勇者");
    EXPECT_EQ(f->getLabel()->getOpacity(), 255);
}

TEST(EditText, PasswordShowsOneStarPerCharacter) {
    Scene* s = scene();
    EditText* f = field(s);
    f->setIsPassword(true);
    // The second text is 9 bytes of UTF-8 but 3 characters, so counting bytes would give nine
    // stars.
    for (const char* text : {"abc", "中文字"}) {
        f->setString(text);
        EXPECT_EQ(f->getLabel()->getString(), "***") << text;
    }
}

TEST(EditText, LimitCutsAtWholeCharacters) {
    Scene* s = scene();
    EditText* f = field(s);
    struct Case {
        const char* text;
        int limit;
        const char* kept;
    } cases[] = {
        {"abcdef", 3, "abc"}, {"abcdef", -1, "abcdef"}, {"中文", 4, "中"}, {"中文", 6, "中文"}, {"a中", 2, "a"},
    };
    for (const Case& c : cases) {
        f->setLimit(-1);
        f->setString(c.text);
        f->setLimit(c.limit);
        EXPECT_EQ(f->getString(), c.kept) << c.text << " limit " << c.limit;
    }
}

TEST(EditText, TouchFocusRulesAndTheDelegate) {
    Scene* s = scene();
    EditText* a = field(s);
    EditText* b = field(s, "other");
    b->setPosition(20, 5);
    auto rec = std::make_shared<Recording>();
    a->setEditDelegate(rec);

    EXPECT_FALSE(tapAt(a, 0, 10));    // on the left edge: not inside
    EXPECT_FALSE(tapAt(a, 130, 10));  // outside
    EXPECT_FALSE(a->editing());
    tapAt(a, 10, 10);
    EXPECT_TRUE(a->editing());
    EXPECT_EQ(EditText::activeField(), a);
    EXPECT_FALSE(tapAt(b, 10, 10));  // another field is active
    EXPECT_FALSE(b->editing());

    EditText::hostAttach();
    EXPECT_FALSE(a->getLabel()->isVisible());
    EXPECT_TRUE(EditText::hostInsert("x", 0, 1));
    rec->answer = false;
    EXPECT_FALSE(EditText::hostInsert("y", 1, 1));
    EXPECT_FALSE(EditText::hostRemove("x", 0, 1));
    EXPECT_FALSE(EditText::hostModify("w", 0, 1, 1));
    rec->answer = true;
    EXPECT_TRUE(EditText::hostModify("v", 0, 1, 1));
    EditText::hostDetach(1);
    EXPECT_FALSE(a->editing());
    EXPECT_TRUE(a->getLabel()->isVisible());
    EXPECT_EQ(rec->seen, (std::vector<std::string>{"attach", "insert x", "insert y", "remove x", "modify w", "modify v",
                                                   "return", "detach 1"}));
    // With nothing active the host's changes are accepted.
    EXPECT_TRUE(EditText::hostInsert("z", 0, 1));

    // Focusing a second field detaches the first.
    a->setFocus(true);
    b->setFocus(true);
    EXPECT_EQ(EditText::activeField(), b);
    EXPECT_EQ(rec->seen.back(), "detach 0");
    b->setIsEnable(false);
    EXPECT_FALSE(b->isTouchEnabled());
    b->removeFromParent();
}

// The desktop window draws no host box over the field: after a key of its keyboard the label
// shows the box's text with a caret (with no VM the box answers "": the caret alone), and once
// editing ends the label is the field's own again.
TEST(EditText, TheDesktopKeyboardShowsInTheLabelWhileEditing) {
    Scene* s = scene();
    EditText* f = field(s);
    tapAt(f, 10, 10);
    ASSERT_TRUE(f->editing());
    EditText::hostAttach();
    EXPECT_FALSE(f->getLabel()->isVisible());  // the host's box is there until a desktop key
    struct Key {
        Uint32 type;
        const char* text;
    } keys[] = {{SDL_TEXTINPUT, "a"}, {SDL_KEYDOWN, nullptr}};
    for (const Key& k : keys) {
        SDL_Event e{};
        e.type = k.type;
        if (k.text) std::strncpy(e.text.text, k.text, sizeof e.text.text - 1);
        else e.key.keysym.sym = SDLK_BACKSPACE;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        view()->pollEvents();
        EXPECT_TRUE(f->getLabel()->isVisible()) << (k.text ? "text" : "backspace");
        EXPECT_EQ(f->getLabel()->getString(), "|");
        EXPECT_EQ(f->getLabel()->getOpacity(), 255);
    }
    EditText::hostDetach(0);
    EXPECT_FALSE(f->editing());
    EXPECT_TRUE(f->getLabel()->isVisible());
    EXPECT_EQ(f->getLabel()->getString(), "name");
    f->removeFromParent();
}

// One image holds both states, the prompt in the upper field and the text in the lower, so a
// change in either one's colour, opacity or placing shows up against the golden image.
TEST(Golden, EditFieldWithPromptAndWithText) {
    Scene* s = scene();
    s->addChild(LayerColor::create(Color4B(230, 230, 230, 255)));
    EditText* empty = field(s, "输入名字");
    empty->setColor(Color3B(0, 0, 0));
    EditText* full = field(s);
    full->setPosition(20, 5);
    full->setColor(Color3B(20, 40, 160));
    full->setString("勇者 Abc");
    EXPECT_TRUE(matchesGolden("edit_field_prompt_and_text", render(s)));
}
