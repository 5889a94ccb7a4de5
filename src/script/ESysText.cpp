// ESysText: see ESysText.h. Argument errors raise the interpreter's own errors; everything the
// helpers cannot do comes back as their failure value ("" / None / False), never as an error.
//
// [SECTION] GBK text
// [SECTION] DES strings
// [SECTION] protected user data
// [SECTION] URL coding (the Java host's)
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/ESysText.h"

#include <cstdint>
#include <string>

#include "hostcalls/HostCalls.h"
#include "script/PyRefDoc.h"
#include "script/ScriptError.h"
#include "script/ScriptModules.h"
#include "util/DesCrypt.h"
#include "util/GbkText.h"
#include "util/UserData.h"

namespace {

// Decrypted or host-made text need not be valid UTF-8; a broken sequence becomes U+FFFD rather
// than an exception the script never asked for.
PyObject* textResult(const std::string& s) {
    return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

PyObject* bytesResult(const std::string& s) {
    // The length is passed along with the pointer, so zero bytes inside the text survive and an
    // empty string gives an empty bytes object, not None.
    return PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] GBK text

PyObject* Sys_Utf8ToGbk(PyObject*, PyObject* args) {
    // The "s" format takes a str and lends its UTF-8 buffer, which belongs to the argument and
    // must not be freed. A str with a zero character inside raises ValueError, so reading the text
    // up to its terminator loses nothing.
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s:Utf8ToGbk", &text)) return nullptr;
    return bytesResult(Utf8ToGbk(text));
}

PyObject* Sys_GbkToUtf8(PyObject*, PyObject* args) {
    const char* gbk = nullptr;
    Py_ssize_t n = 0;
    // "y#" accepts bytes-like objects and refuses str with a TypeError. It writes the length as a
    // Py_ssize_t, which is why PY_SSIZE_T_CLEAN has to be defined before Python.h and why n must
    // keep this type.
    if (!PyArg_ParseTuple(args, "y#:GbkToUtf8", &gbk, &n)) return nullptr;
    return textResult(GbkToUtf8(std::string(gbk, static_cast<size_t>(n))));
}

PyObject* Sys_Simpl2Trad(PyObject*, PyObject* args) {
    const char* gbk = nullptr;
    Py_ssize_t n = 0;
    if (!PyArg_ParseTuple(args, "y#:Simpl2Trad", &gbk, &n)) return nullptr;
    // The conversion gets its own std::string built from pointer and length, so the script's bytes
    // object is not changed and zero bytes do not cut the text short.
    return bytesResult(Simpl2Trad(std::string(gbk, static_cast<size_t>(n))));
}

PyObject* Sys_Trad2Simpl(PyObject*, PyObject* args, PyObject* kwargs) {
    // The empty first name makes the GBK text positional-only; only "option" can be given by
    // keyword. The array has to list one name per format unit and end with a null pointer.
    static const char* kwlist[] = {"", "option", nullptr};
    const char* gbk = nullptr;
    Py_ssize_t n = 0;
    // Parsing leaves this default in place when the script omits the option. The "B" format does
    // not check for overflow but keeps the low eight bits, so 264 arrives here as 8.
    unsigned char option = kGbkTrad2Simpl;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y#|B:Trad2Simpl", const_cast<char**>(kwlist), &gbk, &n, &option))
        return nullptr;
    // Starting at -1 means the script gets a defined number even if the conversion does not set a
    // code.
    int result = -1;
    std::string out = Trad2Simpl(std::string(gbk, static_cast<size_t>(n)), option, &result);
    // Builds the (bytes, int) tuple. "y#" would turn a null pointer into None, but data() of a
    // std::string is not null, so an empty result stays b"".
    return Py_BuildValue("y#i", out.data(), static_cast<Py_ssize_t>(out.size()), result);
}

// Each item is traditional GBK code << 16 | simplified GBK code. An item that is not such a
// number stops the call with False (the error is reported); the items before it stay added.
PyObject* Sys_AddTrad2SimplDict(PyObject*, PyObject* args) {
    PyObject* list = nullptr;
    if (!PyArg_ParseTuple(args, "O:AddTrad2SimplDict", &list)) return nullptr;
    // A list or tuple comes back as itself with one more reference, and another iterable is copied
    // into a list. Something that cannot be iterated leaves a TypeError with this message, which
    // is reported before the call answers 0.
    PyObject* seq = PySequence_Fast(list, "AddTrad2SimplDict expects a list of numbers");
    if (!seq) {
        Python::PythonError();
        return Py_BuildValue("B", 0);
    }
    bool ok = true;
    Py_ssize_t count = PySequence_Fast_GET_SIZE(seq);
    for (Py_ssize_t i = 0; i < count; ++i) {
        // The item is borrowed from seq. A failed conversion returns the largest unsigned long,
        // which can also be a real value, so only PyErr_Occurred tells the two apart. Negative
        // numbers and objects that are not integers fail here.
        unsigned long v = PyLong_AsUnsignedLong(PySequence_Fast_GET_ITEM(seq, i));
        // Where unsigned long has 64 bits, a larger number converts without an error and the cast
        // below would cut it: 0x100000000 would be added as 0. Raising OverflowError sends it
        // through the same branch as the other bad items.
        if (!PyErr_Occurred() && v > 0xFFFFFFFFul)
            PyErr_SetString(PyExc_OverflowError, "AddTrad2SimplDict: an item exceeds 32 bits");
        if (PyErr_Occurred()) {
            Python::PythonError();
            ok = false;
            break;
        }
        // For example, traditional code 0xB0A1 paired with simplified code 0xB0A2 is passed as
        // 0xB0A1B0A2.
        AddTrad2SimplEntry(static_cast<uint32_t>(v));
    }
    // Reached after a full pass and after the break alike, so the reference from PySequence_Fast
    // is given back once, and only when the borrowed items are no longer needed.
    Py_DECREF(seq);
    return Py_BuildValue("B", ok ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] DES strings

PyObject* Sys_DesEncryptStr(PyObject*, PyObject* args) {
    const char* text = nullptr;
    const char* key = nullptr;
    if (!PyArg_ParseTuple(args, "ss:DesEncryptStr", &text, &key)) return nullptr;
    std::string hex;
    // The script passes the text first and the key second, while the helper takes the key first.
    // Both are char pointers, so the compiler would not notice a swap.
    StrDesEncrypt(key, text, hex);
    return textResult(hex);
}

PyObject* Sys_DesDecryptStr(PyObject*, PyObject* args) {
    const char* hex = nullptr;
    const char* key = nullptr;
    if (!PyArg_ParseTuple(args, "ss:DesDecryptStr", &hex, &key)) return nullptr;
    std::string plain;
    // As in encryption, the key goes first here although it is the second script argument. The
    // output starts empty, and whatever it holds after the call is what the script receives.
    StrDesDecrypt(key, hex, plain);
    return textResult(plain);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] protected user data

PyObject* Sys_WriteUserData(PyObject*, PyObject* args) {
    const char* first = nullptr;
    const char* second = nullptr;
    if (!PyArg_ParseTuple(args, "ss:WriteUserData", &first, &second)) return nullptr;
    WriteUserData(first, second);
    Py_RETURN_NONE;
}

PyObject* Sys_ReadUserData(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s:ReadUserData", &name)) return nullptr;
    std::string value = ReadUserData(name);
    // An empty value is answered with None too, so a script cannot tell a key stored with an empty
    // value from one that yields nothing.
    if (value.empty()) Py_RETURN_NONE;
    return textResult(value);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] URL coding (the Java host's)

PyObject* hostUrlCoding(PyObject* args, const char* format, std::string (*coding)(const std::string&)) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, format, &text)) return nullptr;
    return textResult(coding(text));
}

PyObject* Sys_StrURLEncode(PyObject*, PyObject* args) { return hostUrlCoding(args, "s:StrURLEncode", strURLEncodeJNI); }
PyObject* Sys_StrURLDecode(PyObject*, PyObject* args) { return hostUrlCoding(args, "s:StrURLDecode", strURLDecodeJNI); }

// clang-format off
PyMethodDef s_textMethods[] = {
    {"Utf8ToGbk", Sys_Utf8ToGbk, METH_VARARGS, PY_DOC("s", "text -> str", "Utf 8 to gbk.")},
    {"GbkToUtf8", Sys_GbkToUtf8, METH_VARARGS, PY_DOC("y#", "gbk -> str", "Gbk to utf 8.")},
    {"Simpl2Trad", Sys_Simpl2Trad, METH_VARARGS, PY_DOC("y#", "gbk -> str", "Copy of the text converted from simplified to traditional characters; the empty text when no memory is left.")},
    {"Trad2Simpl", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Sys_Trad2Simpl)),
     METH_VARARGS | METH_KEYWORDS, PY_DOC("y#|B", "gbk, /, option=8 -> tuple[str, int]", "The GBK text converted from traditional to simplified characters, and the conversion result code.")},
    {"AddTrad2SimplDict", Sys_AddTrad2SimplDict, METH_VARARGS, PY_DOC("O", "list -> int", "Adds conversion pairs.")},
    {"DesEncryptStr", Sys_DesEncryptStr, METH_VARARGS, PY_DOC("ss", "text, key -> str", "Text and key.")},
    {"DesDecryptStr", Sys_DesDecryptStr, METH_VARARGS, PY_DOC("ss", "hex, key -> str", "Text and key.")},
    {"WriteUserData", Sys_WriteUserData, METH_VARARGS, PY_DOC("ss", "first, second -> object", "Key and value into the protected user data.")},
    {"ReadUserData", Sys_ReadUserData, METH_VARARGS, PY_DOC("s", "name -> str", "Value of a key.")},
    {"StrURLEncode", Sys_StrURLEncode, METH_VARARGS, PY_DOC("s", "text -> str", "The text URL-encoded by the host.")},
    {"StrURLDecode", Sys_StrURLDecode, METH_VARARGS, PY_DOC("s", "text -> str", "The URL-encoded text decoded by the host.")},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

}  // namespace

void Python::AddSysTextMethods() {
    static bool added = false;
    // The flag lives as long as the process, so the table is handed over once however many callers
    // there are.
    if (added) return;
    added = true;
    AddSysMethods(s_textMethods);
}
