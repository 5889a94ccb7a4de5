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
//   pkgtool keygen KEYFILE                a new Ed25519 update key: KEYFILE (private, mode 0600)
//                                         and KEYFILE.pub (the game's Config/update.pub)
//   pkgtool sign PATCH KEYFILE VERSION FOR    write PATCH.sig: the patch (and its element list
//                                         PATCH.txt, when there is one) signed for version
//                                         VERSION (A.B.C) and FOR ("scripts" or "pack:NAME")
//   pkgtool verify PATCH PUBKEY [FOR]     check PATCH.sig against the public key (and FOR)
//
// Signing lives here and only here: the private key never enters the library or a package
// (pack/UpdateSignature.h describes the signature file).
//
// Element lists ("<pack>.txt") are written beside every archive the tool writes. Exit status 0
// on success; otherwise a message on stderr and 1 (operation failed) or 2 (bad usage).
//
// [SECTION] update keys and signatures
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/Log.h"
#include "pack/KvPackFileManager.h"
#include "pack/PackHash.h"
#include "pack/PackOperations.h"
#include "pack/ScriptPackBuilder.h"
#include "pack/UpdateSignature.h"
#include "pack/UpdateTrust.h"
#include "progress/Progress.h"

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
                 "       pkgtool scriptpack OUT.pkg SRCDIR\n"
                 "       pkgtool keygen KEYFILE\n"
                 "       pkgtool sign PATCH KEYFILE VERSION FOR       (FOR: scripts or pack:NAME)\n"
                 "       pkgtool verify PATCH PUBKEY [FOR]\n");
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

// Runs one pack operation between PackInitialize and PackUnitialize, with lists kept; on a
// terminal a progress line shows what has been written to `out` so far (none for an empty out).
template <typename Op>
int runOperation(const char* what, const std::string& out, Op op) {
    engine::LogCapture log;
    PackSetSaveElementLists(true);
    PackInitialize();
    bool ok = Progress::whileWriting((std::string("pkgtool ") + what).c_str(), out, op);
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
    int rc = runOperation("create", pack, [&] { return PackFolder(pack.c_str(), root.c_str(), folder.c_str()); });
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
        return runOperation("extract", "", [&] { return ExtractPkg(pack.c_str(), "", a[2].c_str(), target.c_str()); });
    }
    return runOperation("extract", "", [&] { return ExtractPkg(pack.c_str(), "", "", out.c_str()); });
}

int cmdMerge(const std::vector<std::string>& a) {
    if (a.size() != 2) return usage();
    std::string dst = absolute(a[0]), src = absolute(a[1]);
    return runOperation("merge", dst, [&] { return MergePkg(dst.c_str(), src.c_str()); });
}

int cmdUpdate(const std::vector<std::string>& a) {
    if (a.size() != 3) return usage();
    std::string out = absolute(a[0]), base = absolute(a[1]), patch = absolute(a[2]);
    return runOperation("update", out, [&] { return UpdatePkg(out.c_str(), base.c_str(), patch.c_str()); });
}

int cmdDiff(const std::vector<std::string>& a) {
    if (a.size() != 3) return usage();
    std::string out = absolute(a[0]), oldP = absolute(a[1]), newP = absolute(a[2]);
    return runOperation("diff", out, [&] { return DiffPkg(out.c_str(), oldP.c_str(), newP.c_str()); });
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

// ---------------------------------------------------------------------------------------------
// [SECTION] update keys and signatures

bool readText(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Writes a file that did not exist, with the given mode; never replaces one (a release key
// overwritten by mistake cannot be had back).
bool writeNew(const std::string& path, const std::string& data, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) return false;
    bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

std::string pemOf(EVP_PKEY* key, bool priv) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return "";
    int ok = priv ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                  : PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string s = ok == 1 && n > 0 ? std::string(data, static_cast<size_t>(n)) : "";
    BIO_free(bio);
    return s;
}

int cmdKeygen(const std::vector<std::string>& a) {
    if (a.size() != 1) return usage();
    const std::string& keyFile = a[0];
    std::string pubFile = keyFile + ".pub";
    struct stat st;
    if (stat(keyFile.c_str(), &st) == 0 || stat(pubFile.c_str(), &st) == 0)
        return fail("will not replace an existing key: " + keyFile);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    bool ok = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
    EVP_PKEY_CTX_free(ctx);
    std::string priv = ok ? pemOf(key, true) : "", pub = ok ? pemOf(key, false) : "";
    EVP_PKEY_free(key);
    if (priv.empty() || pub.empty()) return fail("cannot make a key");
    if (!writeNew(keyFile, priv, 0600)) return fail("cannot write " + keyFile);
    if (!writeNew(pubFile, pub, 0644)) {
        std::remove(keyFile.c_str());
        return fail("cannot write " + pubFile);
    }
    std::printf("SUCCESS: update key [%s], public key [%s]\n", keyFile.c_str(), pubFile.c_str());
    return 0;
}

int cmdSign(const std::vector<std::string>& a) {
    if (a.size() != 4) return usage();
    const std::string &patch = a[0], &keyFile = a[1];
    UpdateSignatureFile sig;
    if (!ParseUpdateVersion(a[2], sig.version)) return fail("VERSION must be A.B.C (decimal numbers): " + a[2]);
    sig.purpose = a[3];
    if (!IsValidUpdatePurpose(sig.purpose)) return fail("FOR must be scripts or pack:NAME: " + a[3]);
    std::string pem;
    if (!readText(keyFile, pem)) return fail("cannot read the key " + keyFile);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return fail("not an Ed25519 private key: " + keyFile);
    }
    unsigned char digest[64], listDigest[64];
    if (!UpdatePatchDigest(patch, digest)) {
        EVP_PKEY_free(key);
        return fail("cannot read the patch " + patch);
    }
    // The element list the merge will record goes under the signature too.
    struct stat st;
    sig.listSigned = stat((patch + ".txt").c_str(), &st) == 0;
    if (sig.listSigned && !UpdatePatchDigest(patch + ".txt", listDigest)) {
        EVP_PKEY_free(key);
        return fail("cannot read the element list " + patch + ".txt");
    }
    std::string msg = UpdateSignedMessage(sig, digest, listDigest);
    size_t len = sizeof sig.signature;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestSign(ctx, sig.signature, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1 &&
        len == sizeof sig.signature;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) return fail("cannot sign " + patch);
    std::string sigFile = patch + ".sig", tmp = sigFile + ".tmp";
    std::remove(tmp.c_str());
    if (!writeNew(tmp, FormatUpdateSignature(sig), 0644) || std::rename(tmp.c_str(), sigFile.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail("cannot write " + sigFile);
    }
    std::printf("SUCCESS: [%s] signed for version %s of %s%s\n", sigFile.c_str(), a[2].c_str(), sig.purpose.c_str(),
                sig.listSigned ? ", with its element list" : "");
    return 0;
}

int cmdVerify(const std::vector<std::string>& a) {
    if (a.size() < 2 || a.size() > 3) return usage();
    std::string pem, version, why;
    if (!readText(a[1], pem) || !IsUpdatePublicKey(pem)) return fail("not an Ed25519 public key: " + a[1]);
    if (!CheckUpdateSignature(a[0], pem, a.size() == 3 ? a[2] : "", version, why)) return fail("refused: " + why);
    std::printf("verified: [%s] version %s\n", a[0].c_str(), version.c_str());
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
    if (cmd == "keygen") return cmdKeygen(args);
    if (cmd == "sign") return cmdSign(args);
    if (cmd == "verify") return cmdVerify(args);
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        usage();
        return 0;
    }
    return usage();
}
