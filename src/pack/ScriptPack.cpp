// ScriptPack: the interpreter's own reader of the script archive "<dir>/Script.pkg"; the interface and its
// contracts: ScriptPack.h.
//
// [SECTION] the record's operations
#include "pack/ScriptPack.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

#include "pack/KvPackFileElement.h"
#include "pack/PackHash.h"
#include "pack/XPackFile.h"

namespace {
// Set when the archive is present but doesn't open, or when an element fails its check. It stays
// set through PF_ClearScriptFiles; only the next PF_LoadScriptFiles resets it.
bool s_ScriptFilesDamaged = false;
}

namespace scriptpack {

namespace {

// The one script archive and its one-element cache.
struct Archive {
    KvSingleFile file;
    std::string path;
    // The bound that load passes to PF_IsReadableEntry before it trusts an entry's offset and
    // size.
    uint32_t fileSize = 0;
    uint32_t count = 0;
    // Owned here, with count entries in ascending order of nHashId, which find depends on.
    // Non-null also means that an archive is open.
    XPackIndexEntry* index = nullptr;
    uint8_t* cacheBuffer = nullptr;  // the last loaded element
    // Together with cacheIndex this names the element in cacheBuffer; both mean nothing while the
    // buffer is null.
    uint32_t cacheId = 0;
    uint32_t cacheIndex = 0;
    bool initialized = false;
    KvPackFileElement list;  // the archive's own element list, or empty: the CRC of every element

