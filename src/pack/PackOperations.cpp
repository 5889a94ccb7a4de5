// PackOperations: one job per call on the process-wide manager, with the tools' log lines; the interface and its
// contracts: PackOperations.h.
//
// [SECTION] element callbacks
// [SECTION] the operations
// [SECTION] the public calls
#include "pack/PackOperations.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "base/Log.h"
#include "pack/KvPackFileManager.h"

// Each operation copies its arguments into g_StringTable, opens an output slot on the one shared
// manager, fills it or reads from it, and closes it again. Merge, update and diff load their
// sources into managers of their own and pass stored bytes across in a scan callback, while
// extract and pack work on the shared manager alone. These globals carry the state between the
// steps, so operations can't overlap. PackInitialize has to come first, because the operations
// return false without a manager, and PackUnitialize releases it.
KvPackFileManager* g_PackFileManager = nullptr;
// The slot of the running operation; -1 means that none is open, which closeOutput and
// PackUnitialize test before closing.
int g_nPackIndex = -1;
char g_StringTable[4][260];
uint32_t g_nVersion = 0;

// ---------------------------------------------------------------------------------------------
// [SECTION] element callbacks

namespace {

// Remembered apart from the manager, so that a choice made before PackInitialize still reaches the
// manager created there.
bool s_SaveLists = false;
bool s_Interrupted = false;  // the last merge, update or diff stopped part-way

// Borrowed pointers for one scan: the operation that fills this in keeps both managers alive until
// the scan returns.
struct CopyContext {
    KvPackFileManager* src;
    KvPackFileManager* dst;
    int dstSlot;
};

// Like CopyContext, with the old archive added so that the callback can look up what each new
// element replaces.
struct DiffContext {
    KvPackFileManager* oldPack;
    KvPackFileManager* newPack;
    KvPackFileManager* out;
    int outSlot;
};

// Copies the operation's arguments; a path that does not fit is refused, never cut short.
bool storeArgs(const char* a, const char* b = nullptr, const char* c = nullptr, const char* d = nullptr) {
    const char* args[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        const char* s = args[i] ? args[i] : "";
        // Equal length is refused too, as the terminator needs a byte: 259 characters pass, 260
        // don't.
        if (std::strlen(s) >= sizeof g_StringTable[i]) return false;
        std::strcpy(g_StringTable[i], s);
    }
    return true;
}

// Can only turn result to false, so an earlier failure is kept. The slot is forgotten even if
// closing fails, which keeps PackUnitialize from closing it a second time.
void closeOutput(bool& result) {
    if (g_PackFileManager && g_nPackIndex != -1 && !g_PackFileManager->ClosePack(g_nPackIndex)) result = false;
    g_nPackIndex = -1;
}

// Moves an element in its stored form, without unpacking or repacking it, so its method, sizes and
// CRC in info stay valid for the copy. Returns 1 on success and 0 on failure.
int copyElement(ELEM_FILE_INFO& info, KvPackFileManager* src, KvPackFileManager* dst, int dstSlot) {
    // At least one byte is requested, so that null means out of memory even for an empty element.
    void* buf = std::malloc(info.nStored ? info.nStored : 1);
    if (!buf) {
        engine::log("ERROR: failed to alloc buffer for elem [%s] of size %d", info.szName,
                    static_cast<int>(info.nStored));
        return 0;
    }
    unsigned got = src->GetElemStoreDataInPkg(info.nSlot, info.nIndex, buf, info.nStored);
    int ok = 0;
    if (got == info.nStored) {
        // The slot is redirected only after the read, which still needs the source slot in info.
        info.nSlot = dstSlot;
        ok = dst->AddElemToPkg(info, buf) ? 1 : 0;
    }
    std::free(buf);
    return ok;
}

int CombinPackCallback(ELEM_FILE_INFO& info, void* user) {
    CopyContext* c = static_cast<CopyContext*>(user);
    return copyElement(info, c->src, c->dst, c->dstSlot);
}

int UpdatePackCallback(ELEM_FILE_INFO& info, void* user) {
    CopyContext* c = static_cast<CopyContext*>(user);
    return copyElement(info, c->src, c->dst, c->dstSlot);
}

// Decides whether an element of the new archive goes into the diff. Returning 1 without adding it
// means unchanged; 0 means that a read, an allocation or the adding failed.
int ScanPackCallback(ELEM_FILE_INFO& e, void* user) {
    DiffContext* c = static_cast<DiffContext*>(user);
    ELEM_FILE_INFO o;
    bool hasOld = c->oldPack->GetElemInfo(e.nHashId, o);
    // CRC 0 stands for unknown, so two zeros prove nothing and go on to the byte comparison. Equal
    // sizes with equal nonzero CRCs settle it without reading any data.
    if (hasOld && e.nSize == o.nSize && e.nCrc != 0 && e.nCrc == o.nCrc) return 1;
    void* buf = std::malloc(e.nStored ? e.nStored : 1);
    if (!buf) {
        engine::log("ERROR: failed to alloc buffer for elem [%s] of size %d", e.szName, static_cast<int>(e.nStored));
        return 0;
    }
    // Stored bytes are compared only where a CRC is missing and size, stored size and method all
    // agree. If both CRCs are known and differ, the element has changed. Content stored as 60
    // bytes in one archive and 58 in the other also counts as changed when a CRC is missing.
    bool sameShape = hasOld && e.nSize == o.nSize && e.nStored == o.nStored && e.nMethod == o.nMethod &&
                     (e.nCrc == 0 || o.nCrc == 0);
    uLong oldCrc = 0;
    if (sameShape) {
        void* ob = std::malloc(o.nStored ? o.nStored : 1);
        bool ok = ob && c->oldPack->GetElemStoreDataInPkg(o.nSlot, o.nIndex, ob, o.nStored) == o.nStored;
        // The CRC is taken over the stored bytes, so it can only be held against the same sum for
        // the new element, not against nCrc.
        if (ok) oldCrc = crc32(0L, static_cast<const Bytef*>(ob), o.nStored);
        std::free(ob);
        if (!ok) {
            std::free(buf);
            return 0;
        }
    }
    // The new bytes are read whether or not there is an old element to compare, since they are
    // what gets added below.
    if (c->newPack->GetElemStoreDataInPkg(e.nSlot, e.nIndex, buf, e.nStored) != e.nStored) {
        std::free(buf);
        return 0;
    }
    if (sameShape && crc32(0L, static_cast<const Bytef*>(buf), e.nStored) == oldCrc) {
        std::free(buf);
        return 1;
    }
    // Redirected after the read for the same reason as in copyElement.
    e.nSlot = c->outSlot;
    int ok = c->out->AddElemToPkg(e, buf) ? 1 : 0;
    std::free(buf);
    return ok;
}

// The operation routines, on the arguments in g_StringTable.

// ---------------------------------------------------------------------------------------------
// [SECTION] the operations

bool CombinOperation() {
    const char* dst = g_StringTable[0];
    const char* src = g_StringTable[1];
    // The source is opened before the target, so a source that doesn't open leaves the target
    // untouched.
    KvPackFileManager* source = LoadPackFile(src);
    if (!source) return false;
    // Mode 1 opens dst to add to it; update, diff and pack pass 0 to build a new archive.
    g_nPackIndex = g_PackFileManager->CreatePack(dst, 1, g_nVersion);
    if (g_nPackIndex < 0) {
        engine::log("ERROR: Open package [%s] failed", dst);
        source->Release();
        return false;
    }
    // The success line reports how much the element count grew, so the starting count has to be
    // taken before the scan.
    int before = g_PackFileManager->GetElemCountInPkg(g_nPackIndex);
    CopyContext ctx{source, g_PackFileManager, g_nPackIndex};
    int scanned = 0;
    s_Interrupted = !source->ScanAllPack(CombinPackCallback, &ctx, scanned);
    if (s_Interrupted) engine::log("ERROR: combin [%s] to [%s] has been interrupt", src, dst);
    engine::log("SUCCESS: %d elems from [%s] have been added to [%s]",
                g_PackFileManager->GetElemCountInPkg(g_nPackIndex) - before, src, dst);
    // Starts at true whatever the scan did: only a failed close makes the operation fail, and an
    // interruption shows in s_Interrupted.
    bool result = true;
    closeOutput(result);
    source->Release();
    return result;
}

bool UpdateOperation() {
    const char* out = g_StringTable[0];
    const char* base = g_StringTable[1];
    const char* patch = g_StringTable[2];
    // The patch is passed first and so takes slot 0, with base in slot 1, although the arguments
    // are stored the other way round.
    KvPackFileManager* sources = LoadPackFiles(patch, base);
    if (!sources) return false;
    g_nPackIndex = g_PackFileManager->CreatePack(out, 0, g_nVersion);
    if (g_nPackIndex < 0) {
        engine::log("ERROR: Create package [%s] failed", out);
        sources->Release();
        return false;
    }
    // Both sources sit in one manager, so a single scan covers patch and base.
    CopyContext ctx{sources, g_PackFileManager, g_nPackIndex};
    int scanned = 0;
    s_Interrupted = !sources->ScanAllPack(UpdatePackCallback, &ctx, scanned);
    if (s_Interrupted) engine::log("ERROR: Update has been interrupt");
    engine::log("SUCCESS: Scaned %d files, Packed %d into package [%s]", scanned,
                g_PackFileManager->GetElemCountInPkg(g_nPackIndex), out);
    bool result = true;
    closeOutput(result);
    sources->Release();
    return result;
}

bool DiffOperation() {
    const char* out = g_StringTable[0];
    KvPackFileManager* oldPack = LoadPackFile(g_StringTable[1]);
    // The new archive is loaded only if the old one opened, so the one test below covers both
    // failures.
    KvPackFileManager* newPack = oldPack ? LoadPackFile(g_StringTable[2]) : nullptr;
    if (!newPack) {
        if (oldPack) oldPack->Release();
        return false;
    }
    g_nPackIndex = g_PackFileManager->CreatePack(out, 0, g_nVersion);
    if (g_nPackIndex < 0) {
        engine::log("ERROR: Create package [%s] failed", out);
        oldPack->Release();
        newPack->Release();
        return false;
    }
    DiffContext ctx{oldPack, newPack, g_PackFileManager, g_nPackIndex};
    int scanned = 0;
    // Only the new archive is scanned, so an element that exists in the old one alone leaves no
    // trace in the output.
    s_Interrupted = !newPack->ScanAllPack(ScanPackCallback, &ctx, scanned);
    if (s_Interrupted) engine::log("ERROR: Diff has been interrupt");
    engine::log("SUCCESS: Scaned %d files, Packed %d into package [%s]", scanned,
                g_PackFileManager->GetElemCountInPkg(g_nPackIndex), out);
    bool result = true;
    closeOutput(result);
    oldPack->Release();
    newPack->Release();
    return result;
}

bool UnpackOperation() {
    const char* pack = g_StringTable[0];
    const char* name = g_StringTable[2];
    const char* outPath = g_StringTable[3];
    g_nPackIndex = g_PackFileManager->CreatePack(pack, 1, g_nVersion);
    if (g_nPackIndex < 0) {
        engine::log("ERROR: Open package [%s] failed", pack);
        return false;
    }
    bool ok;
    // An empty name, which is also what a null one becomes, selects the whole archive.
    if (name[0]) {
        ok = g_PackFileManager->UnpackElem(g_nPackIndex, name, outPath);
        if (ok) engine::log("SUCCESS: Unpack file [%s] from package [%s]", name, pack);
        else engine::log("ERROR: Unpack file [%s] from package [%s] failed", name, pack);
    } else {
        int count = 0;
        ok = g_PackFileManager->UnpackAll(g_nPackIndex, count, outPath);
        if (ok) engine::log("SUCCESS: Unpack %d files from package [%s]", count, pack);
        else engine::log("ERROR: Unpack %d files from package [%s] failed", count, pack);
    }
    // The close result goes into a separate variable, because the value returned is that of the
    // extraction alone.
    bool closed = true;
    closeOutput(closed);
    return ok;
}

bool PackOperation() {
    const char* pack = g_StringTable[0];
    const char* root = g_StringTable[1];
    const char* folder = g_StringTable[2];
    // The root has to be in place before AddFolderToPkg runs.
    g_PackFileManager->SetElemFileRootPath(root);
    g_nPackIndex = g_PackFileManager->CreatePack(pack, 0, g_nVersion);
    if (g_nPackIndex < 0) {
        engine::log("ERROR: Create package [%s] failed", pack);
        return false;
    }
    // Without a folder the archive is created and closed with nothing added, and that counts as
    // success.
    if (folder[0]) {
        if (!g_PackFileManager->AddFolderToPkg(g_nPackIndex, folder, AddFileToPkgFilter)) {
            engine::log("ERROR: Add folder to package failed");
            return false;  // the slot stays open until PackUnitialize
        }
    }
    engine::log("SUCCESS: Pack [%s] Folder to [%s] finished, Total %d files", folder, pack,
                g_PackFileManager->GetElemCountInPkg(g_nPackIndex));
    bool result = true;
    closeOutput(result);
    return result;
}

}  // namespace

