// PacketDecode: server packets into script values, with the shared CPacketPop; the interface and its contracts:
// PacketDecode.h.
#include "net/PacketDecode.h"

#include "net/Packet.h"

namespace {

// Bytes of a length-prefixed string at the reader's position; false on failure.
bool popBytes(PyObject** out) {
    // The sign of n decides, not the pointer: PopBuff gives null for an empty string as well as
    // for a failure. With n = 0 the null pointer goes on to PyBytes_FromStringAndSize, which makes
    // an empty bytes object from it.
    int n;
    const uint8_t* p = sharedPop().PopBuff(n);
    if (n < 0) return false;
    *out = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p), n);
    return *out != nullptr;
}

// Drops whatever a failed decode left behind.
PyObject* failed(PyObject* partial = nullptr) {
    // A null is the whole failure report inside this decoder, so the exception of a failed Python
    // call is cleared here. The caller gives up its reference to partial; a list or tuple with
    // unfilled slots may be released this way, because its deallocation skips null slots.
    Py_XDECREF(partial);
    PyErr_Clear();
    return nullptr;
}

// Builds a container of the format's own kind and length and fills each slot through PyUnPack, so
// nested formats come back in the same shape: (1, [2, 4]) gives a tuple of an int and a two-item
// list. The SET_ITEM macros take over the reference to item, so it is not released here.
PyObject* unpackSequence(PyObject* format, bool tuple) {
    Py_ssize_t n = tuple ? PyTuple_GET_SIZE(format) : PyList_GET_SIZE(format);
    PyObject* result = tuple ? PyTuple_New(n) : PyList_New(n);
    if (!result) return failed();
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyUnPack(tuple ? PyTuple_GET_ITEM(format, i) : PyList_GET_ITEM(format, i));
        if (!item) return failed(result);
        if (tuple) PyTuple_SET_ITEM(result, i, item);
        else PyList_SET_ITEM(result, i, item);
    }
    return result;
}

// Recognises the marker of a counted list. An integer too large for a long also comes back as -1,
// so the overflow flag has to be checked along with the value.
bool isMinusOne(PyObject* o) {
    if (!PyLong_Check(o)) return false;
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) PyErr_Clear();
    return !overflow && v == -1;
}

// Applies one format repeatedly, with the repeat count taken from the packet. For [-1, [2, 4]] and
// a count of 3, it reads the count and then 3 times a short and an int, 18 bytes in all, giving a
// list of three two-item lists.
PyObject* unpackCounted(PyObject* itemFormat) {
    int32_t count;
    if (sharedPop().PopInt(count) < 0) return failed();
    PyObject* result = PyList_New(0);
    if (!result) return failed();
    // Every element that reads anything takes at least a byte, so a larger count cannot be
    // satisfied; refusing it early keeps a hostile count from building millions of empty items.
    if (count > sharedPop().Remaining()) return failed(result);
    // A negative count passes the test above and runs no iteration, so the result is an empty
    // list; loadsList fails on a negative count instead.
    for (int32_t i = 0; i < count; ++i) {
        PyObject* item = PyUnPack(itemFormat);
        if (!item) return failed(result);
        int rc = PyList_Append(result, item);
        // PyList_Append takes its own reference, unlike the SET_ITEM macros, so this one is
        // dropped whether or not the append worked.
        Py_DECREF(item);
        if (rc != 0) return failed(result);
    }
    return result;
}

// The Python type of the format selects the branch before its value does: the int 4 reads an
// integer while the float 4.0 reads a float. The content of a string format is ignored. An
// unsupported format fails without moving the read position.
PyObject* unpackOne(PyObject* format) {
    CPacketPop& pop = sharedPop();
    if (PyLong_Check(format)) {
        int overflow = 0;
        long kind = PyLong_AsLongAndOverflow(format, &overflow);
        if (overflow || (kind == -1 && PyErr_Occurred())) return failed();
        switch (kind) {
            case 1: {
                uint8_t v;
                if (pop.PopUChar(v) < 0) return nullptr;
                return PyLong_FromLong(v);
            }
            case 2: {
                int16_t v;
                if (pop.PopShort(v) < 0) return nullptr;
                return PyLong_FromLong(v);
            }
            case 4: {
                int32_t v;
                if (pop.PopInt(v) < 0) return nullptr;
                return PyLong_FromLong(v);
            }
            case 8: {
                uint64_t v;
                if (pop.PopInt64(v) < 0) return nullptr;
                return PyLong_FromUnsignedLongLong(v);
            }
            default:
                return nullptr;
        }
    }
    if (PyFloat_Check(format)) {
        double kind = PyFloat_AS_DOUBLE(format);
        if (kind == 4.0) {
            float v;
            if (pop.PopFloat(v) < 0) return nullptr;
            return PyFloat_FromDouble(v);
        }
        if (kind == 8.0) {
            double v;
            if (pop.PopDouble(v) < 0) return nullptr;
            return PyFloat_FromDouble(v);
        }
        return nullptr;
    }
    if (PyUnicode_Check(format) || PyBytes_Check(format)) {
        PyObject* b;
        return popBytes(&b) ? b : failed();
    }
    if (PyList_Check(format)) {
        // The marker is tested before the list is treated as a plain sequence, so -1 has its
        // special meaning only as the first entry. A lone [-1] fails, and entries after the second
        // are ignored.
        if (PyList_GET_SIZE(format) > 0 && isMinusOne(PyList_GET_ITEM(format, 0))) {
            if (PyList_GET_SIZE(format) < 2) return nullptr;
            return unpackCounted(PyList_GET_ITEM(format, 1));
        }
        return unpackSequence(format, false);
    }
    if (PyTuple_Check(format)) return unpackSequence(format, true);
    return nullptr;
}

