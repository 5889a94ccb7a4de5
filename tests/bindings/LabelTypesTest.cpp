// Label types: TTF / system-font, bitmap-font and char-map labels made and changed from scripts.
#include "EngineKindsFixture.h"

#include "2d/Label.h"
#include "2d/TextFieldTTF.h"

namespace {

// Drives the script label and text-field classes with short Python snippets, then compares what
// the script reads back with state taken from the engine object. The label fixture writes a
// two-glyph bitmap font, a strip of digits and its plist, and publishes them as the script
// variables the label tests load from. The text-field fixture defines a recording delegate and
// puts one field in the scene, and its tests type into that field through the input-method
// dispatcher. Both set-ups skip when there is no offscreen GL, so test bodies rely on a context
// being there.
constexpr const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Supplies the script names fnt, digits, plist and font. Sizes expected in the tests follow from
// the metrics written here, so changing an advance, a line height or a cell size changes those
// numbers too.
class LabelTypesTest : public EngineKindsTest {
protected:
    void SetUp() override {
        EngineKindsTest::SetUp();
        // GTEST_SKIP leaves SetUp at once and gtest then does not run the test body, so the script
        // variables below are missing just where nobody reads them.
        if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
        // A bitmap font of two 8x12 glyphs, "A" and "B", each 10 wide.
        writePng("kinds_font.png", 32, 16);
        set("fnt", writeFile("kinds_font.fnt",
                             "info face=\"t\" size=12\ncommon lineHeight=16 base=13 scaleW=32 scaleH=16 pages=1\n"
                             "page id=0 file=\"kinds_font.png\"\nchars count=2\n"
                             "char id=65 x=0 y=2 width=8 height=12 xoffset=0 yoffset=2 xadvance=10 page=0\n"
                             "char id=66 x=10 y=2 width=8 height=12 xoffset=0 yoffset=2 xadvance=10 page=0\n"));
        // Digits in 10x12 cells, and the plist that describes the same map.
        set("digits", writePng("kinds_digits.png", 100, 12));
        set("plist", writeFile("kinds_digits.plist",
                               "<plist><dict><key>textureFilename</key><string>kinds_digits.png</string>"
                               "<key>itemWidth</key><integer>10</integer><key>itemHeight</key><integer>12</integer>"
                               "<key>firstChar</key><integer>48</integer></dict></plist>"));
        set("font", kFont);
    }
};

TEST_F(LabelTypesTest, TtfLabelSizeFollowsItsTextAndEffects) {
    // Each effect is switched off before the next one is tried, so w4 and w6 have to come back to
    // the plain width w2, and w5 shows the shadow alone without any stroke left in it.
    run("l = CLabelTTF('hi', 'Arial', 20); scene.AddChild(l)\n"
        "w1 = l.GetContentSize()[0]; l.SetString('hello world'); w2 = l.GetContentSize()[0]\n"
        "l.SetStroke(3, 0, 0, 255); w3 = l.GetContentSize()[0]; l.DisableStroke(); w4 = l.GetContentSize()[0]\n"
        "l.EnableShadow(4, -4, 0, 0, 0, 255); w5 = l.GetContentSize()[0]; l.DisableShadow(); w6 = "
        "l.GetContentSize()[0]\n");
    EXPECT_EQ(evalInt("w1 < w2 < w3"), 1) << evalStr("(w1, w2, w3)");
    // The shadow is offset 4 to the side, which widens the content. A leftover from either effect
    // would show as w4 or w6 differing from w2.
    EXPECT_EQ(evalInt("w4 == w2 and w6 == w2 and w5 > w2"), 1) << evalStr("(w4, w5, w6)");
    EXPECT_EQ(evalStr("(l.GetString(), l.GetFontName(), l.GetFontSize())"), "('hello world', 'Arial', 20.0)");
    // fx is read while just the X flip is on. The second snippet line undoes it and flips Y, so
    // the two readings tell the axes apart.
    run("l.SetDimensions(200, 50); l.SetFontSize(14); l.SetFlippedX(1); fx = l.GetScale()\n"
        "l.SetFlippedX(0); l.SetFlippedY(1)\n");
    // Fixed dimensions decide the content size, so going from size 20 to 14 leaves it at 200 by
    // 50.
    EXPECT_EQ(evalStr("(l.GetDimensions(), l.GetContentSize(), l.GetFontSize())"),
              "((200.0, 50.0), (200.0, 50.0), 14.0)");
    // A flip is carried as a negative scale on its axis: (-1, 1) for X, then (1, -1) for Y.
    EXPECT_EQ(evalStr("(fx, l.GetScale())"), "((-1.0, 1.0), (1.0, -1.0))");
    EXPECT_EQ(evalInt("l.GetLabel() is l and l.GetTexture().GetContentSize()[0] > 0"), 1);
    run("l.SetBlendFunc(1, 771); l.SetLabelVisible(0)\n");
    // The label reports no child nodes, and GetChildren then gives an empty tuple rather than
    // None.
    EXPECT_EQ(evalStr("(l.GetBlendFunc(), l.IsVisible(), l.GetChildrenCount(), l.GetChildren())"),
              "((1, 771), 0, 0, ())");
    // Text colour and the node's tint are apart: SetColor of the TTF label is the text's fill.
    run("l.SetColor(10, 20, 30)\n");
    // The script's GetColor answers with the tint, so the fill colour has to be read from the
    // engine object.
    auto* lab = object<engine::Label>("l");
    ASSERT_NE(lab, nullptr);
    // Three colour arguments leave the fill opaque, hence alpha 255.
    EXPECT_EQ(lab->getTextColor(), engine::Color4B(10, 20, 30, 255));
    EXPECT_EQ(evalStr("l.GetColor()"), "(255, 255, 255)");
}

TEST_F(LabelTypesTest, ConstructorsTakeTheirFormatsAndNameTheEngineKindOnFailure) {
    // An empty error text marks a call that must succeed; otherwise the text is the whole
    // exception expected.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"CLabelTTF(1)", "Exception: LabelTTF"},
        {"CLabelTTF('a', 'Arial', 'big')", "Exception: LabelTTF"},
        {"CLabelBMFont(fnt)", "Exception: LabelBMFont"},
        {"CLabelBMFont('no/such.fnt', 'A')", "Exception: LabelBMFont"},
        {"CLabelAtlas('1', 'no/such.plist')", "Exception: LabelAtlas"},
        {"CLabelAtlas('1', digits)", "Exception: LabelAtlas"},  // an image is not a char-map plist
        {"CLabelTTF('a', font, 12, 100, 40, 2, 2)", ""},
        {"CLabelBMFont(fnt, 'AB')", ""},
        {"CLabelAtlas('12', plist)", ""},
    };
    // Wrong argument counts, wrong types and files that fail to load give the same text, the
    // engine kind alone, so a script cannot tell these causes apart by the message.
    for (const Case& c : cases) EXPECT_EQ(raises(std::string("x = ") + c.code + "\n"), c.error) << c.code;
    // The last two arguments are the horizontal and vertical alignment; 2 stands for right in the
    // first and bottom in the second.
    run("t = CLabelTTF('a', font, 12, 100, 40, 2, 2)\n");
    auto* t = object<engine::Label>("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getHorizontalAlignment(), engine::TextHAlignment::RIGHT);
    EXPECT_EQ(t->getVerticalAlignment(), engine::TextVAlignment::BOTTOM);
    EXPECT_EQ(evalStr("t.GetContentSize()"), "(100.0, 40.0)");
}

TEST_F(LabelTypesTest, BitmapFontAndAtlasLabelsLayOutTheirGlyphs) {
    run("b = CLabelBMFont(fnt, 'AB'); s1 = b.GetContentSize(); b.SetString('ABAB'); s2 = b.GetContentSize()\n"
        "b.SetWidth(25); s3 = b.GetContentSize(); b.SetAlignment(1)\n"
        "b.SetOpacityModifyRGB(1); m1 = b.IsOpacityModifyRGB(); b.SetOpacityModifyRGB(0)\n"
        "a = CLabelAtlas('123', plist); a.SetTag(4)\n");
    // Each glyph advances 10 and a line is 16 high, so 'AB' is 20 by 16 and 'ABAB' 40 by 16. A
    // width of 25 holds two glyphs (20) but not three (30), so the text breaks into two lines, 32
    // high, and the box width is reported instead of the text's 20.
    EXPECT_EQ(evalStr("(s1, s2, s3, b.GetString())"), "((20.0, 16.0), (40.0, 16.0), (25.0, 32.0), 'ABAB')");
    EXPECT_EQ(evalStr("(m1, b.IsOpacityModifyRGB())"), "(1, 0)");
    EXPECT_EQ(object<engine::Label>("b")->getHorizontalAlignment(), engine::TextHAlignment::CENTER);
    // Three digits in cells 10 wide and 12 high make 30 by 12. The description carries the tag and
    // the current text.
    EXPECT_EQ(evalStr("(a.GetContentSize(), a.GetString(), a.GetDescription())"),
              "((30.0, 12.0), '123', \"<LabelAtlas | Tag = 4, Label = '123'>\")");
    run("a.SetString('4'); n = (a.GetContentSize(), a.GetString())\n");
    // A new text is laid out again from the same map, so one digit shrinks the label to a single
    // cell.
    EXPECT_EQ(evalStr("n"), "((10.0, 12.0), '4')");
}

// One CLabel is switched between font kinds by its Init methods. Unlike the constructors of the
// specific label types, these report failure as 0 and raise nothing, so a script has to look at
// the result.
TEST_F(LabelTypesTest, InitMethodsReinitialiseInPlaceAndReportTheResult) {
    // Failing and working calls are mixed on one label, which shows that a refused font, map or
    // plist does not stop a later Init from succeeding. The first char-map call fails on its item
    // width of 0; the next differs from it just in having width 10.
    run("l = CLabel(); scene.AddChild(l)\n"
        "r = [l.InitWithTTF('abc', 'no/such.ttf', 12),\n"
        "     l.InitWithTTF('abc', font, 12, 100, 30, 0x21),\n"
        "     l.InitWithSystemFont('xyz', 'Arial', 12),\n"
        "     l.InitWithBMFont('no/such.fnt', 'A'),\n"
        "     l.InitWithBMFont(fnt, 'AB'),\n"
        "     l.InitWithCharMap(digits, 0, 12, 48),\n"
        "     l.InitWithCharMap(digits, 10, 12, 48),\n"
        "     l.InitWithPlistFile('no/such.plist'),\n"
        "     l.InitWithPlistFile(plist)]\n");
    EXPECT_EQ(evalStr("r"), "[0, 1, 1, 0, 1, 0, 1, 0, 1]");
    EXPECT_EQ(evalInt("scene.GetChildren()[0] is l"), 1);  // still the same node in the same place
    // Packed alignment: the low four bits are horizontal (1 centre), the rest vertical (2 bottom).
    run("l.InitWithTTF('abc', font, 12, 100, 30, 0x21)\n");
    // The pointer is fetched once and used to the end of the test. That works because initialising
    // again changes the same engine object instead of replacing it.
    auto* lab = object<engine::Label>("l");
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->getHorizontalAlignment(), engine::TextHAlignment::CENTER);
    EXPECT_EQ(lab->getVerticalAlignment(), engine::TextVAlignment::BOTTOM);
    EXPECT_EQ(evalStr("(l.GetString(), l.GetContentSize())"), "('abc', (100.0, 30.0))");
    run("l.InitWithTTF('abc', font, 12)\n");  // default 16: left, centre
    // 16 is 0x10: the low four bits are 0, which is left, and the rest is 1, which is centre.
    EXPECT_EQ(lab->getHorizontalAlignment(), engine::TextHAlignment::LEFT);
    EXPECT_EQ(lab->getVerticalAlignment(), engine::TextVAlignment::CENTER);
    run("l.InitWithBMFont(fnt, 'ABAB', 25, 2)\n");
    EXPECT_EQ(evalStr("l.GetContentSize()"), "(25.0, 32.0)");  // two lines in the 25-wide box
    EXPECT_EQ(lab->getHorizontalAlignment(), engine::TextHAlignment::RIGHT);
    // w1 is measured after the return to a TTF font and before the outline, so the comparison with
    // w2 sees the outline alone.
    run("w0 = l.GetContentSize()[0]; l.InitWithTTF('abc', font, 12); w1 = l.GetContentSize()[0]\n"
        "l.EnableOutline(2, 255, 0, 0, 255); w2 = l.GetContentSize()[0]; l.SetColor(1, 2, 3, 4)\n");
    EXPECT_EQ(evalInt("w2 > w1"), 1);
    // With a fourth argument SetColor also sets the alpha of the fill, here 4.
    EXPECT_EQ(lab->getTextColor(), engine::Color4B(1, 2, 3, 4));
}

