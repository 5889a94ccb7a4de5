// KvPackFileManager: writes pack archives (four slots), keeping each one's element list; the interface and its
// contracts: KvPackFileManager.h.
//
// [SECTION] Open and close
// [SECTION] Adding files
// [SECTION] Queries and reads
// [SECTION] Element lists
#include "pack/KvPackFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "base/Log.h"
#include "pack/PackFileApi.h"

namespace {

// Builds and edits archives made of a 4-byte version, the element data, an index sorted by id and
// a trailer that leads to the index. Opening a slot brings the index into memory; adds write data
// and change the index only in memory, and closing writes index and trailer behind the data.
// Changes go to a ".tmp" file that takes the archive's name only after a complete, synced write,
// so a slot must be closed for them to count. Reads share the stream with the adds, hence the flag
// that tells whether it stands at nWritePos.
const size_t kWriteBuffer = 1 << 20;  // archives are written in large sequential runs

// Element names use the archive's separator '\'; the disk wants '/'.
std::string diskPath(const char* p) {
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool syncFile(KvSingleFile* f) {
    // fflush hands the stdio buffer to the kernel and fsync sends it on to the disk; in the other
    // order the buffered bytes would miss the sync.
    FILE* s = f->GetStream();
    return s && std::fflush(s) == 0 && fsync(fileno(s)) == 0;
}

void syncParentDir(const std::string& path) {
    size_t cut = path.find_last_of('/');
    // A rename changes the folder, so the folder itself is synced to make it last. "a.pak" gives
    // ".", "/a.pak" gives "/" and "/d/a.pak" gives "/d". A folder that cannot be opened is passed
    // over.
    std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

// Copies the first `length` bytes of `from` to the start of `to` (both open, any position).
bool copyPrefix(KvSingleFile* from, KvSingleFile* to, uint32_t length) {
    if (from->Seek(0, SEEK_SET) != 0 || to->Seek(0, SEEK_SET) != 0) return false;
    // Bytes still in the stream buffer would otherwise be written after the descriptor copy below
    // and could land on top of it.
    std::fflush(to->GetStream());
    int in = fileno(from->GetStream()), out = fileno(to->GetStream());
    loff_t inOff = 0, outOff = 0;  // copy_file_range's own type: 64 bits where off_t has 32
    uint64_t left = length;
    while (left > 0) {
        // The call advances inOff and outOff but not the descriptors' own positions. When it stops
        // early, the offsets tell the fallback how much is already copied, and lseek brings the
        // descriptors there.
        ssize_t n = copy_file_range(in, &inOff, out, &outOff, left, 0);
        if (n <= 0) break;
        left -= static_cast<uint64_t>(n);
    }
    if (left > 0) {  // no kernel copy here: plain reads and writes from where it stopped
        std::vector<char> buf(1 << 20);
        if (lseek(in, inOff, SEEK_SET) < 0 || lseek(out, outOff, SEEK_SET) < 0) return false;
        while (left > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
            ssize_t r = ::read(in, buf.data(), want);
            if (r <= 0) return false;
            for (ssize_t done = 0; done < r;) {
                ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(r - done));
                if (w <= 0) return false;
                done += w;
            }
            left -= static_cast<uint64_t>(r);
        }
    }
    // The streams' positions are stale after descriptor I/O; re-sync them.
    return to->Seek(0, SEEK_END) >= 0 && from->Seek(0, SEEK_SET) == 0;
}

// A relative element name is a safe output path only without ".." and absolute parts.
std::string safeRelative(const char* name) {
    // Walks the name part by part, dropping empty and "." parts: "\a\.\b.txt" gives "a/b.txt". A
    // ".." part gives an empty result, which UnpackAll replaces with the id.
    std::string s = diskPath(name), out, part;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        part = s.substr(i, j - i);
        if (part == "..") return "";
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out;
}

}  // namespace

KvPackFileManager::KvPackFileManager() = default;

KvPackFileManager::~KvPackFileManager() {
    // Closing writes the slots that changed, but the results are lost here; a caller that must
    // know whether the write worked calls ClosePack itself.
    for (int i = 0; i < MAX_SLOTS; ++i) ClosePack(i);
    for (auto& e : m_Elements) e.Clear();
}

// Deletes at once, with no reference count, so the object must come from new and must not be used
// afterwards.
void KvPackFileManager::Release() { delete this; }

// ---------------------------------------------------------------------------------------------
// [SECTION] Open and close
// ---------------------------------------------------------------------------------------------

void KvPackFileManager::FreeSlot(int slot) {
    PackSlot& s = m_Slots[slot];
    if (s.pFile) s.pFile->Release();
    s.pFile = nullptr;
    std::free(s.pIndex);
    s.pIndex = nullptr;
    s.trailer = XPackTrailer{};
    s.nWritePos = 0;
    s.bDirty = false;
    s.bAtWritePos = false;
    s.bListTrue = false;
    // A shadow still marked here was not renamed over the archive, so it is an unfinished copy and
    // is deleted.
    if (s.bShadow && !s.tmpPath.empty()) std::remove(s.tmpPath.c_str());
    s.bShadow = false;
    s.tmpPath.clear();
    s.szPath[0] = '\0';
    m_Elements[slot].Clear();
}

int KvPackFileManager::CreatePack(const char* path, int openExisting, uint32_t version) {
    if (!path || !*path) return -1;
    int slot = -1;
    for (int i = 0; i < MAX_SLOTS; ++i)
        if (!m_Slots[i].pFile) {
            slot = i;
            break;
        }
    if (slot < 0) return -1;
    PackSlot& s = m_Slots[slot];
    PF_GetFullPath(s.szPath, path);
    if (!s.szPath[0]) {
        // A new archive's path does not resolve yet: take it as given.
        if (std::strlen(path) >= sizeof s.szPath) return -1;
        std::strcpy(s.szPath, path);
    }
    // The whole index block is reserved up front, so adds shift entries inside it without
    // reallocating.
    s.pIndex = static_cast<XPackIndexEntry*>(std::calloc(1, INDEX_BLOCK));
    if (!s.pIndex) {
        FreeSlot(slot);
        return -1;
    }

    if (!openExisting) {
        s.tmpPath = std::string(s.szPath) + ".tmp";
        s.pFile = PF_CreateFile(s.tmpPath.c_str());
        if (!s.pFile) {
            s.tmpPath.clear();
            FreeSlot(slot);
            return -1;
        }
        std::setvbuf(s.pFile->GetStream(), nullptr, _IOFBF, kWriteBuffer);
        // Marked before the first write, so that FreeSlot deletes the file if that write fails.
        s.bShadow = true;
        if (s.pFile->Write(&version, 4) != 4) {
            FreeSlot(slot);
            return -1;
        }
        s.trailer = XPackTrailer{};
        s.nWritePos = 4;
        // Dirty from the start: closing without a single add still writes an empty archive.
        s.bDirty = true;
        s.bListTrue = CreatePackElement(slot);
        return slot;
    }

    bool ok = false;
    do {
        if (!PF_IsFileExist(s.szPath, false)) break;
        s.pFile = PF_OpenSingleFile(s.szPath, "rb");
        if (!s.pFile) break;
        unsigned size = s.pFile->GetSize();
        uint32_t ver;
        if (size < XPACK_TRAILER_SIZE + 4 || s.pFile->Read(&ver, 4) != 4) break;  // 28 bytes: no elements
        // Everything is found from the end of the file: with 1000 bytes and 3 elements the trailer
        // starts at 976 and the 48 index bytes at 928.
        long at = static_cast<long>(size) - XPACK_TRAILER_SIZE;
        if (s.pFile->Seek(at, SEEK_SET) != at || s.pFile->Read(&s.trailer, sizeof s.trailer) != sizeof s.trailer) break;
        const XPackTrailer& t = s.trailer;
        if (t.nCount > MAX_ELEMENTS || static_cast<uint64_t>(t.nCount) * 16 != t.nIndexSize) break;
        // Only an index stored at its plain size is accepted, and it must fit the block, or the
        // read below would run past pIndex.
        if (t.nStoredSize > INDEX_BLOCK || t.nStoredSize != t.nIndexSize) break;
        if (static_cast<uint64_t>(t.nStoredSize) + XPACK_TRAILER_SIZE + 4 > size) break;
        long indexAt = at - static_cast<long>(t.nStoredSize);
        if (s.pFile->Seek(indexAt, SEEK_SET) != indexAt || s.pFile->Read(s.pIndex, t.nStoredSize) != t.nStoredSize)
            break;
        unsigned outLen = 0;
        if (!PF_Decompress(s.pIndex, t.nStoredSize, s.pIndex, outLen) || outLen != t.nIndexSize) break;
        // Adds keep the index sorted; an archive that breaks the order would be written worse.
        bool sorted = true;
        // Strictly rising also rules out an id held twice; the binary search in FindElem depends
        // on the order.
        for (uint32_t i = 1; i < t.nCount && sorted; ++i) sorted = s.pIndex[i - 1].nHashId < s.pIndex[i].nHashId;
        if (!sorted) break;
        // New data starts where the old index stood: the index is in memory by now and is written
        // again behind the data on close.
        s.nWritePos = static_cast<uint32_t>(indexAt);
        ok = true;
    } while (false);
    if (!ok) {
        FreeSlot(slot);
        return -1;
    }
    // A list that is absent or does not match only clears bListTrue and does not fail the open;
    // elements are still found by id.
    s.bListTrue = LoadPackElement(slot);
    s.bDirty = false;
    return slot;
}

// Makes a slot opened for reading changeable: the data before nWritePos is copied to a ".tmp" file
// and the slot works on that copy, while the archive stays untouched until ClosePack renames over
// it. Later calls return at once. If the copy fails, the slot keeps its old file.
bool KvPackFileManager::EnsureWritable(int slot) {
    PackSlot& s = m_Slots[slot];
    if (s.bShadow) return true;
    std::string tmp = std::string(s.szPath) + ".tmp";
    KvSingleFile* copy = PF_CreateFile(tmp.c_str());
    if (!copy) {
        engine::log("ERROR: cannot create [%s]", tmp.c_str());
        return false;
    }
    std::setvbuf(copy->GetStream(), nullptr, _IOFBF, kWriteBuffer);
    if (!copyPrefix(s.pFile, copy, s.nWritePos)) {
        copy->Release();
        std::remove(tmp.c_str());
        engine::log("ERROR: cannot copy [%s] to [%s]", s.szPath, tmp.c_str());
        return false;
    }
    s.pFile->Release();
    s.pFile = copy;
    s.bAtWritePos = false;
    s.tmpPath = tmp;
    s.bShadow = true;
    return true;
}

// Writes a changed slot and then frees it whatever the outcome, so a failed close cannot be
// repeated and its changes are lost. A slot in range that is not open returns true, one out of
// range false.
bool KvPackFileManager::ClosePack(int slot) {
    if (slot < 0 || slot >= MAX_SLOTS || !m_Slots[slot].pFile) return slot >= 0 && slot < MAX_SLOTS;
    PackSlot& s = m_Slots[slot];
    bool ok = true;
    uint32_t crc = 0;
    if (s.bDirty && s.pIndex) {
        uint32_t bytes = s.trailer.nCount * 16;
        // Taken over the index entries before PF_Compress touches them. The saved element list
        // carries the same value, which is how LoadPackElement knows that the two belong together.
        crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.pIndex), bytes));
        s.trailer.nCrc = crc;
        unsigned outLen = 0;
        PF_Compress(s.pIndex, bytes, s.pIndex, outLen, 5);
        s.trailer.nIndexSize = bytes;
        s.trailer.nStoredSize = outLen;
        s.bAtWritePos = false;
        // Index first and trailer last, because opening starts from the last bytes of the file.
        // Data ending at 1000 with 3 elements and a plain index gives 1000 + 48 + 24 = 1072 bytes,
        // the length the file is then cut to.
        ok = EnsureWritable(slot) &&
             s.pFile->Seek(static_cast<long>(s.nWritePos), SEEK_SET) == static_cast<long>(s.nWritePos) &&
             s.pFile->Write(s.pIndex, outLen) == outLen &&
             s.pFile->Write(&s.trailer, sizeof s.trailer) == sizeof s.trailer;
        // A reopened archive can only grow, so nothing is left past the trailer; keep it that way.
        if (ok)
            ok = std::fflush(s.pFile->GetStream()) == 0 &&
                 ftruncate(fileno(s.pFile->GetStream()), static_cast<off_t>(s.nWritePos) + outLen + sizeof s.trailer) ==
                     0;
        // Synced before the rename, so the final name does not come to stand for content that a
        // power cut could still lose.
        if (ok) ok = syncFile(s.pFile);
    }
    if (s.bShadow) {
        s.pFile->Release();
        s.pFile = nullptr;
        // A copy made for an add that then failed is not dirty: FreeSlot drops it and the archive
        // stays as it was.
        if (ok && s.bDirty) {
            ok = std::rename(s.tmpPath.c_str(), s.szPath) == 0;
            if (ok) {
                s.bShadow = false;  // renamed: nothing to remove
                syncParentDir(s.szPath);
            }
        }
        if (!ok) engine::log("ERROR: write package [%s] failed", s.szPath);
    }
    if (ok && s.bDirty) {
        char list[280];
        std::snprintf(list, sizeof list, "%s.txt", s.szPath);
        struct stat st;
        bool listBeside = ::stat(list, &st) == 0 && S_ISREG(st.st_mode);
        // Without m_bSaveElementLists, only a list that was there and matched on opening is
        // refreshed; after a mismatch the records in memory lack the names of the older elements.
        // A failed Save does not change the result, since the archive is complete by now.
        if (m_bSaveElementLists || (listBeside && s.bListTrue)) m_Elements[slot].Save(list, crc, std::time(nullptr));
    }
    FreeSlot(slot);
    return ok;
}

