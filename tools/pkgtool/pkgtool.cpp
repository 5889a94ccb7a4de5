// pkgtool: builds, inspects and combines pack archives from the command line.
//
//   pkgtool create PACK ROOT [FOLDER]     pack every file (with a dot in its name) below ROOT/FOLDER
//   pkgtool list PACK                     id, size, stored length and name of every element
//   pkgtool extract PACK OUTDIR [NAME]    one element to OUTDIR/NAME, or all of them into OUTDIR
//   pkgtool merge DST SRC                 fold SRC into DST (SRC's elements win)
//   pkgtool update OUT BASE PATCH         OUT = PATCH + the elements of BASE that PATCH lacks
//   pkgtool diff OUT OLD NEW              OUT = the elements of NEW that differ from OLD
//   pkgtool hash NAME...                  element ids, 8 upper-case hex digits each
//   pkgtool scriptpack OUT.pkg SRCDIR     compile SRCDIR's .py files into a script archive
//
// Element lists ("<pack>.txt") are written beside every archive the tool writes. Exit status 0
// on success; otherwise a message on stderr and 1 (operation failed) or 2 (bad usage).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/Log.h"
#include "pack/KvPackFileManager.h"
#include "pack/PackHash.h"
#include "pack/PackOperations.h"
#include "pack/ScriptPackBuilder.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pkgtool create PACK ROOT [FOLDER]\n"
                 "       pkgtool list PACK\n"
                 "       pkgtool extract PACK OUTDIR [NAME]\n"
                 "       pkgtool merge DST SRC\n"
                 "       pkgtool update OUT BASE PATCH\n"
                 "       pkgtool diff OUT OLD NEW\n"
                 "       pkgtool hash NAME...\n"
                 "       pkgtool scriptpack OUT.pkg SRCDIR\n");
    return 2;
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "pkgtool: %s\n", msg.c_str());
    return 1;
}

// The pack operations take full paths.
std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return p;
    std::string r = std::string(cwd) + "/" + p;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// Lines that mean an operation stopped part-way although it reports success.
bool interrupted(const engine::LogCapture& log) {
    static const char* marks[] = {"has been interrupt", "Error: cannot write", "ERROR: failed to alloc",
                                  "ERROR: write package", "ERROR: cannot"};
    for (const char* m : marks)
        if (log.contains(m)) return true;
    return false;
}

// Runs one pack operation between PackInitialize and PackUnitialize, with lists kept.
template <typename Op>
int runOperation(const char* what, Op op) {
    engine::LogCapture log;
    PackSetSaveElementLists(true);
    PackInitialize();
    bool ok = op();
    // A failed operation leaves its output unwritten: whatever was at that path stays.
    if (!ok && g_PackFileManager && g_nPackIndex != -1) {
        g_PackFileManager->AbortPack(g_nPackIndex);
        g_nPackIndex = -1;
    }
    PackUnitialize();
    if (!ok) return fail(std::string(what) + " failed");
    if (interrupted(log)) return fail(std::string(what) + " was interrupted");
    return 0;
}

// True when the folder holds at least one file the folder add would take (a dot in its name).
bool hasPackableFile(const std::string& dir, const std::string& rel) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (found || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string full = dir + "/" + e->d_name, r = rel.empty() ? e->d_name : rel + "/" + e->d_name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) found = hasPackableFile(full, r);
        else if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && AddFileToPkgFilter(r.c_str()))
            found = true;
    }
    closedir(d);
    return found;
}

int cmdCreate(const std::vector<std::string>& a) {
    if (a.size() < 2 || a.size() > 3) return usage();
    std::string pack = absolute(a[0]), root = absolute(a[1]);
    std::string folder = a.size() == 3 ? a[2] : ".";
    std::string walked = folder == "." ? root : root + "/" + folder;
    if (!hasPackableFile(walked, folder == "." ? "" : folder)) return fail("no files to pack under " + walked);
    int rc = runOperation("create", [&] { return PackFolder(pack.c_str(), root.c_str(), folder.c_str()); });
    if (rc) return rc;
    KvPackFileManager* m = LoadPackFile(pack.c_str());
    int count = m ? m->GetElemCountInPkg(0) : 0;
    if (m) m->Release();
    if (count == 0) {
        std::remove(pack.c_str());
        std::remove((pack + ".txt").c_str());
        return fail("no files to pack under " + root + "/" + folder);
    }
    return 0;
}

