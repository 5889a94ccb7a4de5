// PyRefDoc: drafts of table entries and the docstrings made from them (see PyRefDoc.h).
//
// [SECTION] the draft registry
// [SECTION] format units and their types
// [SECTION] finishing a draft
// [SECTION] tables, constructors and modules
#include "script/PyRefDoc.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace pyref {

// ---------------------------------------------------------------------------------------------
// [SECTION] the draft registry

namespace {

// The entry's ml_doc and the keys of byMarker() point into this record, so it must stay at its
// address and the marker must not change once registered.
struct Registered {
    std::string marker;  // the entry's ml_doc while it is a draft
    DocDraft draft;
};
// A deque keeps its elements in place when it grows at the end; a vector would move them and leave
// the handed-out marker and draft pointers dangling. Being a function-local static, it is also
// ready when a method table in another source file registers drafts during static initialisation.
std::deque<Registered>& drafts() {
    static std::deque<Registered> d;
    return d;
}
// Keys compare by address, not by text. Two entries with the same wording keep separate drafts,
// and an ordinary docstring that happens to read the same is not taken for a draft.
std::map<const char*, const DocDraft*>& byMarker() {
    static std::map<const char*, const DocDraft*> m;
    return m;
}
// Finished docstrings by (name, draft): an inherited entry shares its draft with the base's.
std::map<std::pair<std::string, const DocDraft*>, std::string>& finished() {
    static std::map<std::pair<std::string, const DocDraft*>, std::string> m;
    return m;
}
std::deque<std::string>& typeDocs() {
    static std::deque<std::string> d;
    return d;
}
bool s_parseOnly = false;

// ---------------------------------------------------------------------------------------------
// [SECTION] format units and their types

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    // An empty or all-blank string gives npos for both ends; calling substr with that start would
    // throw.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits at top-level commas (brackets nest: "tuple[int, int]" is one part).
std::vector<std::string> splitTop(const std::string& s) {
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Empty input gives no parts, while a trailing comma gives an empty last part, which paramsOf
    // skips.
    if (!trim(cur).empty() || !out.empty()) out.push_back(trim(cur));
    return out;
}

struct Unit {
    std::string text;  // "f", "s#", "(ff)"
    bool optional = false;
    bool keywordOnly = false;
};

// Reads the format up to ':' or ';', where CPython's function name or error text begins. '|' and
// '$' make no unit but mark those after them: "s|i" gives a required "s" and an optional "i". The
// units found here must agree in number with formatUnits, which checks the names at compile time.
std::vector<Unit> formatUnitsOf(const char* fmt) {
    std::vector<Unit> out;
    bool optional = false, kw = false;
    for (const char* p = fmt; *p && *p != ':' && *p != ';';) {
        char c = *p;
        if (c == '|') {
            optional = true;
            ++p;
            continue;
        }
        if (c == '$') {
            kw = true;
            ++p;
            continue;
        }
        const char* start = p;
        // A parenthesised group is a single unit with its brackets kept, nested groups included,
        // because one name stands for the whole tuple.
        if (c == '(') {
            int depth = 0;
            do {
                if (*p == '(') ++depth;
                if (*p == ')') --depth;
                ++p;
            } while (*p && depth > 0);
        } else {
            // "es" and "et" are two-letter codes; modifiers that follow a code stay in its text,
            // so "s#" is one unit.
            if (c == 'e' && (p[1] == 's' || p[1] == 't')) ++p;
            ++p;
            while (*p == '#' || *p == '*' || *p == '!' || *p == '&') ++p;
        }
        out.push_back({std::string(start, p - start), optional, kw});
    }
    return out;
}

struct Param {
    std::string name, type, def;
    bool optional = false, keywordOnly = false;
    bool marker = false;  // "/" or "*" of the names text
};

}  // namespace

std::string FormatUnitType(const char* unit, size_t len) {
    std::string u(unit, len);
    if (u.empty()) return "object";
    if (u[0] == '(') {
        // Drops the outer brackets and types each inner unit by recursion: "(f(ii))" becomes
        // "tuple[float, tuple[int, int]]".
        std::string inner = u.substr(1, u.size() - 2), parts;
        for (const Unit& x : formatUnitsOf(inner.c_str()))
            parts += (parts.empty() ? "" : ", ") + FormatUnitType(x.text.data(), x.text.size());
        return "tuple[" + parts + "]";
    }
    bool hash = u.find('#') != std::string::npos, star = u.find('*') != std::string::npos;
    switch (u[0]) {
        case 'f':
        case 'd':
            return "float";
        case 'D':
            return "complex";
        case 'b':
        case 'B':
        case 'h':
        case 'H':
        case 'i':
        case 'I':
        case 'l':
        case 'k':
        case 'L':
        case 'K':
        case 'n':
            return "int";
        case 'p':
            return "bool";
        case 'c':
            return "bytes";
        case 'C':
        case 'U':
            return "str";
        case 's':
            return star ? "str | bytes" : hash ? "str | bytes" : "str";
        case 'z':
            return hash || star ? "str | bytes | None" : "str | None";
        case 'y':
        case 'S':
        case 'Y':
            return "bytes";
        case 'w':
            return "bytearray";
        case 'e':
            return u.size() > 1 && u[1] == 't' ? "str | bytes" : "str";
        default:
            // 'O' and its variants end up here, since the format can't say which kind of object is
            // meant; the names text can supply a closer type.
            return "object";
    }
}