void KvPackFileManager::AbortPack(int slot) {
    if (slot >= 0 && slot < MAX_SLOTS) FreeSlot(slot);  // removes the unfinished copy
}

void KvPackFileManager::SetElemFileRootPath(const char* root) {
    size_t len = root ? std::strlen(root) : 0;
    if (len == 0 || len > MAX_ROOT) {
        // A null, empty or over-long root means no root, and names are then used as given.
        m_szRootPath[0] = '\0';
        m_nRootLength = 0;
        m_nNameOffset = 0;
        return;
    }
    std::memcpy(m_szRootPath, root, len + 1);
    if (root[len - 1] != '/' && root[len - 1] != '\\') {
        m_szRootPath[len++] = '\\';
        m_szRootPath[len] = '\0';
    }
    m_nRootLength = static_cast<int32_t>(len);
    // One less than the root length, so that an element name begins with the root's own separator:
    // root "data" becomes "data\" with 5 characters, the offset is 4, and "a.txt" is named
    // "\a.txt".
    m_nNameOffset = m_nRootLength - 1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Adding files
// ---------------------------------------------------------------------------------------------

bool KvPackFileManager::FindElem(uint32_t id, int slot, unsigned& position) const {
    position = 0;
    if (!IsOpen(slot) || !m_Slots[slot].pIndex) return false;
    const XPackIndexEntry* idx = m_Slots[slot].pIndex;
    int64_t lo = 0, hi = static_cast<int64_t>(m_Slots[slot].trailer.nCount) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        if (idx[mid].nHashId == id) {
            position = static_cast<unsigned>(mid);
            return true;
        }
        if (idx[mid].nHashId < id) lo = mid + 1;
        else hi = mid - 1;
    }
    // On a miss this is the place that keeps the order: with ids 5, 9, 12 a search for 10 ends
    // with lo at 2, between 9 and 12.
    position = static_cast<unsigned>(lo);
    return false;
}

