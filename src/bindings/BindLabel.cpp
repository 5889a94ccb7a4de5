// BindLabel: CLabelBMFont, CLabelTTF, CLabelAtlas, CLabel and CTextFieldTTF. The first four
// wrap the engine's one Label kind (TTF / system font, .fnt bitmap font, char map); the script
// types differ only in how they are made and which methods they offer. A text field is a label
// that takes typed text; its script delegate hears the input events.
//
// Alignment numbers: horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom.
// The packed form of the Init methods keeps the horizontal one in the low four bits.
//
// [SECTION] CLabelBMFont
// [SECTION] CLabelTTF
// [SECTION] CLabelAtlas
// [SECTION] CLabel
// [SECTION] CTextFieldTTF
#include <cstdio>
#include <string>

#include "2d/Label.h"
#include "2d/Plist.h"
#include "2d/TextFieldTTF.h"
#include "base/Director.h"
#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "platform/FileUtils.h"
#include "renderer/TextureCache.h"
#include "script/ScriptDispatch.h"

using namespace engine;
using bindcolor::blend;
using bindcolor::pair;
using pyref::Def;

namespace {

// Values other than 1 and 2, negative ones included, fall through to LEFT, so a wrong number from
// a script gives a usable layout instead of an error.
TextHAlignment hAlign(int v) {
    return v == 1 ? TextHAlignment::CENTER : v == 2 ? TextHAlignment::RIGHT : TextHAlignment::LEFT;
}
// Works like hAlign, with TOP as the fallback. The callers that unpack a combined value pass in
// everything above the low four bits, so large numbers can arrive here and end up as TOP.
TextVAlignment vAlign(int v) {
    return v == 1 ? TextVAlignment::CENTER : v == 2 ? TextVAlignment::BOTTOM : TextVAlignment::TOP;
}

// The common tail of the TTF / system-font Init methods: layout settings, then the text.
bool layOut(Label* l, bool fontOk, const char* text, float w, float h, int packed) {
    // The caller has already tried to set the font while building the arguments, and fontOk is the
    // outcome. On failure the box, the alignment and the text keep their earlier values, and the
    // script gets 0.
    if (!fontOk) return false;
    l->setDimensions(w, h);
    // Splits the packed number. The default 16 gives 16 & 0xF = 0 (left) and 16 >> 4 = 1 (centre);
    // 33 gives 1 (centre) and 2 (bottom).
    l->setAlignment(hAlign(packed & 0xF), vAlign(packed >> 4));
    // The text comes last so that it is set with the new box and alignment already in place.
    l->setString(text);
    return true;
}

// A char-map plist ("textureFilename", "itemWidth", "itemHeight", "firstChar"); the image is
// next to the plist and the item sizes are in pixels.
bool charMapFromPlist(Label* l, const char* plist) {
    PlistValue root;
    // The checks run left to right: the file must parse before root means anything, and root must
    // be a dictionary before it is searched. The texture name is the one required key. Returning
    // here leaves the label untouched.
    if (!Plist::parseFile(plist, root) || !root.isDict() || !root.find("textureFilename")) return false;
    // The plist name may be relative to a search path, so it is resolved first to learn the real
    // folder. If the lookup yields nothing, the name as given is used, and its own folder part
    // still counts.
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    if (full.empty()) full = plist;
    size_t slash = full.find_last_of('/');
    // Keeps the slash in the folder part: "ui/digits.plist" with the texture "digits.png" has its
    // slash at index 2, so substr(0, 3) gives "ui/" and the result is "ui/digits.png". Without a
    // slash the texture name stands alone.
    std::string tex = (slash == std::string::npos ? std::string() : full.substr(0, slash + 1)) +
                      root.find("textureFilename")->asString();
    // Reads an integer entry; a key that is absent counts as 0 rather than failing the load.
    auto num = [&](const char* k) {
        const PlistValue* v = root.find(k);
        return v ? v->asInt() : 0;
    };
    // setCharMap takes points, so the pixel sizes are divided by the content scale: an itemWidth
    // of 32 at scale 2 becomes 16. The cast drops fractions, so 25 at scale 2 becomes 12.
    // firstChar is a character code and is not scaled.
    float s = Director::getInstance()->getContentScaleFactor();
    // A scale of zero or less would break the division below, so it is replaced by 1, which takes
    // pixels as points.
    if (s <= 0) s = 1;
    return l->setCharMap(tex, (int)(num("itemWidth") / s), (int)(num("itemHeight") / s), num("firstChar"));
}

// Makes an empty label, turns it into a char-map label and then gives it its text. A null result
// means the plist or its image could not be used; the CLabelAtlas constructor returns it as its
// sign of failure.
Label* atlasLabel(const char* text, const char* plist) {
    Label* l = Label::create();
    if (!charMapFromPlist(l, plist)) return nullptr;
    l->setString(text);
    return l;
}

// The text is inserted as it is, with no escaping of quotes. A label with tag 5 and text 12 gives
// "<LabelAtlas | Tag = 5, Label = '12'>".
std::string description(Label* l) {
    return "<LabelAtlas | Tag = " + std::to_string(l->getTag()) + ", Label = '" + l->getString() + "'>";
}

// A TTF label flips by mirroring its scale, so the text turns about the anchor point.
void flip(Label* l, bool x, bool on) {
    // Takes the size of the current scale without its sign and then applies the wanted sign, so
    // repeating a call changes nothing: 1.5 becomes -1.5, stays -1.5 on a second "on", and returns
    // to 1.5 on "off". Switching off also makes positive a scale that was made negative in some
    // other way.
    float s = x ? l->getScaleX() : l->getScaleY();
    float v = (on ? -1.0f : 1.0f) * (s < 0 ? -s : s);
    if (x) l->setScaleX(v);
    else l->setScaleY(v);
}

// Text-field delegates: the script delegate lives in the field's attribute dictionary (a strong
// reference for as long as the field has its script object); one native delegate, installed on
// every field that has a script one, forwards the events to it. Nothing dangles when either the
// field or its script object goes first.
constexpr const char* kDelegateKey = "__textfield_delegate__";

// Holds no data of its own: each event finds its script delegate afresh through the field, which
// is why one instance can serve every field. The events that return bool treat true as a refusal,
// so the paths without an answer from the script return false and let the engine carry on.
class ScriptFieldDelegate : public TextFieldDelegate {
public:
    // The instance is built on first use and its address stays the same until the program ends.
    // setFieldDelegate relies on that address to recognise its own delegate on a field.
    static ScriptFieldDelegate* shared() {
        static ScriptFieldDelegate d;
        return &d;
    }
    bool onTextFieldAttachWithIME(TextFieldTTF* f) override { return ask(f, "OnAttachWithIME", "(O)"); }
    bool onTextFieldDetachWithIME(TextFieldTTF* f) override { return ask(f, "OnDetachWithIME", "(O)"); }
    // The script method receives the field, the text and its length. The "s" format reads up to
    // the terminating NUL and does not use the length, so the text must be terminated; the length
    // goes along as a separate integer.
    bool onTextFieldInsertText(TextFieldTTF* f, const char* t, size_t n) override {
        return ask(f, "OnInsertText", "(Osi)", t, (int)n);  // t ends with a NUL
    }
    // Passes the same three arguments as OnInsertText; here a true answer from the script refuses
    // the deletion.
    bool onTextFieldDeleteBackward(TextFieldTTF* f, const char* t, size_t n) override {
        return ask(f, "OnDeleteBackward", "(Osi)", t, (int)n);
    }
    // A pure notification: it goes through ask for the lookup and the reference handling, and the
    // answer is dropped because nothing can be refused any more.
    void onTextFieldDeleteBackwardNotify(TextFieldTTF* f) override { ask(f, "OnDeleteBackwardNotify", "(O)"); }
    void onKeyPressed(int key) override {
        // The key event does not say which field it belongs to, so the field is the one the input
        // dispatcher holds as current. With no current field, or one without a script delegate,
        // the key is ignored here.
        TextFieldTTF* f = IMEDispatcher::getInstance()->getCurrent();
        if (PyObject* d = f ? delegateOf(f, nullptr) : nullptr) {
            // delegateOf returns a borrowed reference. The handler may call SetDelegate(None),
            // which removes the dictionary's reference, so an own reference keeps the object alive
            // until the call is over.
            Py_INCREF(d);
            Python::RunMethod(d, "OnKeyPressed", nullptr, nullptr, "(i)", key);
            Py_DECREF(d);
        }
    }
    // The four keyboard events differ only in the script method they name; keyboard() does the
    // lookup and packs the geometry. They return nothing, so a script can react to them but not
    // refuse them.
    void keyboardWillShow(TextFieldTTF* f, const IMEKeyboardNotificationInfo& i) override {
        keyboard(f, "OnKeyboardWillShow", i);
    }
    void keyboardDidShow(TextFieldTTF* f, const IMEKeyboardNotificationInfo& i) override {
        keyboard(f, "OnKeyboardDidShow", i);
    }
    void keyboardWillHide(TextFieldTTF* f, const IMEKeyboardNotificationInfo& i) override {
        keyboard(f, "OnKeyboardWillHide", i);
    }
    void keyboardDidHide(TextFieldTTF* f, const IMEKeyboardNotificationInfo& i) override {
        keyboard(f, "OnKeyboardDidHide", i);
    }

private:
    // The script delegate of a field (and the field's script object); null when either is missing.
    static PyObject* delegateOf(TextFieldTTF* f, PyObject** field) {
        // Events can still arrive when the interpreter is not running. The check comes first, so
        // that no Python object is touched then, and the event counts as having no script
        // delegate.
        auto* w = Py_IsInitialized() ? static_cast<PY_RefBase*>(f->getScriptObject()) : nullptr;
        if (!w || !w->m_dict) return nullptr;
        // The field's script object is written out before the delegate is looked up, so a caller
        // must test the returned delegate and not this pointer. Both are borrowed references.
        if (field) *field = reinterpret_cast<PyObject*>(w);
        // A missing key gives null with no Python exception set, so callers can simply return.
        return PyDict_GetItemString(w->m_dict, kDelegateKey);
    }
    // Calls method(field, ...); true only for a true "B" result (a missing method or None allows).
    template <class... A>
    static bool ask(TextFieldTTF* f, const char* method, const char* fmt, A... a) {
        PyObject* field = nullptr;
        PyObject* d = delegateOf(f, &field);
        // A field with no script delegate refuses nothing.
        if (!d) return false;
        // Both objects are held across the call, since script code may replace the delegate or
        // drop its last reference to the field while it runs. Each hold is matched by a release
        // below, on the one path that leads to the return.
        Py_INCREF(d);
        Py_INCREF(field);
        PyObject* r = nullptr;
        // Starts as "allow" and changes only after a successful call whose result converts to a
        // nonzero byte. A failed call, a missing result or a result of the wrong type therefore
        // never blocks typing or a change of focus.
        bool refuse = false;
        if (Python::RunMethod(d, method, "O", &r, fmt, field, a...) == 0 && r) {
            unsigned char b = 0;
            // None has to be caught before the conversion because it is not a number that "B"
            // could read. It is released here, as it does not go through ConvertResult.
            if (r == Py_None) Py_DECREF(r);
            else if (Python::ConvertResult(r, "B", &b) == 0) refuse = b != 0;
        }
        Py_DECREF(field);
        Py_DECREF(d);
        return refuse;
    }
    // The counterpart of ask for events without an answer: the same lookup and the same holding of
    // references, but with the keyboard geometry as the second argument and no result collected.
    static void keyboard(TextFieldTTF* f, const char* method, const IMEKeyboardNotificationInfo& i) {
        PyObject* field = nullptr;
        PyObject* d = delegateOf(f, &field);
        if (!d) return;
        // The script gets one nested tuple: the start rectangle as (x, y, width, height), the end
        // rectangle in the same form, then the duration. A keyboard 300 high sliding up from below
        // could arrive as ((0, -300, 640, 300), (0, 0, 640, 300), 0.25).
        PyObject* info = Py_BuildValue("((ffff)(ffff)f)", i.begin.origin.x, i.begin.origin.y, i.begin.size.width,
                                       i.begin.size.height, i.end.origin.x, i.end.origin.y, i.end.size.width,
                                       i.end.size.height, i.duration);
        // The tuple is built before any references are taken, so this early return has nothing to
        // release. The error is reported at once, which keeps a pending exception from surfacing
        // in some later, unrelated Python call.
        if (!info) {
            Python::ReportScriptError();
            return;
        }
        Py_INCREF(d);
        Py_INCREF(field);
        Python::RunMethod(d, method, nullptr, nullptr, "(OO)", field, info);
        Py_DECREF(field);
        Py_DECREF(d);
        // The tuple was created here, so this function owns a reference to it as well as the two
        // taken above.
        Py_DECREF(info);
    }
};

// Keeps two things in step: the dictionary entry that names the script delegate, and the shared
// native delegate that makes the engine send events at all. With the first missing, events arrive
// and are allowed; with the second missing, the script hears nothing.
void setFieldDelegate(TextFieldTTF* f, PyObject* delegate) {
    auto* w = static_cast<PY_RefBase*>(f->getScriptObject());
    // Without a script object or its dictionary there is nowhere to keep the reference, so the
    // call does nothing.
    if (!w || !w->m_dict) return;
    if (delegate && delegate != Py_None) {
        // The dictionary takes its own reference and lets go of the delegate stored before, if
        // there was one, so calling this again simply replaces it.
        PyDict_SetItemString(w->m_dict, kDelegateKey, delegate);
        f->setDelegate(ScriptFieldDelegate::shared());
    } else {
        // Deleting an absent key would raise KeyError, so the key is looked up first. Clearing a
        // field that never had a delegate is then a harmless call.
        if (PyDict_GetItemString(w->m_dict, kDelegateKey)) PyDict_DelItemString(w->m_dict, kDelegateKey);
        // Only the shared delegate is taken off; a different native delegate set on the field
        // stays in place.
        if (f->getDelegate() == ScriptFieldDelegate::shared()) f->setDelegate(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CLabelBMFont

namespace bmfont {
// The same text is passed to PY_CTOR for this type in AddLabelTypes, where it is also the
// documented exception message. The other sections follow the same pattern.
constexpr const char* KIND = "LabelBMFont";
using L = Label;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetChildrenCount", "", "", "The number of child nodes (the label's letters are drawn by the label itself and are not children).", [](L* l) { return (int)l->getChildrenCount(); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "The child nodes in order (existing script objects or new CNode wrappers); the letters are not children.", [](L* l) { return nodeTuple(l->getChildren()); }),
    PY_M("SetAlignment", "i", "a", "Sets the horizontal alignment of the lines: 0 left, 1 centre, 2 right (any other: left).", [](L* l, int a) { l->setAlignment(hAlign(a)); }),
    PY_M("SetWidth", "f", "w", "Sets the width the lines wrap at, in points; 0 (or less) for no limit.", [](L* l, float w) { l->setWidth(w); }),
    PY_M("SetLineBreakWithoutSpace", "B", "on", "With 1 a long line breaks before the letter that overflows, not at its last space (for text without spaces).", [](L* l, bool on) { l->setLineBreakWithoutSpace(on); }),
    PY_MT("IsOpacityModifyRGB", "isOpacityModifyRGB", "", "", "1 when opacity modify RGB, else 0.", [](L* l) { return l->isOpacityModifyRGB(); }),
    PY_M("SetOpacityModifyRGB", "B", "on", "With 1 the opacity also darkens the colour (for premultiplied-alpha textures).", [](L* l, bool on) { l->setOpacityModifyRGB(on); }),
    PY_MT("GetString", "getString", "", "", "The label's text.", [](L* l) { return l->getString(); }),
    PY_M("SetString", "s", "s", "Replaces the label's text (UTF-8; line feeds start new lines) and lays it out again.", [](L* l, const char* s) { l->setString(s); }),
    PY_END,
};
// clang-format on
}  // namespace bmfont

// ---------------------------------------------------------------------------------------------
// [SECTION] CLabelTTF

namespace ttf {
// The font methods of this table stay with system fonts: the constructor uses createWithSystemFont
// and SetFontName uses setSystemFont with the size read back from the label, so a change of name
// keeps the size.
constexpr const char* KIND = "LabelTTF";
using L = Label;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetChildrenCount", "", "", "The number of child nodes (the label's letters are drawn by the label itself and are not children).", [](L* l) { return (int)l->getChildrenCount(); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "The child nodes in order (existing script objects or new CNode wrappers); the letters are not children.", [](L* l) { return nodeTuple(l->getChildren()); }),
    PY_M("EnableShadow", "ffBBBB", "x, y, r, g, b, a", "Offset x, y, colour r, g, b, a.", [](L* l, float x, float y, U8 r, U8 g, U8 b, U8 a) {
        // The script gives the offset first and the colour after it, while the engine call wants
        // the colour first and the offset as a Size.
        l->enableShadow(Color4B(r, g, b, a), Size(x, y));
    }),
    PY_M("DisableShadow", "*", "", "Removes the shadow (any arguments are ignored).", [](L* l) { l->disableShadow(); }),
    PY_M("GetDimensions", "", "", "The label box (width, height) in points; 0 means sized to the text.", [](L* l) { return l->getDimensions(); }),
    PY_M("SetDimensions", "ff", "w, h", "Sets the label box in points: lines wrap at width w and the text is aligned in height h; 0 (or less) sizes that side to the text.", [](L* l, float w, float h) { l->setDimensions(w, h); }),
    PY_M("GetFontSize", "", "", "The font size in points.", [](L* l) { return l->getFontSize(); }),
    PY_M("SetFontSize", "f", "s", "Sets the font size in points and lays the text out again.", [](L* l, float s) { l->setFontSize(s); }),
    PY_M("GetFontName", "", "", "The name of the font the label uses.", [](L* l) { return l->getFontName(); }),
    PY_M("SetFontName", "s", "f", "Switches to the system font of that name at the current size; a font that cannot be found leaves the label as it was.", [](L* l, const char* f) { l->setSystemFont(f, l->getFontSize()); }),
    PY_M("SetFlippedX", "B", "on", "With 1 the label is mirrored left to right about its anchor point (the x scale turns negative), 0 undoes it.", [](L* l, bool on) { flip(l, true, on); }),
    PY_M("SetFlippedY", "B", "on", "With 1 the label is mirrored top to bottom about its anchor point (the y scale turns negative), 0 undoes it.", [](L* l, bool on) { flip(l, false, on); }),
    // The fill colour of the text; the node's own colour (CNode.SetColor) tints on top of it.
    PY_M("SetColor", "BBB", "r, g, b", "Sets the text colour (r, g, b), each 0 to 255, keeping its alpha.", [](L* l, U8 r, U8 g, U8 b) { l->setTextColor(Color4B(r, g, b, l->getTextColor().a)); }),
    PY_M("SetString", "s", "s", "Replaces the label's text (UTF-8; line feeds start new lines) and lays it out again.", [](L* l, const char* s) { l->setString(s); }),
    PY_M("GetString", "", "", "The label's text.", [](L* l) { return l->getString(); }),
    PY_M("SetStroke", "fBBB", "size, r, g, b", "Stroke size and colour r, g, b.", [](L* l, float size, U8 r, U8 g, U8 b) {
        // The fraction is dropped, so 2.7 draws 2 and 0.5 draws 0. Negative sizes, NaN and values
        // from 65536 up also become 0, the size DisableStroke passes. The test comes before the
        // cast because converting a float outside the int range is undefined in C++. The colour is
        // always opaque.
        l->enableOutline(Color4B(r, g, b, 255), size > 0 && size < 65536 ? (int)size : 0);   // in int range
    }),
    PY_M("DisableStroke", "", "", "Removes the outline SetStroke drew.", [](L* l) { l->enableOutline(Color4B::BLACK, 0); }),
    // The engine draws a TTF label as one node: the label inside is the label itself.
    PY_M("SetLabelVisible", "B", "on", "Shows (1) or hides (0) the label (the same as SetVisible: the label is its own inner label).", [](L* l, bool on) { l->setVisible(on); }),
    PY_M("GetLabel", "", " -> CLabel | None", "The label inside the TTF label.", [](L* l) { return as(l, T_CLabel); }),
    PY_M("GetTexture", "", " -> CTexture2D | None", "The texture the text is drawn into (the font's page for a bitmap font); None while a TTF label's text is empty.", [](L* l) { return as(l->getTexture(), T_CTexture2D); }),
    PY_M("SetBlendFunc", "II", "s, d", "Sets the GL blend factors (source s, destination d) the label is drawn with.", [](L* l, unsigned s, unsigned d) { l->setBlendFunc(blend(s, d)); }),
    PY_M("GetBlendFunc", "", "", "The GL blend factors (source, destination) the label is drawn with.", [](L* l) { return pair(l->getBlendFunc()); }),
    PY_M("EnableWrap", "B", "on", "With 1 (the default) lines wrap at the label's width; with 0 they break only at line feeds.", [](L* l, bool on) { l->enableWrap(on); }),
    PY_END,
};
// clang-format on
}  // namespace ttf

// ---------------------------------------------------------------------------------------------
// [SECTION] CLabelAtlas

namespace atlas {
// The image and item sizes are fixed by the plist when atlasLabel builds the object; the methods
// added here deal with the text and its description, not with the character map.
constexpr const char* KIND = "LabelAtlas";
using L = Label;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("SetString", "setString", "s", "s", "Replaces the label's text (UTF-8; line feeds start new lines) and lays it out again.", [](L* l, const char* s) { l->setString(s); }),
    PY_MT("GetString", "getString", "", "", "The label's text.", [](L* l) { return l->getString(); }),
    PY_MT("GetDescription", "getDescription", "", "", "A text \"<LabelAtlas | Tag = tag, Label = 'text'>\" for logs.", [](L* l) { return description(l); }),
    PY_END,
};
// clang-format on
}  // namespace atlas

// ---------------------------------------------------------------------------------------------
// [SECTION] CLabel

namespace label {
// The constructor takes no arguments and gives an empty label, so a script normally calls one of
// the Init methods next. Each of them chooses the kind of font, and those that also take a text
// set the font first and stop if that fails.
constexpr const char* KIND = "Label";
using L = Label;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetChildrenCount", "", "", "The number of child nodes (the label's letters are drawn by the label itself and are not children).", [](L* l) { return (int)l->getChildrenCount(); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "The child nodes in order (existing script objects or new CNode wrappers); the letters are not children.", [](L* l) { return nodeTuple(l->getChildren()); }),
    PY_M("InitWithTTF", "ssf|ffiB", "text, font, size, w, h, align, noSpace", "Text, font file, font size, optional dimensions width and height (default 0, 0), packed alignment (default 16: the low four bits are the horizontal alignment, the bits above the vertical one) and the line-break-without-space flag (default 0); returns the initialisation result.", [](L* l, const char* text, const char* font, float size, F0 w, F0 h,
                                       Def<int, 16> align, Def<bool, 0> noSpace) {
        // The flag is set before the font is tried, so it stays changed even when the font cannot
        // be loaded and the method returns 0.
        l->setLineBreakWithoutSpace(noSpace);
        // setTTFConfig runs while the arguments are evaluated, before the body of layOut, so the
        // font is in place when the text is set.
        return layOut(l, l->setTTFConfig(font, size), text, w, h, align);
    }),
    PY_M("InitWithSystemFont", "ssf|ffiB", "text, font, size, w, h, align, noSpace", "As `InitWithTTF` with a system font name instead of a font file.", [](L* l, const char* text, const char* font, float size, F0 w, F0 h,
                                              Def<int, 16> align, Def<bool, 0> noSpace) {
        l->setLineBreakWithoutSpace(noSpace);
        // The one difference from InitWithTTF is where the font comes from; the failure and layout
        // rules are those of layOut.
        return layOut(l, l->setSystemFont(font, size), text, w, h, align);
    }),
    PY_M("InitWithBMFont", "ss|iiff", "fnt, text, width, align, arg5, arg6", "Font file, text, optional maximum line width (default 0), packed alignment (default 16, as in `InitWithTTF`) and image offset x, y (default 0, 0); returns 1.", [](L* l, const char* fnt, const char* text, Def<int, 0> width,
                                         Def<int, 16> align, F0, F0) {
        // A font file that cannot be used ends the call here, with the width, alignment and text
        // as they were.
        if (!l->setBMFontFilePath(fnt)) return false;
        // This path sets a maximum line width and no box height, so it does not share layOut,
        // which sets both dimensions.
        l->setMaxLineWidth((float)width.value);
        // Unpacks the same way as layOut: 18 gives 2 (right) and 1 (centre).
        l->setAlignment(hAlign(align & 0xF), vAlign(align >> 4));
        l->setString(text);
        return true;
    }),
    PY_M("InitWithCharMap", "siii", "file, w, h, first", "Makes the label a character-map label: the image file cut into items of w by h points, the first showing the character code first; 1 on success, 0 when the image cannot be loaded.", [](L* l, const char* file, int w, int h, int first) {
        // The sizes go to the engine unchanged, since the script already gives them in points;
        // charMapFromPlist divides by the content scale because a plist holds pixels.
        return l->setCharMap(file, w, h, first);
    }),
    PY_M("InitWithPlistFile", "s", "plist", "Re-initialises the object with plist file; 1 on success, 0 on failure.", [](L* l, const char* plist) { return charMapFromPlist(l, plist); }),
    PY_M("SetColor", "BBBB", "r, g, b, a", "Sets the text colour (r, g, b, a), each 0 to 255.", [](L* l, U8 r, U8 g, U8 b, U8 a) { l->setTextColor(Color4B(r, g, b, a)); }),
    PY_M("SetString", "s", "s", "Replaces the label's text (UTF-8; line feeds start new lines) and lays it out again.", [](L* l, const char* s) { l->setString(s); }),
    PY_MT("GetString", "getString", "", "", "The label's text.", [](L* l) { return l->getString(); }),
    PY_M("EnableShadow", "ffBBBB", "x, y, r, g, b, a", "Draws a shadow in colour (r, g, b, a) offset by (x, y) points under the text.", [](L* l, float x, float y, U8 r, U8 g, U8 b, U8 a) {
        l->enableShadow(Color4B(r, g, b, a), Size(x, y));
    }),
    PY_M("EnableOutline", "iBBBB", "size, r, g, b, a", "Outline size, colour r, g, b, a.", [](L* l, int size, U8 r, U8 g, U8 b, U8 a) {
        // The size is already an integer here, so it needs none of the conversion SetStroke does,
        // and the alpha comes from the script instead of being fixed at 255.
        l->enableOutline(Color4B(r, g, b, a), size);
    }),
    PY_M("EnableWrap", "B", "on", "With 1 (the default) lines wrap at the label's width; with 0 they break only at line feeds.", [](L* l, bool on) { l->enableWrap(on); }),
    PY_END,
};
// clang-format on
}  // namespace label

// ---------------------------------------------------------------------------------------------
// [SECTION] CTextFieldTTF

namespace textfield {
// The type is registered with CLabel as its base, so a script finds the CLabel methods on a field
// too, and this table adds the ones for input, placeholder and delegate.
constexpr const char* KIND = "TextFieldTTF";
using T = TextFieldTTF;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("AttachWithIME", "attachWithIME", "", "", "Gives the field the keyboard focus and shows the keyboard (another field loses it); 1 when it has the focus, 0 when the delegate's OnAttachWithIME refused.", [](T* f) { return f->attachWithIME(); }),
    PY_MT("DetachWithIME", "detachWithIME", "", "", "Takes the keyboard focus from the field and hides the keyboard; 1 when done, 0 when it had no focus or the delegate's OnDetachWithIME refused.", [](T* f) { return f->detachWithIME(); }),
    PY_MT("GetCharCount", "getCharCount", "", "", "The number of characters (UTF-8 code points) typed into the field.", [](T* f) { return f->getCharCount(); }),
    PY_MT("SetColor3BSpaceHolder", "setColorSpaceHolder", "BBB", "r, g, b", "Sets the placeholder text's colour (r, g, b), each 0 to 255, keeping its alpha.", [](T* f, U8 r, U8 g, U8 b) {
        // The engine overloads one name by colour type. Python has no overloading, so the script
        // sees two names, and this one picks the three-channel version.
        f->setColorSpaceHolder(Color3B(r, g, b));
    }),
    PY_MT("SetColor4BSpaceHolder", "setColorSpaceHolder", "BBBB", "r, g, b, a", "Sets the placeholder text's colour (r, g, b, a), each 0 to 255 (default 127, 127, 127, 255).", [](T* f, U8 r, U8 g, U8 b, U8 a) {
        f->setColorSpaceHolder(Color4B(r, g, b, a));
    }),
    PY_MT("SetTextColor", "setTextColor", "BBBB", "r, g, b, a", "Sets the text color.", [](T* f, U8 r, U8 g, U8 b, U8 a) { f->setTextColor(Color4B(r, g, b, a)); }),
    PY_MT("SetPlaceHolder", "setPlaceHolder", "s", "s", "Sets the text shown, in the placeholder colour, while the field is empty.", [](T* f, const char* s) { f->setPlaceHolder(s); }),
    PY_MT("GetPlaceHolder", "getPlaceHolder", "", "", "The text shown while the field is empty.", [](T* f) { return f->getPlaceHolder(); }),
    PY_MT("SetSecureTextEntry", "setSecureTextEntry", "B", "on", "With 1 the field shows a bullet for each typed character (for passwords); the typed text is kept.", [](T* f, bool on) { f->setSecureTextEntry(on); }),
    PY_MT("IsSecureTextEntry", "isSecureTextEntry", "", "", "1 when secure text entry, else 0.", [](T* f) { return f->isSecureTextEntry(); }),
    PY_MT("SetDelegate", "setDelegate", "O", "d", "Keeps a strong reference to the delegate object (None clears it).", [](T* f, PyObject* d) { setFieldDelegate(f, d); }),
    PY_MT("SetSupportEnterChar", "setSupportEnterChar", "B", "on", "With 1 a typed line feed goes into the text; with 0 (the default) it ends the input and takes the focus away.", [](T* f, bool on) { f->setSupportEnterChar(on); }),
    PY_MT("GetSupportEnterChar", "getSupportEnterChar", "", "", "1 when a typed line feed goes into the text, else 0.", [](T* f) { return f->getSupportEnterChar(); }),
    PY_END,
};
// clang-format on
}  // namespace textfield

}  // namespace

// Adds the five script types to the table, each with its base, its methods and its constructor.
// CLabel is added before CTextFieldTTF, which names it as its base.
void AddLabelTypes(SpecTable& t) {
    addType(t, "CLabelBMFont", "CNode", bmfont::methods,
            PY_CTOR("LabelBMFont", "ss", "fnt, text",
                    "A bitmap-font label. Raises Exception(\"LabelBMFont\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](const char* fnt, const char* text) { return Label::createWithBMFont(fnt, text); }));
    // Text, font (a font file or a family name: families use the CJK-capable default font),
    // size, optional dimensions and horizontal / vertical alignment.
    addType(t, "CLabelTTF", "CNode", ttf::methods,
            PY_CTOR("LabelTTF", "ssf|ffiB", "text, font, size, w, h, ha, va",
                    "A TTF label. Raises Exception(\"LabelTTF\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](const char* text, const char* font, float size, F0 w, F0 h, Def<int, 0> ha, Def<U8, 0> va) {
                        // The two alignments are separate arguments here, not packed: centre and
                        // bottom are 1 and 2, where the CLabel Init methods would take 33. The
                        // defaults differ as well: 0 and 0 mean left and top, while the packed
                        // default 16 means left and centre.
                        return Label::createWithSystemFont(text, font, size, Size(w, h), hAlign(ha), vAlign(va));
                    }));
    // Text and a char-map plist.
    addType(t, "CLabelAtlas", "CNode", atlas::methods,
            PY_CTOR("LabelAtlas", "ss", "text, plist",
                    "A character-atlas label. Raises Exception(\"LabelAtlas\") when the arguments do not parse or "
                    "the object cannot be made.",
                    [](const char* text, const char* plist) { return atlasLabel(text, plist); }));
    addType(t, "CLabel", "CNode", label::methods,
            PY_CTOR("Label", "", "",
                    "A label. Raises Exception(\"Label\") when the arguments do not parse or the object cannot be "
                    "made.",
                    []() { return Label::create(); }));
    // Placeholder, font (a .ttf file or a family name) and size.
    addType(t, "CTextFieldTTF", "CLabel", textfield::methods,
            PY_CTOR("TextFieldTTF", "ssf", "placeholder, font, size",
                    "A text input field. Raises Exception(\"TextFieldTTF\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](const char* placeholder, const char* font, float size) {
                        // The first string is the placeholder and not typed text, so a new field
                        // starts out empty and shows it until something is entered.
                        return TextFieldTTF::textFieldWithPlaceHolder(placeholder, font, size);
                    }));
}
