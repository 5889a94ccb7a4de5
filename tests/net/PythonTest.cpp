// The pysproto module and the packet decoders, in an embedded interpreter.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBytes.h"
#include "net/Packet.h"
#include "net/PacketDecode.h"
#include "net/PySproto.h"

namespace {

// Keeps one interpreter alive for all tests: gtest calls SetUp before the first test and TearDown
// after the last.
class Interpreter : public ::testing::Environment {
public:
    void SetUp() override {
        // A built-in module has to be registered before the interpreter starts, or the snippets
        // could not import it.
        PyImport_AppendInittab("pysproto", PyInit_pysproto);
        // The 0 keeps Python from installing its signal handlers, so Ctrl-C still stops the test
        // program.
        Py_InitializeEx(0);
    }
    void TearDown() override { Py_FinalizeEx(); }
};
// The static initializer registers the environment before the tests start. gtest takes ownership
// and deletes the object, so nothing here may.
const auto* const s_env = ::testing::AddGlobalTestEnvironment(new Interpreter);

// Runs a snippet in a fresh namespace; returns "" when it ran, else the exception text.
std::string run(const std::string& code) {
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* r = PyRun_String(code.c_str(), Py_file_input, globals, globals);
    std::string err;
    if (!r) {
        PyObject *t, *v, *tb;
        // Fetching clears the pending exception and hands over three references, of which the
        // value and traceback may be null. That is why the type is the fallback text and the
        // releases use Py_XDECREF.
        PyErr_Fetch(&t, &v, &tb);
        PyObject* s = v ? PyObject_Str(v) : PyObject_Str(t);
        err = s ? PyUnicode_AsUTF8(s) : "?";
        // A bare assert raises an exception with no text. Left empty, it would look like success
        // to the callers, which compare with "".
        if (err.empty()) err = "(exception)";
        Py_XDECREF(s);
        Py_XDECREF(t);
        Py_XDECREF(v);
        Py_XDECREF(tb);
    }
    Py_XDECREF(r);
    Py_DECREF(globals);
    return err;
}

// Returns a new reference that the caller releases, or null with the Python exception still set.
PyObject* eval(const char* expr) {
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* r = PyRun_String(expr, Py_eval_input, globals, globals);
    Py_DECREF(globals);
    return r;
}

std::string repr(PyObject* o) {
    // Keeps a null pointer apart from Python's None, which prints as "None". The decoder tests
    // depend on that difference.
    if (!o) return "<null>";
    PyObject* s = PyObject_Repr(o);
    std::string r = PyUnicode_AsUTF8(s);
    Py_DECREF(s);
    return r;
}

using testsupport::hex;

}  // namespace

TEST(PySproto, PackAndUnpackBytes) {
    // The first 16 bytes are the two-group example from the sproto format. The random part
    // compares only the first n bytes, because unpacking returns whole groups of eight and the
    // rest must be zeros.
    EXPECT_EQ(run(R"(
import pysproto
raw = bytes.fromhex('0800000003000200190000' + '00aa010000')
packed = pysproto.sproto_pack(raw)
assert packed == bytes.fromhex('51080302' + '3119aa01'), packed.hex()
assert pysproto.sproto_unpack(packed) == raw
assert pysproto.sproto_pack(b'\x8a' * 30) == b'\xff\x03' + b'\x8a' * 30 + b'\x00\x00'
assert pysproto.sproto_unpack(b'') == b''
import random
r = random.Random(3)
for n in range(0, 300, 7):
    data = bytes(r.choice([0, 0, 1, 200]) for _ in range(n))
    out = pysproto.sproto_unpack(pysproto.sproto_pack(data))
    assert out[:n] == data and set(out[n:]) <= {0} and len(out) % 8 == 0
)"),
              "");
}

TEST(PySproto, MalformedInputRaisesTheModuleError) {
    // Damaged data has to raise the module's own error class, while an argument of the wrong type
    // raises the usual TypeError, so scripts can tell the two apart.
    EXPECT_EQ(run(R"(
import pysproto
assert issubclass(pysproto.error, Exception)
assert pysproto.error.__module__ == 'pysproto' and pysproto.error.__name__ == 'error'
for bad in (b'\x03\x11', b'\xff', b'\xff\x00\x01'):
    try:
        pysproto.sproto_unpack(bad)
    except pysproto.error:
        pass
    else:
        raise AssertionError(bad)
try:
    pysproto.sproto_pack(5)
except TypeError:
    pass
else:
    raise AssertionError('int accepted')
)"),
              "");
}

