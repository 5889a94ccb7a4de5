#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "net/PySproto.h"

#include <vector>

#include "net/ZeroPack.h"

namespace {

PyObject* s_error = nullptr;

PyObject* py_sproto_pack(PyObject*, PyObject* args) {
    const char* data;
    Py_ssize_t n;
    if (!PyArg_ParseTuple(args, "s#", &data, &n)) return nullptr;
    if (n > 0x7FFFFFF0 / 2) return PyErr_Format(PySproto_Error(), "pack: input too large");
    std::vector<char> out(sproto_pack_bound(static_cast<size_t>(n)));
    int size = sproto_pack(data, static_cast<int>(n), out.data(), static_cast<int>(out.size()));
    if (size > static_cast<int>(out.size())) {   // cannot happen with the bound; stay safe anyway
        out.resize(static_cast<size_t>(size));
        size = sproto_pack(data, static_cast<int>(n), out.data(), size);
    }
    return Py_BuildValue("y#", out.data(), static_cast<Py_ssize_t>(size));
}

PyObject* py_sproto_unpack(PyObject*, PyObject* args) {
    const char* data;
    Py_ssize_t n;
    if (!PyArg_ParseTuple(args, "s#", &data, &n)) return nullptr;
    if (n > 0x7FFFFFF0 / 8) return PyErr_Format(PySproto_Error(), "unpack: input too large");
    std::vector<char> out(1024);
    int size = sproto_unpack(data, static_cast<int>(n), out.data(), static_cast<int>(out.size()));
    if (size < 0) {
        PyErr_SetString(PySproto_Error(), "Invalid unpack stream");
        return nullptr;
    }
    if (size > static_cast<int>(out.size())) {
        try {
            out.resize(static_cast<size_t>(size));
        } catch (...) {
            PyErr_SetString(PySproto_Error(), "out of memory");
            return nullptr;
        }
        size = sproto_unpack(data, static_cast<int>(n), out.data(), size);
    }
    return Py_BuildValue("y#", out.data(), static_cast<Py_ssize_t>(size));
}

PyMethodDef s_methods[] = {
    {"sproto_pack", py_sproto_pack, METH_VARARGS, nullptr},
    {"sproto_unpack", py_sproto_unpack, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef s_module = {PyModuleDef_HEAD_INIT, "pysproto", nullptr, -1, s_methods,
                        nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyObject* PySproto_Error() {
    if (!s_error) s_error = PyErr_NewException("pysproto.error", nullptr, nullptr);
    return s_error;
}

extern "C" PyObject* PyInit_pysproto(void) {
    PyObject* m = PyModule_Create2(&s_module, PYTHON_API_VERSION);
    if (!m) return nullptr;
    PyObject* err = PySproto_Error();
    if (!err) {
        Py_DECREF(m);
        return nullptr;
    }
    Py_INCREF(err);
    if (PyModule_AddObject(m, "error", err) != 0) {
        Py_DECREF(err);
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
