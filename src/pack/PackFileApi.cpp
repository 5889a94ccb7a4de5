// The PF_ functions and the flat pf* wrappers: pack-aware file access by name; the interface and its contracts:
// PackFileApi.h.
//
// [SECTION] Paths
// [SECTION] Existence and the pack list
// [SECTION] File objects
// [SECTION] Flat wrappers
#include "pack/PackFileApi.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pack/XPackList.h"
#include "platform/FileUtils.h"

namespace {

// Only PF_SetRootPath writes this and only PF_GetRootPath reads it. PF_OpenFile and PF_GetFullPath
// don't consult it, so changing the root doesn't change where a name is looked up.
char s_RootPath[PF_MAX_PATH] = "";

// Copies a path into a 260-byte buffer; a path that does not fit becomes "" rather than a
// truncated name that could open some other file.
void copyPath(char* out, const std::string& s) {
    // The terminator needs the last byte, so 259 characters fit and 260 give "".
    if (s.size() >= PF_MAX_PATH) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
}

// Tests by opening for reading, so a file that is present but may not be read counts as missing.
bool diskReadable(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

KvSingleFile* openDisk(const std::string& path, const char* mode) { return PF_OpenSingleFile(path.c_str(), mode); }

// The prefix is joined without a separator, so it has to bring its own: "/data/" and id 7 give
// "/data/mini/7". The largest id has ten digits, which fits the buffer easily.
std::string miniName(const std::string& prefix, uint32_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "mini/%u", id);
    return prefix + buf;
}

// A relative name downloaded into the mini folder (W/mini/<id>, or mini/<id> without a work
// path), where PF_OpenFile finds it.
bool miniExists(const char* name) {
    if (!g_IsMiniVersion) return false;
    const std::string& W = engine::FileUtils::getInstance()->getAppWorkPath();
    // The id comes from the same hash that PF_OpenFile uses for its mini lookup, so both agree on
    // the file.
    return diskReadable(miniName(W.empty() ? std::string() : W, PF_GetFileNameHash(name)).c_str());
}

class PackFileSource : public engine::FileUtils::FileSource {
public:
    // Answers for the packs and the mini folder only; a plain disk file gives false here.
    bool exists(const std::string& relativeName) override {
        return pfexists(relativeName.c_str()) || miniExists(relativeName.c_str());
    }

    engine::FileUtils::Status readAll(const std::string& resolvedName, engine::Data& out) override {
        using Status = engine::FileUtils::Status;
        out.clear();
        IFile* f = pfopen(resolvedName.c_str(), "rb");
        if (!f) return Status::NotExists;
        unsigned size = f->GetSize();
        // An empty file is a success with no bytes. It has to be settled before GetBuffer, whose
        // null result is taken as a failed read.
        if (size == 0) {
            pfclose(f);
            return Status::OK;
        }
        void* buf = f->GetBuffer();
        if (!buf) {
            pfclose(f);
            return Status::ReadFailed;
        }
        const uint8_t* b = static_cast<const uint8_t*>(buf);
        // The bytes are copied out before pfclose, because the buffer belongs to the file object
        // and may go with it.
        out.assign(b, b + size);
        pfclose(f);
        return Status::OK;
    }

