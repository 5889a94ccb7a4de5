// PySproto: the pysproto module: schema and type objects over a loaded SprotoSchema, and the codec
// that goes straight between Python values and the wire (no intermediate tree), zero packing.
//
// [SECTION] schema and type objects
// [SECTION] output buffer
// [SECTION] encoder
// [SECTION] decoder
// [SECTION] module functions
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "net/PySproto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "net/SprotoSchema.h"
#include "net/ZeroPack.h"
#include "pack/PackFileApi.h"
#include "pack/ScriptPack.h"
#include "script/PyRefDoc.h"

namespace {

// Created by PySproto_Error. The encoder and decoder use it directly, which works because module
// initialisation creates it before scripts can call them.
PyObject* s_error = nullptr;

// ---------------------------------------------------------------------------------------------
// [SECTION] schema and type objects

struct SchemaObject {
    // Owns the schema and both name tables. The tables run parallel to schema->types and its
    // fields, so one index serves for the schema entry and its Python string.
    PyObject_HEAD SprotoSchema* schema;
    std::vector<std::vector<PyObject*>>* fieldNames;  // interned, per type and field
    std::vector<PyObject*>* typeNames;
};

struct TypeObject {
    // Keeps the schema alive for as long as a type refers to it, so a script may drop its schema
    // and go on encoding with the type.
    PyObject_HEAD SchemaObject* owner;  // strong reference
    int index;
};

void schemaDealloc(PyObject* self) {
    SchemaObject* s = reinterpret_cast<SchemaObject*>(self);
    // The name tables hold one reference per string, so the strings are released before the
    // vectors. Entries can be null when newSchema gave up halfway, hence Py_XDECREF.
    if (s->fieldNames)
        for (auto& names : *s->fieldNames)
            for (PyObject* n : names) Py_XDECREF(n);
    if (s->typeNames)
        for (PyObject* n : *s->typeNames) Py_XDECREF(n);
    delete s->fieldNames;
    delete s->typeNames;
    delete s->schema;
    Py_TYPE(self)->tp_free(self);
}

void typeDealloc(PyObject* self) {
    TypeObject* t = reinterpret_cast<TypeObject*>(self);
    // This can be the last reference to the schema, in which case schemaDealloc runs from here.
    Py_XDECREF(reinterpret_cast<PyObject*>(t->owner));
    Py_TYPE(self)->tp_free(self);
}

PyObject* typeRepr(PyObject* self) {
    TypeObject* t = reinterpret_cast<TypeObject*>(self);
    return PyUnicode_FromFormat("<pysproto.Type %U>", (*t->owner->typeNames)[static_cast<size_t>(t->index)]);
}

PyTypeObject s_SchemaType;  // filled in by readyTypes; live for the process
PyTypeObject s_TypeType;

bool readyTypes() {
    // Set only after both types are ready, so a failed attempt is repeated by the next call. The
    // functions that use the types call this first, and later calls return at once.
    static bool ready = false;
    if (ready) return true;
    // The type objects are static and start out zeroed. The reference held here from the start
    // keeps their count from reaching zero, as they must never be deallocated.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&s_SchemaType), 1);
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&s_TypeType), 1);
    s_SchemaType.tp_name = "pysproto.Schema";
    s_TypeType.tp_name = "pysproto.Type";
    s_SchemaType.tp_basicsize = sizeof(SchemaObject);
    s_SchemaType.tp_dealloc = schemaDealloc;
    // No tp_new is set, and a static type directly under object does not inherit one, so scripts
    // cannot create an empty Schema or Type; instances come from newSchema and newType.
    s_SchemaType.tp_flags = Py_TPFLAGS_DEFAULT;
    s_SchemaType.tp_doc = "A loaded sproto schema (sproto_create, sproto_create_file).";
    s_TypeType.tp_basicsize = sizeof(TypeObject);
    s_TypeType.tp_dealloc = typeDealloc;
    s_TypeType.tp_repr = typeRepr;
    s_TypeType.tp_flags = Py_TPFLAGS_DEFAULT;
    s_TypeType.tp_doc = "One message type of a sproto schema (sproto_type).";
    if (PyType_Ready(&s_SchemaType) < 0 || PyType_Ready(&s_TypeType) < 0) return false;
    ready = true;
    return true;
}

PyObject* newSchema(const void* data, size_t size) {
    if (!readyTypes()) return nullptr;
    // Until the Python object exists, the schema is a plain heap object that each error path must
    // delete. Once stored in s->schema it belongs to the object, and releasing the object is
    // enough.
    SprotoSchema* schema = new SprotoSchema();
    std::string err;
    if (!schema->Load(data, size, &err)) {
        delete schema;
        PyErr_Format(PySproto_Error(), "bad schema bundle: %s", err.c_str());
        return nullptr;
    }
    SchemaObject* s = PyObject_New(SchemaObject, &s_SchemaType);
    if (!s) {
        delete schema;
        return nullptr;
    }
    s->schema = schema;
    // PyObject_New allocates without running C++ constructors, which is why the members are plain
    // pointers filled in by hand. All three must be set before the object can be released.
    s->fieldNames = new std::vector<std::vector<PyObject*>>(schema->types.size());
    s->typeNames = new std::vector<PyObject*>(schema->types.size(), nullptr);
    for (size_t i = 0; i < schema->types.size(); ++i) {
        const SprotoType& t = schema->types[i];
        (*s->typeNames)[i] = PyUnicode_DecodeUTF8(t.name.data(), static_cast<Py_ssize_t>(t.name.size()), "replace");
        // The slots are null before any string is made, so schemaDealloc can cope with a table
        // that is only partly filled.
        auto& names = (*s->fieldNames)[i];
        names.assign(t.fields.size(), nullptr);
        for (size_t j = 0; j < t.fields.size(); ++j) {
            PyObject* n = PyUnicode_DecodeUTF8(t.fields[j].name.data(),
                                               static_cast<Py_ssize_t>(t.fields[j].name.size()), "replace");
            // Interned names let dictionary lookups usually succeed on pointer equality, since
            // keys written as literals in scripts are commonly interned too. The call may replace
            // n by an existing equal string, so n is stored only afterwards.
            if (n) PyUnicode_InternInPlace(&n);
            names[j] = n;
        }
    }
    // Failures are looked for once the tables are complete. A null entry must not survive, because
    // the encoder, the decoder and typeRepr use the names without checking them.
    for (size_t i = 0; i < schema->types.size(); ++i) {
        bool ok = (*s->typeNames)[i] != nullptr;
        for (PyObject* n : (*s->fieldNames)[i]) ok = ok && n;
        if (!ok) {
            Py_DECREF(reinterpret_cast<PyObject*>(s));
            return nullptr;
        }
    }
    return reinterpret_cast<PyObject*>(s);
}

PyObject* newType(SchemaObject* owner, int index) {
    // A negative index means there is no such type, as with a protocol that lacks a request or a
    // response; the script then sees None. Null is left to mean a failed allocation.
    if (index < 0) Py_RETURN_NONE;
    TypeObject* t = PyObject_New(TypeObject, &s_TypeType);
    if (!t) return nullptr;
    Py_INCREF(reinterpret_cast<PyObject*>(owner));
    t->owner = owner;
    t->index = index;
    return reinterpret_cast<PyObject*>(t);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] output buffer

