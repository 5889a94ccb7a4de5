// ScriptPackBuilder: compiles a Python source tree into the script archive "Script.pkg"; the interface and its
// contracts: ScriptPackBuilder.h.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <marshal.h>

#include "pack/ScriptPackBuilder.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include "pack/KvPackFileManager.h"
#include "pack/PackHash.h"

namespace {

// Turns the pending Python exception into one line such as "ValueError: bad input". PyErr_Fetch
// clears the interpreter's error state and hands over the three references, which is why each one
// is released below; any of them may be null.
std::string fetchError() {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    std::string msg = "unknown error";
    if (value) {
        PyObject* s = PyObject_Str(value);
        // The UTF-8 text belongs to the string object, so it has to be copied into msg before that
        // object is released.
        const char* c = s ? PyUnicode_AsUTF8(s) : nullptr;
        if (c) msg = c;
        Py_XDECREF(s);
    }
    if (type) {
        const char* n = reinterpret_cast<PyTypeObject*>(type)->tp_name;
        msg = std::string(n ? n : "Error") + ": " + msg;
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    // PyObject_Str or the UTF-8 conversion can raise an error of its own; it is dropped here so
    // that it doesn't stay pending for the next Python call.
    PyErr_Clear();
    return msg;
}

bool readText(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end of the file and on a read error; only ferror tells them
    // apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Collects depth first. `rel` is the path below the source folder and is empty at the top, so "ui"
// and then "init.py" gives "ui/init.py". The names are read in full and the folder closed before
// recursing, so deep trees don't hold a handle per level. On failure `out` keeps what was found so
// far.
bool walk(const std::string& dir, const std::string& rel, std::vector<ScriptPackSource>& out, std::string& error) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        error = "cannot open folder " + dir;
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    // readdir gives no fixed order; sorting by bytes keeps the order of the elements the same from
    // one build to the next.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string full = dir + "/" + n, r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        // lstat doesn't follow links, so a link to a folder is not descended into and can't cause
        // an endless loop. An entry that can't be examined is skipped without an error.
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (n != "__pycache__" && !walk(full, r, out, error)) return false;
            continue;
        }
        // stat does follow links: a link to a regular file is collected with its target's time,
        // while a link to a folder ends here.
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (n.size() < 4 || n.compare(n.size() - 3, 3, ".py") != 0) continue;
        ScriptPackSource s;
        s.path = r;
        s.mtime = static_cast<long>(st.st_mtime);
        if (!readText(full, s.source)) {
            error = "cannot read " + full;
            return false;
        }
        out.push_back(std::move(s));
    }
    return true;
}

}  // namespace

bool CompileScriptModule(const std::string& source, const std::string& filename, std::string& marshalled,
                         std::string& error) {
    // The compiler gets a C string, so a NUL would end the source there and the rest of the module
    // would be lost without an error.
    if (source.find('\0') != std::string::npos) {
        error = filename + ": source contains a NUL byte";
        return false;
    }
    PyObject* code = Py_CompileStringExFlags(source.c_str(), filename.c_str(), Py_file_input, nullptr, -1);
    if (!code) {
        error = filename + ": " + fetchError();
        return false;
    }
    // This returns a new reference that is independent of the code object, which can therefore be
    // released before the result is checked.
    PyObject* data = PyMarshal_WriteObjectToString(code, Py_MARSHAL_VERSION);
    Py_DECREF(code);
    if (!data) {
        error = filename + ": " + fetchError();
        return false;
    }
    // Marshalled data contains zero bytes, so it is copied by length and not as a C string.
    marshalled.assign(PyBytes_AS_STRING(data), static_cast<size_t>(PyBytes_GET_SIZE(data)));
    Py_DECREF(data);
    return true;
}

bool CollectScriptSources(const std::string& srcDir, std::vector<ScriptPackSource>& out, std::string& error) {
    out.clear();
    return walk(srcDir, "", out, error);
}

// Modules are compiled and added one at a time, and the first failure stops the loop and discards
// the archive. After a failure `count` holds the number of modules added before it.
bool BuildScriptPack(const std::string& outPkg, const std::vector<ScriptPackSource>& sources, int& count,
                     std::string& error) {
    count = 0;
    if (sources.empty()) {
        error = "no Python sources";  // an archive needs at least one element
        return false;
    }
    KvPackFileManager* m = new KvPackFileManager();
    m->SetSaveElementLists(true);
    int slot = m->CreatePack(outPkg.c_str(), 0, 0);
    if (slot < 0) {
        m->Release();
        error = "cannot create " + outPkg;
        return false;
    }
    bool ok = true;
    for (const auto& s : sources) {
        std::string code;
        if (!CompileScriptModule(s.source, s.path, code, error)) {
            ok = false;
            break;
        }
        std::string element = s.path.substr(0, s.path.size() - 3) + ".o";
        std::string listed = "\\" + element;
        std::replace(listed.begin(), listed.end(), '/', '\\');
        ELEM_FILE_INFO info;
        std::memset(&info, 0, sizeof info);
        info.nSlot = slot;
        info.nHashId = PF_GetFileNameHash(element.c_str());
        info.nSize = info.nStored = static_cast<uint32_t>(code.size());
        info.nTime = static_cast<int32_t>(s.mtime);
        // The CRC covers the marshalled bytes, the same content that the reader's IsElementIntact
        // checks against the list.
        info.nCrc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(code.data()), static_cast<uInt>(code.size())));
        // Keeps room for the terminator that strcpy writes. The added backslash makes up for ".o"
        // being one character shorter than ".py", so the listed name is as long as the source
        // path.
        if (listed.size() >= sizeof info.szName) {
            error = s.path + ": name longer than 127 bytes";
            ok = false;
            break;
        }
        std::strcpy(info.szName, listed.c_str());
        unsigned pos;
        // Elements are opened by id alone, so two modules sharing one could not be told apart.
        if (m->FindElem(info.nHashId, slot, pos)) {
            error = s.path + ": same element id as another module (names differ only in case?)";
            ok = false;
            break;
        }
        if (!m->AddElemToPkg(info, code.data())) {
            error = "cannot write " + element + " into " + outPkg;
            ok = false;
            break;
        }
        ++count;
    }
    if (ok) {
        // The archive counts as built only if closing it succeeds as well.
        ok = m->ClosePack(slot);
        if (!ok) error = "cannot write " + outPkg;
    } else {
        m->AbortPack(slot);  // an unfinished archive is discarded, never renamed into place
    }
    m->Release();
    return ok;
}