    // The element a relative name opens, checked against its archive's element list.
    bool isIntact(const std::string& resolvedName, const engine::Data& data) override {
        // The name is opened again only to learn which archive and id it resolves to; the bytes
        // judged are the caller's. The result stays true when there is nothing to compare with:
        // the name doesn't open, it comes from disk, or its pack is no longer in the list.
        IFile* f = pfopen(resolvedName.c_str(), "rb");
        if (!f) return true;
        bool ok = true;
        if (auto* element = dynamic_cast<KvPackFile*>(f)) {
            const XPackFile::XPackElemFileRef& ref = element->GetElem();
            if (XPackFile* pack = g_EnginePackList.GetPack(ref.nPackIndex))
                ok = pack->IsElemContentIntact(ref.nHashId, data.data(), static_cast<uint32_t>(data.size()));
        }
        pfclose(f);
        return ok;
    }
};

// FileUtils is given the address of this object, so it needs static lifetime;
// PF_UninstallFileSource also recognises it by that address.
PackFileSource s_FileSource;

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Paths
// ---------------------------------------------------------------------------------------------

int PF_SetRootPath(const char* path) {
    if (!path) path = "";
    size_t len = std::strlen(path);
    std::string r(path);
    if (r.empty() || (r.back() != '/' && r.back() != '\\')) r += '/';
    copyPath(s_RootPath, r);
    return static_cast<int>(len);
}

const char* PF_GetRootPath() { return s_RootPath; }

bool PF_PathIsRelative(const char* path) { return !path || path[0] != '/'; }

void PF_GetFullPath(char* out, const char* path) {
    if (!out) return;
    // Cleared first, so that each later return leaves a valid string in the caller's buffer.
    out[0] = '\0';
    if (!path) return;
    if (!PF_PathIsRelative(path)) {
        copyPath(out, path);
        return;
    }
    copyPath(out, engine::FileUtils::getInstance()->fullPathForFilename(path));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Existence and the pack list
// ---------------------------------------------------------------------------------------------

bool PF_IsFileExist(const char* path, bool diskOnly) {
    if (!path || !*path) return false;
    if (diskReadable(path)) return true;
    return !diskOnly && PF_IsFileExistInPack(path);
}

bool PF_IsFileExistInPack(const char* name) {
    XPackFile::XPackElemFileRef ref;
    return g_EnginePackList.FindElemFile(name, ref);
}

bool PF_LoadPkgFiles(const char* listFile) {
    bool mini = false;
    bool ok = g_EnginePackList.Open(listFile, mini);
    // The flag is only raised here: loading a later list that is not mini leaves it on, and it is
    // set even when Open reports failure.
    if (mini) g_IsMiniVersion = true;
    return ok;
}

bool PF_LoadPkgFile(int slot, const char* name) { return g_EnginePackList.OpenIndex(slot, name); }
void PF_ClearPkgFiles() { g_EnginePackList.Close(); }
void PF_ClearPkgFile(int slot) { g_EnginePackList.CloseIndexs(slot); }

// ---------------------------------------------------------------------------------------------
// [SECTION] File objects
// ---------------------------------------------------------------------------------------------

IFile* PF_OpenFile(const char* name, const char* mode) {
    if (!name || !*name) return nullptr;
    if (!mode) mode = "rb";
    const std::string& W = engine::FileUtils::getInstance()->getAppWorkPath();

    if (!W.empty() && std::strncmp(name, W.c_str(), W.size()) == 0) {
        // (d) a file inside the work folder: disk only
        if (KvSingleFile* f = openDisk(name, mode)) return f;
        if (g_IsMiniVersion) {
            // Hashes only the part after W, so the absolute and the relative form of a name share
            // one id: with W "/data/", the name "/data/ui/a.png" is looked up as "ui/a.png".
            uint32_t id = PF_GetFileNameHash(name + W.size());
            if (KvSingleFile* f = openDisk(miniName(W, id), mode)) return f;
        }
        return nullptr;
    }

    uint32_t id = PF_GetFileNameHash(name);
    // One pack object serves both pack lookups, OpenB now and OpenA at the end. Each disk hit in
    // between has to release it before returning, or it leaks.
    KvPackFile* pack = new KvPackFile();
    pack->AddRef();
    if (pack->OpenB(id)) return pack;  // (a)
    // Disk comes between the two pack lookups, so a loose file overrides slot 0 but not the other
    // packs.
    if (W.empty()) {
        // (b) disk, then the mini download folder relative to the current folder
        if (KvSingleFile* f = openDisk(name, mode)) {
            pack->Release();
            return f;
        }
        if (g_IsMiniVersion) {
            if (KvSingleFile* f = openDisk(miniName("", id), mode)) {
                pack->Release();
                return f;
            }
        }
    } else if (g_IsMiniVersion) {
        // (e) the mini download folder inside the work folder
        if (KvSingleFile* f = openDisk(miniName(W, id), mode)) {
            pack->Release();
            return f;
        }
    }
    // Slot 0 is the last resort. With a work path and no mini edition, this directly follows the
    // first pack lookup.
    if (pack->OpenA(id)) return pack;  // (c)
    pack->Release();
    return nullptr;
}

KvSingleFile* PF_OpenSingleFile(const char* path, const char* mode) {
    if (!path || !*path) return nullptr;
    KvSingleFile* f = new KvSingleFile();
    // This reference is the one the caller receives on success; on failure, giving it back
    // disposes of the object.
    f->AddRef();
    if (f->Open(path, mode)) return f;
    f->Release();
    return nullptr;
}

KvSingleFile* PF_CreateFile(const char* path) {
    if (!path || !*path) return nullptr;
    KvSingleFile* f = new KvSingleFile();
    f->AddRef();
    if (f->Create(path)) return f;
    f->Release();
    return nullptr;
}

bool PF_CreateDirectoryA(const char*) { return true; }

// ---------------------------------------------------------------------------------------------
// [SECTION] Flat wrappers
// ---------------------------------------------------------------------------------------------

IFile* pfopen(const char* name, const char* mode) { return PF_OpenFile(name, mode); }
void pfclose(IFile* file) {
    if (file) file->Release();
}
unsigned pfread(void* buffer, size_t size, size_t count, IFile* file) {
    if (!file) return 0;
    // The product is narrowed to unsigned, so size * count must stay below 4 GiB for the whole
    // request to reach Read. pfwrite has the same limit.
    return file->Read(buffer, static_cast<unsigned>(size * count));
}
unsigned pfwrite(const void* buffer, size_t size, size_t count, IFile* file) {
    if (!file) return 0;
    return file->Write(buffer, static_cast<unsigned>(size * count));
}
long pfseek(IFile* file, long offset, int whence) { return file ? file->Seek(offset, whence) : 0; }
long pftell(IFile* file) { return file ? file->Tell() : 0; }
unsigned pfsize(IFile* file) { return file ? file->GetSize() : 0; }
bool pfexists(const char* name) { return PF_IsFileExistInPack(name); }

void PF_InstallFileSource() { engine::FileUtils::getInstance()->setFileSource(&s_FileSource); }

void PF_UninstallFileSource() {
    auto* fu = engine::FileUtils::getInstance();
    // Clears the hook only while it still points here, so a source that other code installed
    // afterwards stays in place.
    if (fu->getFileSource() == &s_FileSource) fu->setFileSource(nullptr);
}