TEST_F(LabelTypesTest, UnboundLabelsWarnWithTheKindAndMethodTexts) {
    // Each row holds the class, the call, and the kind and method texts expected in the warning.
    // The method text is not always the script name: CLabel's GetString is reported as getString
    // while CLabelTTF's stays GetString, so the spelling must be kept row by row.
    expectUnboundCallsWarn({
        {"CLabel", "GetString()", "Label", "getString"},
        {"CLabel", "SetString('x')", "Label", "SetString"},
        {"CLabel", "InitWithTTF('a', 'b', 1)", "Label", "InitWithTTF"},
        {"CLabelTTF", "GetString()", "LabelTTF", "GetString"},
        {"CLabelTTF", "GetLabel()", "LabelTTF", "GetLabel"},
        {"CLabelBMFont", "IsOpacityModifyRGB()", "LabelBMFont", "isOpacityModifyRGB"},
        {"CLabelBMFont", "GetString()", "LabelBMFont", "getString"},
        {"CLabelAtlas", "GetDescription()", "LabelAtlas", "getDescription"},
        {"CLabelAtlas", "SetString('1')", "LabelAtlas", "setString"},
    });
    // Own methods only, then the node set: a TTF label has no Init methods of CLabel.
    EXPECT_EQ(evalStr("(hasattr(CLabelTTF, 'SetPos'), hasattr(CLabelTTF, 'InitWithTTF'), hasattr(CLabel, 'Destroy'))"),
              "(True, False, True)");
}

}  // namespace