// Works on the path and slot that AddElemToPkg has just put in the members, so those must be set
// first. An id found in an open slot is refused, which also stops two different names with the
// same hash; replacing is left to the AddElemToPkg that takes stored bytes.
bool KvPackFileManager::GenerateElemIndexAndHashId(unsigned& position, uint32_t& id) {
    const char* name = m_szElemPath + m_nNameOffset;
    id = PF_GetFileNameHash(name);
    if (m_Slots[m_nCurrentSlot].trailer.nCount >= MAX_ELEMENTS) {
        engine::log("Error: the elem file count in a single pkg has reach %d", static_cast<int>(MAX_ELEMENTS));
        return false;
    }
    for (int i = 0; i < MAX_SLOTS; ++i) {
        unsigned pos;
        if (IsOpen(i) && FindElem(id, i, pos)) {
            engine::log("Error: %s has the same id %X", name, id);
            return false;
        }
    }
    // The id is known to be absent here; the call is made for the insertion position.
    FindElem(id, m_nCurrentSlot, position);
    return true;
}

bool KvPackFileManager::AddBufferToFile(const void* bytes, uint32_t size, uint32_t method, uint32_t& stored,
                                        uint32_t& methodOut) {
    KvSingleFile* f = m_Slots[m_nCurrentSlot].pFile;
    if (f->Write(bytes, size) != size) {
        engine::log("Error: cannot write XPackFileFragment");
        return false;
    }
    // The bytes go in unchanged whatever method was asked for, so the stored length equals the
    // size and the method is 0.
    stored = size;
    methodOut = 0;
    return true;
}