int cmdList(const std::vector<std::string>& a) {
    if (a.size() != 1) return usage();
    std::string pack = absolute(a[0]);
    engine::setLogToStderr(false);  // a missing list is normal here: names are just empty
    KvPackFileManager* m = LoadPackFile(pack.c_str());
    engine::setLogToStderr(true);
    if (!m) return fail("cannot open package " + pack);
    int n = m->GetElemCountInPkg(0);
    for (int i = 0; i < n; ++i) {
        const XPackIndexEntry* e = m->GetIndexEntry(0, i);
        KvPackFileElement::PACK_ELEMENT_INFO r;
        const char* name = m->GetElementList(0).GetElemInfo(e->nHashId, r) ? r.szName : "";
        std::printf("%08X\t%u\t%u\t%s\n", e->nHashId, e->nSize, e->nStored & XPACK_STORED_MASK, name);
    }
    m->Release();
    return 0;
}

int cmdExtract(const std::vector<std::string>& a) {
    if (a.size() < 2 || a.size() > 3) return usage();
    std::string pack = absolute(a[0]), out = absolute(a[1]);
    if (a.size() == 3) {
        std::string rel = a[2];
        for (auto& c : rel)
            if (c == '\\') c = '/';
        while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
        if (rel.empty() || rel == ".." || rel.compare(0, 3, "../") == 0 || rel.find("/../") != std::string::npos)
            return fail("name must stay inside OUTDIR: " + a[2]);
        std::string target = out + "/" + rel;
        return runOperation("extract", [&] { return ExtractPkg(pack.c_str(), "", a[2].c_str(), target.c_str()); });
    }
    return runOperation("extract", [&] { return ExtractPkg(pack.c_str(), "", "", out.c_str()); });
}

int cmdMerge(const std::vector<std::string>& a) {
    if (a.size() != 2) return usage();
    std::string dst = absolute(a[0]), src = absolute(a[1]);
    return runOperation("merge", [&] { return MergePkg(dst.c_str(), src.c_str()); });
}

int cmdUpdate(const std::vector<std::string>& a) {
    if (a.size() != 3) return usage();
    std::string out = absolute(a[0]), base = absolute(a[1]), patch = absolute(a[2]);
    return runOperation("update", [&] { return UpdatePkg(out.c_str(), base.c_str(), patch.c_str()); });
}

int cmdDiff(const std::vector<std::string>& a) {
    if (a.size() != 3) return usage();
    std::string out = absolute(a[0]), oldP = absolute(a[1]), newP = absolute(a[2]);
    return runOperation("diff", [&] { return DiffPkg(out.c_str(), oldP.c_str(), newP.c_str()); });
}

int cmdHash(const std::vector<std::string>& a) {
    if (a.empty()) return usage();
    for (const auto& n : a) std::printf("%08X\n", PF_GetFileNameHash(n.c_str()));
    return 0;
}

int cmdScriptPack(const std::vector<std::string>& a) {
    if (a.size() != 2) return usage();
    std::string out = absolute(a[0]), src = absolute(a[1]);
    std::vector<ScriptPackSource> sources;
    std::string error;
    if (!CollectScriptSources(src, sources, error)) return fail(error);
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.site_import = 0;
    config.install_signal_handlers = 0;
    PyStatus st = PyStatus_Ok();
#ifdef PKGTOOL_PYTHON_HOME
    // The interpreter's own library, wherever the tool itself lives.
    st = PyConfig_SetBytesString(&config, &config.home, PKGTOOL_PYTHON_HOME);
#endif
    if (!PyStatus_Exception(st)) st = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(st)) return fail("cannot start the interpreter");
    int count = 0;
    bool ok = BuildScriptPack(out, sources, count, error);
    Py_FinalizeEx();
    if (!ok) return fail(error);
    std::printf("SUCCESS: %d modules from [%s] packed into [%s]\n", count, src.c_str(), out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "create") return cmdCreate(args);
    if (cmd == "list") return cmdList(args);
    if (cmd == "extract") return cmdExtract(args);
    if (cmd == "merge") return cmdMerge(args);
    if (cmd == "update") return cmdUpdate(args);
    if (cmd == "diff") return cmdDiff(args);
    if (cmd == "hash") return cmdHash(args);
    if (cmd == "scriptpack") return cmdScriptPack(args);
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        usage();
        return 0;
    }
    return usage();
}
