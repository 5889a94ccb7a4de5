// The tagged-value decoder (LuaMarshalLoads) on arbitrary bytes.
#include "FuzzPython.h"

#include <cstdint>
#include <cstdlib>

#include "net/PacketDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzEnsurePython();
    if (size > (1u << 20)) return 0;
    PyObject* r = MarshalLoads(data, static_cast<int>(size));
    if (!r && !PyErr_Occurred()) abort();  // a failure always carries its error
    Py_XDECREF(r);
    PyErr_Clear();
    return 0;
}
