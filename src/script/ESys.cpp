// ESys: the scripts' system module. This file holds the functions that work on the program's
// own machinery (paths, files, the script pack, time, restart); other layers add theirs with
// Python::AddSysMethods before boot. A later entry with the same name replaces an earlier one,
// so a layer can also take over one of the functions below.
//
// [SECTION] application information
// [SECTION] time
// [SECTION] files and paths
// [SECTION] the script pack
// [SECTION] the engine pack list and the pack operations
// [SECTION] user interface helpers
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <marshal.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Director.h"
#include "base/Log.h"
#include "hostcalls/HostCalls.h"
#include "pack/PackFileApi.h"
#include "pack/PackOperations.h"
#include "pack/ScriptPack.h"
#include "pack/UpdateTrust.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "renderer/RenderCommand.h"
#include "renderer/Renderer.h"
#include "script/PyRef.h"
#include "script/PyRefDoc.h"
#include "script/ScriptBoot.h"
#include "script/ScriptError.h"
#include "script/ScriptModules.h"
#include "script/ScriptPackImporter.h"

using engine::FileUtils;

namespace {

// Supplies the ESys module, through which scripts ask about the application, read and run files,
// manage packs and switch rendering options. A typical call parses its arguments, hands over to a
// shared engine object such as FileUtils or to the pack functions, and turns the outcome into a
// Python value; a null return stands for a Python error already set. At start-up the built-in
// table and the tables registered through AddSysMethods are merged by name, and SysInit creates
// the module from the result, so registration has to come first.
PyObject* textResult(const std::string& s) {
    // A path may hold bytes that are not valid UTF-8; "replace" puts U+FFFD in their place, where
    // strict decoding would raise UnicodeDecodeError.
    return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] application information

PyObject* Sys_GetPlatformNo(PyObject*, PyObject*) { return Py_BuildValue("i", 2); }
PyObject* Sys_GetEngineVersion(PyObject*, PyObject*) { return Py_BuildValue("s", "1.0.19"); }
PyObject* Sys_GetCmdLine(PyObject*, PyObject*) { return Py_BuildValue("s", ""); }

PyObject* Sys_GetBatteryLevel(PyObject*, PyObject*) {
    // The director is asked only if one exists; before that the level reads 0.0 and, in
    // GetBatteryState, the state reads 0.
    float level = engine::Director::hasInstance() ? engine::Director::getInstance()->getBatteryLevel() : 0.0f;
    return Py_BuildValue("f", level);
}

PyObject* Sys_GetBatteryState(PyObject*, PyObject*) {
    int state = engine::Director::hasInstance() ? engine::Director::getInstance()->getBatteryState() : 0;
    return Py_BuildValue("i", state);
}

// The engine object's reference count behind a bound wrapper; 0 for anything else.
PyObject* Sys_GetRefCount(PyObject*, PyObject* args) {
    PyObject* o = nullptr;
    if (!PyArg_ParseTuple(args, "O", &o)) return nullptr;
    int count = 0;
    // The cast is valid only for an object that PyRef_Check accepts. A wrapper whose m_pRef is
    // null has no engine object behind it and also gives 0.
    if (PyRef_Check(o)) {
        engine::Ref* ref = reinterpret_cast<PY_RefBase*>(o)->m_pRef;
        if (ref) count = static_cast<int>(ref->getReferenceCount());
    }
    return Py_BuildValue("i", count);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] time

// The host's clock, as the game's other platforms read it; 0 without a host.
PyObject* Sys_GetTime(PyObject*, PyObject*) { return Py_BuildValue("d", getTimeIntervalSince1970JNI()); }

// ---------------------------------------------------------------------------------------------
// [SECTION] files and paths

PyObject* Sys_GetScriptPath(PyObject*, PyObject*) { return textResult(FileUtils::getInstance()->getScriptPath()); }
PyObject* Sys_GetHomeDirectory(PyObject*, PyObject*) {
    return textResult(FileUtils::getInstance()->getHomeDirectory());
}
PyObject* Sys_GetAppWorkPath(PyObject*, PyObject*) { return textResult(FileUtils::getInstance()->getAppWorkPath()); }

// An empty name fails without a result: the script sees the interpreter's SystemError.
// An empty name has no answer: the documented failure is the interpreter's SystemError.
PyObject* emptyName(const char* function) {
    PyErr_Format(PyExc_SystemError, "%s: the file name is empty", function);
    return nullptr;
}

PyObject* Sys_FileExist(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    if (!name[0]) return emptyName("FileExist");
    // "B" builds a Python int, so the script receives 1 or 0 and not True or False.
    return Py_BuildValue("B", FileUtils::getInstance()->isFileExist(name) ? 1 : 0);
}

PyObject* Sys_FileExistA(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    if (!name[0]) return emptyName("FileExistA");
    return Py_BuildValue("B", FileUtils::getInstance()->isFileExistInAppPackage(name) ? 1 : 0);
}

PyObject* Sys_LoadFile(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    engine::Data data = FileUtils::getInstance()->getDataFromFile(name);
    if (data.empty()) Py_RETURN_NONE;
    // "y#" copies the bytes into a new bytes object, so data may be destroyed on return. The
    // length must be a Py_ssize_t because PY_SSIZE_T_CLEAN is defined.
    return Py_BuildValue("y#", reinterpret_cast<const char*>(data.data()), static_cast<Py_ssize_t>(data.size()));
}

// Decodes a marshalled code object and runs it with the given namespaces. An error raised by
// that code is reported by the error printer; a damaged file raises its decoding error.
PyObject* Sys_ExecUIFile(PyObject*, PyObject* args) {
    const char* name = nullptr;
    PyObject* globals = nullptr;
    PyObject* locals = nullptr;
    if (!PyArg_ParseTuple(args, "sOO", &name, &globals, &locals)) return nullptr;
    engine::Data data;
    bool intact = true;
    // Clearing data on a failed read sends failure and an empty file down the same path: the
    // script gets None and no exception.
    if (FileUtils::getInstance()->getContents(name, data, &intact) != FileUtils::Status::OK) data.clear();
    if (data.empty()) Py_RETURN_NONE;
    // Damaged code would crash the interpreter, never merely raise: a pack element whose bytes
    // differ from what its element list records is never unmarshalled.
    if (!intact) {
        engine::log("Error: the UI file [%s] is damaged", name);
        PyErr_Format(PyExc_ValueError, "ExecUIFile: the UI file [%s] is damaged", name);
        return nullptr;
    }
    // Returns a new reference, or null with the decoding error set, which the next check passes on
    // to the script. A decoded object is owned here and has to be released on every path below.
    PyObject* obj = PyMarshal_ReadObjectFromString(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<Py_ssize_t>(data.size()));
    if (!obj) return nullptr;
    if (PyCode_Check(obj)) {
        // With None for locals the code runs as at module level: names it assigns land in globals.
        if (locals == Py_None) locals = globals;
        // PyEval_EvalCode needs a real dict for globals, while a mapping will do for locals, hence
        // the two different checks. The decoded object is released before the early return.
        if (!PyDict_Check(globals) || !PyMapping_Check(locals)) {
            Py_DECREF(obj);
            PyErr_SetString(PyExc_TypeError, "ExecUIFile: globals must be a dict and locals a mapping");
            return nullptr;
        }
        PyObject* r = PyEval_EvalCode(obj, globals, locals);
        // The exception is handed to the printer here because the function goes on to return None,
        // and a result returned with an exception still pending becomes a SystemError. The script
        // therefore cannot see from the result that the UI code failed.
        if (!r) Python::PythonError();
        Py_XDECREF(r);
    }
    Py_DECREF(obj);
    Py_RETURN_NONE;
}

PyObject* Sys_AddWorkPath(PyObject*, PyObject* args) {
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
    FileUtils* fu = FileUtils::getInstance();
    // Removing first moves a known path to the front instead of listing it twice: adding C to the
    // paths A, B, C gives C, A, B.
    fu->removeSearchPath(path);
    fu->addSearchPath(path, true);
    Py_RETURN_NONE;
}

PyObject* Sys_RemoveWorkPath(PyObject*, PyObject* args) {
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
    FileUtils::getInstance()->removeSearchPath(path);
    Py_RETURN_NONE;
}

PyObject* Sys_SetAndroidUseAssets(PyObject*, PyObject* args) {
    unsigned char on = 0;
    // "B" takes an integer without an overflow check and keeps its low eight bits: 1 switches on,
    // while 256 arrives as 0 and switches off.
    if (!PyArg_ParseTuple(args, "B", &on)) return nullptr;
    FileUtils::getInstance()->setReadFromAppPackage(on != 0);
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the script pack

PyObject* Sys_ClearScriptFile(PyObject*, PyObject*) {
    PF_ClearScriptFiles();
    // The flag follows the pack: it is cleared once the script pack has been closed, and
    // LoadScriptFile sets it again from the outcome of reopening.
    s_isScriptpkg = 0;
    Py_RETURN_NONE;
}

PyObject* Sys_LoadScriptFile(PyObject*, PyObject*) {
    s_isScriptpkg = Python::SetInterpreterHome(FileUtils::getInstance()->getScriptPath());
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the engine pack list and the pack operations

PyObject* Sys_LoadPkgFiles(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    char full[PF_MAX_PATH];
    PF_GetFullPath(full, name);
    // An empty full path counts as not found, and PF_LoadPkgFiles is then not called. The && binds
    // tighter than the ?:, so both tests together decide between 1 and 0.
    return Py_BuildValue("i", full[0] && PF_LoadPkgFiles(full) ? 1 : 0);
}

PyObject* Sys_LoadPkgFile(PyObject*, PyObject* args) {
    int slot = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "is", &slot, &name)) return nullptr;
    // The name goes to the pack layer as given, without the PF_GetFullPath step of LoadPkgFiles,
    // and a failure is answered with 0, not an exception.
    return Py_BuildValue("i", PF_LoadPkgFile(slot, name) ? 1 : 0);
}

PyObject* Sys_ClearPkgFile(PyObject*, PyObject* args) {
    int slot = 0;
    if (!PyArg_ParseTuple(args, "i", &slot)) return nullptr;
    PF_ClearPkgFile(slot);
    Py_RETURN_NONE;
}

// Downloaded updates pass the signature check first (pack/UpdateTrust.h): with an update key a
// patch merges only when signed by it, newer than what is installed and meant for this pack.
PyObject* Sys_MergePkg(PyObject*, PyObject* args) {
    const char* dst = nullptr;
    const char* src = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &dst, &src)) return nullptr;
    // The merge is tried only after PackInitialize has succeeded. A refused patch and a failed
    // start both come back as 0, so the reason is not in the result.
    bool ok = PackInitialize() && TrustedMergePkg(dst, src);
    // Runs whether or not the merge succeeded, which is why the outcome is kept in ok first.
    PackUnitialize();
    return Py_BuildValue("B", ok ? 1 : 0);
}

