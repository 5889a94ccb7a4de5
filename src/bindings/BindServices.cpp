// BindServices: CHttpRequestObject and CPluginShare, the scripts' HTTP requests and share plug-in.
#include "bindings/BindCommon.h"
#include "services/HttpRequestObject.h"
#include "services/PluginShare.h"

namespace {

// A dictionary of texts as plug-in information; false (with a TypeError) for anything else.
bool infoFrom(PyObject* o, PluginInfo& out) {
    // None or a null pointer means no information: out stays as the caller passed it, empty in
    // both uses below, and the call goes on.
    if (!o || o == Py_None) return true;
    if (!PyDict_Check(o)) {
        PyErr_SetString(PyExc_TypeError, "a dictionary of texts is expected");
        return false;
    }
    PyObject *k, *v;
    // PyDict_Next keeps its place in pos, which must start at 0. The key and value it hands out
    // are borrowed, so no path here releases them.
    Py_ssize_t pos = 0;
    while (PyDict_Next(o, &pos, &k, &v)) {
        const char* ks = PyUnicode_Check(k) ? PyUnicode_AsUTF8(k) : nullptr;
        const char* vs = PyUnicode_Check(v) ? PyUnicode_AsUTF8(v) : nullptr;
        if (!ks || !vs) {
            // A text that cannot be encoded as UTF-8, such as one with a lone surrogate, has
            // already set its own error, which is kept. A number or None sets none, so the
            // TypeError is raised here.
            if (!PyErr_Occurred())
                PyErr_SetString(PyExc_TypeError, "plug-in information keys and values must be texts");
            return false;
        }
        out.emplace_back(ks, vs);
    }
    return true;
}

namespace http {
constexpr const char* KIND = "HttpRequestObject";
using H = HttpRequestObject;

// SendRequest(url, headers, data, timeout, method, tag, queued=0): "sOs#iss|B".
PyObject* sendRequest(PyObject* self, PyObject* args) {
    engine::Ref* r = self ? reinterpret_cast<PY_RefBase*>(self)->m_pRef : nullptr;
    // A wrapper whose object is gone, or is of another class, ends as null here and is reported
    // before any argument is read.
    auto* h = r ? dynamic_cast<H*>(r) : nullptr;
    if (!h) return PyRef_Inexistence(KIND, "SendRequest", self);
    const char *url, *data, *method, *tag;
    // The # in the format fills this length, so data may hold zero bytes.
    Py_ssize_t dataLength = 0;
    PyObject* headerList;
    int timeout;
    // The B unit writes an unsigned char, and an omitted argument leaves the 0.
    unsigned char queued = 0;
    if (!PyArg_ParseTuple(args, "sOs#iss|B:SendRequest", &url, &headerList, &data, &dataLength, &timeout, &method, &tag,
                          &queued))
        return nullptr;
    std::vector<std::string> headers;
    if (headerList && headerList != Py_None) {
        // PySequence_Fast returns a new reference, so each exit from here on has to drop seq. The
        // items read from it are borrowed and live only as long as it does.
        PyObject* seq = PySequence_Fast(headerList, "SendRequest: the headers are a list of texts");
        if (!seq) return nullptr;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq); ++i) {
            PyObject* item = PySequence_Fast_GET_ITEM(seq, i);
            const char* line = PyUnicode_Check(item) ? PyUnicode_AsUTF8(item) : nullptr;
            if (!line) {
                Py_DECREF(seq);
                if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "SendRequest: the headers are a list of texts");
                return nullptr;
            }
            // The line is copied into a std::string because its buffer belongs to the Python text,
            // which may go away once seq is released.
            headers.emplace_back(line);
        }
        Py_DECREF(seq);
    }
    // None for the headers arrives here as an empty vector. The char pointers belong to the
    // objects in args and are valid only during this call.
    h->sendRequest(url, headers, data, static_cast<size_t>(dataLength), timeout, method, tag, queued != 0);
    Py_RETURN_NONE;
}

// clang-format off
PyMethodDef methods[] = {
    PY_M("SetCallback", "O", "cb", "Sets the callback.", [](H* h, PyObject* cb) { h->setCallbackFunc(cb); }),
    PyMethodDef{"SendRequest", (PyCFunction)sendRequest, METH_VARARGS, PY_DOC("sOs#iss|B", "url, headerList, data, timeout, method, tag, queued=0 -> None", "Arguments as in.")},
    PY_S("ClearHttpClient", "", "", "Destroys the engine's HTTP client instance.", []() { HttpRequestObject::clearHttpClient(); }),
    PY_END,
};
// clang-format on
}  // namespace http

namespace share {
constexpr const char* KIND = "PluginShare";
using S = PluginShare;
// clang-format off
PyMethodDef methods[] = {
    PY_S("Create", "s", "name -> CPluginShare | None", "Plug-in name.", [](const char* name) { return asNew(PluginShare::create(name), T_CPluginShare); }),
    PY_M("SetDebugMode", "B", "on", "Sets the debug mode.", [](S* s, bool on) { s->setDebugMode(on); }),
    PY_M("ConfigDeveloperInfo", "O", "o", "Config developer info.", [](S* s, PyObject* o) -> PyObject* {
        PluginInfo info;
        // infoFrom has set the Python error by now; returning null passes it on, and the
        // half-filled info is dropped with the plug-in untouched.
        if (!infoFrom(o, info)) return nullptr;
        s->configDeveloperInfo(info);
        Py_RETURN_NONE;
    }),
    PY_M("SetResultListener", "O", "cb", "Sets the result listener.", [](S* s, PyObject* cb) { s->setResultListener(cb); }),
    PY_M("Share", "O", "o", "Share.", [](S* s, PyObject* o) -> PyObject* {
        PluginInfo info;
        // One bad entry stops the whole share: with {"a": "x", "b": 1} the plug-in is not called,
        // even though "a" was read.
        if (!infoFrom(o, info)) return nullptr;
        s->share(info);
        Py_RETURN_NONE;
    }),
    PY_END,
};
// clang-format on
}  // namespace share

}  // namespace

// Neither type names a base type, unlike the node types.
void AddServiceTypes(SpecTable& t) {
    addType(t, "CHttpRequestObject", nullptr, http::methods,
            PY_CTOR("HttpRequestObject", "", "",
                    "A HttpRequestObject. Raises Exception(\"HttpRequestObject\") when the arguments do not parse "
                    "or the object cannot be made.",
                    []() { return HttpRequestObject::create(); }));
    // Plug-ins come from Create; a plain construction is a share plug-in without a host object.
    addType(t, "CPluginShare", nullptr, share::methods,
            PY_CTOR("PluginShare", "", "",
                    "A PluginShare. Raises Exception(\"PluginShare\") when the arguments do not parse or the "
                    "object cannot be made.",
                    []() { return static_cast<PluginShare*>((new PluginShare())->autorelease()); }));
}