bool KvPackFileManager::AddElemToPkgCommon(const void* bytes, uint32_t size, uint32_t& method, uint32_t& stored) {
    PackSlot& s = m_Slots[m_nCurrentSlot];
    // The data, the index with one more entry and the trailer must all end within 32 bits; for a
    // first element of 100 bytes the sum is 4 + 100 + 16 + 24 = 144. Tested before EnsureWritable,
    // so a refused add does not cost a copy of the archive.
    if (static_cast<uint64_t>(s.nWritePos) + size + (s.trailer.nCount + 1ull) * 16 + XPACK_TRAILER_SIZE >
        0xFFFFFFFFull) {
        engine::log("Error: cannot write XPackFileFragment");
        return false;
    }
    if (!EnsureWritable(m_nCurrentSlot)) return false;
    if (!s.bAtWritePos && s.pFile->Seek(static_cast<long>(s.nWritePos), SEEK_SET) != static_cast<long>(s.nWritePos)) {
        engine::log("Error: cannot write XPackFileFragment");
        return false;
    }
    // Cleared while the write runs: after a failure the position is unknown, and the next add
    // seeks back to nWritePos, which has not moved, and overwrites the partial bytes.
    s.bAtWritePos = false;
    if (!AddBufferToFile(bytes, size, 0, stored, method)) return false;
    s.bAtWritePos = true;  // sequential adds need no seek
    return true;
}

