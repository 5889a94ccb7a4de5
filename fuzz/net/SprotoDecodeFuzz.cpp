// pysproto's decoder on arbitrary messages of a schema that uses every kind of field: the first
// byte picks the type, the rest is the message. A message that decodes is encoded again.
#include "FuzzPython.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "SprotoCompiler.h"

namespace {

const char kSchema[] = R"(
.Item { id 0 : integer  name 1 : string  .Attr { key 0 : string  value 1 : integer }  attrs 2 : *Attr() }
.All {
    i 0 : integer  fp 1 : integer(3)  d 2 : double  b 3 : boolean  s 4 : string  bin 5 : binary
    item 6 : Item  ints 7 : *integer  fps 8 : *integer(2)  ds 9 : *double  bs 10 : *boolean
    ss 11 : *string  bins 12 : *binary  items 13 : *Item  byid 14 : *Item(id)  byname 15 : *Item(name)
    pairs 16 : *Item.Attr()  attr 20 : Item.Attr  far 32766 : integer  self 30 : *All
}
)";
const char* const kTypes[] = {"All", "Item", "Item.Attr"};
PyObject* s_module = nullptr;
PyObject* s_types[3];

void setUp() {
    fuzzEnsurePython();
    std::string bundle, err;
    if (!SprotoCompile({{"fuzz.sproto", kSchema}}, &bundle, &err)) abort();
    s_module = PyImport_ImportModule("pysproto");
    if (!s_module) abort();
    PyObject* schema =
        PyObject_CallMethod(s_module, "sproto_create", "y#", bundle.data(), static_cast<Py_ssize_t>(bundle.size()));
    if (!schema) abort();
    for (int i = 0; i < 3; ++i) {
        s_types[i] = PyObject_CallMethod(s_module, "sproto_type", "Os", schema, kTypes[i]);
        if (!s_types[i]) abort();
    }
    Py_DECREF(schema);  // the types keep it alive
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!s_module) setUp();
    if (size == 0 || size > (1u << 20)) return 0;
    PyObject* type = s_types[data[0] % 3];
    PyObject* r =
        PyObject_CallMethod(s_module, "sproto_decode", "Oy#", type, data + 1, static_cast<Py_ssize_t>(size - 1));
    if (!r) {
        if (!PyErr_ExceptionMatches(PySproto_Error())) abort();  // bad input is pysproto.error only
        PyErr_Clear();
        return 0;
    }
    Py_ssize_t used = PyLong_AsSsize_t(PyTuple_GET_ITEM(r, 1));
    if (used < 2 || used > static_cast<Py_ssize_t>(size - 1)) abort();
    PyObject* again = PyObject_CallMethod(s_module, "sproto_encode", "OO", type, PyTuple_GET_ITEM(r, 0));
    if (!again) {
        if (!PyErr_ExceptionMatches(PySproto_Error())) abort();  // e.g. a fixed-point value past the range
        PyErr_Clear();
    }
    Py_XDECREF(again);
    Py_DECREF(r);
    return 0;
}