// Output (created new), base, patch; None for any of them fails. The patch must be signed for
// "scripts" when the game has an update key.
PyObject* Sys_MergeScript(PyObject*, PyObject* args) {
    const char* out = nullptr;
    const char* base = nullptr;
    const char* patch = nullptr;
    // "z" turns None into a null pointer where "s" would raise TypeError, so the null tests in the
    // next line are what keeps None from reaching the pack code.
    if (!PyArg_ParseTuple(args, "zzz", &out, &base, &patch)) return nullptr;
    bool ok = out && base && patch && PackInitialize() && TrustedUpdatePkg(out, base, patch, "scripts");
    PackUnitialize();
    return Py_BuildValue("B", ok ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] user interface helpers

PyObject* Sys_SetCaption(PyObject*, PyObject* args) {
    const char* caption = nullptr;
    // The caption is still parsed, so a call with a wrong argument raises TypeError although a
    // correct one has no effect.
    if (!PyArg_ParseTuple(args, "s", &caption)) return nullptr;
    Py_RETURN_NONE;
}

// One of 32 direction sectors; the constants are those the game's art was cut for.
PyObject* Sys_CalcOrientation(PyObject*, PyObject* args) {
    float x = 0, y = 0;
    if (!PyArg_ParseTuple(args, "ff", &x, &y)) return nullptr;
    // With x first and y negated, the angle is measured from the negative y axis: (0, -1) gives 0,
    // (1, 0) gives pi/2 and (-1, 0) gives -pi/2.
    double a = std::atan2(static_cast<double>(x), -static_cast<double>(y));
    // Only NaN leaves atan2's range [-pi, pi], where every step below stays in 32 bits.
    if (std::isnan(a)) {
        PyErr_SetString(PyExc_ValueError, "CalcOrientation: the direction is not a number");
        return nullptr;
    }
    // The angle becomes an integer in units of 1/10000 radian, from -31415 to 31415, with the
    // fraction cut off.
    int32_t v = static_cast<int32_t>(a * 10000);
    // Subtracting reverses the sense: as the angle grows, r falls.
    int32_t r = 8831 - v;
    r = r - 62800 * (r / 62800);
    // Dividing by 1962 gives the sector, and & 31 wraps negative quotients into 0 to 31. For (0,
    // -1), v is 0, r is 8831 and the quotient 4, so sector 4. For (1, 0), v is 15707, r is -6876
    // and the quotient -3, so sector 29.
    int32_t s = (r / 1962) & 31;
    return Py_BuildValue("i", s);
}

// A one-shot command at the given global z: the capability switches between the draws below and
// above it. The renderer frees the command after the frame.
PyObject* glSwitch(PyObject* args, PyObject* kwargs, const char* format, bool enable) {
    // The empty first name makes cap positional-only, while globalZ may be given by name; the list
    // must end with a null pointer.
    static const char* kwlist[] = {"", "globalZ", nullptr};
    unsigned int cap = 0;
    float globalZ = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(kwlist), &cap, &globalZ)) return nullptr;
    if (!engine::Renderer::hasInstance()) Py_RETURN_NONE;  // nothing is drawn without one
    auto* cmd = new engine::CustomCommand();
    cmd->init(globalZ);
    GLenum c = static_cast<GLenum>(cap);
    // The GL call happens later, when the renderer runs the command and this function has
    // returned, so c is captured by value.
    cmd->func = enable ? std::function<void()>([c] { glEnable(c); }) : std::function<void()>([c] { glDisable(c); });
    engine::Renderer* r = engine::Renderer::getInstance();
    r->addCommand(cmd);
    // Ownership of the command passes to the renderer, so nothing here may delete it or use it
    // afterwards.
    r->addExtraRenderCommand(cmd, nullptr);
    Py_RETURN_NONE;
}
PyObject* Sys_glEnable(PyObject*, PyObject* args, PyObject* kwargs) {
    // The text after the colon is the function name Python puts into argument errors; the bar
    // before f makes globalZ optional.
    return glSwitch(args, kwargs, "I|f:glEnable", true);
}
PyObject* Sys_glDisable(PyObject*, PyObject* args, PyObject* kwargs) {
    return glSwitch(args, kwargs, "I|f:glDisable", false);
}

