// ENetModule: the `ENet` script module, the scripts' handle on the game server connection; the
// interface and its contracts: ENetModule.h.
//
// [SECTION] the script owner of a client
// [SECTION] connect callbacks
// [SECTION] methods
// [SECTION] type and module
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "net/ENetModule.h"

#include <memory>
#include <string>

#include "base/Log.h"
#include "net/NetClient.h"
#include "net/PacketDecode.h"
#include "net/PySproto.h"
#include "platform/FileUtils.h"
#include "script/PyRefMethods.h"
#include "script/ScriptDispatch.h"
#include "script/ScriptError.h"
#include "script/ScriptModules.h"

namespace {

// ------------------------------------------------------------------------------------------------
// [SECTION] the script owner of a client
// ------------------------------------------------------------------------------------------------

// What the socket keeps of a Connect callback. Shared with the owner so that the collector can
// see (and break) a callback that refers back to the client; the socket may outlive the owner.
using ConnectTarget = std::shared_ptr<ScriptTarget>;

// The script side of one native client: the script object (borrowed: it owns us) and the two
// handlers bound when the object was created (owned).
class ScriptOwner final : public INetClientScript {
public:
    explicit ScriptOwner(PyObject* self) : m_self(self) {}
    ~ScriptOwner() override { ReleaseHandlers(); }

    void BindHandlers() {
        ReleaseHandlers();
        m_protocol = boundAttr("OnServerProtocol");
        m_pause = boundAttr("OnPauseServerProtocol");
    }

    void OnError() override { Python::RunMethod(m_self, "OnError", nullptr, nullptr, "()"); }
    void OnConnectFail() override { Python::RunMethod(m_self, "OnConnectFail", nullptr, nullptr, "()"); }
    bool HasProtocolHandler() const override { return m_protocol != nullptr; }
    bool HasPauseHandler() const override { return m_pause != nullptr; }

    void OnServerProtocol(const uint8_t* data, size_t size, EZeroUnpack status) override {
        callHandler(m_protocol, data, size, status, nullptr, nullptr);
    }

    bool OnPauseServerProtocol(const uint8_t* data, size_t size, EZeroUnpack status) override {
        unsigned char consumed = 0;
        callHandler(m_pause, data, size, status, "B", &consumed);
        return consumed != 0;
    }

    void ReleaseHandlers() override {
        Py_CLEAR(m_protocol);
        Py_CLEAR(m_pause);
    }

    // The callback of the latest Connect, while the socket keeps it.
    void SetConnectTarget(const ConnectTarget& t) { m_connect = t; }
    void DropConnectTarget() {
        if (ConnectTarget t = m_connect.lock()) t->clear();
    }

    int Traverse(visitproc visit, void* arg) {
        Py_VISIT(m_protocol);
        Py_VISIT(m_pause);
        if (ConnectTarget t = m_connect.lock()) Py_VISIT(t->kept());
        return 0;
    }

private:
    PyObject* boundAttr(const char* name) {
        PyObject* h = PyObject_GetAttrString(m_self, name);
        if (!h) PyErr_Clear();
        return h;
    }

    // One call of a handler with the packet as bytes, or None when it could not be unpacked.
    // The handler is held for the call: it may Destroy() the client, which lets go of it.
    static void callHandler(PyObject* handler, const uint8_t* data, size_t size, EZeroUnpack status,
                            const char* resultFormat, void* result) {
        if (!handler) return;
        PyObject* arg;
        if (status == EZeroUnpack::Ok) {
            arg = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(size));
            if (!arg) {
                Python::ReportScriptError();
                return;
            }
        } else {
            if (status == EZeroUnpack::OutOfMemory) {
                PyErr_SetString(PySproto_Error(), "out of memory");
                Python::ReportScriptError();
            }
            arg = Py_NewRef(Py_None);
        }
        Py_INCREF(handler);
        PyObject* r = PyObject_CallOneArg(handler, arg);
        Py_DECREF(arg);
        Python::ConvertResult(r, resultFormat, result);
        Py_DECREF(handler);
    }

    PyObject* m_self;
    PyObject* m_protocol = nullptr;
    PyObject* m_pause = nullptr;
    std::weak_ptr<ScriptTarget> m_connect;
};