// Adds one file from below the root. Checks that need no file come first, then the whole file is
// read, and index and list change only after the data is written, so a failure before that point
// leaves the element out.
bool KvPackFileManager::AddElemToPkg(int slot, const char* name) {
    if (!IsOpen(slot) || !name) return false;
    if (static_cast<size_t>(m_nRootLength) + std::strlen(name) >= sizeof m_szElemPath) return false;
    std::memcpy(m_szElemPath, m_szRootPath, static_cast<size_t>(m_nRootLength));
    std::strcpy(m_szElemPath + m_nRootLength, name);
    m_nCurrentSlot = slot;

    // The element record keeps the name: one too long for it is refused before anything is written.
    const char* elemName = m_szElemPath + m_nNameOffset;
    if (std::strlen(elemName) >= sizeof(KvPackFileElement::PACK_ELEMENT_INFO::szName)) return false;

    unsigned position;
    uint32_t id;
    if (!GenerateElemIndexAndHashId(position, id)) return false;
    std::string onDisk = diskPath(m_szElemPath);
    KvSingleFile* file = PF_OpenSingleFile(onDisk.c_str(), "rb");
    if (!file) return false;
    // One fstat gives the size and the time; one read loads the whole file.
    struct stat st;
    if (fstat(fileno(file->GetStream()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
        file->Release();
        return false;
    }
    uint32_t size = static_cast<uint32_t>(st.st_size);
    // An empty file is an element of size 0 (readers serve it as empty), never silently left out.
    void* bytes = std::malloc(size ? size : 1);
    // A short read, as from a file that shrank after fstat, refuses the element.
    bool ok = bytes && file->Read(bytes, size) == size;
    file->Release();
    uint32_t method = 0, stored = 0;
    ok = ok && AddElemToPkgCommon(bytes, size, method, stored);
    uint32_t crc = ok ? static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(bytes), size)) : 0;
    std::free(bytes);
    if (!ok) return false;

    PackSlot& s = m_Slots[slot];
    // AddElemToPkgCommon wrote at nWritePos without moving it; that happens here. From nWritePos
    // 4, a 100-byte file gets offset 4 and the next one starts at 104.
    const uint32_t offset = s.nWritePos;
    s.nWritePos += size;
    return RecordElem(slot, position, false, XPackIndexEntry{id, offset, size, stored | method},
                      static_cast<int32_t>(st.st_mtime), crc, elemName);
}

// Takes bytes already in their stored form, with size, method, time and CRC from info, so an
// element can pass from one archive to another without being unpacked. An id already in the slot
// is replaced, not refused; other slots are not looked at.
bool KvPackFileManager::AddElemToPkg(const ELEM_FILE_INFO& info, const void* storedBytes) {
    int slot = info.nSlot;
    if (!storedBytes || !IsOpen(slot) || info.nHashId == 0) return false;  // size 0: an empty element
    PackSlot& s = m_Slots[slot];
    unsigned position;
    bool present = FindElem(info.nHashId, slot, position);
    if (!present && s.trailer.nCount >= MAX_ELEMENTS) return false;
    m_nCurrentSlot = slot;
    uint32_t stored = info.nStored & XPACK_STORED_MASK;
    uint32_t offset = s.nWritePos;
    bool append = true;
    if (present) {
        // Bytes that fit the old place go there: 300 over 500 keeps the offset and leaves 200
        // bytes unused, while 600 over 500 is appended and the old 500 stay in the file with no
        // entry pointing to them.
        if ((s.pIndex[position].nStored & XPACK_STORED_MASK) >= stored) {
            offset = s.pIndex[position].nOffset;
            append = false;
        }
        KvPackFileElement::PACK_ELEMENT_INFO old;
        if (m_Elements[slot].GetElemInfo(info.nHashId, old) && strcasecmp(old.szName, info.szName) != 0)
            engine::log("WARNING: elem file [%s]of ID [%x] has been replace with [%s]", info.szName, info.nHashId,
                        old.szName);
    }
    if (append && static_cast<uint64_t>(s.nWritePos) + stored + (s.trailer.nCount + 1ull) * 16 + XPACK_TRAILER_SIZE >
                      0xFFFFFFFFull)
        return false;
    // Needed for a write in place as well: it must change the copy and not the archive.
    if (!EnsureWritable(slot)) return false;
    s.bAtWritePos = false;
    if (s.pFile->Seek(static_cast<long>(offset), SEEK_SET) != static_cast<long>(offset) ||
        s.pFile->Write(storedBytes, stored) != stored) {
        engine::log("Error: cannot write XPackFileFragment");
        return false;
    }
    if (append) s.nWritePos += stored;
    // One byte longer than szName, because the incoming name may fill its array without a
    // terminator.
    char name[sizeof info.szName + 1];
    std::memcpy(name, info.szName, sizeof info.szName);
    name[sizeof info.szName] = '\0';
    RecordElem(slot, position, present,
               XPackIndexEntry{info.nHashId, offset, info.nSize, stored | (info.nMethod & XPACK_METHOD_MASK)},
               info.nTime, info.nCrc, name);
    return true;
}

