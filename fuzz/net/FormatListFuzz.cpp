// The format-list decoder: the first byte picks a format, the rest is the packet.
#include "FuzzPython.h"

#include <cstdint>
#include <cstdlib>

#include "net/PacketDecode.h"

namespace {
const char* const kFormats[] = {
    "[4, 2, 'x']",
    "[-1, [1, 1]]",
    "[(8,)]",
    "[4.0, 8.0]",
    "[-1, [4, 's', (1, 2)]]",
    "[[-1, [-1, 1]], 'x']",
    "[1, 2, 4, 8, 4.0, 8.0, 'x', [], ()]",
    "[-1, []]",
    "[-1, [-1, [-1, 2]]]",
    "[3]",
    "[-1]",
    "4",
};
PyObject* s_formats[sizeof kFormats / sizeof kFormats[0]];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzEnsurePython();
    constexpr size_t count = sizeof kFormats / sizeof kFormats[0];
    if (!s_formats[0]) {
        PyObject* globals = PyDict_New();
        for (size_t i = 0; i < count; ++i) {
            s_formats[i] = PyRun_String(kFormats[i], Py_eval_input, globals, globals);
            if (!s_formats[i]) abort();
        }
        Py_DECREF(globals);
    }
    if (size == 0) return 0;
    PyObject* r = UnpackMsgData(data + 1, static_cast<int>(size - 1), s_formats[data[0] % count]);
    if (!r || PyErr_Occurred()) abort();  // never fails the call: a value or None
    Py_DECREF(r);
    return 0;
}