TEST(PacketDecode, FormatListTable) {
    // An integer in the format is a field width, a float marks a floating-point field, 'x' is a
    // byte string with a length word, and a leading -1 repeats the rest by a count read from the
    // data. One byte reads unsigned (FF is 255), two bytes signed (FF FE is -2). In the bytes
    // column, a quote puts in the character after it.
    struct Case {
        const char* format;
        const char* bytes;
        const char* result;
    } cases[] = {
        {"[4, 2, 'x']", "00 00 01 00 FF FE 00 00 00 02 'h 'i", "[256, -2, b'hi']"},
        {"[-1, [1, 1]]", "00 00 00 02 01 02 03 04", "[[1, 2], [3, 4]]"},
        {"[-1, [1, 1]]", "00 00 00 00 01 02", "[]"},
        {"[-1, 1]", "FF FF FF FF", "[]"},
        {"[(8,)]", "00 00 00 00 00 00 01 00", "[(256,)]"},
        {"[4.0]", "00 00 C0 3F", "[1.5]"},
        {"[8.0]", "00 00 00 00 00 00 F8 3F", "[1.5]"},
        {"[1, 'x']", "FF 00 00 00 00", "[255, b'']"},
        {"[]", "", "[]"},
        {"[4, 4]", "00 00 00 01 00 02", "None"},
        {"4", "00 00 00 01", "None"},
        {"[3]", "00 00 00 01", "None"},
        {"[2.5]", "00 00 00 01", "None"},
        {"[None]", "00", "None"},
        {"[-1]", "00 00 00 01", "None"},
        {"[-1, 1]", "7F FF FF FF 01", "None"},  // a count the data cannot hold
        {"[[1], 'x']", "01 00 00 00 09 'a", "None"},
    };
    for (const Case& c : cases) {
        PyObject* format = eval(c.format);
        ASSERT_NE(format, nullptr) << c.format;
        std::vector<uint8_t> b = hex(c.bytes);
        // A failure is returned as Python's None, even if earlier fields were read, and it must
        // not leave an exception pending.
        PyObject* r = UnpackMsgData(b.data(), static_cast<int>(b.size()), format);
        EXPECT_EQ(repr(r), c.result) << c.format << " on " << c.bytes;
        EXPECT_FALSE(PyErr_Occurred());
        Py_XDECREF(r);
        Py_DECREF(format);
    }
}

TEST(PacketDecode, FloatsIgnoreTheByteOrderSwitch) {
    PyObject* format = eval("[4.0]");
    std::vector<uint8_t> b = hex("00 00 C0 3F");
    sharedPop().SetBigEndian(false);
    PyObject* r = UnpackMsgData(b.data(), 4, format);
    // Restored right after the call, before any check: the reader is shared, and the other tables
    // are written for big-endian data.
    sharedPop().SetBigEndian(true);
    EXPECT_EQ(repr(r), "[1.5]");
    Py_XDECREF(r);
    Py_DECREF(format);
}

TEST(PacketDecode, TaggedValueTable) {
    // Each value starts with a tag character. A list gives its count first, while a dict has none
    // and ends with the data or at a key it cannot use, keeping the pairs read so far.
    struct Case {
        const char* bytes;
        const char* result;
    } cases[] = {
        {"'[ 00 00 00 02 'i 00 00 00 07 'T", "[7, 1]"},
        {"'{ 's 00 00 00 01 'a 'i 00 00 00 05", "{b'a': 5}"},
        {"'{ 's 00 00 00 01 'a 'i 00 00 00 05 'i 00 00 00 01 'X", "{b'a': 5}"},  // ends at an unknown tag
        {"'{ '[ 00 00 00 00 'T", "{}"},                                          // unhashable key ends it
        {"'0", "None"},
        {"'F", "0"},
        {"'c FF", "-1"},
        {"'S FF FE", "-2"},
        {"'I FF FF FF FF FF FF FF FF", "18446744073709551615"},
        {"'d 00 00 00 00 00 00 F8 3F", "1.5"},
        {"'s 00 00 00 00", "b''"},
        {"'[ 00 00 00 01 '[ 00 00 00 01 'T", "[[1]]"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = hex(c.bytes);
        PyObject* r = MarshalLoads(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(repr(r), c.result) << c.bytes;
        // Clears any exception without checking for one, so that nothing pending carries over into
        // the next case.
        PyErr_Clear();
        Py_XDECREF(r);
    }
    // At the top level an unknown tag is an error, though inside a dict it only ends the pairs.
    // The other inputs are empty, stop inside a value, or announce more elements or bytes than
    // follow.
    for (const char* bad : {"", "'X", "'i 00 00", "'[ FF FF FF FF", "'[ 00 00 00 02 'T", "'s 00 00 00 05 'a"}) {
        std::vector<uint8_t> b = hex(bad);
        PyObject* r = MarshalLoads(b.data(), static_cast<int>(b.size()));
        // Unlike UnpackMsgData, this decoder reports failure as a null result with a ValueError
        // set.
        EXPECT_EQ(r, nullptr) << bad;
        EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError)) << bad;
        PyErr_Clear();
    }
}

TEST(PacketDecode, DeepNestingFailsInsteadOfExhaustingTheStack) {
    std::vector<uint8_t> deep;
    // Each round opens a list of one element, and the final 'T' completes the innermost. The data
    // is well formed, so only the depth can be the reason to refuse it.
    for (int i = 0; i < 8000; ++i) deep.insert(deep.end(), {'[', 0, 0, 0, 1});
    deep.push_back('T');
    PyObject* r = MarshalLoads(deep.data(), static_cast<int>(deep.size()));
    EXPECT_EQ(r, nullptr);
    PyErr_Clear();
    // a nested format list is bounded the same way
    PyObject* format = PyLong_FromLong(1);
    for (int i = 0; i < 20000; ++i) {
        PyObject* outer = PyList_New(1);
        // PyList_SET_ITEM takes over the reference to the inner list, so the outermost list owns
        // the whole chain and one Py_DECREF at the end frees it.
        PyList_SET_ITEM(outer, 0, format);
        format = outer;
    }
    uint8_t one = 1;
    PyObject* u = UnpackMsgData(&one, 1, format);
    EXPECT_EQ(repr(u), "None");
    EXPECT_FALSE(PyErr_Occurred());
    Py_XDECREF(u);
    Py_DECREF(format);
}