PyObject* Sys_PremultipliedAlphaEnabled(PyObject*, PyObject* args) {
    unsigned char on = 0;
    if (!PyArg_ParseTuple(args, "B:PremultipliedAlphaEnabled", &on)) return nullptr;
    engine::Image::setPNGPremultipliedAlphaEnabled(on != 0);
    Py_RETURN_NONE;
}

PyObject* Sys_RestartGame(PyObject*, PyObject*) {
    if (engine::Application* app = engine::Application::getInstance()) app->applicationPrepareRestart();
    Python::PythonError();
    Py_RETURN_NONE;
}

// clang-format off
PyMethodDef s_baseMethods[] = {
    {"GetPlatformNo", Sys_GetPlatformNo, METH_NOARGS, PY_DOC("", " -> int", "The platform number: always 2 (Android).")},
    {"GetEngineVersion", Sys_GetEngineVersion, METH_NOARGS, PY_DOC("", " -> str", "The engine version text, \"1.0.19\".")},
    {"GetCmdLine", Sys_GetCmdLine, METH_NOARGS, PY_DOC("", " -> str", "Always the empty text.")},
    {"GetBatteryLevel", Sys_GetBatteryLevel, METH_NOARGS, PY_DOC("", " -> float", "Last level reported by the host, kept in the director.")},
    {"GetBatteryState", Sys_GetBatteryState, METH_NOARGS, PY_DOC("", " -> int", "Last state reported by the host, kept in the director.")},
    {"GetRefCount", Sys_GetRefCount, METH_VARARGS, PY_DOC("O", "o -> int", "Reference count of the engine object wrapped by the argument; 0 when the argument is not a bound program wrapper (None included).")},
    {"GetTime", Sys_GetTime, METH_NOARGS, PY_DOC("", " -> float", "Seconds since 1970-01-01 as a double.")},
    {"GetScriptPath", Sys_GetScriptPath, METH_NOARGS, PY_DOC("", " -> str", "The folder the scripts (or Script.pkg) are read from, as the host set it; empty when unset.")},
    {"GetHomeDirectory", Sys_GetHomeDirectory, METH_NOARGS, PY_DOC("", " -> str", "The game's home directory, as the host set it; empty when unset.")},
    {"GetAppWorkPath", Sys_GetAppWorkPath, METH_NOARGS, PY_DOC("", " -> str", "The app work folder (ending in '/'), the root relative resource names are found under; empty when unset.")},
    {"FileExist", Sys_FileExist, METH_VARARGS, PY_DOC("s", "name -> int", "Whether the engine's file utility finds the file by that name (search paths and, while switched on, the packaged assets); an empty name fails without a result (the script sees the interpreter's `SystemError`).")},
    {"FileExistA", Sys_FileExistA, METH_VARARGS, PY_DOC("s", "name -> int", "Whether the file exists among the packaged assets (file utility); an empty name fails like `FileExist`.")},
    {"LoadFile", Sys_LoadFile, METH_VARARGS, PY_DOC("s", "name -> object", "The whole file read through the file utility (search paths and packs) as bytes; None when it is missing, cannot be read or is empty.")},
    {"ExecUIFile", Sys_ExecUIFile, METH_VARARGS, PY_DOC("sOO", "name, globals, locals -> object", "Reads the file like `LoadFile`, decodes its content with the interpreter's marshal format; when it is a code object, evaluates it with the given globals and locals dictionaries; any other decoded object is discarded; a decoding error is raised. A file from a pack whose bytes differ from the CRC its element list records is not decoded: it raises `ValueError` and logs an error.")},
    {"AddWorkPath", Sys_AddWorkPath, METH_VARARGS, PY_DOC("s", "path -> object", "Removes an equal entry from the file utility's search paths if present, then inserts the directory as the first search path.")},
    {"RemoveWorkPath", Sys_RemoveWorkPath, METH_VARARGS, PY_DOC("s", "path -> object", "Removes the directory from the file utility's resource find paths.")},
    {"SetAndroidUseAssets", Sys_SetAndroidUseAssets, METH_VARARGS, PY_DOC("B", "on -> object", "Switches the file utility's reading of packaged assets on or off.")},
    {"ClearScriptFile", Sys_ClearScriptFile, METH_NOARGS, PY_DOC("", " -> object", "Closes the script pack and clears `s_isScriptpkg`.")},
    {"LoadScriptFile", Sys_LoadScriptFile, METH_NOARGS, PY_DOC("", " -> object", "Sets the interpreter home to the script path again, which reopens `Script.pkg`, and stores the result in `s_isScriptpkg`.")},
    {"LoadPkgFiles", Sys_LoadPkgFiles, METH_VARARGS, PY_DOC("s", "name -> int", "Loads the pack list of the given file (its full path through the pack layer) into the game's pack list; 1 when at least one archive of the list opened, 0 when none did or the file is not found.")},
    {"LoadPkgFile", Sys_LoadPkgFile, METH_VARARGS, PY_DOC("is", "slot, name -> int", "Opens one archive into the numbered slot of the pack list; slots outside 0 to 7 fail; the list's count is not changed, so an archive opened at a slot at or above the count is not searched.")},
    {"ClearPkgFile", Sys_ClearPkgFile, METH_VARARGS, PY_DOC("i", "slot -> object", "Closes the archive of that slot and every later slot below the list's count; the count is not changed.")},
    {"MergePkg", Sys_MergePkg, METH_VARARGS, PY_DOC("ss", "dst, src -> int", "Merges the patch src into the pack dst (full paths). With the game's update key (Config/update.pub) only a patch whose src.sig is signed for this pack and a newer version; 0 and an 'update refused:' log line otherwise.")},
    {"MergeScript", Sys_MergeScript, METH_VARARGS, PY_DOC("zzz", "out, base, patch -> int", "Builds out (created new) from patch plus the elements of base that patch lacks (full paths). With the game's update key only a patch whose patch.sig is signed for scripts and a newer version; 0 and an 'update refused:' log line otherwise.")},
    {"SetCaption", Sys_SetCaption, METH_VARARGS, PY_DOC("s", "caption -> object", "Does nothing (the window caption belongs to the host); kept for old scripts.")},
    {"CalcOrientation", Sys_CalcOrientation, METH_VARARGS, PY_DOC("ff", "x, y -> int", "The facing sector, 0 to 31, of the direction (x, y), in the 32 sectors the role art is cut for; a NaN raises ValueError.")},
    {"glEnable", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Sys_glEnable)), METH_VARARGS | METH_KEYWORDS, PY_DOC("I|f", "cap, /, globalZ=0 -> None", "Enables the GL capability for the draws above the given global z, during the next frame only.")},
    {"glDisable", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Sys_glDisable)), METH_VARARGS | METH_KEYWORDS, PY_DOC("I|f", "cap, /, globalZ=0 -> None", "Disables the GL capability for the draws above the given global z, during the next frame only.")},
    {"PremultipliedAlphaEnabled", Sys_PremultipliedAlphaEnabled, METH_VARARGS, PY_DOC("B", "on -> object", "Sets whether the engine treats loaded PNG images as having premultiplied alpha.")},
    {"RestartGame", Sys_RestartGame, METH_NOARGS, PY_DOC("", " -> object", "Asks the host to restart the game (without a host, the game restarts at the next frame), then reports any pending script error.")},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