namespace {

// Holds one field in the scene and the class D, which logs the events it hears. A true result from
// a D method refuses the event; None or 0 lets it through.
class TextFieldTypeTest : public EngineKindsTest {
protected:
    void SetUp() override {
        EngineKindsTest::SetUp();
        if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
        // D refuses the text 'x', the deletion of 'q', and detaching while refuse_detach is set.
        // Its methods look up the global name field when they are called, so the class can be
        // defined before the field exists.
        run("class D:\n"
            "    def __init__(s): s.log = []; s.refuse_detach = 0\n"
            "    def OnAttachWithIME(s, f): s.log.append(('attach', f is field)); return None\n"
            "    def OnDetachWithIME(s, f): s.log.append('detach'); return s.refuse_detach\n"
            "    def OnInsertText(s, f, t, n): s.log.append(('ins', t, n)); return t == 'x'\n"
            "    def OnDeleteBackward(s, f, t, n): s.log.append(('del', t, n)); return t == 'q'\n"
            "    def OnDeleteBackwardNotify(s, f): s.log.append('deleted')\n"
            "    def OnKeyPressed(s, k): s.log.append(('key', k))\n"
            "    def OnKeyboardWillShow(s, f, info): s.log.append(('will show', len(info), len(info[0])))\n"
            "field = CTextFieldTTF('name', 'Arial', 16); scene.AddChild(field)\n");
    }
    // Tests call the dispatcher directly in place of a real keyboard; it passes input to the field
    // that is attached at that moment.
    engine::IMEDispatcher* ime() { return engine::IMEDispatcher::getInstance(); }
};

TEST_F(TextFieldTypeTest, DelegateHearsTheInputEventsAndMayRefuseThem) {
    // With the name d deleted, the delegate lives on through the field's reference, which is why
    // later snippets reach it through the field's __dict__.
    run("d = D(); field.SetDelegate(d); del d\n"  // the field keeps its delegate
        "a = field.AttachWithIME()\n");
    EXPECT_EQ(evalInt("a"), 1);
    ime()->dispatchInsertText("ab", 2);
    ime()->dispatchInsertText("x", 1);
    // One character of three UTF-8 bytes. The delegate gets it as a single character, but the
    // count beside it is 3, in bytes.
    ime()->dispatchInsertText("\xE5\xA5\xBD", 3);
    run("field.__dict__['__textfield_delegate__'].refuse_detach = 1\n");
    ime()->dispatchInsertText("\n", 1);  // Enter ends the input, which the delegate refuses here
    // Removes the whole three-byte character, not its last byte, and the delegate is asked before
    // the deletion and notified after it.
    ime()->dispatchDeleteBackward();
    ime()->dispatchKey(65);
    run("log = field.__dict__['__textfield_delegate__'].log\n");
    EXPECT_EQ(evalStr("log"),
              "[('attach', True), ('will show', 3, 4), ('ins', 'ab', 2), ('ins', 'x', 1), ('ins', '好', 3), "
              "('ins', '\\n', 1), 'detach', ('del', '好', 3), 'deleted', ('key', 65)]");
    // 'ab' was accepted, 'x' refused, the third text deleted again and the line break not stored,
    // which leaves two characters.
    EXPECT_EQ(evalStr("(field.GetString(), field.GetCharCount())"), "('ab', 2)");
    // The delegate refused to detach, so the field is still the current receiver and the next
    // dispatches reach it.
    EXPECT_TRUE(ime()->getCurrent() != nullptr);
    ime()->dispatchInsertText("q", 1);
    ime()->dispatchDeleteBackward();  // 'q' may not be deleted
    EXPECT_EQ(evalStr("repr(field.GetString())"), "'abq'");
    // Cleared: no more calls, and the field takes everything.
    run("field.SetDelegate(None); n = len(log)\n");
    ime()->dispatchInsertText("x", 1);
    // 'x' is now accepted, and detaching succeeds although refuse_detach is still 1, because
    // nobody is asked any more.
    EXPECT_EQ(evalStr("(field.GetString(), len(log) == n, field.DetachWithIME())"), "('abqx', True, 1)");
}

TEST_F(TextFieldTypeTest, MissingMethodsAndNoneResultsAllowAndTheFieldMethodsForward) {
    // Quiet defines no handlers at all, so attaching, inserting and detaching succeed by default.
    run("class Quiet: pass\n"
        "field.SetDelegate(Quiet()); a = field.AttachWithIME()\n");
    ime()->dispatchInsertText("hi", 2);
    EXPECT_EQ(evalStr("(a, field.GetString(), field.DetachWithIME())"), "(1, 'hi', 1)");
    run("field.SetPlaceHolder('who'); field.SetSecureTextEntry(1); field.SetSupportEnterChar(1)\n"
        "field.SetColor3BSpaceHolder(1, 2, 3); field.SetTextColor(4, 5, 6, 7)\n");
    EXPECT_EQ(evalStr("(field.GetPlaceHolder(), field.IsSecureTextEntry(), field.GetSupportEnterChar())"),
              "('who', 1, 1)");
    auto* f = object<engine::TextFieldTTF>("field");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getColorSpaceHolder(), engine::Color4B(1, 2, 3, 255));
    // The field was detached above, so it must be attached again before it can receive the next
    // text.
    run("field.SetColor4BSpaceHolder(9, 8, 7, 6); field.AttachWithIME()\n");
    EXPECT_EQ(f->getColorSpaceHolder(), engine::Color4B(9, 8, 7, 6));
    ime()->dispatchInsertText("a\nb", 3);  // with Enter supported the line break is text
    // 'hi' is still there from before the detach. Secure entry is on, yet GetString returns the
    // typed text and not a masked one.
    EXPECT_EQ(evalStr("repr(field.GetString())"), "'hia\\nb'");
    EXPECT_EQ(evalInt("hasattr(field, 'InitWithTTF') and hasattr(field, 'SetPos')"), 1);  // the CLabel set
    EXPECT_EQ(raises("x = CTextFieldTTF('p', 'Arial')\n"), "Exception: TextFieldTTF");
    // __new__ without __init__ gives a wrapper that has no engine object behind it.
    run("u = CTextFieldTTF.__new__(CTextFieldTTF); r = u.GetPlaceHolder()\n");
    EXPECT_TRUE(m_log->contains(inexistence("TextFieldTTF", "getPlaceHolder", "u"))) << m_log->text();
    run("del u\n");
}

// Entrust lets the engine field outlive its Python object, so deleting the name field removes the
// wrapper while the field stays attached.
TEST_F(TextFieldTypeTest, AFieldWithoutItsScriptObjectCallsNoDelegate) {
    run("d = D(); field.SetDelegate(d); field.Entrust(); field.AttachWithIME(); del field\n");
    // No script name refers to the field any more, so it is found through the dispatcher.
    auto* f = ime()->getCurrent();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getScriptObject(), nullptr);
    ime()->dispatchInsertText("x", 1);  // refused by the delegate if it were still asked
    EXPECT_EQ(f->getString(), "x");
    // Both entries date from the attach, before the wrapper was deleted. The later 'x' left no
    // trace in the log.
    EXPECT_EQ(evalStr("d.log"), "[('attach', True), ('will show', 3, 4)]");
    // The dispatcher is a shared instance, so the field is detached before the test ends instead
    // of staying its current receiver.
    f->detachWithIME();
}

}  // namespace
