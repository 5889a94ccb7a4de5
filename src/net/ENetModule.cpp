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
    ENET_M("ProcessServerPacket", "", "", "The per-frame pump: steps the socket and delivers up to 10 to 30 received packets to OnServerProtocol (while paused, OnPauseServerProtocol sees them instead); a connect failure or network error calls the client's OnConnectFail or OnError.", [](Self o) { o->m_pClient->ProcessServerPacket(); }),
    ENET_M("IgnoreAllPacket", "", "", "Drops every received packet not yet delivered, and stops the receive thread.", [](Self o) { o->m_pClient->IgnoreAllPacket(); }),
    ENET_M("StartRecvThread", "", "", "Starts the thread that fills the receive buffer in the background (Process reads on the main thread otherwise); 1 when it runs, 0 when it cannot start.", [](Self o) { return o->m_pClient->StartRecvThread(); }),
    ENET_M("Connect", "siiO", "host, port, timeout, cb", "Starts connecting to host:port, giving up after timeout seconds, and returns at once; the outcome arrives as callback(success, message) (1 or 0, and a status text such as \"connect success\" or \"connect timeout\"). A callback that is not callable only logs \"Can't call ConnectAsync\" and starts nothing.", [](Self o, const char* host, int port, int timeout, PyObject* cb) {
        connect(o, host, port, timeout, cb);
    }),
    ENET_M("Disconnect", "", "", "Closes the connection (the socket flushes what is queued, then closes) and stops the receive thread; an attempt still connecting is abandoned, its callback getting \"connect cancelled\".", [](Self o) { o->m_pClient->GetSocket()->Disconnect(); }),
    ENET_M("GetPacketLen", "", "", "The length in bytes of the packet being delivered; raises RuntimeError outside a protocol handler (no current packet).", [](Self o) { return packetLen(o); }),
    ENET_M("LuaUnpackMsgData", "O", "format", "Decodes the current packet's bytes with the format list (1/2/4/8: integers of that many bytes, 4.0/8.0: float or double, a str: a length-prefixed string, [-1, item]: a counted list); None when format is not a list, there is no current packet or the bytes do not fit.", [](Self o, PyObject* format) { return unpackMsgData(o, format); }),
    {"ProtoSend", PyProtoSend, METH_VARARGS, PY_DOC("s#", "data -> object", "Queues data as one frame to send; returns len(data) + 2, 0 when the send buffer has no room or data is over 65535 bytes, -1 for missing, unreadable or empty data.")},
    ENET_M("Pause", "B", "on", "With 1 the pump stops delivering packets to OnServerProtocol and offers them to OnPauseServerProtocol; 0 resumes.", [](Self o, unsigned char on) { o->m_pClient->Pause(on != 0); }),
    ENET_M("IsPause", "", "", "1 while the client is paused (Pause(1)), else 0.", [](Self o) { return o->m_pClient->IsPause(); }),
    ENET_M("IsSent", "", "", "1 when the send buffer is empty (everything queued was written to the socket), else 0.", [](Self o) { return o->m_pClient->IsSent(); }),
    ENET_M("GetLastErr", "", "", "The socket's last error text, which is then emptied (\"\" when there was none).", [](Self o) { return o->m_pClient->GetSocket()->GetLastErr(); }),
    {"CreateRecFile", PyCreateRecFile, METH_VARARGS, PY_DOC("si", "path, tag -> object", "Starts recording the delivered packets into a new file at path (found with the engine's full-path lookup, else used as given), with tag in its header; 1 when the file was made, else 0; an argument error is printed and gives None.")},
    ENET_M("WriteRecFile", "", "", "Appends the packet being delivered to the recording (nothing when not recording, during a replay or outside a protocol handler).", [](Self o) { o->m_pClient->WriteCurPacket(); }),
    {"Replay", PyReplay, METH_VARARGS, PY_DOC("s", "path -> object", "Queues the packets of a recording at path for delivery by the next ProcessServerPacket; returns the recording's tag, or -1 when the file is missing or not a recording; an argument error is printed and gives None.")},
    ENET_M("StopRecord", "", "", "Stops recording; the file keeps what was written.", [](Self o) { o->m_pClient->StopRecord(); }),
    ENET_M("Destroy", "", "", "Shuts the client down: drops its protocol handlers and connect callback and stops the socket and its receive thread.", [](Self o) { o->m_pClient->Destroy(); }),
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
    {"LuaMarshalLoads", PyMarshalLoads, METH_VARARGS, PY_DOC("s#", "data -> object", "Decodes one tagged value from data (None, 1/0, integers, floats, strings, lists, dicts: the server's marshal format); bad data raises ValueError.")},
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