// Puts an entry in the index and the matching record in the list. With present set, the entry at
// position is overwritten; otherwise position must be the insertion point from FindElem, and the
// caller must have checked that the count is below MAX_ELEMENTS.
bool KvPackFileManager::RecordElem(int slot, unsigned position, bool present, const XPackIndexEntry& entry,
                                   int32_t time, uint32_t crc, const char* name) {
    PackSlot& s = m_Slots[slot];
    if (!present) {
        uint32_t& count = s.trailer.nCount;
        // With 3 entries and position 1, entries 1 and 2 move up by one, 32 bytes in all; an
        // insert at the end moves nothing.
        std::memmove(&s.pIndex[position + 1], &s.pIndex[position], sizeof(XPackIndexEntry) * (count - position));
        ++count;
    }
    s.pIndex[position] = entry;
    s.bDirty = true;

    KvPackFileElement::PACK_ELEMENT_INFO r;
    std::memset(&r, 0, sizeof r);
    r.nIndex = static_cast<int32_t>(position);
    r.nHashId = entry.nHashId;
    r.nSize = entry.nSize;
    r.nStored = entry.nStored;
    r.nTime = time;
    r.nCrc = crc;
    std::strncpy(r.szName, name, sizeof r.szName - 1);
    // Index and list are both sorted by id, so one position serves both. The result speaks for the
    // list alone; the index entry is in place by now.
    return m_Elements[slot].AddElem(r);
}

// The files of the open slots (and the archives they replace), so a folder walk never packs an
// archive into itself.
void KvPackFileManager::NoteOwnFiles() {
    // Device and inode identify a file whatever path or link leads to it. The open stream and the
    // file at the final path are both noted, since they differ while a slot writes to its copy.
    m_OwnFiles.clear();
    for (const PackSlot& s : m_Slots) {
        struct stat b;
        if (s.pFile && s.pFile->GetStream() && fstat(fileno(s.pFile->GetStream()), &b) == 0)
            m_OwnFiles.push_back({static_cast<uint64_t>(b.st_dev), static_cast<uint64_t>(b.st_ino)});
        if (s.pFile && stat(s.szPath, &b) == 0)
            m_OwnFiles.push_back({static_cast<uint64_t>(b.st_dev), static_cast<uint64_t>(b.st_ino)});
    }
}

bool KvPackFileManager::IsOwnFile(const struct stat& st) const {
    for (const auto& f : m_OwnFiles)
        if (f.first == static_cast<uint64_t>(st.st_dev) && f.second == static_cast<uint64_t>(st.st_ino)) return true;
    return false;
}