bool PackOperationInterrupted() { return s_Interrupted; }

// The dot may stand anywhere in the path, not just in the file name: "data/readme" is left out,
// "data/a.txt" and "data.v2/readme" are taken.
bool AddFileToPkgFilter(const char* path) { return path && std::strchr(path, '.') != nullptr; }

// ---------------------------------------------------------------------------------------------
// [SECTION] the public calls

void PackSetSaveElementLists(bool on) {
    s_SaveLists = on;
    if (g_PackFileManager) g_PackFileManager->SetSaveElementLists(on);
}

// The manager belongs to the caller, who ends it with Release; on failure it is released here.
KvPackFileManager* LoadPackFile(const char* path) {
    KvPackFileManager* m = new KvPackFileManager();
    if (m->CreatePack(path, 1, g_nVersion) < 0) {
        m->Release();
        return nullptr;
    }
    return m;
}

KvPackFileManager* LoadPackFiles(const char* first, const char* second) {
    KvPackFileManager* m = new KvPackFileManager();
    // The slot numbers are checked exactly, since a new manager should give 0 and then 1. If the
    // second archive fails, the release takes the first one with it.
    if (m->CreatePack(first, 1, g_nVersion) != 0 || m->CreatePack(second, 1, g_nVersion) != 1) {
        m->Release();
        return nullptr;
    }
    return m;
}