// The script object of the type CNetClient (subclassable).
struct SPyNetClient {
    PyObject_HEAD PyObject* m_dict;  // attributes scripts set (tp_dictoffset)
    PyObject* m_weakList;            // weak references, e.g. a Connect callback bound to this client
    CNetClient* m_pClient;           // owned; created with the object
    ScriptOwner* m_pOwner;           // owned; the client's INetClientScript
};

inline SPyNetClient* asClient(PyObject* o) { return reinterpret_cast<SPyNetClient*>(o); }

// ------------------------------------------------------------------------------------------------
// [SECTION] connect callbacks
// ------------------------------------------------------------------------------------------------

// Calls target(success, message) or target.name(success, message) once the socket's watcher
// knows the outcome.
class ScriptConnectCallback final : public INetConnectCallback {
public:
    explicit ScriptConnectCallback(ConnectTarget target) : m_target(std::move(target)) {}
    void OnConnectDone(bool success, const std::string& message) override {
        ConnectTarget keep = m_target;  // the call may replace this callback
        keep->call(nullptr, nullptr, "(Bs)", success ? 1 : 0, message.c_str());
    }

private:
    ConnectTarget m_target;
};

// ------------------------------------------------------------------------------------------------
// [SECTION] methods
// ------------------------------------------------------------------------------------------------

constexpr const char* KIND = "CNetClient";  // kind text of the inexistence warning

// The wrapper templates' parse-and-build for a CNetClient method: the lambda's first parameter is
// the script object, the others are parsed with the format.
template <class F, class First, class... A>
PyObject* callClient(PyObject* self, PyObject* args, const char* name, const char* fmt, F& f,
                     std::tuple<First, A...>*) {
    SPyNetClient* o = asClient(self);
    if (!o || !o->m_pClient) return PyRef_Inexistence(KIND, name, self);
    using R = typename pyref::Sig<F>::Result;
    return pyref::parseAndRun<std::decay_t<A>...>(
        args, fmt,
        [&](std::decay_t<A>&... a) -> PyObject* {
            return pyref::finish<R>([&]() -> decltype(auto) { return f(o, a...); });
        },
        std::index_sequence_for<A...>{});
}

#define ENET_M(NAME, FMT, NAMES, DOC, ...)                                    \
    PY_METHOD_DEF(NAME, FMT, NAMES, DOC, ::pyref::flagsFor(FMT), checkMethod, \
                  callClient(self_, args_, NAME, FMT ":" NAME, f_, PY_ARGS_OF_(f_)), __VA_ARGS__)

using Self = SPyNetClient*;

// The engine file utility's full-path lookup; a path it cannot find (a record file that does not
// exist yet) is used as given.
std::string resolvePath(const char* path) {
    std::string full = engine::FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? std::string(path) : full;
}

void connect(Self o, const char* host, int port, int timeout, PyObject* callback) {
    auto target = std::make_shared<ScriptTarget>();
    if (!callback || callback == Py_None || !target->set(callback, ScriptTarget::kDirectorHook)) {
        engine::log("Can't call ConnectAsync");
        return;
    }
    o->m_pOwner->SetConnectTarget(target);
    o->m_pClient->GetSocket()->ConnectAsync(host, port, timeout, std::make_unique<ScriptConnectCallback>(target));
}

PyObject* packetLen(Self o) {
    const CServerPacket* p = o->m_pClient->GetCurPacket();
    if (!p) {
        PyErr_SetString(PyExc_RuntimeError, "GetPacketLen: no packet is being delivered");
        return nullptr;
    }
    return PyLong_FromLong(p->GetLength());
}

PyObject* unpackMsgData(Self o, PyObject* format) {
    const CServerPacket* p = o->m_pClient->GetCurPacket();
    if (!p) Py_RETURN_NONE;
    return UnpackMsgData(p->GetData(), p->GetLength(), format);
}