// A growable byte buffer; positions stay valid across growth (callers keep offsets, not pointers).
class Buffer {
public:
    // Writing takes three steps: grow ensures the capacity, take moves the end, and put32, put16,
    // put64 or at fill the bytes. Only grow can fail. The other calls check no bounds, so skipping
    // grow would write past the allocation.
    ~Buffer() { std::free(m_pData); }
    size_t size() const { return m_nSize; }
    // The pointer is good only until the next grow, which may move the block.
    uint8_t* at(size_t pos) { return m_pData + pos; }
    bool grow(size_t more) {
        // Leaves the size alone and only ensures room behind it. Capacity starts at 256 and
        // doubles: with 250 bytes in use, a request for 12 needs 262 and gives a capacity of 512.
        if (m_nSize + more <= m_nCapacity) return true;
        size_t cap = m_nCapacity ? m_nCapacity : 256;
        while (cap < m_nSize + more) cap *= 2;
        void* p = std::realloc(m_pData, cap);
        // A failed realloc leaves the old block valid, so m_pData is replaced only on success and
        // the destructor still frees the right pointer.
        if (!p) {
            PyErr_NoMemory();
            return false;
        }
        m_pData = static_cast<uint8_t*>(p);
        m_nCapacity = cap;
        return true;
    }
    // Reserves n bytes at the end; returns their offset.
    size_t take(size_t n) {
        size_t pos = m_nSize;
        m_nSize += n;
        return pos;
    }
    // Keeps the allocation, which lets the shared buffer be reused without allocating again. It
    // only shortens; nothing here fills bytes if n were beyond the current size.
    void truncate(size_t n) { m_nSize = n; }
    // Bytes are stored one by one, lowest first, so the wire is little-endian on any host and pos
    // needs no alignment.
    void put32(size_t pos, uint32_t v) {
        uint8_t* p = m_pData + pos;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
    void put16(size_t pos, uint32_t v) {
        m_pData[pos] = static_cast<uint8_t>(v);
        m_pData[pos + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put64(size_t pos, uint64_t v) {
        put32(pos, static_cast<uint32_t>(v));
        put32(pos + 4, static_cast<uint32_t>(v >> 32));
    }

private:
    uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
};

inline uint32_t get32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit. The caller must have checked that four bytes are
    // there.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get64(const uint8_t* p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }

const char* typeName(PyObject* v) { return Py_TYPE(v)->tp_name; }

// ---------------------------------------------------------------------------------------------
// [SECTION] encoder

class Encoder {
public:
    // Holds references only: the schema object and the buffer must outlive the encoder. On failure
    // the buffer keeps a partial message, which the caller has to discard.
    Encoder(SchemaObject* s, Buffer& out) : m_pOwner(s), m_Schema(*s->schema), m_Out(out) {}

    // Appends the encoding of `dict` as type `ti`.
    bool structFromDict(int ti, PyObject* dict, int depth) {
        // Checked here because this is also the entry for the top-level value, which comes from
        // the script unchecked. The getter handed on below turns a field index into a dictionary
        // lookup by the prepared name; a null without an exception means the key is absent.
        if (!PyDict_Check(dict)) return failType(ti, nullptr, "dict", dict);
        const std::vector<PyObject*>& names = (*m_pOwner->fieldNames)[static_cast<size_t>(ti)];
        return encodeStruct(ti, depth, [&](size_t i, PyObject** v) {
            *v = PyDict_GetItemWithError(dict, names[i]);
            return *v || !PyErr_Occurred();
        });
    }

private:
    SchemaObject* m_pOwner;
    const SprotoSchema& m_Schema;
    Buffer& m_Out;
    // A member rather than a local so that its allocation is reused by later integer arrays of the
    // same message. Integer arrays do not nest, so one is enough.
    std::vector<int64_t> m_vInts;  // integer array staging

    bool fail(int ti, const SprotoField* f, const char* what) {
        const SprotoType& t = m_Schema.types[static_cast<size_t>(ti)];
        // The message names type and field so a script error can be located within a large value.
        // The result is always false, which lets callers return the call itself.
        if (f) PyErr_Format(s_error, "sproto_encode %s.%s: %s", t.name.c_str(), f->name.c_str(), what);
        else PyErr_Format(s_error, "sproto_encode %s: %s", t.name.c_str(), what);
        return false;
    }
    bool failType(int ti, const SprotoField* f, const char* want, PyObject* got) {
        std::string msg = std::string(want) + " expected, got " + typeName(got);
        return fail(ti, f, msg.c_str());
    }

    // Reads an integer value (ints; floats with no fraction); applies the fixed-point scale.
    bool integer(int ti, const SprotoField& f, PyObject* v, int64_t* out) {
        // Fixed-point fields accept ints and floats and store the scaled value as an integer. With
        // a scale of 100, 3.14 becomes 314 and -0.125 becomes -13, and the decoder divides by the
        // same scale.
        if (f.IsDecimal()) {
            double d = 0;
            if (PyFloat_Check(v)) d = PyFloat_AS_DOUBLE(v);
            else if (PyLong_Check(v)) {
                d = PyLong_AsDouble(v);
                // -1.0 is also a legal result, so the pending exception tells the two apart. It is
                // swapped for the module's own error, which names the field.
                if (d == -1.0 && PyErr_Occurred()) {
                    PyErr_Clear();
                    return fail(ti, &f, "integer out of range");
                }
            } else return failType(ti, &f, "number", v);
            double r = std::round(d * f.scale);  // halves away from zero
            // The upper bound is exclusive because 2^63 is exactly representable as a double while
            // 2^63 - 1 is not. Writing the test as a negated range also rejects NaN, for which
            // both comparisons are false; converting such a value to int64_t would be undefined.
            if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
                return fail(ti, &f, "integer out of range");
            *out = static_cast<int64_t>(r);
            return true;
        }
        if (PyLong_Check(v)) {
            int overflow = 0;
            long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
            if (overflow) return fail(ti, &f, "integer out of range");
            if (x == -1 && PyErr_Occurred()) return false;
            *out = x;
            return true;
        }
        if (PyFloat_Check(v)) {
            double d = PyFloat_AS_DOUBLE(v);
            // NaN differs from itself and so fails here as a non-integer. An infinity equals its
            // own floor and is caught by the range test below.
            if (d != std::floor(d)) return failType(ti, &f, "integer", v);
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
                return fail(ti, &f, "integer out of range");
            *out = static_cast<int64_t>(d);
            return true;
        }
        return failType(ti, &f, "integer", v);
    }

    bool number(int ti, const SprotoField& f, PyObject* v, double* out) {
        if (PyFloat_Check(v)) {
            *out = PyFloat_AS_DOUBLE(v);
            return true;
        }
        // Ints are accepted for a double field and rounded to the nearest double; one beyond the
        // double range raises in PyLong_AsDouble and is reported as this field's error.
        if (PyLong_Check(v)) {
            *out = PyLong_AsDouble(v);
            if (*out == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
                return fail(ti, &f, "number out of range");
            }
            return true;
        }
        return failType(ti, &f, "float", v);
    }

    bool boolean(int ti, const SprotoField& f, PyObject* v, bool* out) {
        if (v == Py_True || v == Py_False) {
            *out = v == Py_True;
            return true;
        }
        if (PyLong_Check(v)) {
            int overflow = 0;
            long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
            *out = overflow != 0 || x != 0;
            return true;
        }
        return failType(ti, &f, "bool", v);
    }

    // The bytes of a string (str as UTF-8, or bytes) or of a binary value (any bytes-like).
    bool text(int ti, const SprotoField& f, PyObject* v, const char** data, Py_ssize_t* n, Py_buffer* view) {
        // A null obj tells the caller that no buffer is held. The caller must release the view
        // when obj is set, and must keep v alive while it uses *data, which points into the object
        // itself.
        view->obj = nullptr;
        if (PyUnicode_Check(v)) {
            if (f.IsBinary()) return failType(ti, &f, "bytes", v);
            *data = PyUnicode_AsUTF8AndSize(v, n);
            // A str can hold lone surrogates, which have no UTF-8 form. The Python exception is
            // replaced by one that names the field.
            if (!*data) {
                PyErr_Clear();
                return fail(ti, &f, "text not encodable as UTF-8");
            }
            return true;
        }
        // Bytes are accepted for text fields as well and written as they are, without a UTF-8
        // check.
        if (PyBytes_Check(v)) {
            *data = PyBytes_AS_STRING(v);
            *n = PyBytes_GET_SIZE(v);
            return true;
        }
        if (f.IsBinary() && PyObject_CheckBuffer(v)) {
            if (PyObject_GetBuffer(v, view, PyBUF_SIMPLE) != 0) return false;
            *data = static_cast<const char*>(view->buf);
            *n = view->len;
            return true;
        }
        return failType(ti, &f, f.IsBinary() ? "bytes" : "str", v);
    }

    bool appendBytes(const void* p, size_t n) {
        // Two failures with different errors share this exit: an oversized value still needs its
        // exception set, whereas grow has already set MemoryError. The size test comes first, so 4
        // + n is never computed for an oversized n.
        if (n > 0x7FFFFFF0u || !m_Out.grow(4 + n))
            return n > 0x7FFFFFF0u ? (PyErr_SetString(s_error, "sproto_encode: value too large"), false) : false;
        size_t pos = m_Out.take(4 + n);
        m_Out.put32(pos, static_cast<uint32_t>(n));
        if (n) std::memcpy(m_Out.at(pos + 4), p, n);
        return true;
    }

    // A nested struct as a chunk: length placeholder, the struct, the length.
    template <class Get>
    bool structChunk(int ti, int depth, Get get) {
        if (!m_Out.grow(4)) return false;
        // An offset is kept, not a pointer, since encoding the struct may move the buffer.
        size_t pos = m_Out.take(4);
        if (!encodeStruct(ti, depth, get)) return false;
        // The length can be taken only now, because encodeStruct first reserves a header of the
        // largest size and shrinks it when it ends. The 4 leaves out the length field itself.
        m_Out.put32(pos, static_cast<uint32_t>(m_Out.size() - pos - 4));
        return true;
    }

    bool structChunkFromDict(int ti, PyObject* dict, int depth) {
        if (!m_Out.grow(4)) return false;
        size_t pos = m_Out.take(4);
        if (!structFromDict(ti, dict, depth)) return false;
        m_Out.put32(pos, static_cast<uint32_t>(m_Out.size() - pos - 4));
        return true;
    }

    // One struct. get(i, &value) gives field i's value (borrowed; null when absent) or false on
    // an error already set.
    template <class Get>
    bool encodeStruct(int ti, int depth, Get get) {
        // The top-level struct has depth 0 and each nested one adds 1. A dictionary that contains
        // itself would otherwise recurse until the stack ran out.
        if (depth > SPROTO_MAX_DEPTH) return fail(ti, nullptr, "nesting too deep (a cycle?)");
        const SprotoType& t = m_Schema.types[static_cast<size_t>(ti)];
        // The number of field words is not known until the fields have been visited, so room for
        // maxn of them is reserved after the 2-byte count and data chunks are appended behind it.
        // This relies on the schema's maxn covering the gap words too.
        size_t header = 2 + 2 * static_cast<size_t>(t.maxn);
        if (!m_Out.grow(header)) return false;
        size_t base = m_Out.take(header);
        size_t dataStart = m_Out.size();
        int words = 0, last = -1;
        // Fields must be in ascending tag order: the gap below is computed from the previous tag,
        // and the decoder walks the same list forwards only.
        for (size_t i = 0; i < t.fields.size(); ++i) {
            const SprotoField& f = t.fields[i];
            PyObject* v = nullptr;
            if (!get(i, &v)) return false;
            // None is the same as a missing key: the field is left out of the message and will not
            // appear in the decoded dictionary.
            if (!v || v == Py_None) continue;
            // A word of 0 tells the decoder to take the field's value from the next data chunk. It
            // stays 0 for the branches that append a chunk, among them arrays, where even an empty
            // one writes a zero length and so stays distinct from an absent field.
            uint32_t word = 0;
            if (f.array) {
                if (!arrayValue(ti, f, v, depth)) return false;
            } else {
                switch (f.type) {
                    case SPROTO_INTEGER: {
                        int64_t x;
                        if (!integer(ti, f, v, &x)) return false;
                        // Small values travel inside the field word as (x + 1) * 2: 5 becomes 12,
                        // and the decoder gets it back as 12 / 2 - 1. The largest, 0x7FFE, becomes
                        // 0xFFFE; one more would not fit 16 bits. The added 1 keeps the value 0
                        // apart from the data marker, and the even result keeps it apart from a
                        // gap word.
                        if (x >= 0 && x <= 0x7FFE) {
                            word = static_cast<uint32_t>((x + 1) * 2);
                        } else {
                            // Negative values always take this path. Four bytes are enough for the
                            // int32_t range, as the decoder sign-extends them; 70000 takes an
                            // 8-byte chunk in all, 5000000000 one of 12.
                            bool small = x >= INT32_MIN && x <= INT32_MAX;
                            if (!m_Out.grow(12)) return false;
                            size_t pos = m_Out.take(small ? 8 : 12);
                            m_Out.put32(pos, small ? 4 : 8);
                            if (small) m_Out.put32(pos + 4, static_cast<uint32_t>(x));
                            else m_Out.put64(pos + 4, static_cast<uint64_t>(x));
                        }
                        break;
                    }
                    case SPROTO_BOOLEAN: {
                        bool b = false;
                        if (!boolean(ti, f, v, &b)) return false;
                        // The same inline form as for integers, with true as 1 and false as 0: (1
                        // + 1) * 2 and (0 + 1) * 2.
                        word = b ? 4 : 2;
                        break;
                    }
                    case SPROTO_DOUBLE: {
                        double d = 0;
                        if (!number(ti, f, v, &d)) return false;
                        uint64_t u;
                        // Copies the bit pattern, so the double can be written through put64 in
                        // the wire's byte order without breaking aliasing rules.
                        std::memcpy(&u, &d, 8);
                        if (!m_Out.grow(12)) return false;
                        size_t pos = m_Out.take(12);
                        m_Out.put32(pos, 8);
                        m_Out.put64(pos + 4, u);
                        break;
                    }
                    case SPROTO_STRING: {
                        const char* p = nullptr;
                        Py_ssize_t n;
                        Py_buffer view;
                        if (!text(ti, f, v, &p, &n, &view)) return false;
                        bool ok = appendBytes(p, static_cast<size_t>(n));
                        // Released before the result is looked at, so an exporter such as a
                        // bytearray is not left locked when appending fails.
                        if (view.obj) PyBuffer_Release(&view);
                        if (!ok) return false;
                        break;
                    }
                    case SPROTO_STRUCT:
                        if (!PyDict_Check(v)) return failType(ti, &f, "dict", v);
                        if (!structChunkFromDict(f.subtype, v, depth + 1)) return false;
                        break;
                }
            }
            // Skipped tags are written as one odd word. If the first field present has tag 3, the
            // gap is 3 and the word is 5; the decoder adds (5 + 1) / 2 = 3 to its starting tag of
            // -1, reaching 2, and the next field word brings it to 3.
            int gap = f.tag - last - 1;
            if (gap > 0)
                m_Out.put16(base + 2 + 2 * static_cast<size_t>(words++), static_cast<uint32_t>((gap - 1) * 2 + 1));
            m_Out.put16(base + 2 + 2 * static_cast<size_t>(words++), word);
            last = f.tag;
        }
        // The count covers gap words as well as field words.
        m_Out.put16(base, static_cast<uint32_t>(words));
        size_t used = 2 + 2 * static_cast<size_t>(words);
        // Closes the unused part of the reserved header. With maxn 5 the header took 12 bytes; if
        // 3 words were written, 8 are used and the data moves down by 4. The regions can overlap,
        // hence memmove.
        if (used < header) {
            size_t dataSize = m_Out.size() - dataStart;
            std::memmove(m_Out.at(base + used), m_Out.at(dataStart), dataSize);
            m_Out.truncate(base + used + dataSize);
        }
        return true;
    }

    // Values of an array field: a list or tuple (a dict for the map forms).
    bool arrayValue(int ti, const SprotoField& f, PyObject* v, int depth) {
        // A keyed array may be given as a dictionary or as a plain list of elements; the two-field
        // map form accepts only a dictionary.
        if (f.type == SPROTO_STRUCT && f.key >= 0 && PyDict_Check(v)) return mapValue(ti, f, v, depth);
        if (f.map) return failType(ti, &f, "dict", v);
        if (!PyList_Check(v) && !PyTuple_Check(v)) return failType(ti, &f, "list", v);
        // Keep the sequence alive: converting an item never runs script code, but be safe.
        Py_INCREF(v);
        bool ok = arrayItems(ti, f, v, depth);
        Py_DECREF(v);
        return ok;
    }

    bool arrayItems(int ti, const SprotoField& f, PyObject* seq, int depth) {
        // The PySequence_Fast macros read the list or tuple directly and are valid here only
        // because arrayValue has checked the type. The items are borrowed references.
        Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
        PyObject** items = PySequence_Fast_ITEMS(seq);
        if (!m_Out.grow(4)) return false;
        // The array's total length goes here once its contents are written. If n is 0, nothing
        // follows and the length is 0, without even an element-width byte.
        size_t lenPos = m_Out.take(4);
        size_t start = m_Out.size();
        if (n > 0) {
            switch (f.type) {
                case SPROTO_INTEGER: {
                    m_vInts.clear();
                    bool wide = false;
                    for (Py_ssize_t i = 0; i < n; ++i) {
                        int64_t x;
                        if (items[i] == Py_None) return failType(ti, &f, "integer", items[i]);
                        if (!integer(ti, f, items[i], &x)) return false;
                        // One element width serves the whole array, so all values are converted
                        // before any is written. [1, 2, 3] takes a width byte of 4 and 12 bytes;
                        // with 5000000000 among them each element takes 8.
                        wide = wide || x < INT32_MIN || x > INT32_MAX;
                        m_vInts.push_back(x);
                    }
                    size_t w = wide ? 8 : 4;
                    if (!m_Out.grow(1 + w * static_cast<size_t>(n))) return false;
                    size_t pos = m_Out.take(1 + w * static_cast<size_t>(n));
                    *m_Out.at(pos++) = static_cast<uint8_t>(w);
                    for (int64_t x : m_vInts) {
                        if (wide) m_Out.put64(pos, static_cast<uint64_t>(x));
                        else m_Out.put32(pos, static_cast<uint32_t>(x));
                        pos += w;
                    }
                    break;
                }
                case SPROTO_BOOLEAN: {
                    // One byte per element and no width byte. The space is taken before the values
                    // are checked; a bad element fails the whole encode, so the unwritten bytes
                    // are never returned.
                    if (!m_Out.grow(static_cast<size_t>(n))) return false;
                    size_t pos = m_Out.take(static_cast<size_t>(n));
                    for (Py_ssize_t i = 0; i < n; ++i) {
                        bool b = false;
                        if (!boolean(ti, f, items[i], &b)) return false;
                        *m_Out.at(pos + static_cast<size_t>(i)) = b ? 1 : 0;
                    }
                    break;
                }
                case SPROTO_DOUBLE: {
                    if (!m_Out.grow(1 + 8 * static_cast<size_t>(n))) return false;
                    size_t pos = m_Out.take(1 + 8 * static_cast<size_t>(n));
                    *m_Out.at(pos++) = 8;
                    for (Py_ssize_t i = 0; i < n; ++i, pos += 8) {
                        double d = 0;
                        if (!number(ti, f, items[i], &d)) return false;
                        uint64_t u;
                        std::memcpy(&u, &d, 8);
                        m_Out.put64(pos, u);
                    }
                    break;
                }
                case SPROTO_STRING:
                    for (Py_ssize_t i = 0; i < n; ++i) {
                        const char* p = nullptr;
                        Py_ssize_t len;
                        Py_buffer view;
                        if (!text(ti, f, items[i], &p, &len, &view)) return false;
                        bool ok = appendBytes(p, static_cast<size_t>(len));
                        if (view.obj) PyBuffer_Release(&view);
                        if (!ok) return false;
                    }
                    break;
                case SPROTO_STRUCT:
                    for (Py_ssize_t i = 0; i < n; ++i) {
                        if (!PyDict_Check(items[i])) return failType(ti, &f, "dict", items[i]);
                        if (!structChunkFromDict(f.subtype, items[i], depth + 1)) return false;
                    }
                    break;
            }
        }
        // Checked once at the end, over the length prefixes and the contents together, so that the
        // cast to 32 bits below cannot lose anything.
        if (m_Out.size() - start > 0x7FFFFFF0u) return fail(ti, &f, "value too large");
        m_Out.put32(lenPos, static_cast<uint32_t>(m_Out.size() - start));
        return true;
    }

    // *T(key) from {key: element} and *T() from {first: second}, in the dict's order.
    bool mapValue(int ti, const SprotoField& f, PyObject* dict, int depth) {
        const SprotoType& sub = m_Schema.types[static_cast<size_t>(f.subtype)];
        const std::vector<PyObject*>& names = (*m_pOwner->fieldNames)[static_cast<size_t>(f.subtype)];
        // f.key is a tag and not an index, so it is translated into a position in the element
        // type's field list. The schema has to guarantee that the field exists, because the result
        // is used as an index unchecked.
        int keyIndex = sub.FieldIndexByTag(f.key);
        if (!m_Out.grow(4)) return false;
        size_t lenPos = m_Out.take(4);
        size_t start = m_Out.size();
        Py_INCREF(dict);
        Py_ssize_t pos = 0;
        PyObject *k, *v;
        bool ok = true;
        while (ok && PyDict_Next(dict, &pos, &k, &v)) {
            // PyDict_Next lends its references, and comparing keys below can run script code, so
            // both are held until the entry is finished.
            Py_INCREF(k);
            Py_INCREF(v);
            if (f.map) {
                // encodeStruct would silently leave out a None, and the decoder refuses a map
                // entry that has no value, so it is reported here.
                if (v == Py_None) ok = fail(ti, &f, "a map entry without its value");
                else
                    ok = structChunk(f.subtype, depth + 1, [&](size_t i, PyObject** out) {
                        *out = i == 0 ? k : v;
                        return true;
                    });
            } else if (!PyDict_Check(v)) {
                ok = failType(ti, &f, "dict", v);
            } else {
                // The element's key field is the dict's key when the element leaves it out.
                PyObject* own = PyDict_GetItemWithError(v, names[static_cast<size_t>(keyIndex)]);
                // A key that is absent, None or the very same object needs no comparison.
                // Otherwise both must be equal: {7: {"id": 8}} with id as the key field is
                // refused, because only one of the two could be written.
                if (!own && PyErr_Occurred()) ok = false;
                else if (own && own != Py_None && own != k) {
                    int same = PyObject_RichCompareBool(own, k, Py_EQ);
                    if (same < 0) ok = false;
                    else if (!same) ok = fail(ti, &f, "a map key differs from its element's key field");
                }
                if (ok)
                    ok = structChunk(f.subtype, depth + 1, [&](size_t i, PyObject** out) {
                        // The dictionary's key is written whatever the element holds, so the
                        // element itself need not repeat it and is not modified.
                        if (static_cast<int>(i) == keyIndex) {
                            *out = k;
                            return true;
                        }
                        *out = PyDict_GetItemWithError(v, names[i]);
                        return *out || !PyErr_Occurred();
                    });
            }
            Py_DECREF(k);
            Py_DECREF(v);
        }
        Py_DECREF(dict);
        if (!ok) return false;
        if (m_Out.size() - start > 0x7FFFFFF0u) return fail(ti, &f, "value too large");
        m_Out.put32(lenPos, static_cast<uint32_t>(m_Out.size() - start));
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] decoder

class Decoder {
public:
    explicit Decoder(SchemaObject* s) : m_pOwner(s), m_Schema(*s->schema) {}

    // Decodes type ti from data; *used = bytes the struct took. New reference, or null with the
    // error set.
    PyObject* decodeStruct(int ti, const uint8_t* data, size_t size, size_t* used, int depth) {
        const SprotoType& t = m_Schema.types[static_cast<size_t>(ti)];
        // The limit is the encoder's, with depth counted in the same way, so nesting the encoder
        // accepts is accepted here.
        if (depth > SPROTO_MAX_DEPTH) return fail(ti, nullptr, "nesting too deep");
        if (size < 2) return fail(ti, nullptr, "truncated header");
        // The words are little-endian, and the data chunks begin right behind the last of them.
        // From the check below on, dataPos never exceeds size, which keeps the unsigned
        // subtractions from wrapping.
        unsigned count = data[0] | (data[1] << 8);
        size_t dataPos = 2 + 2 * static_cast<size_t>(count);
        if (dataPos > size) return fail(ti, nullptr, "truncated field words");
        PyObject* dict = _PyDict_NewPresized(static_cast<Py_ssize_t>(t.fields.size()));
        if (!dict) return nullptr;
        const std::vector<PyObject*>& names = (*m_pOwner->fieldNames)[static_cast<size_t>(ti)];
        size_t fi = 0, nf = t.fields.size();
        // Starts at -1 so that the first field word, which adds 1, stands for tag 0.
        long tag = -1;
        for (unsigned i = 0; i < count; ++i) {
            unsigned w = data[2 + 2 * i] | (data[3 + 2 * i] << 8);
            if (w & 1) {
                // An odd word carries no value and only moves the tag ahead. A word of 1 skips one
                // tag and a word of 5 skips three.
                tag += (w + 1) / 2;
                continue;
            }
            ++tag;
            const uint8_t* chunk = nullptr;
            uint32_t chunkSize = 0;
            if (w == 0) {
                if (size - dataPos < 4) {
                    Py_DECREF(dict);
                    return fail(ti, nullptr, "truncated data chunk");
                }
                chunkSize = get32(data + dataPos);
                // Compared by subtraction, because adding a length near 2^32 to dataPos could wrap
                // where size_t has 32 bits.
                if (chunkSize > size - dataPos - 4) {
                    Py_DECREF(dict);
                    return fail(ti, nullptr, "data chunk longer than the message");
                }
                // Not null even for a zero length, so an empty string is still told apart from an
                // inline value when chunk is tested below.
                chunk = data + dataPos + 4;
                dataPos += 4 + static_cast<size_t>(chunkSize);
            }
            while (fi < nf && t.fields[fi].tag < tag) ++fi;
            // An unknown tag is passed over only after its chunk has been stepped across, so the
            // following fields still find their own data. Tags only rise, so fi never has to go
            // back.
            if (fi == nf || t.fields[fi].tag != tag) continue;  // a newer peer's field
            const SprotoField& f = t.fields[fi];
            PyObject* v = chunk ? chunkValue(ti, f, chunk, chunkSize, depth) : inlineValue(ti, f, w / 2 - 1);
            if (!v || PyDict_SetItem(dict, names[fi], v) < 0) {
                Py_XDECREF(v);
                Py_DECREF(dict);
                return nullptr;
            }
            // PyDict_SetItem has taken its own reference. A null v leaves on the error path above
            // with the exception already set by whichever function failed.
            Py_DECREF(v);
        }
        *used = dataPos;
        return dict;
    }

private:
    SchemaObject* m_pOwner;
    const SprotoSchema& m_Schema;

    PyObject* fail(int ti, const SprotoField* f, const char* what) {
        const SprotoType& t = m_Schema.types[static_cast<size_t>(ti)];
        if (f) PyErr_Format(s_error, "sproto_decode %s.%s: %s", t.name.c_str(), f->name.c_str(), what);
        else PyErr_Format(s_error, "sproto_decode %s: %s", t.name.c_str(), what);
        return nullptr;
    }

    PyObject* inlineValue(int ti, const SprotoField& f, unsigned v) {
        // The encoder always writes arrays as a chunk, so a small value here means that the two
        // sides disagree about the field's type.
        if (f.array) return fail(ti, &f, "an array written as an inline value");
        switch (f.type) {
            case SPROTO_INTEGER:
                // Undoes the encoder's scaling: with a scale of 100 the word value 314 gives 3.14.
                // A fixed-point field comes back as a float even when it was encoded from an int.
                if (f.IsDecimal()) return PyFloat_FromDouble(static_cast<double>(v) / f.scale);
                return PyLong_FromUnsignedLong(v);
            case SPROTO_BOOLEAN:
                return PyBool_FromLong(v != 0);
            default:
                return fail(ti, &f, "an inline value for a field that needs data");
        }
    }

    PyObject* integerValue(const SprotoField& f, int64_t x) {
        if (f.IsDecimal()) return PyFloat_FromDouble(static_cast<double>(x) / f.scale);
        return PyLong_FromLongLong(x);
    }

    PyObject* textValue(int ti, const SprotoField& f, const uint8_t* p, uint32_t n) {
        if (f.IsBinary()) return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p), n);
        // A null error mode means strict decoding, so malformed text fails the message and is not
        // altered silently.
        PyObject* s = PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(p), n, nullptr);
        if (!s) {
            PyErr_Clear();
            return fail(ti, &f, "text is not UTF-8");
        }
        return s;
    }

    PyObject* chunkValue(int ti, const SprotoField& f, const uint8_t* p, uint32_t n, int depth) {
        if (f.array) return arrayValue(ti, f, p, n, depth);
        switch (f.type) {
            case SPROTO_INTEGER:
                // The cast to int32_t extends the sign: FF FF FF FF gives -1 and not 4294967295.
                // An 8-byte value is accepted whatever its size, also where the encoder would have
                // used 4 bytes or an inline word.
                if (n == 4) return integerValue(f, static_cast<int32_t>(get32(p)));
                if (n == 8) return integerValue(f, static_cast<int64_t>(get64(p)));
                return fail(ti, &f, "an integer of neither 4 nor 8 bytes");
            case SPROTO_DOUBLE: {
                if (n != 8) return fail(ti, &f, "a double of other than 8 bytes");
                uint64_t u = get64(p);
                double d = 0;
                std::memcpy(&d, &u, 8);
                return PyFloat_FromDouble(d);
            }
            case SPROTO_BOOLEAN:
                return fail(ti, &f, "a boolean written as data");
            case SPROTO_STRING:
                return textValue(ti, f, p, n);
            case SPROTO_STRUCT:
                return nested(ti, f, p, n, depth);
        }
        return fail(ti, &f, "unknown type");
    }

    PyObject* nested(int ti, const SprotoField& f, const uint8_t* p, uint32_t n, int depth) {
        size_t used = 0;
        PyObject* d = decodeStruct(f.subtype, p, n, &used, depth + 1);
        // Inside a chunk the length is known, so leftover bytes mean a damaged message. At the top
        // level they are allowed and reported through the byte count instead.
        if (d && used != n) {
            Py_DECREF(d);
            return fail(ti, &f, "a nested struct does not fill its chunk");
        }
        return d;
    }

    PyObject* arrayValue(int ti, const SprotoField& f, const uint8_t* p, uint32_t n, int depth) {
        // A keyed struct array decodes to a dictionary even if it was encoded from a list.
        bool asMap = f.type == SPROTO_STRUCT && f.key >= 0;
        // Must come before the cases below, which read p[0] and compute n - 1.
        if (n == 0) return asMap ? PyDict_New() : PyList_New(0);
        switch (f.type) {
            case SPROTO_INTEGER: {
                unsigned w = p[0];
                // The width is checked first, so the remainder is never taken with a zero divisor.
                // A length of 13 with width 4 gives (13 - 1) / 4 = 3 elements.
                if ((w != 4 && w != 8) || (n - 1) % w != 0) return fail(ti, &f, "bad integer array");
                Py_ssize_t count = static_cast<Py_ssize_t>((n - 1) / w);
                PyObject* list = PyList_New(count);
                if (!list) return nullptr;
                for (Py_ssize_t i = 0; i < count; ++i) {
                    const uint8_t* q = p + 1 + static_cast<size_t>(i) * w;
                    int64_t x = w == 4 ? static_cast<int32_t>(get32(q)) : static_cast<int64_t>(get64(q));
                    PyObject* v = integerValue(f, x);
                    if (!v) {
                        // The list still has null slots at this point, which its deallocation
                        // skips; the values stored so far belong to it and go with it.
                        Py_DECREF(list);
                        return nullptr;
                    }
                    PyList_SET_ITEM(list, i, v);
                }
                return list;
            }
            case SPROTO_BOOLEAN: {
                PyObject* list = PyList_New(n);
                if (!list) return nullptr;
                for (uint32_t i = 0; i < n; ++i) PyList_SET_ITEM(list, i, PyBool_FromLong(p[i] != 0));
                return list;
            }
            case SPROTO_DOUBLE: {
                if (p[0] != 8 || (n - 1) % 8 != 0) return fail(ti, &f, "bad double array");
                Py_ssize_t count = static_cast<Py_ssize_t>((n - 1) / 8);
                PyObject* list = PyList_New(count);
                if (!list) return nullptr;
                for (Py_ssize_t i = 0; i < count; ++i) {
                    uint64_t u = get64(p + 1 + 8 * static_cast<size_t>(i));
                    double d = 0;
                    std::memcpy(&d, &u, 8);
                    PyObject* v = PyFloat_FromDouble(d);
                    if (!v) {
                        Py_DECREF(list);
                        return nullptr;
                    }
                    PyList_SET_ITEM(list, i, v);
                }
                return list;
            }
            default:
                break;
        }
        // Strings and structs: each element is a 32-bit length and its bytes.
        PyObject* out = asMap ? PyDict_New() : PyList_New(0);
        if (!out) return nullptr;
        // Also serves as the switch between the two element kinds in the loop: null means strings,
        // otherwise each element is a struct of this type.
        const SprotoType* sub = f.type == SPROTO_STRUCT ? &m_Schema.types[static_cast<size_t>(f.subtype)] : nullptr;
        PyObject* keyName = nullptr;
        PyObject* valueName = nullptr;
        if (asMap) {
            const std::vector<PyObject*>& names = (*m_pOwner->fieldNames)[static_cast<size_t>(f.subtype)];
            // The key is looked up by its tag, while the value of a map entry is by convention the
            // second field of the element type.
            keyName = names[static_cast<size_t>(sub->FieldIndexByTag(f.key))];
            if (f.map) valueName = names[1];
        }
        uint32_t i = 0;
        while (i < n) {
            // i never passes n, so n - i cannot wrap. Both checks are subtractions for the same
            // reason as in decodeStruct.
            if (n - i < 4) {
                Py_DECREF(out);
                return fail(ti, &f, "truncated array element");
            }
            uint32_t len = get32(p + i);
            i += 4;
            if (len > n - i) {
                Py_DECREF(out);
                return fail(ti, &f, "array element longer than the array");
            }
            PyObject* v = sub ? nested(ti, f, p + i, len, depth) : textValue(ti, f, p + i, len);
            i += len;
            if (!v) {
                Py_DECREF(out);
                return nullptr;
            }
            int r;
            if (!asMap) {
                r = PyList_Append(out, v);
            } else {
                // Both results are borrowed from v, so v must stay until PyDict_SetItem has taken
                // its own references. In a keyed array the whole element is the value and keeps
                // its key field: {7: {"id": 7, ...}}. A repeated key replaces the earlier entry.
                PyObject* k = PyDict_GetItemWithError(v, keyName);
                PyObject* val = f.map ? PyDict_GetItemWithError(v, valueName) : v;
                if (!k || !val) {
                    Py_DECREF(v);
                    Py_DECREF(out);
                    if (PyErr_Occurred()) return nullptr;
                    return fail(ti, &f, !k ? "a map entry without its key" : "a map entry without its value");
                }
                r = PyDict_SetItem(out, k, val);
                // Raised for an unhashable key, for instance when the key field is itself an array
                // or a struct. It becomes a data error that names the field; other exceptions pass
                // through unchanged.
                if (r < 0 && PyErr_ExceptionMatches(PyExc_TypeError)) {
                    PyErr_Clear();
                    Py_DECREF(v);
                    Py_DECREF(out);
                    return fail(ti, &f, "a map key that cannot be a dict key");
                }
            }
            Py_DECREF(v);
            if (r < 0) {
                Py_DECREF(out);
                return nullptr;
            }
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] module functions

Buffer s_encodeBuffer;  // reused between calls: encoding runs on the interpreter's thread
// True while an encode is writing to s_encodeBuffer. A second encode starting meanwhile would
// truncate the buffer under the first.
bool s_encodeBusy = false;

SchemaObject* schemaArg(PyObject* o) {
    // The type check needs a finished type object. The result is borrowed from the argument and
    // lives no longer than the caller's argument tuple.
    if (!readyTypes()) return nullptr;
    if (!PyObject_TypeCheck(o, &s_SchemaType)) {
        PyErr_Format(PyExc_TypeError, "a pysproto schema expected, got %s", typeName(o));
        return nullptr;
    }
    return reinterpret_cast<SchemaObject*>(o);
}

TypeObject* typeArg(PyObject* o) {
    if (!readyTypes()) return nullptr;
    if (!PyObject_TypeCheck(o, &s_TypeType)) {
        PyErr_Format(PyExc_TypeError, "a pysproto type expected, got %s", typeName(o));
        return nullptr;
    }
    return reinterpret_cast<TypeObject*>(o);
}

PyObject* py_sproto_create(PyObject*, PyObject* args) {
    Py_buffer b;
    if (!PyArg_ParseTuple(args, "y*", &b)) return nullptr;
    PyObject* r = newSchema(b.buf, static_cast<size_t>(b.len));
    PyBuffer_Release(&b);
    return r;
}

bool readWhole(IFile* f, std::string& out) {
    // Takes over the file: it is released on both outcomes, and only after the bytes have been
    // copied out of its buffer. An empty file is a success even though no buffer is requested.
    unsigned size = f->GetSize();
    void* p = size ? f->GetBuffer() : nullptr;
    bool ok = size == 0 || p;
    if (ok) out.assign(static_cast<const char*>(p), size);
    f->Release();
    return ok;
}

// A schema file by the pack layer's rules (packs, the work folder), then from the script pack,
// then from disk (an absolute path, or a relative one through the file utility's search paths).
bool readPackFile(const char* path, std::string& out) {
    // The first source that opens the file decides. If its contents cannot be read the call fails
    // and does not go on to the next source, so a damaged packed file is not replaced by another
    // one of the same name.
    if (IFile* f = PF_OpenFile(path, "rb")) return readWhole(f, out);
    if (scriptpack::IsOpen()) {
        if (scriptpack::ScriptFile* f = scriptpack::PF_OpenFile(path)) {
            unsigned size = f->ops->GetSize(f);
            void* p = size ? f->ops->GetBuffer(f) : nullptr;
            bool ok = size == 0 || p;
            if (ok) out.assign(static_cast<const char*>(p), size);
            f->ops->Release(f);
            return ok;
        }
    }
    char full[PF_MAX_PATH];
    PF_GetFullPath(full, path);
    // An empty result means that no full path was found, so there is nothing to open.
    if (full[0])
        if (IFile* f = PF_OpenSingleFile(full, "rb")) return readWhole(f, out);
    return false;
}

PyObject* py_sproto_create_file(PyObject*, PyObject* args) {
    const char* path;
    if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
    std::string data;
    if (!readPackFile(path, data)) return PyErr_Format(PySproto_Error(), "cannot read schema file %s", path);
    return newSchema(data.data(), data.size());
}

PyObject* py_sproto_type(PyObject*, PyObject* args) {
    PyObject* so;
    const char* name;
    if (!PyArg_ParseTuple(args, "Os", &so, &name)) return nullptr;
    SchemaObject* s = schemaArg(so);
    if (!s) return nullptr;
    // Types are referred to by index from here on; newType adds the reference to the schema that
    // keeps the index meaningful.
    int i = s->schema->FindType(name);
    if (i < 0) return PyErr_Format(PySproto_Error(), "unknown type %s", name);
    return newType(s, i);
}

PyObject* py_sproto_name(PyObject*, PyObject* args) {
    PyObject* to;
    if (!PyArg_ParseTuple(args, "O", &to)) return nullptr;
    TypeObject* t = typeArg(to);
    if (!t) return nullptr;
    PyObject* n = (*t->owner->typeNames)[static_cast<size_t>(t->index)];
    // The table keeps its own reference, so the caller must be given a new one.
    Py_INCREF(n);
    return n;
}

PyObject* py_sproto_encode(PyObject*, PyObject* args) {
    PyObject *to, *value;
    if (!PyArg_ParseTuple(args, "OO", &to, &value)) return nullptr;
    TypeObject* t = typeArg(to);
    if (!t) return nullptr;
    // A nested call (script code run by a value's comparison) gets a buffer of its own.
    Buffer local;
    bool shared = !s_encodeBusy;
    Buffer& buf = shared ? s_encodeBuffer : local;
    if (shared) s_encodeBusy = true;
    // Drops what the previous encode left, including a partial message after a failure, while
    // keeping the capacity.
    buf.truncate(0);
    Encoder e(t->owner, buf);
    PyObject* r = nullptr;
    // The finished message is copied into a new bytes object, so the buffer is free for the next
    // call. A struct takes at least its 2-byte count, so the buffer is allocated by the time at(0)
    // is used.
    if (e.structFromDict(t->index, value, 0))
        r = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(buf.at(0)), static_cast<Py_ssize_t>(buf.size()));
    if (shared) s_encodeBusy = false;
    return r;
}

PyObject* py_sproto_decode(PyObject*, PyObject* args) {
    PyObject* to;
    Py_buffer b;
    if (!PyArg_ParseTuple(args, "Oy*", &to, &b)) return nullptr;
    TypeObject* t = typeArg(to);
    if (!t) {
        // Parsing has already acquired the buffer, so this early exit has to release it too.
        PyBuffer_Release(&b);
        return nullptr;
    }
    Decoder d(t->owner);
    size_t used = 0;
    PyObject* dict = d.decodeStruct(t->index, static_cast<const uint8_t*>(b.buf), static_cast<size_t>(b.len), &used, 0);
    // The decoder reads straight from the script's buffer, so it is held until the dictionary is
    // complete; the strings in the result are copies.
    PyBuffer_Release(&b);
    if (!dict) return nullptr;
    // N hands over the reference to dict, so it needs no release here. The byte count lets a
    // script continue with whatever follows the struct in the same data.
    PyObject* r = Py_BuildValue("(Nn)", dict, static_cast<Py_ssize_t>(used));
    return r;
}

PyObject* py_sproto_protocol(PyObject*, PyObject* args) {
    PyObject *so, *key;
    if (!PyArg_ParseTuple(args, "OO", &so, &key)) return nullptr;
    SchemaObject* s = schemaArg(so);
    if (!s) return nullptr;
    const SprotoProtocol* p = nullptr;
    bool byName = PyUnicode_Check(key);
    if (byName) {
        const char* name = PyUnicode_AsUTF8(key);
        if (!name) return nullptr;
        p = s->schema->FindProtocol(std::string(name));
    } else if (PyLong_Check(key)) {
        int overflow = 0;
        long long tag = PyLong_AsLongLongAndOverflow(key, &overflow);
        // An integer outside the tag range cannot match any protocol and gives None, as an unknown
        // tag does, instead of an error.
        if (!overflow && tag >= 0 && tag <= 0x7FFFFFFF) p = s->schema->FindProtocol(static_cast<int>(tag));
    } else {
        return PyErr_Format(PyExc_TypeError, "a protocol name or tag expected, got %s", typeName(key));
    }
    if (!p) Py_RETURN_NONE;
    PyObject* req = newType(s, p->request);
    // newType returns None for a missing type and null only when allocation fails, so one null
    // test covers both calls.
    PyObject* resp = req ? newType(s, p->response) : nullptr;
    if (!resp) {
        Py_XDECREF(req);
        return nullptr;
    }
    // The first item is the half the caller did not supply: the tag when looked up by name, the
    // name when looked up by tag. N passes on both new type references.
    if (byName) return Py_BuildValue("(iNN)", p->tag, req, resp);
    return Py_BuildValue("(s#NN)", p->name.data(), static_cast<Py_ssize_t>(p->name.size()), req, resp);
}

PyObject* py_sproto_dump(PyObject*, PyObject* args) {
    PyObject* so;
    if (!PyArg_ParseTuple(args, "O", &so)) return nullptr;
    SchemaObject* s = schemaArg(so);
    if (!s) return nullptr;
    s->schema->Dump([](const std::string& line) { engine::logLine(line); });
    Py_RETURN_NONE;
}

PyObject* py_sproto_pack(PyObject*, PyObject* args) {
    const char* data;
    Py_ssize_t n;
    if (!PyArg_ParseTuple(args, "s#", &data, &n)) return nullptr;
    // The codec works with int sizes, so the input is limited before the casts; the margin leaves
    // room for the packed form to be longer than the input.
    if (n > 0x7FFFFFF0 / 2) return PyErr_Format(PySproto_Error(), "pack: input too large");
    std::vector<char> out(sproto_pack_bound(static_cast<size_t>(n)));
    int size = sproto_pack(data, static_cast<int>(n), out.data(), static_cast<int>(out.size()));
    if (size > static_cast<int>(out.size())) {  // cannot happen with the bound; stay safe anyway
        out.resize(static_cast<size_t>(size));
        size = sproto_pack(data, static_cast<int>(n), out.data(), size);
    }
    return Py_BuildValue("y#", out.data(), static_cast<Py_ssize_t>(size));
}

PyObject* py_sproto_unpack(PyObject*, PyObject* args) {
    const char* data;
    Py_ssize_t n;
    if (!PyArg_ParseTuple(args, "s#", &data, &n)) return nullptr;
    // A packed zero byte can stand for eight zero bytes, so limiting the input to an eighth keeps
    // the expanded size within an int.
    if (n > 0x7FFFFFF0 / 8) return PyErr_Format(PySproto_Error(), "unpack: input too large");
    std::vector<char> out(1024);
    // The return value is the full expanded size even when the buffer is too small, so the first
    // call doubles as a measurement. An output of 3000 bytes makes the buffer grow to 3000 and the
    // data is expanded a second time; up to 1024 one call is enough.
    int size = sproto_unpack(data, static_cast<int>(n), out.data(), static_cast<int>(out.size()));
    if (size < 0) {
        PyErr_SetString(PySproto_Error(), "Invalid unpack stream");
        return nullptr;
    }
    if (size > static_cast<int>(out.size())) {
        // The size comes from the input data and can be very large. An allocation failure is
        // turned into a Python error, because a C++ exception must not pass through the
        // interpreter's C frames.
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

// clang-format off
PyMethodDef s_methods[] = {
    {"sproto_create", py_sproto_create, METH_VARARGS, PY_DOC("y*", "bundle: bytes -> object", "A schema from a compiled sproto bundle (sprotoc output); raises pysproto.error on a bad bundle.")},
    {"sproto_create_file", py_sproto_create_file, METH_VARARGS, PY_DOC("s", "path -> object", "A schema from a bundle file; raises pysproto.error when the file cannot be read or parsed.")},
    {"sproto_type", py_sproto_type, METH_VARARGS, PY_DOC("Os", "schema, name -> object", "The type of the schema with that name; raises pysproto.error when there is none.")},
    {"sproto_name", py_sproto_name, METH_VARARGS, PY_DOC("O", "type -> str", "The full name of a type.")},
    {"sproto_encode", py_sproto_encode, METH_VARARGS, PY_DOC("OO", "type, value: dict -> bytes", "The dict encoded as the type; raises pysproto.error on a field of the wrong kind.")},
    {"sproto_decode", py_sproto_decode, METH_VARARGS, PY_DOC("Oy*", "type, data: bytes -> tuple[dict, int]", "The dict decoded from the data, and the number of bytes read; raises pysproto.error on bad data.")},
    {"sproto_protocol", py_sproto_protocol, METH_VARARGS, PY_DOC("OO", "schema, key: str | int -> object", "The protocol with that name or tag as (tag or name, request type, response type), or None when there is none.")},
    {"sproto_dump", py_sproto_dump, METH_VARARGS, PY_DOC("O", "schema -> None", "Writes the schema as text to the log.")},
    {"sproto_pack", py_sproto_pack, METH_VARARGS, PY_DOC("s#", "data: str | bytes -> bytes", "The data zero-packed.")},
    {"sproto_unpack", py_sproto_unpack, METH_VARARGS, PY_DOC("s#", "data: str | bytes -> bytes", "The zero-packed data expanded.")},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

PyModuleDef s_module = {
    PyModuleDef_HEAD_INIT,
    "pysproto",
    "The sproto codec: schemas loaded from bundles, their types and protocols, encoding and decoding of dicts, and\n"
    "the zero-packing of the wire format.",
    -1,
    s_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

}  // namespace

PyObject* PySproto_Error() {
    // Made on first use, so other code can ask for it whether or not the module has been
    // initialised. The result is borrowed; it is null with an exception set if creation fails, and
    // the next call tries again.
    if (!s_error)
        s_error = PyErr_NewExceptionWithDoc("pysproto.error", "A schema, type or data the codec cannot use.", nullptr,
                                            nullptr);
    return s_error;
}

extern "C" PyObject* PyInit_pysproto(void) {
    if (!readyTypes()) return nullptr;
    PyObject* m = PyModule_Create2(&s_module, PYTHON_API_VERSION);
    if (!m) return nullptr;
    pyref::FinishModuleDocs(m);
    PyObject* err = PySproto_Error();
    if (!err) {
        Py_DECREF(m);
        return nullptr;
    }
    // PyModule_AddObject takes over a reference only when it succeeds. The extra one goes to the
    // module while s_error keeps its own; on failure it has to be dropped here.
    Py_INCREF(err);
    if (PyModule_AddObject(m, "error", err) != 0) {
        Py_DECREF(err);
        Py_DECREF(m);
        return nullptr;
    }
    // The module receives a reference of its own, so its teardown does not use up the one that
    // keeps the static type alive.
    Py_INCREF(&s_SchemaType);
    PyModule_AddObject(m, "Schema", reinterpret_cast<PyObject*>(&s_SchemaType));
    Py_INCREF(&s_TypeType);
    PyModule_AddObject(m, "Type", reinterpret_cast<PyObject*>(&s_TypeType));
    return m;
}