    void dropCache() {
        std::free(cacheBuffer);
        cacheBuffer = nullptr;
        cacheId = 0;
        cacheIndex = 0;
    }
    // Also clears up after an open that failed part-way. Records still held by callers survive it:
    // those with a buffer of their own can go on reading, the others get nothing because load
    // finds no index.
    void close() {
        dropCache();
        std::free(index);
        index = nullptr;
        count = 0;
        fileSize = 0;
        file.Close();
        path.clear();
        list.Clear();
    }
    int find(uint32_t id) const {
        // Id 0 marks a record without an element, so it is refused rather than searched for.
        if (!index || id == 0) return -1;
        // Signed 64-bit bounds let an empty archive start with hi at -1 and skip the loop. With
        // ids 3, 8, 12, 20, 31 and 20 wanted, mid is 2 (12 is too small), lo becomes 3, and the
        // next mid, 3, is the match.
        int64_t lo = 0, hi = static_cast<int64_t>(count) - 1;
        while (lo <= hi) {
            int64_t mid = (lo + hi) / 2;
            if (index[mid].nHashId == id) return static_cast<int>(mid);
            if (index[mid].nHashId < id) lo = mid + 1;
            else hi = mid - 1;
        }
        return -1;
    }
    // The cached bytes of the handle's element, loading them when another element is cached.
    uint8_t* load(const ScriptElemRef& ref) {
        if (cacheBuffer && cacheId == ref.nHashId && cacheIndex == ref.nElemIndex) return cacheBuffer;
        if (!index || ref.nElemIndex >= count) return nullptr;
        const XPackIndexEntry& e = index[ref.nElemIndex];
        // A record can outlive the archive it was opened from, so id and size are matched against
        // the present index before its position is used.
        if (e.nHashId != ref.nHashId || e.nSize != ref.nSize || !PF_IsReadableEntry(e, fileSize)) return nullptr;
        uint8_t* block = static_cast<uint8_t*>(std::malloc(e.nSize ? e.nSize : 1));
        if (!block) return nullptr;
        // The element's nSize bytes are read as they stand in the file, with no unpacking step.
        if (file.Seek(static_cast<long>(e.nOffset), SEEK_SET) != static_cast<long>(e.nOffset) ||
            file.Read(block, e.nSize) != e.nSize) {
            std::free(block);
            return nullptr;
        }
        // The old element is dropped only once the new one is fully read, so a failed read leaves
        // the cache as it was.
        dropCache();
        cacheBuffer = block;
        cacheId = e.nHashId;
        cacheIndex = ref.nElemIndex;
        return cacheBuffer;
    }
};

Archive s_Archive;

// ---------------------------------------------------------------------------------------------
// [SECTION] the record's operations

extern const ScriptFileOps s_Ops;

int opAddRef(ScriptFile* f) { return ++f->nRefCount; }

// Empties the record but keeps its reference count and operations, so that it can be opened again.
void opClose(ScriptFile* f) {
    std::free(f->pBuffer);
    f->pBuffer = nullptr;
    f->elem = ScriptElemRef();
}

void opDelete(ScriptFile* f) {
    opClose(f);
    // Matches the calloc in newRecord; the record is plain memory without a destructor.
    std::free(f);
}

int opRelease(ScriptFile* f) {
    int before = f->nRefCount--;
    // The count before the decrement decides: from 2 the result is 1 and the record lives on, from
    // 1 it is deleted and the result is 0.
    if (before <= 1) {
        f->ops->Delete(f);
        return 0;
    }
    return before - 1;
}

// Notes position and size only; the bytes are fetched on the first read or opGetBuffer. An unknown
// id leaves the record unchanged.
bool openId(ScriptFile* f, uint32_t id) {
    int pos = s_Archive.find(id);
    if (pos < 0) return false;
    f->elem.nHashId = id;
    f->elem.nElemIndex = static_cast<uint32_t>(pos);
    f->elem.nSize = s_Archive.index[pos].nSize;
    f->elem.nOffset = 0;
    return true;
}

bool opOpen(ScriptFile* f, const char* name) {
    // Closing first means that a failed open leaves an empty record, not the previous element.
    opClose(f);
    if (!name || !*name) return false;
    return openId(f, PF_GetFileNameHash(name));
}

ScriptFile* newRecord() {
    // Zeroed memory is a valid empty record: no buffer, id 0, offset 0. The caller holds the
    // single reference.
    ScriptFile* f = static_cast<ScriptFile*>(std::calloc(1, sizeof(ScriptFile)));
    if (!f) return nullptr;
    f->ops = &s_Ops;
    f->nRefCount = 1;
    return f;
}

unsigned copyOut(ScriptFile* f, const uint8_t* src, void* dst, unsigned length) {
    if (f->elem.nOffset < 0) f->elem.nOffset = 0;
    uint32_t pos = static_cast<uint32_t>(f->elem.nOffset);
    if (pos < f->elem.nSize) {
        // Cuts the request to what is left: at offset 90 of 100, a request for 20 copies 10 and
        // moves to 100, and the next call returns 0.
        uint32_t n = f->elem.nSize - pos;
        if (length < n) n = length;
        std::memcpy(dst, src + pos, n);
        f->elem.nOffset += static_cast<int32_t>(n);
        return n;
    }
    f->elem.nOffset = static_cast<int32_t>(f->elem.nSize);
    return 0;
}

unsigned opRead(ScriptFile* f, void* dst, unsigned length) {
    if (!dst || f->elem.nHashId == 0) return 0;
    // A record that took its buffer reads from that. The others share the single cache slot, so
    // reading two elements in turn reloads each of them every time.
    const uint8_t* src = f->pBuffer ? f->pBuffer : s_Archive.load(f->elem);
    return src ? copyOut(f, src, dst, length) : 0;
}

unsigned opWrite(ScriptFile*, const void*, unsigned) { return 0; }

// The block stays the record's property and is freed by opClose, so callers must not free it or
// use it after closing.
void* opGetBuffer(ScriptFile* f) {
    if (f->pBuffer) return f->pBuffer;
    if (f->elem.nHashId == 0) return nullptr;
    if (!s_Archive.load(f->elem)) return nullptr;
    // Hand the cached block over: the cache of one element is then empty.
    f->pBuffer = s_Archive.cacheBuffer;
    // Cleared without free, because the block now belongs to the record; leaving the pointer would
    // free it twice. Another record on the same element loads its own copy.
    s_Archive.cacheBuffer = nullptr;
    s_Archive.cacheId = 0;
    return f->pBuffer;
}

// Returns the new position, not the 0 that fseek gives, and keeps it between 0 and the size. In an
// element of 100 bytes, -10 from the end gives 90 and 150 from the start gives 100. An unknown
// whence leaves the position alone.
long opSeek(ScriptFile* f, long offset, int whence) {
    if (f->elem.nHashId == 0) return f->elem.nOffset;
    long pos = f->elem.nOffset;
    if (whence == 0) pos = offset;
    else if (whence == 1) pos += offset;
    else if (whence == 2) pos = static_cast<long>(f->elem.nSize) + offset;
    if (pos < 0) pos = 0;
    if (pos > static_cast<long>(f->elem.nSize)) pos = static_cast<long>(f->elem.nSize);
    f->elem.nOffset = static_cast<int32_t>(pos);
    return pos;
}

long opTell(ScriptFile* f) { return f->elem.nOffset; }
unsigned opGetSize(ScriptFile* f) { return f->elem.nSize; }

// Filled by position, so the order must follow the fields of ScriptFileOps. It is declared further
// up because newRecord needs its address before all of these functions are defined.
const ScriptFileOps s_Ops = {opAddRef, opRelease, opDelete,  opRead,  opWrite, opGetBuffer,
                             opSeek,   opTell,    opGetSize, opClose, opOpen};

}  // namespace

bool OpenArchive(const char* path) {
    // The previous archive goes first, even when path is null or the new one fails, so a failed
    // open leaves nothing open.
    s_Archive.close();
    if (!path || !s_Archive.file.Open(path, "rb")) return false;
    XPackTrailer trailer;
    if (!PF_ReadPackIndex(s_Archive.file, s_Archive.fileSize, s_Archive.count, s_Archive.index, &trailer)) {
        s_Archive.close();
        return false;
    }
    // The element list vouches for the index CRC in the trailer; an index that differs from it
    // is damaged. A list that is missing or belongs to another archive checks nothing.
    std::string listPath = std::string(path) + ".txt";
    if (s_Archive.list.Load(listPath.c_str()) &&
        s_Archive.list.IsMatch(static_cast<int>(s_Archive.count), trailer.nCrc)) {
        // Computed over the index as it is held in memory after PF_ReadPackIndex.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(s_Archive.index), static_cast<uInt>(trailer.nIndexSize)));
        if (crc != trailer.nCrc) {
            s_Archive.close();
            return false;
        }
    } else {
        // A list that loaded but belongs elsewhere must be emptied, or IsChecked would report it
        // and IsElementIntact would compare with the wrong CRCs.
        s_Archive.list.Clear();
    }
    s_Archive.path = path;
    return true;
}

bool IsChecked() { return s_Archive.list.HasBlock(); }

// The length comes from the record, so data must hold the element's full size. Missing arguments
// or an empty record give false without marking the archive as damaged.
bool IsElementIntact(const ScriptFile* file, const void* data) {
    if (!file || !data || file->elem.nHashId == 0) return false;
    KvPackFileElement::PACK_ELEMENT_INFO info;
    // CRC 0 is what a merge records for an element whose list it did not have: unknown.
    if (!s_Archive.list.HasBlock() || !s_Archive.list.GetElemInfo(file->elem.nHashId, info) || info.nCrc == 0)
        return true;
    uint32_t crc =
        static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(file->elem.nSize)));
    if (crc == info.nCrc && info.nSize == file->elem.nSize) return true;
    s_ScriptFilesDamaged = true;
    return false;
}