// ProtoSend "s#": a missing or unreadable argument is not an error for the script, only -1.
PyObject* PyProtoSend(PyObject* self, PyObject* args) {
    SPyNetClient* o = asClient(self);
    if (!o->m_pClient) return PyRef_Inexistence(KIND, "ProtoSend", self);
    const char* data = nullptr;
    Py_ssize_t n = 0;
    if (!PyArg_ParseTuple(args, "s#:ProtoSend", &data, &n)) {
        PyErr_Clear();
        return PyLong_FromLong(-1);
    }
    return PyLong_FromLong(o->m_pClient->ProtoSend(data, static_cast<long>(n)));
}

// CreateRecFile "si" and Replay "s": argument errors are printed and the result is None.
PyObject* PyCreateRecFile(PyObject* self, PyObject* args) {
    SPyNetClient* o = asClient(self);
    if (!o->m_pClient) return PyRef_Inexistence(KIND, "CreateRecFile", self);
    const char* path = nullptr;
    int tag = 0;
    if (!PyArg_ParseTuple(args, "si:CreateRecFile", &path, &tag)) {
        Python::ReportScriptError();
        Py_RETURN_NONE;
    }
    return PyLong_FromLong(o->m_pClient->CreateRecFile(resolvePath(path).c_str(), tag) ? 1 : 0);
}

PyObject* PyReplay(PyObject* self, PyObject* args) {
    SPyNetClient* o = asClient(self);
    if (!o->m_pClient) return PyRef_Inexistence(KIND, "Replay", self);
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s:Replay", &path)) {
        Python::ReportScriptError();
        Py_RETURN_NONE;
    }
    return PyLong_FromLong(o->m_pClient->ReplayFile(resolvePath(path).c_str()));
}

// clang-format off
PyMethodDef s_clientMethods[] = {
    ENET_M("ProcessServerPacket", "", "", "Process server packet.", [](Self o) { o->m_pClient->ProcessServerPacket(); }),
    ENET_M("IgnoreAllPacket", "", "", "Ignore all packet.", [](Self o) { o->m_pClient->IgnoreAllPacket(); }),
    ENET_M("StartRecvThread", "", "", "Start recv thread.", [](Self o) { return o->m_pClient->StartRecvThread(); }),
    ENET_M("Connect", "siiO", "host, port, timeout, cb", "Connect.", [](Self o, const char* host, int port, int timeout, PyObject* cb) {
        connect(o, host, port, timeout, cb);
    }),
    ENET_M("Disconnect", "", "", "Disconnect.", [](Self o) { o->m_pClient->GetSocket()->Disconnect(); }),
    ENET_M("GetPacketLen", "", "", "The packet len.", [](Self o) { return packetLen(o); }),
    ENET_M("LuaUnpackMsgData", "O", "format", "Lua unpack msg data.", [](Self o, PyObject* format) { return unpackMsgData(o, format); }),
    {"ProtoSend", PyProtoSend, METH_VARARGS, PY_DOC("s#", "data -> object", "Proto send.")},
    ENET_M("Pause", "B", "on", "Pause.", [](Self o, unsigned char on) { o->m_pClient->Pause(on != 0); }),
    ENET_M("IsPause", "", "", "1 when pause, else 0.", [](Self o) { return o->m_pClient->IsPause(); }),
    ENET_M("IsSent", "", "", "1 when sent, else 0.", [](Self o) { return o->m_pClient->IsSent(); }),
    ENET_M("GetLastErr", "", "", "The last err.", [](Self o) { return o->m_pClient->GetSocket()->GetLastErr(); }),
    {"CreateRecFile", PyCreateRecFile, METH_VARARGS, PY_DOC("si", "path, tag -> object", "A new object rec file, or None when it cannot be made.")},
    ENET_M("WriteRecFile", "", "", "Write rec file.", [](Self o) { o->m_pClient->WriteCurPacket(); }),
    {"Replay", PyReplay, METH_VARARGS, PY_DOC("s", "path -> object", "Replay.")},
    ENET_M("StopRecord", "", "", "Stop record.", [](Self o) { o->m_pClient->StopRecord(); }),
    ENET_M("Destroy", "", "", "Destroy.", [](Self o) { o->m_pClient->Destroy(); }),
    PY_END,
};
// clang-format on

