// Watch: the edit-and-see loop of --watch. The scripts' source folder is checked a few times a
// second; when a .py file changed, each changed file is compiled first: an error is printed and
// the game keeps running the scripts it has, until the file is fixed; otherwise the script world
// restarts the way ESys.RestartGame restarts it (its state resets, the modules load again) and
// the files reloaded are named.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"
#include "platform/Application.h"
#include "script/ScriptBoot.h"

namespace runner {

namespace {
std::string s_folder;                       // empty: not watching
std::map<std::string, long long> s_stamps;  // file -> modification time (ns) when last seen
std::chrono::steady_clock::time_point s_nextCheck;

long long stampOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::map<std::string, long long> scan() {
    namespace fs = std::filesystem;
    std::map<std::string, long long> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(s_folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == ".py" && it->is_regular_file(ec))
            out[fs::relative(it->path(), s_folder, ec).string()] = stampOf(it->path());
    }
    return out;
}

// Compiles the file; prints the error (file, line, what) and returns false when it has one.
bool compiles(const std::string& rel) {
    std::string path = s_folder + "/" + rel;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    PyObject* code = Py_CompileString(text.str().c_str(), path.c_str(), Py_file_input);
    if (!code) {
        // on stderr whatever the log's setting (--quiet): the writer is waiting for it
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyErr_NormalizeException(&type, &value, &tb);
        PyObject* what = value ? PyObject_Str(value) : nullptr;
        const char* text = what ? PyUnicode_AsUTF8(what) : nullptr;
        std::fprintf(stderr, "watch: %s has an error; the game keeps its scripts until it is fixed\n  %s: %s\n",
                     rel.c_str(), type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "error", text ? text : "?");
        Py_XDECREF(what);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        PyErr_Clear();
        return false;
    }
    Py_DECREF(code);
    return true;
}
}  // namespace

bool watchStart(const std::string& sourceFolder) {
    if (!isDir(sourceFolder)) return false;
    s_folder = sourceFolder;
    s_stamps = scan();
    std::fprintf(stderr, "watch: %zu script files in %s\n", s_stamps.size(), s_folder.c_str());
    return true;
}

void watchPoll() {
    if (s_folder.empty() || !Python::IsStarted()) return;
    auto now = std::chrono::steady_clock::now();
    if (now < s_nextCheck) return;
    s_nextCheck = now + std::chrono::milliseconds(200);
    std::map<std::string, long long> current = scan();
    if (current == s_stamps) return;
    std::vector<std::string> changed;
    bool broken = false;
    for (const auto& [file, stamp] : current) {
        auto old = s_stamps.find(file);
        if (old != s_stamps.end() && old->second == stamp) continue;
        changed.push_back(file);
        broken = !compiles(file) || broken;
    }
    for (const auto& [file, stamp] : s_stamps)
        if (!current.count(file)) changed.push_back(file + " (removed)");
    s_stamps = current;  // a broken file is checked again when it changes next
    if (broken || changed.empty()) return;
    std::string names;
    for (const std::string& c : changed) names += (names.empty() ? "" : ", ") + c;
    std::fprintf(stderr, "watch: reloaded %s: the script world restarts\n", names.c_str());
    if (engine::Application* app = engine::Application::getInstance()) app->applicationPrepareRestart();
}

}  // namespace runner