// Adds every file below diskDir; relName is the name of diskDir relative to the root ("" for it).
bool KvPackFileManager::WalkFolder(const std::string& diskDir, const std::string& relName) {
    DIR* d = opendir(diskDir.c_str());
    if (!d) return false;
    // The names are gathered and the folder closed before going deeper, so the walk holds one
    // folder handle at a time. Sorting makes the order of the data independent of the order
    // readdir gives.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string& n : names) {
        std::string full = diskDir + "/" + n;
        std::string rel = relName.empty() ? n : relName + "\\" + n;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {  // real folders only: a linked folder could loop
            // The call stands before ok, so a failure does not end the walk: the remaining files
            // are still tried and the result is false.
            ok = WalkFolder(full, rel) && ok;
            continue;
        }
        // stat replaces the link's data in st with its target's, so a link to a file is packed as
        // that file and the own-file test sees the target. Broken links and links to folders are
        // skipped without failing the walk.
        if (S_ISLNK(st.st_mode) && (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
        if (!S_ISREG(st.st_mode) || IsOwnFile(st)) continue;
        if (m_pFilter && !m_pFilter(rel.c_str())) continue;
        ok = AddElemToPkg(m_nCurrentSlot, rel.c_str()) && ok;
    }
    return ok;
}

bool KvPackFileManager::AddFolderToPkg(int slot, const char* folder, PackFileFilter filter) {
    if (!IsOpen(slot) || !folder) return false;
    m_nCurrentSlot = slot;
    m_pFilter = filter;
    bool dot = std::strcmp(folder, ".") == 0;
    std::string path = std::string(m_szRootPath) + (dot ? "" : folder);
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '\\';
    bool ok = path.size() < sizeof m_szElemPath;
    if (ok) {
        std::strcpy(m_szElemPath, path.c_str());
        std::string rel = dot ? std::string() : std::string(folder);
        while (!rel.empty() && (rel.back() == '/' || rel.back() == '\\')) rel.pop_back();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        std::string dir = diskPath(path.c_str());
        NoteOwnFiles();
        ok = WalkFolder(dir.substr(0, dir.size() - 1), rel);
    }
    m_pFilter = nullptr;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Queries and reads
// ---------------------------------------------------------------------------------------------

int KvPackFileManager::GetElemCountInPkg(int slot) const {
    return IsOpen(slot) ? static_cast<int>(m_Slots[slot].trailer.nCount) : 0;
}

const XPackIndexEntry* KvPackFileManager::GetIndexEntry(int slot, int index) const {
    if (!IsOpen(slot) || index < 0 || static_cast<uint32_t>(index) >= m_Slots[slot].trailer.nCount) return nullptr;
    // Points into the live index: an add may shift the entries and closing frees them, so the
    // pointer must not be kept across either.
    return &m_Slots[slot].pIndex[index];
}

// The slot must be open and the index in range; neither is checked here. Name, time and CRC stay
// zero when the list has no record for the id.
void KvPackFileManager::FillInfo(int slot, int index, ELEM_FILE_INFO& info) const {
    std::memset(&info, 0, sizeof info);
    const XPackIndexEntry& e = m_Slots[slot].pIndex[index];
    info.nSlot = slot;
    info.nIndex = index;
    info.nHashId = e.nHashId;
    info.nSize = e.nSize;
    info.nStored = e.nStored & XPACK_STORED_MASK;
    info.nMethod = e.nStored & XPACK_METHOD_MASK;
    KvPackFileElement::PACK_ELEMENT_INFO r;
    if (m_Elements[slot].GetElemInfo(e.nHashId, r)) {
        info.nTime = r.nTime;
        info.nCrc = r.nCrc;
        std::memcpy(info.szName, r.szName, sizeof info.szName);
        info.szName[sizeof info.szName - 1] = '\0';
    }
}

bool KvPackFileManager::GetElemInfo(uint32_t id, ELEM_FILE_INFO& info) const {
    std::memset(&info, 0, sizeof info);
    // The lowest open slot that holds the id wins, the same rule by which ScanAllPack skips
    // shadowed elements.
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        unsigned pos;
        if (IsOpen(slot) && FindElem(id, slot, pos)) {
            FillInfo(slot, static_cast<int>(pos), info);
            return true;
        }
    }
    info.nSlot = -1;
    return false;
}

bool KvPackFileManager::GetElemInfo(const char* name, ELEM_FILE_INFO& info) const {
    if (!name || std::strlen(name) > 127) {
        std::memset(&info, 0, sizeof info);
        info.nSlot = -1;
        return false;
    }
    if (!GetElemInfo(PF_GetFileNameHash(name), info)) return false;
    // Without a name from the list the caller's own is filled in. A name from the list is returned
    // as it stands and is not compared with the one asked for; the hash alone decides.
    if (!info.szName[0]) std::strcpy(info.szName, name);
    return true;
}

bool KvPackFileManager::ScanAllPack(PackScanCallback callback, void* user, int& scanned) const {
    scanned = 0;
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        if (!IsOpen(slot)) continue;
        for (uint32_t i = 0; i < m_Slots[slot].trailer.nCount; ++i) {
            uint32_t id = m_Slots[slot].pIndex[i].nHashId;
            bool shadowed = false;
            // An id held in slots 0 and 2 is reported once, from slot 0, and counted once.
            for (int lower = 0; lower < slot && !shadowed; ++lower) {
                unsigned pos;
                shadowed = IsOpen(lower) && FindElem(id, lower, pos);
            }
            if (shadowed) continue;
            ELEM_FILE_INFO info;
            FillInfo(slot, static_cast<int>(i), info);
            ++scanned;
            // The element at which the callback stops is already counted; a null callback makes
            // the scan a plain count.
            if (callback && callback(info, user) == 0) return false;
        }
    }
    return true;
}

bool KvPackFileManager::ReadElemBufferFromPkg(int slot, uint32_t offset, uint32_t stored, uint32_t method, void* dst,
                                              uint32_t size) const {
    if (!IsOpen(slot) || !dst || method != 0 || stored != size) return false;
    KvSingleFile* f = m_Slots[slot].pFile;
    // Cleared before the stream moves, so the next add seeks back to nWritePos. The C library also
    // requires such a seek between a read and a write on one stream.
    m_Slots[slot].bAtWritePos = false;
    // Added in 64 bits: in 32 bits an offset of 0xFFFFFFF0 plus 32 would wrap to 16 and pass the
    // test.
    if (static_cast<uint64_t>(offset) + size > f->GetSize()) return false;
    if (f->Seek(static_cast<long>(offset), SEEK_SET) != static_cast<long>(offset)) return false;
    return f->Read(dst, size) == size;
}

// The caller releases the buffer with free. Null means failure, while an empty element gives a
// buffer with size 0, so test the pointer and not the size.
void* KvPackFileManager::AllocBufferAndReadElemFile(int slot, int index, unsigned& size) const {
    size = 0;
    const XPackIndexEntry* e = GetIndexEntry(slot, index);
    if (!e) return nullptr;
    // The index is outside input: an entry that cannot lie inside the file allocates nothing.
    if (!PF_IsReadableEntry(*e, m_Slots[slot].pFile->GetSize())) return nullptr;
    void* buf = std::malloc(e->nSize ? e->nSize : 1);  // an empty element is an empty buffer
    if (!buf) return nullptr;
    bool ok = ReadElemBufferFromPkg(slot, e->nOffset, e->nStored & XPACK_STORED_MASK, e->nStored & XPACK_METHOD_MASK,
                                    buf, e->nSize);
    m_Slots[slot].pFile->Seek(static_cast<long>(m_Slots[slot].nWritePos), SEEK_SET);
    if (!ok) {
        std::free(buf);
        return nullptr;
    }
    size = e->nSize;
    return buf;
}

