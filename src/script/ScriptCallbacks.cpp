// ScriptCallbacks: the table of callbacks and the innermost one being called.
#include "script/ScriptCallbacks.h"

#include <cstring>

namespace Python {

namespace {

// clang-format off
const ScriptCallback s_callbacks[] = {
    // the script world's life (module main)
    {"main", "Start", "", "ignored", "the script world's start, once, after init and main are imported"},
    {"main", "Loop", "elapsed: float", "a true value ends the game", "the main loop, once per frame (elapsed: seconds since the last frame)"},
    {"main", "PurgeEngineVariable", "", "ignored", "the game's end (a true result of Loop or an end request), before the director goes; a restart does not call it"},
    {"main", "<SDK function>", "text: str", "ignored", "the host's SDK answer (the function is named by the host)"},
    // node events (methods of a node's script object)
    {"node", "OnNodeEnter", "", "ignored", "the node entering the running scene"},
    {"node", "OnNodeExit", "", "ignored", "the node leaving the running scene"},
    {"node", "OnNodeEnterTransitionDidFinish", "", "ignored", "the end of the scene transition that brought the node in"},
    {"node", "OnNodeExitTransitionDidStart", "", "ignored", "the start of the scene transition that takes the node out"},
    {"node", "OnNodeCleanup", "", "ignored", "the node's clean-up"},
    {"node", "OnMenuClicked", "tag: int", "int", "a click on the node's menu item"},
    {"node", "OnAsyncLoaded", "ok: int", "ignored", "the end of CSprite3D.AsyncLoad (ok 1 or 0)"},
    {"node", "OnKeyFrameCallback", "current: float, previous: float, reverse: int", "ignored", "a key frame of a 3-D animation"},
    // touches (methods of a node's script object with touch enabled)
    {"touch", "OnTouchBegan", "touch: CTouch, event: CEventTouch", "a true value claims the touch", "the node's touch"},
    {"touch", "OnTouchMoved", "touch: CTouch, event: CEventTouch", "ignored", "the node's touch (claimed touches only)"},
    {"touch", "OnTouchEnded", "touch: CTouch, event: CEventTouch", "ignored", "the node's touch (claimed touches only)"},
    {"touch", "OnTouchCancelled", "touch: CTouch, event: CEventTouch", "ignored", "the node's touch (claimed touches only)"},
    {"touch", "OnTouchesBegan", "touches: tuple[CTouch, ...], event: CEventTouch", "ignored", "the node's multi-touch"},
    {"touch", "OnTouchesMoved", "touches: tuple[CTouch, ...], event: CEventTouch", "ignored", "the node's multi-touch"},
    {"touch", "OnTouchesEnded", "touches: tuple[CTouch, ...], event: CEventTouch", "ignored", "the node's multi-touch"},
    {"touch", "OnTouchesCancelled", "touches: tuple[CTouch, ...], event: CEventTouch", "ignored", "the node's multi-touch"},
    {"touch", "OnAcceleration", "x: float, y: float, z: float, timestamp: float", "int", "the accelerometer"},
    // keys and the mouse (the director's key and mouse targets)
    {"keys", "OnKeyPressed", "key: int", "ignored", "a key press (the director's key target)"},
    {"keys", "OnAltAndKeyPressed", "key: int", "ignored", "a key press with Alt"},
    {"keys", "OnCtrlAndKeyPressed", "key: int", "ignored", "a key press with Ctrl"},
    {"keys", "OnMouseScroll", "x: float, y: float", "ignored", "the mouse wheel"},
    // the map scene's module "mapmgr" (module functions)
    {"mapmgr", "MapTouchBegan", "touch: CTouch, event: CEventTouch", "a true value claims the touch", "the map scene's touch"},
    {"mapmgr", "MapTouchMoved", "touch: CTouch, event: CEventTouch", "ignored", "the map scene's touch"},
    {"mapmgr", "MapTouchEnded", "touch: CTouch, event: CEventTouch", "ignored", "the map scene's touch"},
    {"mapmgr", "MapTouchCancelled", "touch: CTouch, event: CEventTouch", "ignored", "the map scene's touch"},
    {"mapmgr", "OnMapLoading", "map: CMyMap, progress: float", "ignored", "the map's loading, as its tiles arrive"},
    {"mapmgr", "MapUpdatePos", "x: float, y: float", "ignored", "the map's view moving"},
    {"mapmgr", "HeroWalkTo", "x: int, y: int, moves: list[int]", "ignored", "the hero's route search (target cell and the moves)"},
    {"mapmgr", "HeroUpdatePos", "x: int, y: int", "ignored", "the hero's walk entering a new cell"},
    {"mapmgr", "HeroWalkInJump", "x: int, y: int, jump: int", "ignored", "the hero's walk reaching a jump point"},
    // the net client (methods of a CNetClient subclass)
    {"CNetClient", "OnServerProtocol", "data: bytes | None", "ignored", "the net client's delivery of a server packet (zero-unpacked; None when it cannot be)"},
    {"CNetClient", "OnPauseServerProtocol", "data: bytes | None", "ignored", "the net client's delivery while paused"},
    {"CNetClient", "OnError", "", "ignored", "the net client's connection error"},
    {"CNetClient", "OnConnectFail", "", "ignored", "the net client's failed connect"},
    // text input (the delegates of CTextFieldTTF and CEditText)
    {"textfield", "OnAttachWithIME", "field: CTextFieldTTF", "a true value refuses", "the text field's input method"},
    {"textfield", "OnDetachWithIME", "field: CTextFieldTTF", "a true value refuses", "the text field's input method"},
    {"textfield", "OnInsertText", "field: CTextFieldTTF, text: str, length: int", "a true value refuses", "the text field's input"},
    {"textfield", "OnDeleteBackward", "field: CTextFieldTTF, text: str, length: int", "a true value refuses", "the text field's input"},
    {"edittext", "OnEditAttach", "field: CEditText", "ignored", "the edit field's native text box opening"},
    {"edittext", "OnEditInsert", "field: CEditText, text: str, start: int, length: int", "a true value refuses", "the host's text box"},
    {"edittext", "OnEditRemove", "field: CEditText, text: str, start: int, length: int", "a true value refuses", "the host's text box"},
    {"edittext", "OnEditModify", "field: CEditText, text: str, start: int, length: int, count: int", "a true value refuses", "the host's text box"},
    {"edittext", "OnEditReturn", "field: CEditText", "ignored", "the host's text box's return key"},
    {"edittext", "OnEditDetach", "field: CEditText, reason: int", "ignored", "the host's text box closing"},
    // host answers (the callbacks given to ESys functions)
    {"ESys", "ShowAlertView callback", "index: int", "ignored", "the host's alert (the button clicked)"},
    {"ESys", "GetPhoto callback", "ok: int, path: str, extra: None", "ignored", "the host's photo picker"},
    {"ESys", "UnzipFileAsync progress", "progress: float", "ignored", "the host's unzip"},
    {"ESys", "UnzipFileAsync finish", "ok: int, text: str", "ignored", "the host's unzip"},
    {"ESys", "DownloadByQueue callbacks", "name: str (one file) / progress: float / none (all done)", "ignored", "the host's download queue"},
    // voice: the engines keep a registered callback object but call nothing on it; the results
    // wait for the script to ask, once a frame
    {"ESpeech", "RegisterCallbackObj object", "", "never called", "nothing: poll CSpeechEngine.GetSpeechStatus, CSpeechHttpEngine.GetUploadStatus, CVoiceRecognitionEngine.GetVRStatus"},
    // timers, actions, HTTP
    {"timer", "CNode.CreateTimer callback", "node: CNode, dt: float", "a false value stops the timer", "the node's script timer"},
    {"action", "CCallFunc callback", "(the arguments given to CCallFunc)", "ignored", "the running action"},
    {"http", "CHttpRequestObject callback", "ok: int, body: bytes, headers: str", "ignored", "the HTTP request's end"},
    {"share", "CPluginShare listener", "code: int, message: str", "ignored", "the share plug-in's answer"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

PyObject* s_current = nullptr;  // borrowed: the callable being called, innermost

std::string attrText(PyObject* o, const char* name) {
    PyObject* v = o ? PyObject_GetAttrString(o, name) : nullptr;
    std::string out;
    if (v && PyUnicode_Check(v)) {
        const char* s = PyUnicode_AsUTF8(v);
        if (s) out = s;
    }
    Py_XDECREF(v);
    PyErr_Clear();
    return out;
}

}  // namespace

const ScriptCallback* ScriptCallbacks() { return s_callbacks; }

const ScriptCallback* FindScriptCallback(const char* module, const char* name) {
    if (!name) return nullptr;
    for (const ScriptCallback* c = s_callbacks; c->name; ++c) {
        if (std::strcmp(c->name, name) != 0) continue;
        bool moduleOwner = std::strcmp(c->owner, "main") == 0 || std::strcmp(c->owner, "mapmgr") == 0;
        if (module ? (moduleOwner && std::strcmp(c->owner, module) == 0) : !moduleOwner) return c;
    }
    return nullptr;
}

CallbackScope::CallbackScope(PyObject* callable) : m_previous(s_current) { s_current = callable; }
CallbackScope::~CallbackScope() { s_current = m_previous; }

std::string CurrentCallbackText() {
    if (!s_current || !Py_IsInitialized()) return std::string();
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);  // the pending error is the one being printed: keep it
    std::string text;
    const ScriptCallback* entry = nullptr;
    if (PyMethod_Check(s_current)) {
        PyObject* self = PyMethod_GET_SELF(s_current);
        std::string name = attrText(PyMethod_GET_FUNCTION(s_current), "__name__");
        text = std::string(Py_TYPE(self)->tp_name) + "." + name;
        entry = FindScriptCallback(nullptr, name.c_str());
    } else {
        std::string module = attrText(s_current, "__module__");
        std::string name = attrText(s_current, "__qualname__");
        if (name.empty()) name = attrText(s_current, "__name__");
        if (name.empty()) name = Py_TYPE(s_current)->tp_name;
        text = module.empty() ? name : module + "." + name;
        entry = FindScriptCallback(module.c_str(), name.c_str());
    }
    if (entry) text += std::string(", called by ") + entry->calledBy;
    PyErr_Restore(type, value, tb);
    return text;
}

}  // namespace Python