// Calling this again keeps the existing manager and applies the list setting afresh.
bool PackInitialize() {
    if (!g_PackFileManager) g_PackFileManager = new KvPackFileManager();
    g_PackFileManager->SetSaveElementLists(s_SaveLists);
    g_nPackIndex = -1;
    return true;
}

void PackUnitialize() {
    if (!g_PackFileManager) return;
    // Closes a slot that an operation left open, and has to do so while the manager still exists.
    // A second call finds no manager and does nothing.
    if (g_nPackIndex != -1) g_PackFileManager->ClosePack(g_nPackIndex);
    g_nPackIndex = -1;
    g_PackFileManager->Release();
    g_PackFileManager = nullptr;
}

bool MergePkg(const char* dst, const char* src) {
    // Cleared before the arguments are checked, so a refused call doesn't report the interruption
    // of an earlier one.
    s_Interrupted = false;
    if (!g_PackFileManager || !dst || !src || !storeArgs(dst, src)) return false;
    return CombinOperation();
}

bool UpdatePkg(const char* out, const char* base, const char* patch) {
    s_Interrupted = false;
    if (!g_PackFileManager || !out || !base || !patch || !storeArgs(out, base, patch)) return false;
    return UpdateOperation();
}

bool DiffPkg(const char* out, const char* oldPack, const char* newPack) {
    s_Interrupted = false;
    if (!g_PackFileManager || !out || !oldPack || !newPack || !storeArgs(out, oldPack, newPack)) return false;
    return DiffOperation();
}

bool ExtractPkg(const char* pack, const char* extra, const char* name, const char* outPath) {
    // Only the pack path is required; the other three may be null and are stored as "".
    if (!g_PackFileManager || !pack || !storeArgs(pack, extra, name, outPath)) return false;
    return UnpackOperation();
}

bool PackFolder(const char* pack, const char* root, const char* folder) {
    if (!g_PackFileManager || !pack || !storeArgs(pack, root, folder)) return false;
    return PackOperation();
}
