// BindText: CUTF8String, CXmlDocument and CXmlElement, the scripts' text helpers.
#include "bindings/BindCommon.h"
#include "nodes/UTF8String.h"
#include "nodes/XmlDocument.h"

namespace {

// A text that may be missing: None, as the interpreter builds a null "s".
PyObject* textOrNone(const char* s) {
    // Null has to be caught before strlen reads the pointer. A missing attribute therefore becomes
    // None, while an attribute that is present but empty comes back as an empty string, and
    // scripts can tell the two apart.
    if (!s) Py_RETURN_NONE;
    // With "replace", bytes that are not valid UTF-8 turn into U+FFFD instead of raising, so one
    // bad byte in an XML file does not make the whole value unreadable.
    return PyUnicode_DecodeUTF8(s, static_cast<Py_ssize_t>(strlen(s)), "replace");
}

// A new element belongs to the caller: its wrapper takes the only reference.
pyref::RetNew newElement(XmlElement* e) {
    // The element arrives with a reference that the caller must give up. Autorelease leaves that
    // one to the pool, so the wrapper's own reference is what keeps the element alive. Without it
    // each lookup from a script would leak an element. A failed search gives null, which skips
    // this step and still goes through asNew.
    if (e) e->autorelease();
    return asNew(e, T_CXmlElement);
}

namespace utf8 {
// The table macros pick up KIND by its name as the type's warning name, so each namespace defines
// its own, ahead of its table.
constexpr const char* KIND = "UTF8String";
using S = UTF8String;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("Length", "length", "", "", "The number of characters (not bytes); a broken UTF-8 sequence ends the count.", [](S* s) { return s->length(); }),
    PY_M("CharAt", "I", "i", "The character at index i (from 0) as a string; past the end the last character, \"\" for an empty text.", [](S* s, unsigned i) { return s->getCharAt(i); }),
    PY_M("CharTuple", "", "", "Tuple of the characters as one-character strings.", [](S* s) -> PyObject* {
        // Each entry holds the bytes of one character, so the tuple gets one item per entry,
        // whatever the byte length.
        const auto& chars = s->getCharTuple();
        PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(chars.size()));
        // The test of t covers a failed PyTuple_New: the loop is skipped and the null is returned
        // below with the interpreter's memory error still set.
        for (size_t i = 0; t && i < chars.size(); ++i) {
            // The entry's own size is passed, so a three-byte character such as E4 B8 AD is
            // decoded as a unit and gives a string of length 1.
            PyObject* c = PyUnicode_DecodeUTF8(chars[i].data(), static_cast<Py_ssize_t>(chars[i].size()), "replace");
            // Dropping the tuple also frees the strings already stored in it. The slots not yet
            // filled are null, which tuple deallocation accepts.
            if (!c) { Py_DECREF(t); return nullptr; }
            // SET_ITEM takes over the reference to c, so c must not be released here. It does no
            // bounds check and frees no old item, which is right only because t is new and has
            // exactly chars.size() slots.
            PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), c);
        }
        return t;
    }),
    PY_MT("GetSubString", "getSubString", "ii", "a, b", "The characters from index a up to, not including, b; negative indexes count from the end; out-of-range ones are clamped.", [](S* s, int a, int b) { return s->getSubString(a, b); }),
    PY_MT("GetString", "getString", "", "", "The whole text.", [](S* s) { return s->getString(); }),
    PY_MT("InsertString", "insertString", "sI", "t, at", "Inserts t before the character at index at (past the end: appends).", [](S* s, const char* t, unsigned at) { s->insertString(t, at); }),
    PY_MT("AppendString", "appendString", "s", "t", "Adds t at the end.", [](S* s, const char* t) { s->appendString(t); }),
    PY_MT("DeleteChars", "deleteCharactersInRange", "II", "a, n", "Removes n characters from index a (fewer at the end); an index past the end does nothing.", [](S* s, unsigned a, unsigned n) { s->deleteCharactersInRange(a, n); }),
    // GBK is a byte string.
    PY_MT("ToGBK", "toGBK", "", "", "The text encoded in GBK, as bytes.", [](S* s) -> PyObject* {
        // The local string keeps the encoded bytes alive until the bytes object has made its own
        // copy. The explicit length means that the copy does not stop at a zero byte.
        std::string g = s->toGBK();
        return PyBytes_FromStringAndSize(g.data(), static_cast<Py_ssize_t>(g.size()));
    }),
    PY_MT("HasChineseChar", "hasChineseChar", "B", "f", "1 when the text has a Chinese character (a GBK double-byte character in the Chinese ranges), else 0; f is ignored.", [](S* s, bool f) { return s->hasChineseChar(f); }),
    PY_END,
};
// clang-format on
}  // namespace utf8

namespace xmlelement {
constexpr const char* KIND = "XmlElement";
using E = XmlElement;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("FirstChildElement", "firstChildElement", "s", "n -> CXmlElement | None", "Child element with that name (empty name: the first), None when there is none.", [](E* e, const char* n) { return newElement(e->firstChildElement(n)); }),
    PY_MT("NextSiblingElement", "nextSiblingElement", "s", "n -> CXmlElement | None", "Next sibling with that name, None when there is none.", [](E* e, const char* n) { return newElement(e->nextSiblingElement(n)); }),
    PY_MT("Attribute", "attribute", "s", "n", "The value of the attribute named n; None when the element has no such attribute.", [](E* e, const char* n) { return textOrNone(e->attribute(n)); }),
    PY_MT("GetText", "getText", "", "", "The element's text content; None when it has none.", [](E* e) { return textOrNone(e->getText()); }),
    PY_END,
};
// clang-format on
}  // namespace xmlelement

namespace xmldocument {
constexpr const char* KIND = "XmlDocument";
using D = XmlDocument;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("LoadFile", "loadFile", "s", "path", "Loads the XML file from the file system (not through the packs).", [](D* d, const char* path) { return d->loadFile(path); }),
    PY_MT("FirstChildElement", "firstChildElement", "s", "n -> CXmlElement | None", "Root element with that name, None when there is none.", [](D* d, const char* n) { return newElement(d->firstChildElement(n)); }),
    PY_END,
};
// clang-format on
}  // namespace xmldocument

}  // namespace

// This only records specs in t; the types are built later by fillEObjectModule. That function
// builds the names in its two type lists and the bases they refer to, so a name spelled
// differently here would be left out without an error, and T_CXmlElement would have no type to
// wrap with.
void AddTextTypes(SpecTable& t) {
    addType(t, "CUTF8String", nullptr, utf8::methods,
            PY_CTOR("UTF8String", "s", "s",
                    "An UTF8String. Raises Exception(\"UTF8String\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](const char* s) { return UTF8String::create(s); }));
    // The constructor uses new, so the fresh object's first reference must be handed to the pool
    // by hand. The cast restores the element type after autorelease.
    addType(t, "CXmlElement", nullptr, xmlelement::methods,
            PY_CTOR("XmlElement", "", "",
                    "A XmlElement. Raises Exception(\"XmlElement\") when the arguments do not parse or the object "
                    "cannot be made.",
                    []() { return static_cast<XmlElement*>((new XmlElement())->autorelease()); }));
    addType(t, "CXmlDocument", nullptr, xmldocument::methods,
            PY_CTOR("XmlDocument", "", "",
                    "A XmlDocument. Raises Exception(\"XmlDocument\") when the arguments do not parse or the "
                    "object cannot be made.",
                    []() { return XmlDocument::create(); }));
}