// Copies the bytes as stored, whatever their method, in the form the AddElemToPkg for stored bytes
// takes. A return of 0 means failure or too small a buffer, but also an empty element.
unsigned KvPackFileManager::GetElemStoreDataInPkg(int slot, int index, void* dst, unsigned capacity) const {
    const XPackIndexEntry* e = GetIndexEntry(slot, index);
    if (!e || !dst) return 0;
    uint32_t stored = e->nStored & XPACK_STORED_MASK;
    if (capacity < stored) return 0;
    KvSingleFile* f = m_Slots[slot].pFile;
    m_Slots[slot].bAtWritePos = false;
    if (static_cast<uint64_t>(e->nOffset) + stored > f->GetSize()) return 0;
    if (f->Seek(static_cast<long>(e->nOffset), SEEK_SET) != static_cast<long>(e->nOffset)) return 0;
    return f->Read(dst, stored);
}

bool KvPackFileManager::UnpackElemByIndex(int slot, int index, const char* outPath) const {
    unsigned size = 0;
    // Read before the output file is created, so a failed read leaves a file already at outPath
    // alone.
    void* buf = AllocBufferAndReadElemFile(slot, index, size);
    if (!buf) return false;
    KvSingleFile* out = PF_CreateFile(outPath);
    bool ok = out && out->Write(buf, size) == size;
    if (out) {
        // Flushed by hand, because Release would not report a failed write; the flush stands
        // before ok so that it runs in either case.
        ok = std::fflush(out->GetStream()) == 0 && ok;
        out->Release();
    }
    std::free(buf);
    return ok;
}

bool KvPackFileManager::UnpackElemByID(int slot, uint32_t id, const char* outPath) const {
    unsigned pos;
    return FindElem(id, slot, pos) && UnpackElemByIndex(slot, static_cast<int>(pos), outPath);
}

bool KvPackFileManager::UnpackElem(int slot, const char* name, const char* outPath) const {
    if (!name || !*name) return false;
    return UnpackElemByID(slot, PF_GetFileNameHash(name), outPath);
}

bool KvPackFileManager::UnpackAll(int slot, int& count, const char* outDir) const {
    count = 0;
    if (!IsOpen(slot) || !outDir || !*outDir) return false;
    std::string dir(outDir);
    if (dir.back() != '/') dir += '/';
    uint32_t n = m_Slots[slot].trailer.nCount;
    for (uint32_t i = 0; i < n; ++i) {
        const XPackIndexEntry& e = m_Slots[slot].pIndex[i];
        KvPackFileElement::PACK_ELEMENT_INFO r;
        std::string rel;
        if (m_Elements[slot].GetElemInfo(e.nHashId, r)) rel = safeRelative(r.szName);
        // Without a usable name the file is called by its id in decimal. An element that fails is
        // logged and the rest are still unpacked, so count tells how many succeeded.
        if (rel.empty()) rel = std::to_string(e.nHashId);
        if (UnpackElemByIndex(slot, static_cast<int>(i), (dir + rel).c_str())) ++count;
        else engine::log("ERROR: Unpack elem [%s] (id %x) failed", rel.c_str(), e.nHashId);
    }
    return static_cast<uint32_t>(count) == n;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Element lists
// ---------------------------------------------------------------------------------------------

bool KvPackFileManager::GetPackElementListFilename(int slot, char* out) const {
    if (!out) return false;
    out[0] = '\0';
    if (!IsOpen(slot)) return false;
    // The caller's buffer must hold 260 bytes. snprintf returns the full length wanted, so a path
    // of 255 characters just fits with ".txt" and the terminator, and one of 256 is refused
    // instead of cut.
    int n = std::snprintf(out, 260, "%s.txt", m_Slots[slot].szPath);
    if (n < 0 || n >= 260) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool KvPackFileManager::LoadPackElement(int slot) {
    char path[260];
    // The list must agree with the trailer in element count and index CRC, which turns away a list
    // left from another state of the archive.
    bool ok = GetPackElementListFilename(slot, path) && m_Elements[slot].Load(path) &&
              m_Elements[slot].IsMatch(static_cast<int>(m_Slots[slot].trailer.nCount), m_Slots[slot].trailer.nCrc);
    if (!ok) {
        engine::log("ERROR: element list is not match to the pkg file [%s]", m_Slots[slot].szPath);
        m_Elements[slot].Init();  // elements then carry no name, time or CRC
    }
    return ok;
}

// A new archive has no elements, so an empty list describes it exactly; CreatePack keeps the
// result in bListTrue.
bool KvPackFileManager::CreatePackElement(int slot) { return m_Elements[slot].Init(); }