// Declared ahead because loadsList and loadsDict call it for their elements and it calls them for
// nested containers.
PyObject* loadsOne();

PyObject* loadsList() {
    int32_t count;
    if (sharedPop().PopInt(count) < 0 || count < 0) return nullptr;
    if (count > sharedPop().Remaining()) return nullptr;  // each item needs its tag byte
    PyObject* list = PyList_New(0);
    if (!list) return failed();
    for (int32_t i = 0; i < count; ++i) {
        PyObject* item = loadsOne();
        if (!item) return failed(list);
        int rc = PyList_Append(list, item);
        Py_DECREF(item);
        if (rc != 0) return failed(list);
    }
    return list;
}

// There is no count: pairs are read until a key, a value or an insertion fails, and the pairs
// gathered so far are the result. An unknown tag byte ends the dictionary too and has been
// consumed by then, so an enclosing container goes on reading behind it.
PyObject* loadsDict() {
    PyObject* dict = PyDict_New();
    if (!dict) return failed();
    for (;;) {
        PyObject* key = loadsOne();
        if (!key) break;
        PyObject* value = loadsOne();
        if (!value) {
            Py_DECREF(key);
            break;
        }
        int rc = PyDict_SetItem(dict, key, value);
        Py_DECREF(key);
        Py_DECREF(value);
        if (rc != 0) break;  // an unhashable key ends the dictionary like an unreadable one
    }
    PyErr_Clear();
    return dict;
}

PyObject* loadsOne() {
    CPacketPop& pop = sharedPop();
    uint8_t tag;
    if (pop.PopUChar(tag) < 0) return nullptr;
    switch (tag) {
        case '0':
            Py_RETURN_NONE;
        case 'T':
            return PyLong_FromLong(1);
        case 'F':
            return PyLong_FromLong(0);
        case 'c': {
            int8_t v;
            if (pop.PopChar(v) < 0) return nullptr;
            return PyLong_FromLong(v);
        }
        case 'S': {
            int16_t v;
            if (pop.PopShort(v) < 0) return nullptr;
            return PyLong_FromLong(v);
        }
        case 'i': {
            int32_t v;
            if (pop.PopInt(v) < 0) return nullptr;
            return PyLong_FromLong(v);
        }
        case 'I': {
            uint64_t v;
            if (pop.PopInt64(v) < 0) return nullptr;
            return PyLong_FromUnsignedLongLong(v);
        }
        case 'd': {
            double v;
            if (pop.PopDouble(v) < 0) return nullptr;
            return PyFloat_FromDouble(v);
        }
        case 's': {
            PyObject* b;
            return popBytes(&b) ? b : failed();
        }
        case '[':
        case '{': {
            // Only containers recurse, so scalars skip the depth check. Hitting the limit counts
            // as an unreadable value: it fails an enclosing list but merely ends an enclosing
            // dictionary.
            if (Py_EnterRecursiveCall(" while decoding a tagged value")) return failed();
            PyObject* r = tag == '[' ? loadsList() : loadsDict();
            Py_LeaveRecursiveCall();
            return r;
        }
        default:
            return nullptr;
    }
}

}  // namespace

PyObject* PyUnPack(PyObject* format) {
    // Each nested format passes through here, so this one check bounds unpackSequence and
    // unpackCounted as well.
    if (Py_EnterRecursiveCall(" while decoding a packet")) return failed();
    PyObject* r = unpackOne(format);
    Py_LeaveRecursiveCall();
    if (!r) PyErr_Clear();
    return r;
}

PyObject* UnPackWithFormatList(PyObject* list) {
    if (!PyList_Check(list)) return nullptr;
    return PyUnPack(list);
}

PyObject* UnPackMarshalLoads() {
    PyObject* r = loadsOne();
    if (!r) PyErr_Clear();
    return r;
}

PyObject* UnpackMsgData(const uint8_t* data, int size, PyObject* format) {
    // The format is checked before the shared reader is pointed at the new data, so a call without
    // a list leaves the reader as it was.
    if (!format || !PyList_Check(format)) Py_RETURN_NONE;
    sharedPop().Init(data, size);
    PyObject* r = UnPackWithFormatList(format);
    if (!r) Py_RETURN_NONE;
    return r;
}

PyObject* MarshalLoads(const uint8_t* data, int size) {
    sharedPop().Init(data, size);
    PyObject* r = UnPackMarshalLoads();
    if (!r) PyErr_SetString(PyExc_ValueError, "LuaMarshalLoads: bad data");
    return r;
}