// LuaMarshalLoads "s#": bad data fails the call.
PyObject* PyMarshalLoads(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t n = 0;
    if (!PyArg_ParseTuple(args, "s#:LuaMarshalLoads", &data, &n)) return nullptr;
    if (n > 0x7FFFFFFF) {
        PyErr_SetString(PyExc_ValueError, "LuaMarshalLoads: data too large");
        return nullptr;
    }
    return MarshalLoads(reinterpret_cast<const uint8_t*>(data), static_cast<int>(n));
}

// clang-format off
PyMethodDef s_moduleFunctions[] = {
    {"LuaMarshalLoads", PyMarshalLoads, METH_VARARGS, PY_DOC("s#", "data -> object", "Lua marshal loads.")},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

// ------------------------------------------------------------------------------------------------
// [SECTION] type and module
// ------------------------------------------------------------------------------------------------

// The client exists from allocation on, so a subclass whose __init__ does not call the base one
// still has a working object; the handlers are the attributes the new object has by then.
PyObject* Client_New(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* self = type->tp_alloc(type, 0);
    if (!self) return nullptr;
    SPyNetClient* o = asClient(self);
    o->m_pOwner = new ScriptOwner(self);
    o->m_pClient = new CNetClient(o->m_pOwner);
    o->m_pOwner->BindHandlers();
    return self;
}

int Client_Traverse(PyObject* self, visitproc visit, void* arg) {
    SPyNetClient* o = asClient(self);
    Py_VISIT(o->m_dict);
    return o->m_pOwner ? o->m_pOwner->Traverse(visit, arg) : 0;
}

// The collector breaks a cycle through the handlers or a Connect callback.
int Client_Clear(PyObject* self) {
    SPyNetClient* o = asClient(self);
    if (o->m_pOwner) {
        o->m_pOwner->ReleaseHandlers();
        o->m_pOwner->DropConnectTarget();
    }
    Py_CLEAR(o->m_dict);
    return 0;
}

void Client_Dealloc(PyObject* self) {
    SPyNetClient* o = asClient(self);
    PyObject_GC_UnTrack(self);
    if (o->m_weakList) PyObject_ClearWeakRefs(self);
    if (o->m_pClient) {
        o->m_pClient->Destroy();
        delete o->m_pClient;
        o->m_pClient = nullptr;
    }
    delete o->m_pOwner;
    o->m_pOwner = nullptr;
    Py_CLEAR(o->m_dict);
    Py_TYPE(self)->tp_free(self);
}

// clang-format off
PyGetSetDef s_clientGetSet[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

PyTypeObject s_clientType;  // filled in by readyClientType; lives for the process

PyModuleDef s_module = {PyModuleDef_HEAD_INIT,
                        "ENet",
                        "The TCP client (CNetClient) of the game server: connection, framing, packet delivery to the "
                        "script, records and replay.",
                        -1,
                        s_moduleFunctions,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};

bool readyClientType() {
    PyTypeObject& t = s_clientType;
    if (t.tp_flags & Py_TPFLAGS_READY) return true;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
    t.tp_name = "ENet.CNetClient";
    t.tp_basicsize = sizeof(SPyNetClient);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    t.tp_doc =
        "CNetClient(): one connection to the game server; subclass it and define "
        "OnServerProtocol(data), OnPauseServerProtocol(data), OnError(), OnConnectFail().";
    t.tp_new = Client_New;
    t.tp_dealloc = Client_Dealloc;
    t.tp_traverse = Client_Traverse;
    t.tp_clear = Client_Clear;
    t.tp_free = PyObject_GC_Del;
    t.tp_methods = s_clientMethods;
    t.tp_getset = s_clientGetSet;
    t.tp_dictoffset = offsetof(SPyNetClient, m_dict);
    t.tp_weaklistoffset = offsetof(SPyNetClient, m_weakList);
    return PyType_Ready(&t) == 0;
}

}  // namespace

namespace Python {

PyObject* NetClientInit() {
    if (!readyClientType()) return nullptr;
    PyObject* m = PyModule_Create2(&s_module, kModuleApiVersion);
    if (!m) return nullptr;
    Py_INCREF(&s_clientType);
    if (PyModule_AddObject(m, "CNetClient", reinterpret_cast<PyObject*>(&s_clientType)) != 0) {
        Py_DECREF(&s_clientType);
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}

}  // namespace Python
