// BindEditText: CEditText, the text input field, and its script delegate.
#include "2d/Label.h"
#include "bindings/BindCommon.h"
#include "nodes/EditText.h"
#include "script/PythonEngine.h"
#include "script/ScriptDispatch.h"

namespace {

using pyref::Def;

// The delegate object is held weakly; each event calls its method with the field's script object
// first. A missing method is skipped in silence; a boolean answer decides, anything else accepts.
class ScriptEditDelegate : public EditTextDelegate {
public:
    // Holding the object weakly avoids a cycle when a script object owns the field and is also its
    // delegate. Some objects, an int for example, cannot be weakly referenced. Then m_ref stays
    // null and the TypeError is cleared, so that it does not surface in some later Python call;
    // valid() reports the outcome.
    explicit ScriptEditDelegate(PyObject* o) : m_ref(PyWeakref_NewRef(o, nullptr)) {
        if (!m_ref) PyErr_Clear();
    }
    // Releases the weak reference object, which this class owns, not the script object behind it.
    // The interpreter must still be running at that point.
    ~ScriptEditDelegate() override { Py_XDECREF(m_ref); }
    bool valid() const { return m_ref != nullptr; }

    // In each event the format starts with the field, "O", which invoke supplies, followed by the
    // event's own values. It must match the arguments passed after it: "(Oi)" is the field and the
    // reason.
    void onAttach(EditText* f) override { call(f, "OnEditAttach", "(O)"); }
    // The text goes through C varargs, which cannot carry a std::string, hence c_str(). The
    // pointer is good for the length of the call, which is all invoke needs. The returned bool is
    // the script's verdict on the insertion.
    bool onInsert(EditText* f, const std::string& t, int a, int b) override {
        return ask(f, "OnEditInsert", "(Osii)", t.c_str(), a, b);
    }
    bool onRemove(EditText* f, const std::string& t, int a, int b) override {
        return ask(f, "OnEditRemove", "(Osii)", t.c_str(), a, b);
    }
    bool onModify(EditText* f, const std::string& t, int a, int b, int c) override {
        return ask(f, "OnEditModify", "(Osiii)", t.c_str(), a, b, c);
    }
    void onReturn(EditText* f) override { call(f, "OnEditReturn", "(O)"); }
    void onDetach(EditText* f, int reason) override { call(f, "OnEditDetach", "(Oi)", reason); }

private:
    // Common path of all six events. It returns a new reference to the method's result, or null
    // when there was nothing to call or the call failed. call drops that result, ask turns it into
    // a yes or no.
    template <class... A>
    PyObject* invoke(EditText* f, const char* method, const char* fmt, A... args) {
        // Turns the weak reference back into the script object. Once that object has died the
        // answer is null or None, and the test below then skips the event.
        PyObject* target = m_ref ? Python::getScriptTarget(m_ref) : nullptr;
        auto* field = static_cast<PyObject*>(f->getScriptObject());
        if (!target || target == Py_None || !field) return nullptr;
        // Both objects are kept alive over the call, because the method may drop the last other
        // reference to either, for instance by closing the window that holds the field.
        Py_INCREF(target);
        Py_INCREF(field);
        PyObject* result = nullptr;
        // A nonzero status means failure, so result is reset and the callers cannot use or release
        // a value that was not handed over.
        if (Python::RunMethod(target, method, "O", &result, fmt, field, args...) != 0) result = nullptr;
        Py_DECREF(field);
        Py_DECREF(target);
        return result;
    }
    template <class... A>
    void call(EditText* f, const char* method, const char* fmt, A... args) {
        Py_XDECREF(invoke(f, method, fmt, args...));
    }
    template <class... A>
    bool ask(EditText* f, const char* method, const char* fmt, A... args) {
        PyObject* r = invoke(f, method, fmt, args...);
        // Only a real False refuses. Null from a dead delegate or failed call, None, 0 and "" all
        // accept, so a method without a return statement lets the edit through. The comparison has
        // to come before r is released.
        bool accept = !(r && PyBool_Check(r)) || r == Py_True;
        Py_XDECREF(r);
        return accept;
    }
    PyObject* m_ref;
};

// The field's own script touch events run before its focus handling.
bool scriptTouchBegan(EditText* f, engine::Touch* t, engine::Event* e) {
    // Passes just the Began phase to the field's script handlers and reduces their answer to a
    // bool, nonzero being true. AddEditTypes installs it as the hook.
    return PythonEngine::getInstance()->sendTouchEvent(f, PythonEngine::TouchPhase::Began, t, e) != 0;
}

namespace edit {
// Most rows forward straight to EditText. SetAlignment is different: the engine call sets both
// directions at once, so it passes the current vertical alignment back in to leave it unchanged.
constexpr const char* KIND = "EditText";
using E = EditText;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetChildrenCount", "", "", "The number of child nodes (the label showing the text included).", [](E* e) { return static_cast<int>(e->getChildrenCount()); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "The child nodes in order (the label showing the text included).", [](E* e) { return nodeTuple(e->getChildren()); }),
    PY_M("SetString", "s", "s", "Replaces the field's text (also in the host's text box while editing).", [](E* e, const char* s) { e->setString(s); }),
    PY_MT("GetString", "getString", "", "", "The field's text (read back from the host's text box while editing; \"\" then without a host).", [](E* e) { return e->getString(); }),
    PY_M("SetPrompt", "s", "s", "Sets the prompt shown at half opacity while the field is empty.", [](E* e, const char* s) { e->setPrompt(s); }),
    PY_MT("GetPrompt", "getPrompt", "", "", "The prompt shown while the field is empty.", [](E* e) { return e->getPrompt(); }),
    PY_M("SetFont", "sf", "name, size", "Sets the font by name and its size in points.", [](E* e, const char* name, float size) { e->setFont(name, size); }),
    PY_MT("GetFontName", "getFontName", "", "", "The name of the field's font.", [](E* e) { return e->getFontName(); }),
    PY_MT("GetFontSize", "getFontSize", "", "", "The field's font size in points.", [](E* e) { return e->getFontSize(); }),
    PY_MT("IsMultiLine", "getIsMultiLine", "", "", "1 when the field takes several lines (set when it was made), else 0.", [](E* e) { return e->getIsMultiLine(); }),
    PY_M("SetColor", "BBB", "r, g, b", "Sets the text colour (r, g, b), each 0 to 255 (also for the host's text box).", [](E* e, unsigned char r, unsigned char g, unsigned char b) {
        e->setColor(engine::Color3B(r, g, b));
    }),
    PY_M("SetOpacity", "B", "o", "Sets the opacity, 0 (invisible) to 255 (opaque).", [](E* e, unsigned char o) { e->setOpacity(o); }),
    PY_M("SetPassword", "B", "on", "With 1 the text is shown masked, as a password.", [](E* e, bool on) { e->setIsPassword(on); }),
    PY_MT("IsPassword", "getIsPassword", "", "", "1 when the text is shown masked, else 0.", [](E* e) { return e->getIsPassword(); }),
    PY_M("SetAlignment", "i", "h", "Sets the horizontal alignment of the text: 0 left, 1 centre, 2 right.", [](E* e, int h) { e->setTextAlignment(h, e->getVAlignment()); }),
    PY_M("SetLimit", "i", "n", "Sets the most bytes the text may hold, cut at a whole character (the text is cut now); negative for no limit (the default).", [](E* e, int n) { e->setLimit(n); }),
    PY_MT("GetLimit", "getLimit", "", "", "The most bytes the text may hold; negative for no limit.", [](E* e) { return e->getLimit(); }),
    PY_M("SetRealTimeCheck", "B", "on", "Stores a flag for the scripts (the library does not read it).", [](E* e, bool on) { e->setRealTimeCheck(on); }),
    PY_MT("GetRealTimeCheck", "getRealTimeCheck", "", "", "The flag SetRealTimeCheck stored (0 by default).", [](E* e) { return e->getRealTimeCheck(); }),
    PY_M("SetFocus", "B", "on", "With 1 the host's text box opens over the field for editing (not when the field is disabled; another field loses the focus); 0 closes it.", [](E* e, bool on) { e->setFocus(on); }),
    PY_M("SetEnable", "B", "on", "With 0 the field ignores touches and stops editing; 1 lets it be touched again.", [](E* e, bool on) { e->setIsEnable(on); }),
    PY_MT("IsEnable", "getIsEnable", "", "", "1 when the field can be touched and edited, else 0.", [](E* e) { return e->getIsEnable(); }),
    PY_M("SetKeyboardType", "i", "t", "Sets the host keyboard kind used when editing starts (the host's number; default 0).", [](E* e, int t) { e->setKeyboardType(t); }),
    PY_M("GetKeyboardType", "", "", "The host keyboard kind (default 0).", [](E* e) { return e->getKeyboardType(); }),
    PY_M("SetReturnType", "i", "t", "Sets the host keyboard's return key kind used when editing starts (the host's number; default 0).", [](E* e, int t) { e->setReturnType(t); }),
    PY_M("GetReturnType", "", "", "The host keyboard's return key kind (default 0).", [](E* e) { return e->getReturnType(); }),
    PY_M("SetDelegate", "O", "o", "A script object whose methods receive the edit events.", [](E* e, PyObject* o) {
        // None, or a missing object, takes the delegate off, after which no edit events reach the
        // script.
        if (!o || o == Py_None) {
            e->setEditDelegate(nullptr);
            return;
        }
        // The delegate does not keep o alive. A script has to hold its own reference, because an
        // object created just for this call dies with it and its methods are then never called.
        auto d = std::make_shared<ScriptEditDelegate>(o);
        // An object that cannot be weakly referenced clears the delegate instead of keeping the
        // previous one, and raises no error.
        e->setEditDelegate(d->valid() ? d : nullptr);
    }),
    PY_M("SetCursorPos", "i", "p", "Sets the cursor position in the text (also in the host's text box while editing).", [](E* e, int p) { e->setCursorPos(p); }),
    PY_MT("GetCursorPos", "getCursorPos", "", "", "The cursor position in the text (read from the host's box while editing; -1 then without a host).", [](E* e) { return e->getCursorPos(); }),
    PY_M("GetTextHeight", "", "", "Always 0 (the host measures the text).", [](E* e) { return e->getTextHeight(); }),
    PY_M("UpdateContentSize", "ff", "w, h", "Resizes the field to w by h points and lays its text and the host's box out again.", [](E* e, float w, float h) { e->updateContentSize(engine::Size(w, h)); }),
    PY_END,
};
// clang-format on
}  // namespace edit

}  // namespace

void AddEditTypes(SpecTable& t) {
    // The hook belongs to the class, not to one field, so setting it once here covers every field
    // made later.
    EditText::setScriptTouchHook(scriptTouchBegan);
    // prompt, font name, font size, width, height | horizontal alignment, multi-line, flag
    addType(t, "CEditText", "CNode", edit::methods,
            PY_CTOR("EditText", "ssfff|iBB", "prompt, font, size, w, h, align, multi, flag",
                    "An EditText. Raises Exception(\"EditText\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](const char* prompt, const char* font, float size, float w, float h, Def<int, 0> align,
                       Def<unsigned char, 0> multi, Def<unsigned char, 0> flag) {
                        // The engine's argument order differs from the script's: the size comes
                        // before the font here. The literal 1 after align is fixed and not open to
                        // scripts. With the optional arguments left out, align is 0 (left), and
                        // multi and flag are false.
                        return EditText::editWithParams(prompt, w, h, align, 1, font, size, multi != 0, flag != 0);
                    }));
}