bool IsOpen() { return s_Archive.index != nullptr; }
// The pointer holds only until the archive is closed or another one is opened.
const char* GetArchivePath() { return s_Archive.path.c_str(); }

bool PF_IsFileExistInPack(const char* name) {
    if (!name || !*name) return false;
    return s_Archive.find(PF_GetFileNameHash(name)) >= 0;
}

unsigned GetElemCount() { return s_Archive.count; }
// Out of range gives 0, the id that find refuses, so passing it on to OpenById simply opens
// nothing.
uint32_t GetElemId(unsigned index) { return index < s_Archive.count ? s_Archive.index[index].nHashId : 0; }

ScriptFile* OpenById(uint32_t id) {
    if (!IsOpen()) return nullptr;
    ScriptFile* f = newRecord();
    if (f && !openId(f, id)) {
        // The record holds one reference, so this frees it.
        f->ops->Release(f);
        return nullptr;
    }
    return f;
}

ScriptFile* PF_OpenFile(const char* name) {
    if (!IsOpen()) return nullptr;
    ScriptFile* f = newRecord();
    if (!f) return nullptr;
    if (!f->ops->Open(f, name)) {
        f->ops->Release(f);
        return nullptr;
    }
    return f;
}

bool pfexists(const char* name) { return PF_IsFileExistInPack(name); }
// The mode is ignored, as the archive is only read; writes return 0.
ScriptFile* pfopen(const char* name, const char*) { return PF_OpenFile(name); }
void pfclose(ScriptFile* f) {
    if (f) f->ops->Release(f);
}
unsigned pfread(void* buffer, size_t size, size_t count, ScriptFile* f) {
    return f ? f->ops->Read(f, buffer, static_cast<unsigned>(size * count)) : 0;
}
unsigned pfwrite(const void* buffer, size_t size, size_t count, ScriptFile* f) {
    return f ? f->ops->Write(f, buffer, static_cast<unsigned>(size * count)) : 0;
}
long pfseek(ScriptFile* f, long offset, int whence) { return f ? f->ops->Seek(f, offset, whence) : 0; }
long pftell(ScriptFile* f) { return f ? f->ops->Tell(f) : 0; }
unsigned pfsize(ScriptFile* f) { return f ? f->ops->GetSize(f) : 0; }

// Returns the length instead of a success flag. The leading :: matters: without it the call would
// find this function again and recurse.
unsigned PF_Compress(const void* src, unsigned len, void* dst, unsigned& outLen, int level) {
    ::PF_Compress(src, len, dst, outLen, level);
    return outLen;
}
unsigned PF_Decompress(const void* src, unsigned len, void* dst, unsigned& outLen) {
    ::PF_Decompress(src, len, dst, outLen);
    return outLen;
}

}  // namespace scriptpack

bool PF_LoadScriptFiles(const char* dir) {
    PF_ClearScriptFiles();
    s_ScriptFilesDamaged = false;
    // Set before the checks, so it records that a load was attempted, not that it succeeded.
    scriptpack::s_Archive.initialized = true;
    if (!dir || !*dir) return false;
    std::string path = std::string(dir) + "/Script.pkg";
    if (path.size() >= 260) return false;
    if (scriptpack::OpenArchive(path.c_str())) return true;
    struct stat st;
    // Separates a damaged archive from an absent one: only a regular file that exists and still
    // didn't open counts as damage.
    s_ScriptFilesDamaged = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return false;
}

bool PF_ScriptFilesDamaged() { return s_ScriptFilesDamaged; }

void PF_ClearScriptFiles() {
    scriptpack::s_Archive.close();
    scriptpack::s_Archive.initialized = false;
}