const char* RegisterDoc(DocDraft draft) {
    Registered& r = drafts().emplace_back();
    // The draft is moved into its final place before its address goes into the map. Its text must
    // not be null, because the marker is built from it.
    r.draft = std::move(draft);
    r.marker = "\x1e" + std::string(r.draft.text);  // readable even if never finished
    byMarker()[r.marker.c_str()] = &r.draft;
    return r.marker.c_str();
}

// Finished docstrings have other addresses than their markers, so they are not found here, which
// is what makes finishing a table twice harmless.
const DocDraft* FindDoc(const char* mlDoc) {
    if (!mlDoc) return nullptr;
    auto it = byMarker().find(mlDoc);
    return it == byMarker().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] finishing a draft

namespace {

// The parameters of a draft: names from its names text, types and optional parts from its
// format, defaults from the binding's parameter types or the names text.
std::vector<Param> paramsOf(const DocDraft& d, std::string* result, bool* positionalMarker) {
    std::string names = d.names ? d.names : "";
    // Splits off the result first, so that "file, fmt -> CSprite | None" leaves two names. A
    // result written there wins over the binding's own result type, and "None" is the last resort.
    size_t arrow = names.find("->");
    std::string res = arrow == std::string::npos ? std::string() : trim(names.substr(arrow + 2));
    if (arrow != std::string::npos) names = names.substr(0, arrow);
    *result = !res.empty() ? res : !d.result.empty() ? d.result : "None";
    std::vector<Unit> units = formatUnitsOf(d.format);
    std::vector<Param> out;
    // Index of the format unit that belongs to the next real name; "/" and "*" have no unit and
    // don't advance it.
    size_t i = 0;
    *positionalMarker = false;
    bool kwMarker = false;
    for (const std::string& tok : splitTop(trim(names))) {
        if (tok.empty()) continue;
        if (tok == "/" || tok == "*") {
            if (tok == "/") *positionalMarker = true;
            if (tok == "*") kwMarker = true;
            Param m;
            m.name = tok;
            m.marker = true;
            out.push_back(m);
            continue;
        }
        Param p;
        std::string t = tok;
        // The default is cut off before the type: "fmt: int = 3" first yields the default "3",
        // then the type "int" and the name "fmt". In the other order the default would end up
        // inside the type.
        size_t eq = t.find('=');
        if (eq != std::string::npos) {
            p.def = trim(t.substr(eq + 1));
            t = trim(t.substr(0, eq));
        }
        size_t colon = t.find(':');
        if (colon != std::string::npos) {
            p.type = trim(t.substr(colon + 1));
            t = trim(t.substr(0, colon));
        }
        p.name = t;
        if (i < units.size()) {
            const Unit& u = units[i];
            if (p.type.empty()) p.type = FormatUnitType(u.text.data(), u.text.size());
            p.optional = u.optional;
            p.keywordOnly = u.keywordOnly || kwMarker;
            // A default from the lambda's parameter type replaces one written in the names text,
            // as it is the value the call really uses.
            if (i < d.defaults.size() && !d.defaults[i].empty()) p.def = d.defaults[i];
        }
        if (p.type.empty()) p.type = "object";
        // Without a known default the parameter still needs one in the signature to show that it
        // can be left out.
        if (p.optional && p.def.empty()) p.def = "...";
        ++i;
        out.push_back(p);
    }
    return out;
}

// Builds two parameter lists side by side: sig for CPython's signature line, without types, and
// typed for the readable line. A static "s|i" entry named CreateWithFile with names "file, fmt ->
// CSprite | None" and a default of -1 gives "CreateWithFile(file, fmt=-1, /)" and
// "CreateWithFile(file: str, fmt: int = -1) -> CSprite | None".
std::string finish(const char* name, const DocDraft& d, int flags, bool method, const char* made = nullptr) {
    std::string result;
    bool explicitSlash = false;
    std::vector<Param> params = paramsOf(d, &result, &explicitSlash);
    bool anyArgs = d.format[0] == '*' && d.format[1] == 0;
    bool keywords = (flags & METH_KEYWORDS) != 0;
    std::vector<std::string> sig, typed;
    if (method) sig.push_back("$self");
    bool slashDone = false, starDone = false;
    for (const Param& p : params) {
        if (p.marker) {
            // Python's grammar rejects a "/" with nothing before it, so a leading one is dropped;
            // in a method $self counts as something before it.
            if (p.name == "/" && !sig.empty() && !slashDone) {
                sig.push_back("/");
                slashDone = true;
            } else if (p.name == "*" && !starDone) {
                sig.push_back("*");
                typed.push_back("*");
                starDone = true;
            }
            continue;
        }
        // The first keyword-only parameter needs a bare "*" ahead of it, and any "/" has to come
        // before that "*".
        if (p.keywordOnly && !starDone) {
            if (!keywords && !slashDone && !sig.empty()) {
                sig.push_back("/");
                slashDone = true;
            }
            sig.push_back("*");
            typed.push_back("*");
            starDone = true;
        }
        sig.push_back(p.name + (p.def.empty() ? "" : "=" + p.def));
        typed.push_back(p.name + ": " + p.type + (p.def.empty() ? "" : " = " + p.def));
    }
    if (anyArgs) {
        sig.push_back("*args");
        // Without METH_KEYWORDS the function can't receive arguments by name, so the parameters
        // are closed with "/" unless one is already there.
        typed.push_back("*args: object");
    } else if (!keywords && !slashDone && !sig.empty()) {
        sig.push_back("/");
    }
    auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& x : v) out += (out.empty() ? "" : ", ") + x;
        return out;
    };
    std::string text = d.text ? d.text : "";
    if (made) result = made;  // a constructor makes its type
    // CPython takes the part before "\n--\n\n" as __text_signature__ and the rest as __doc__, but
    // only if the string starts with the function's own name and a bracket. The separator must
    // therefore stay exactly as it is.
    return std::string(name) + "(" + join(sig) + ")\n--\n\n" + name + "(" + join(typed) + ") -> " + result +
           (text.empty() ? "" : "\n\n" + text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] tables, constructors and modules

