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
    explicit ScriptEditDelegate(PyObject* o) : m_ref(PyWeakref_NewRef(o, nullptr)) {
        if (!m_ref) PyErr_Clear();
    }
    ~ScriptEditDelegate() override { Py_XDECREF(m_ref); }
    bool valid() const { return m_ref != nullptr; }

    void onAttach(EditText* f) override { call(f, "OnEditAttach", "(O)"); }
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
    template <class... A>
    PyObject* invoke(EditText* f, const char* method, const char* fmt, A... args) {
        PyObject* target = m_ref ? Python::getScriptTarget(m_ref) : nullptr;
        auto* field = static_cast<PyObject*>(f->getScriptObject());
        if (!target || target == Py_None || !field) return nullptr;
        Py_INCREF(target);
        Py_INCREF(field);
        PyObject* result = nullptr;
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
        bool accept = !(r && PyBool_Check(r)) || r == Py_True;
        Py_XDECREF(r);
        return accept;
    }
    PyObject* m_ref;
};

// The field's own script touch events run before its focus handling.
bool scriptTouchBegan(EditText* f, engine::Touch* t, engine::Event* e) {
    return PythonEngine::getInstance()->sendTouchEvent(f, PythonEngine::TouchPhase::Began, t, e) != 0;
}

namespace edit {
constexpr const char* KIND = "EditText";
using E = EditText;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetChildrenCount", "", [](E* e) { return static_cast<int>(e->getChildrenCount()); }),
    PY_M("GetChildren", "", [](E* e) { return nodeTuple(e->getChildren()); }),
    PY_M("SetString", "s", [](E* e, const char* s) { e->setString(s); }),
    PY_MT("GetString", "getString", "", [](E* e) { return e->getString(); }),
    PY_M("SetPrompt", "s", [](E* e, const char* s) { e->setPrompt(s); }),
    PY_MT("GetPrompt", "getPrompt", "", [](E* e) { return e->getPrompt(); }),
    PY_M("SetFont", "sf", [](E* e, const char* name, float size) { e->setFont(name, size); }),
    PY_MT("GetFontName", "getFontName", "", [](E* e) { return e->getFontName(); }),
    PY_MT("GetFontSize", "getFontSize", "", [](E* e) { return e->getFontSize(); }),
    PY_MT("IsMultiLine", "getIsMultiLine", "", [](E* e) { return e->getIsMultiLine(); }),
    PY_M("SetColor", "BBB", [](E* e, unsigned char r, unsigned char g, unsigned char b) {
        e->setColor(engine::Color3B(r, g, b));
    }),
    PY_M("SetOpacity", "B", [](E* e, unsigned char o) { e->setOpacity(o); }),
    PY_M("SetPassword", "B", [](E* e, bool on) { e->setIsPassword(on); }),
    PY_MT("IsPassword", "getIsPassword", "", [](E* e) { return e->getIsPassword(); }),
    PY_M("SetAlignment", "i", [](E* e, int h) { e->setTextAlignment(h, e->getVAlignment()); }),
    PY_M("SetLimit", "i", [](E* e, int n) { e->setLimit(n); }),
    PY_MT("GetLimit", "getLimit", "", [](E* e) { return e->getLimit(); }),
    PY_M("SetRealTimeCheck", "B", [](E* e, bool on) { e->setRealTimeCheck(on); }),
    PY_MT("GetRealTimeCheck", "getRealTimeCheck", "", [](E* e) { return e->getRealTimeCheck(); }),
    PY_M("SetFocus", "B", [](E* e, bool on) { e->setFocus(on); }),
    PY_M("SetEnable", "B", [](E* e, bool on) { e->setIsEnable(on); }),
    PY_MT("IsEnable", "getIsEnable", "", [](E* e) { return e->getIsEnable(); }),
    PY_M("SetKeyboardType", "i", [](E* e, int t) { e->setKeyboardType(t); }),
    PY_M("GetKeyboardType", "", [](E* e) { return e->getKeyboardType(); }),
    PY_M("SetReturnType", "i", [](E* e, int t) { e->setReturnType(t); }),
    PY_M("GetReturnType", "", [](E* e) { return e->getReturnType(); }),
    PY_M("SetDelegate", "O", [](E* e, PyObject* o) {
        if (!o || o == Py_None) {
            e->setEditDelegate(nullptr);
            return;
        }
        auto d = std::make_shared<ScriptEditDelegate>(o);
        e->setEditDelegate(d->valid() ? d : nullptr);
    }),
    PY_M("SetCursorPos", "i", [](E* e, int p) { e->setCursorPos(p); }),
    PY_MT("GetCursorPos", "getCursorPos", "", [](E* e) { return e->getCursorPos(); }),
    PY_M("GetTextHeight", "", [](E* e) { return e->getTextHeight(); }),
    PY_M("UpdateContentSize", "ff", [](E* e, float w, float h) { e->updateContentSize(engine::Size(w, h)); }),
    PY_END,
};
// clang-format on
}  // namespace edit

}  // namespace

void AddEditTypes(SpecTable& t) {
    EditText::setScriptTouchHook(scriptTouchBegan);
    PyRefTypeSpec s;
    s.scriptName = "CEditText";
    s.base = "CNode";
    s.methods = edit::methods;
    // prompt, font name, font size, width, height | horizontal alignment, multi-line, flag
    s.init = PY_CTOR("EditText", "ssfff|iBB",
                     [](const char* prompt, const char* font, float size, float w, float h, Def<int, 0> align,
                        Def<unsigned char, 0> multi, Def<unsigned char, 0> flag) {
                         return EditText::editWithParams(prompt, w, h, align, 1, font, size, multi != 0, flag != 0);
                     });
    t[s.scriptName] = s;
}