std::vector<const PyMethodDef*>& extraTables() {
    // A static inside a function is built on first use, so a layer may register its table even
    // during static initialisation, whatever the order of the source files.
    static std::vector<const PyMethodDef*> tables;
    return tables;
}

std::vector<PyMethodDef>& mergedTable() {
    // The module definition points into this vector's storage: once SysInit has run, adding an
    // entry could move that storage under the live module.
    static std::vector<PyMethodDef> table;
    return table;
}

void mergeInto(std::vector<PyMethodDef>& out, const PyMethodDef* defs) {
    // A null defs or a null name ends the loop, so each table must close with a null entry.
    for (; defs && defs->ml_name; ++defs) {
        bool replaced = false;
        for (PyMethodDef& m : out) {
            if (std::string(m.ml_name) == defs->ml_name) {
                // The entry is overwritten in place, so the table holds a name once; a layer's
                // GetTime, say, takes the slot of the built-in one. Only the struct is copied: its
                // name and doc pointers still refer to the source table's strings.
                m = *defs;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.push_back(*defs);
    }
}

PyModuleDef s_sysModule = PyRef_ModuleDef(
    "ESys",
    "The system outside the scene graph: device and application information, time, files, packs and the script pack, "
    "text conversion, user data, clipboard, alerts, URLs, notifications, SDK calls, downloads and rendering switches.");

}  // namespace

// Only the pointer is stored, so the table must stay in memory until SysInit has merged it, and
// its strings and functions as long as the module. Tables added after the first SysInit are not
// merged.
void Python::AddSysMethods(const PyMethodDef* methods) { extraTables().push_back(methods); }

// The table is built once: the module's function objects point into it for the process's life.
PyObject* Python::SysInit() {
    std::vector<PyMethodDef>& table = mergedTable();
    if (table.empty()) {
        mergeInto(table, s_baseMethods);
        // The built-in table goes in first and the others in the order they were registered, so
        // with equal names the last registration wins.
        for (const PyMethodDef* t : extraTables()) mergeInto(table, t);
        // The closing entry comes after all merging: mergeInto builds a std::string from names
        // already in the table, and a null name there would be undefined behaviour.
        table.push_back({nullptr, nullptr, 0, nullptr});
    }
    // The address is taken only now, because push_back may move the storage.
    s_sysModule.m_methods = table.data();
    return PyModule_Create2(&s_sysModule, kModuleApiVersion);
}