namespace {
void finishOne(PyMethodDef* m, bool methods) {
    const DocDraft* d = FindDoc(m->ml_doc);
    if (!d) return;
    bool method = methods && !(m->ml_flags & METH_STATIC);
    // The "/s" suffix keeps the form without $self apart from the method form when both share a
    // name and draft.
    auto key = std::make_pair(std::string(m->ml_name) + (method ? "" : "/s"), d);
    auto it = finished().find(key);
    if (it == finished().end()) it = finished().emplace(key, finish(m->ml_name, *d, m->ml_flags, method)).first;
    // Rewrites the table entry in place. The string lives in a map node, which later insertions
    // don't move, so the pointer stays valid.
    m->ml_doc = it->second.c_str();
}
std::map<initproc, const char*>& ctorDocs() {
    static std::map<initproc, const char*> m;
    return m;
}
}  // namespace

void FinishDocs(PyMethodDef* table, bool methods) {
    for (PyMethodDef* m = table; m && m->ml_name; ++m) finishOne(m, methods);
}

// Hands init back unchanged, so PY_CTOR can stand wherever an initproc is expected while the draft
// waits under the function's address.
initproc RecordCtorDoc(initproc init, const char* draft) {
    ctorDocs()[init] = draft;
    return init;
}
const char* CtorDoc(initproc init) {
    auto it = ctorDocs().find(init);
    return it == ctorDocs().end() ? nullptr : it->second;
}

void FinishModuleDocs(PyObject* module) {
    PyObject* dict = module ? PyModule_GetDict(module) : nullptr;  // borrowed
    if (!dict) return;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        if (PyCFunction_Check(value)) {
            // m_ml is the table entry the function object itself reads its __doc__ from, so
            // changing it updates functions that already exist.
            finishOne(reinterpret_cast<PyCFunctionObject*>(value)->m_ml, false);
        } else if (PyType_Check(value)) {
            auto* t = reinterpret_cast<PyTypeObject*>(value);
            if (t->tp_methods) FinishDocs(t->tp_methods, true);
        }
    }
}

const char* TypeDoc(const char* name, const char* scriptName, const char* ctorDoc, const char* base) {
    std::string doc;
    const DocDraft* d = FindDoc(ctorDoc);
    std::string baseLine = base ? std::string("Method set of ") + base + " and its own." : std::string();
    if (d) {
        // METH_VARARGS makes the constructor's parameters positional-only, and passing scriptName
        // overrides any result in the draft.
        doc = finish(name, *d, METH_VARARGS, false, scriptName);
        size_t typed = doc.find("\n--\n\n");  // the readable line names the script type
        // Only the readable line is renamed; the 5 skips the separator "\n--\n\n". With name
        // "Sprite" and scriptName "CSprite", the first line keeps "Sprite(", which CPython matches
        // against the type's name, and the second begins with "CSprite(".
        if (typed != std::string::npos && std::strcmp(name, scriptName) != 0)
            doc.replace(typed + 5, std::strlen(name), scriptName);
        if (!baseLine.empty()) doc += "\n\n" + baseLine;
    } else {
        // A ctorDoc that isn't a registered draft is used as plain text, with no signature line.
        doc = std::string(ctorDoc && *ctorDoc ? ctorDoc
                                              : "Made by the library; constructing one gives an unbound object.");
        if (!baseLine.empty()) doc += "\n\n" + baseLine;
    }
    // Each call stores a new string that is kept until the program ends, so the result can serve
    // as a type's tp_doc.
    return typeDocs().emplace_back(doc).c_str();
}

// While this is on, bound methods also skip the liveness check, and constructors succeed without
// creating or linking an engine object.
void SetParseOnly(bool on) { s_parseOnly = on; }
bool ParseOnly() { return s_parseOnly; }

}  // namespace pyref
