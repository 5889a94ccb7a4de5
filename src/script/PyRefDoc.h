// PyRefDoc: the docstrings of script functions, made from the method tables.
//
// Every table entry carries its argument names and a line or two of text; the parse format
// gives the argument types and the optional part. An entry's ml_doc starts as a registered
// draft (a marker string); PyRef_FinishDocs turns the drafts of a table into the docstrings
// CPython reads, so `help()` and `inspect.signature` work:
//
//   SetPos($self, x, y, /)
//   --
//
//   SetPos(x: float, y: float) -> None
//
//   Moves the node to (x, y) in its parent's space.
//
// The names text: comma-separated names, each optionally `name: Type` (an engine type for an
// "O" argument) or `name=default` (hand-written entries), optionally ending in `-> Type` (the
// result when the binding's own result type does not say it: wrapped objects, failure values).
// "/" and "*" in the names text mark positional-only and keyword parameters as in Python.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pyref {

// Counts of a table entry's format units and names (checked against each other at compile
// time): "ff|i" has 3 units, "x, y, z=0 -> int" 3 names. "*" (any arguments, ignored) has none.
constexpr size_t formatUnits(const char* f) {
    size_t n = 0;
    int depth = 0;
    if (f[0] == '*' && f[1] == 0) return 0;
    for (const char* p = f; *p && *p != ':' && *p != ';'; ++p) {
        char c = *p;
        if (c == '(') {
            if (depth == 0) ++n;
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' || c == '$' || c == '#' || c == '*' || c == '!' || c == '&') {
        } else if (c == 'e' && (p[1] == 's' || p[1] == 't')) {
            ++p;  // "es"/"et": one unit
            if (depth == 0) ++n;
        } else if (depth == 0) {
            ++n;
        }
    }
    return n;
}
constexpr size_t argNames(const char* a) {
    size_t n = 0;
    bool inName = false;
    int depth = 0;
    for (const char* p = a; *p; ++p) {
        if (p[0] == '-' && p[1] == '>') break;
        char c = *p;
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            inName = false;
            continue;
        }
        if (!inName && c != ' ' && c != '/' && !(c == '*' && (p[1] == ',' || p[1] == 0 || p[1] == ' '))) {
            inName = true;
            ++n;
        }
    }
    return n;
}
constexpr bool namesMatch(const char* fmt, const char* names) { return formatUnits(fmt) == argNames(names); }

template <bool ok>
struct NamesCheck;
template <>
struct NamesCheck<true> {
    static constexpr bool ok = true;
};

// A draft: what a finished docstring is made of. `defaults` and `result` come from the
// binding's parameter and result types (empty for hand-written entries).
struct DocDraft {
    const char* format = "";
    const char* names = "";
    const char* text = "";
    std::vector<std::string> defaults;  // one per format unit; "" = required or from names
    std::string result;                 // "" = from names, else None
};

// Registers a draft; the result is the entry's ml_doc until the table is finished.
const char* RegisterDoc(DocDraft draft);

// The draft behind an ml_doc (null when it is not one).
const DocDraft* FindDoc(const char* mlDoc);

// Finishes the drafts of a table (ended by a null name). `methods`: the entries are methods of a
// type (their signature begins with $self unless METH_STATIC). Finished entries are left alone.
void FinishDocs(PyMethodDef* table, bool methods);

// Finishes every function of a module and the method tables of its types.
void FinishModuleDocs(PyObject* module);

// The Python type of one format unit ("f" -> "float", "z" -> "str | None").
std::string FormatUnitType(const char* unit, size_t len);

// The finished docstring of a type: the constructor's signature and text (a draft registered for
// the constructor, or none when the type is made only by the library) and the method-set base.
// `name` is what the signature begins with (tp_name after its last dot), `scriptName` the type
// the constructor makes.
const char* TypeDoc(const char* name, const char* scriptName, const char* ctorDoc, const char* base);

// Constructors: the draft of a PY_CTOR, found again by its init function when the type is built.
initproc RecordCtorDoc(initproc init, const char* draft);
const char* CtorDoc(initproc init);

// Parse-only mode (tests of the signatures): table-made functions parse their arguments and
// return None without running, so every name can be called with arguments built from its
// signature. Off by default.
void SetParseOnly(bool on);
bool ParseOnly();

}  // namespace pyref

// A hand-written table entry's draft: its parse format (as its function parses), names, text.
#define PY_DOC(FMT, NAMES, TEXT)                                                        \
    (::pyref::NamesCheck<::pyref::namesMatch(FMT, NAMES)>::ok                           \
         ? ::pyref::RegisterDoc(::pyref::DocDraft{FMT, NAMES, TEXT, {}, std::string()}) \
         : nullptr)
