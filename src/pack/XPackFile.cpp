// XPackFile: reader of one pack archive, with the process-wide element cache; the interface and its contracts:
// XPackFile.h.
//
// [SECTION] Index loading shared by every reader
// [SECTION] Class state
// [SECTION] Open, close and the content check
// [SECTION] Lookup
// [SECTION] Element cache (all under ms_ReadCritical)
// [SECTION] Reads
#include "pack/XPackFile.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "base/Check.h"
#include "pack/PackHash.h"

// Opens an archive by loading and checking its index, finds elements by id and serves their bytes
// from a cache shared by the process. FindElemFile fills a reference; ElemFileRead and
// GetElemFileBuffer pass it to LocateCached, which finds the bytes in the cache or loads them
// through ReadElemFile and adds them. Initialize has to come before Open. A reference keeps its
// slot only as a hint, because entries move when others are removed. The private helpers take no
// lock themselves and expect the caller to hold the static mutex.
bool XPackFile::ms_HasInitialize = false;
// Not recursive: code that holds it must not call a method that takes it, such as Close or the
// FindElemFile that fills a reference.
std::mutex XPackFile::ms_ReadCritical;
// Slots 0 to ms_nNumElemFileCache - 1 are in use, without gaps, and each of them owns its malloc'd
// buffer.
XPackFile::XPackElemFileCache XPackFile::ms_ElemFileCache[XPACK_MAX_CACHE];
int XPackFile::ms_nNumElemFileCache = 0;

// ---------------------------------------------------------------------------------------------
// [SECTION] Index loading shared by every reader
// ---------------------------------------------------------------------------------------------

bool PF_IsReadableEntry(const XPackIndexEntry& e, uint32_t fileSize) {
    // With nSize 100, an nStored of 0x00000064 passes, while 0x20000064 has a method bit set and
    // is refused.
    if ((e.nStored & XPACK_METHOD_MASK) != 0) return false;
    uint32_t stored = e.nStored & XPACK_STORED_MASK;
    if (stored != e.nSize) return false;
    // The sum is taken in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and
    // pass as inside the file.
    return static_cast<uint64_t>(e.nOffset) + stored <= fileSize;
}

bool PF_ReadPackIndex(KvSingleFile& file, uint32_t& fileSize, uint32_t& count, XPackIndexEntry*& index,
                      XPackTrailer* trailerOut) {
    // Cleared first so that a failed call leaves the caller with a null index and nothing to free.
    index = nullptr;
    count = 0;
    unsigned size = file.GetSize();
    fileSize = size;
    if (size <= XPACK_TRAILER_SIZE) return false;
    // The version word has to be readable, but its value is not compared with anything.
    uint32_t version = 0;
    if (file.Seek(0, SEEK_SET) != 0 || file.Read(&version, 4) != 4) return false;
    XPackTrailer t;
    const long trailerAt = static_cast<long>(size - XPACK_TRAILER_SIZE);  // in unsigned, as on 32-bit longs
    if (file.Seek(trailerAt, SEEK_SET) != trailerAt) return false;
    if (file.Read(&t, sizeof t) != sizeof t) return false;
    // The index must fit between the version word and the trailer before a byte is read into it.
    // An archive without elements (28 bytes) is valid: a diff of equal archives writes one.
    if (static_cast<uint64_t>(t.nCount) * sizeof(XPackIndexEntry) != t.nIndexSize) return false;
    // The stored and plain lengths must be equal, which is what lets the block be unscrambled in
    // place below.
    if (t.nStoredSize >= size || t.nStoredSize != t.nIndexSize) return false;
    // For 3 elements the index takes 48 bytes, so the file needs at least 48 + 24 + 4 = 76. In a
    // file of 100 bytes the index then starts at 28 and the trailer at 76.
    if (static_cast<uint64_t>(t.nStoredSize) + XPACK_TRAILER_SIZE + 4 > size) return false;
    // An archive without elements asks for 0 bytes, for which malloc may return null; asking for 1
    // keeps that apart from running out of memory.
    XPackIndexEntry* block = static_cast<XPackIndexEntry*>(std::malloc(t.nIndexSize ? t.nIndexSize : 1));
    if (!block) return false;
    const long at = static_cast<long>(size - XPACK_TRAILER_SIZE - t.nStoredSize);
    unsigned outLen = 0;
    if (file.Seek(at, SEEK_SET) != at || file.Read(block, t.nStoredSize) != t.nStoredSize ||
        !PF_Decompress(block, t.nStoredSize, block, outLen) || outLen != t.nIndexSize) {
        std::free(block);
        return false;
    }
    // The caller owns the block from here on; the failure paths above have freed it themselves.
    index = block;
    count = t.nCount;
    if (trailerOut) *trailerOut = t;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Class state
// ---------------------------------------------------------------------------------------------

bool XPackFile::Initialize() {
    // A repeated call returns before the reset below, which would otherwise drop the cached
    // buffers without freeing them.
    if (ms_HasInitialize) return true;
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    ms_nNumElemFileCache = 0;
    for (auto& e : ms_ElemFileCache) e = XPackElemFileCache();
    ms_HasInitialize = true;
    return true;
}

void XPackFile::Terminate() {
    // Archives may still be open at this point. Their reads fail once the flag is cleared, and a
    // later Close skips the cache, which is already empty.
    if (!ms_HasInitialize) return;
    {
        std::lock_guard<std::mutex> lock(ms_ReadCritical);
        for (int i = 0; i < ms_nNumElemFileCache; ++i) FreeElemCache(i);
        ms_nNumElemFileCache = 0;
    }
    ms_HasInitialize = false;
}

int XPackFile::GetCacheCount() {
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    return ms_nNumElemFileCache;
}

bool XPackFile::GetCacheEntry(int slot, XPackElemFileCache& out) {
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    if (slot < 0 || slot >= ms_nNumElemFileCache) return false;
    // The copy carries the cache's own buffer pointer. It must not be freed, and it is good only
    // until the entry is evicted, handed out or closed.
    out = ms_ElemFileCache[slot];
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Open, close and the content check
// ---------------------------------------------------------------------------------------------

bool XPackFile::Open(const char* path, int packNumber) {
    LIBGAME_EXPECTS(ms_HasInitialize, "XPackFile::Initialize() before Open()");
    if (!ms_HasInitialize) return false;
    // Runs before the lock is taken because Close takes the same mutex.
    Close();
    // References and their lookups keep the pack number in an int16_t, so a larger number would
    // not survive the cast.
    if (!path || packNumber < 0 || packNumber > INT16_MAX) return false;
    bool ok;
    {
        std::lock_guard<std::mutex> lock(ms_ReadCritical);
        m_nPackIndex = packNumber;
        ok = m_File.Open(path, "rb") && PF_ReadPackIndex(m_File, m_nFileSize, m_nElemFileCount, m_pIndex, &m_Trailer);
        if (!ok) m_nElemFileCount = 0;
    }
    // Placed after the locked block for the same reason as the first Close; it also resets the
    // pack number set above, so IsOpen is false after a failure.
    if (!ok) Close();
    if (ok) m_strPath = path;
    return ok;
}

void XPackFile::Close() {
    if (ms_HasInitialize && m_nPackIndex >= 0) {
        std::lock_guard<std::mutex> lock(ms_ReadCritical);
        // Walks downwards because RemoveCacheEntry moves the last entry into the gap. With slots 0
        // to 4 in use, removing slot 2 moves slot 4 there, and that one has already been looked
        // at.
        for (int i = ms_nNumElemFileCache - 1; i >= 0; --i) {
            // Entries are matched by pack number, so archives open at the same time need different
            // numbers, or closing one also drops the other's entries.
            if (ms_ElemFileCache[i].nPackIndex == m_nPackIndex) {
                FreeElemCache(i);
                RemoveCacheEntry(i);
            }
        }
    }
    std::free(m_pIndex);
    m_pIndex = nullptr;
    m_nElemFileCount = 0;
    m_File.Close();
    m_nFileSize = 0;
    m_nPackIndex = -1;
    m_strPath.clear();
    m_Trailer = XPackTrailer();
    m_bListRead = m_bIndexDamaged = false;
    m_pList.reset();
}

bool XPackFile::IsElemContentIntact(uint32_t id, const void* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    if (!m_pIndex) return true;
    if (!m_bListRead) {
        // Set before the load, so a missing or foreign list is looked for once and not again until
        // the archive is reopened.
        m_bListRead = true;
        auto list = std::make_unique<KvPackFileElement>();
        std::string listPath = m_strPath + ".txt";
        if (list->Load(listPath.c_str()) && list->IsMatch(static_cast<int>(m_nElemFileCount), m_Trailer.nCrc)) {
            // The index is hashed in memory, after unscrambling, because the trailer's CRC is that
            // of the plain index.
            uint32_t crc = static_cast<uint32_t>(
                crc32(0L, reinterpret_cast<const Bytef*>(m_pIndex), static_cast<uInt>(m_Trailer.nIndexSize)));
            m_bIndexDamaged = crc != m_Trailer.nCrc;
            m_pList = std::move(list);
        }
    }
    if (m_bIndexDamaged) return false;
    // An empty element has CRC-32 0 as well, so a list entry for one also counts as unknown and
    // passes.
    KvPackFileElement::PACK_ELEMENT_INFO info;
    // CRC 0 is what a merge records for an element whose list it did not have: unknown.
    if (!m_pList || !m_pList->GetElemInfo(id, info) || info.nCrc == 0) return true;
    // A null pointer with a non-zero size fails before crc32 could read through it.
    if (!data && size) return false;
    uint32_t crc = static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
    return crc == info.nCrc && info.nSize == size;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Lookup
// ---------------------------------------------------------------------------------------------

int XPackFile::FindElemFile(uint32_t id) const {
    if (!m_pIndex || m_nElemFileCount == 0) return -1;
    // The search relies on ids in ascending order. Signed 64-bit bounds let hi drop to -1 and keep
    // lo + hi from overflowing. For id 30 in 10, 20, 30, 40: mid 1 holds 20, so lo becomes 2, and
    // mid 2 matches.
    int64_t lo = 0, hi = static_cast<int64_t>(m_nElemFileCount) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t v = m_pIndex[mid].nHashId;
        if (v == id) return static_cast<int>(mid);
        if (v < id) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

bool XPackFile::FindElemFile(uint32_t id, XPackElemFileRef& ref) {
    if (id == 0 || !ms_HasInitialize) return false;
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    // The cache is asked first, whichever archive filled it. The reference then names that
    // archive's pack number and index position, which may differ from this reader's.
    int slot = FindElemFileInCache(id, -1);
    if (slot >= 0) {
        const XPackElemFileCache& c = ms_ElemFileCache[slot];
        ref.nHashId = id;
        ref.nPackIndex = static_cast<int16_t>(c.nPackIndex);
        ref.nElemIndex = static_cast<uint32_t>(c.nElemIndex);
        ref.nSize = c.nSize;
        ref.nOffset = 0;
        ref.nCacheIndex = static_cast<int16_t>(slot);
        return true;
    }
    int pos = FindElemFile(id);
    if (pos < 0) return false;
    ref.nHashId = id;
    ref.nPackIndex = static_cast<int16_t>(m_nPackIndex);
    ref.nElemIndex = static_cast<uint32_t>(pos);
    ref.nSize = m_pIndex[pos].nSize;
    ref.nOffset = 0;
    // Nothing has been read yet; the first read loads the element and fills in the slot.
    ref.nCacheIndex = -1;
    return true;
}

bool XPackFile::FindElemFile(const char* name, XPackElemFileRef& ref) {
    if (!name || !*name) return false;
    // The name is hashed before the overload takes the mutex, so the hash does not hold up other
    // readers.
    return FindElemFile(PF_GetFileNameHash(name), ref);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Element cache (all under ms_ReadCritical)
// ---------------------------------------------------------------------------------------------

int XPackFile::FindElemFileInCache(uint32_t id, int hint) {
    int slot = -1;
    // The hint is trusted only if the slot still holds this id, since evictions and removals may
    // have put another element there.
    if (hint >= 0 && hint < ms_nNumElemFileCache && ms_ElemFileCache[hint].nHashId == id) {
        slot = hint;
    } else {
        for (int i = 0; i < ms_nNumElemFileCache; ++i) {
            if (ms_ElemFileCache[i].nHashId == id) {
                slot = i;
                break;
            }
        }
    }
    // Every hit makes the entry the youngest again, including one from a mere lookup.
    if (slot >= 0) ms_ElemFileCache[slot].nAge = 0xFFFFFFFFu;
    return slot;
}

// Empties the slot but leaves the count alone. Close follows it with RemoveCacheEntry, while
// Terminate resets the count itself.
void XPackFile::FreeElemCache(int slot) {
    XPackElemFileCache& c = ms_ElemFileCache[slot];
    std::free(c.pBuffer);
    c.pBuffer = nullptr;
    c.nPackIndex = -1;
    c.nAge = 0;
    c.nHashId = 0;
    c.nSize = 0;
    c.nBusy = 0;
}

void XPackFile::RemoveCacheEntry(int slot) {
    int last = ms_nNumElemFileCache - 1;
    if (slot != last) {
        ms_ElemFileCache[slot] = ms_ElemFileCache[last];
        // The moved entry's old slot is blanked so that its buffer pointer is not held twice and
        // freed twice.
        ms_ElemFileCache[last] = XPackElemFileCache();
    } else {
        ms_ElemFileCache[slot] = XPackElemFileCache();
    }
    --ms_nNumElemFileCache;
}

int XPackFile::AddElemFileToCache(uint8_t* buffer, uint32_t elemIndex) {
    int slot;
    if (ms_nNumElemFileCache < static_cast<int>(XPACK_MAX_CACHE)) {
        slot = ms_nNumElemFileCache++;
    } else {
        // From eight entries at 0xFFFFFFFF, the first eviction lowers all to 0xFFFFFFFE and the
        // tie goes to slot 0, whose new entry starts at 0xFFFFFFFF. The next eviction leaves slot
        // 0 at 0xFFFFFFFE and the others at 0xFFFFFFFD, so slot 1 goes.
        for (int i = 0; i < ms_nNumElemFileCache; ++i)
            if (ms_ElemFileCache[i].nAge != 0) --ms_ElemFileCache[i].nAge;
        slot = 0;
        for (int i = 1; i < ms_nNumElemFileCache; ++i)
            if (ms_ElemFileCache[i].nAge < ms_ElemFileCache[slot].nAge) slot = i;
        std::free(ms_ElemFileCache[slot].pBuffer);
    }
    XPackElemFileCache& c = ms_ElemFileCache[slot];
    // The cache owns the buffer from here on. The id and size come from this archive's index, so
    // elemIndex must be in range, as LocateCached has checked.
    c.pBuffer = buffer;
    c.nHashId = m_pIndex[elemIndex].nHashId;
    c.nSize = m_pIndex[elemIndex].nSize;
    c.nPackIndex = m_nPackIndex;
    c.nElemIndex = static_cast<int32_t>(elemIndex);
    c.nAge = 0xFFFFFFFFu;
    c.nBusy = 0;
    return slot;
}

bool XPackFile::DirectRead(void* dst, uint32_t offset, uint32_t length) {
    // Added in 64 bits so that a large offset cannot wrap around and pass the test.
    if (static_cast<uint64_t>(offset) + length > m_nFileSize) return false;
    if (m_File.Seek(static_cast<long>(offset), SEEK_SET) != static_cast<long>(offset)) return false;
    return m_File.Read(dst, length) == length;
}

bool XPackFile::ExtractRead(void* dst, uint32_t size, uint32_t method, uint32_t offset, uint32_t stored) {
    if (method != 0 || stored != size) return false;
    return DirectRead(dst, offset, stored);
}

uint8_t* XPackFile::ReadElemFile(uint32_t elemIndex) {
    const XPackIndexEntry& e = m_pIndex[elemIndex];
    // Checked before the allocation, so a damaged entry cannot ask for more memory than the file
    // has bytes. The failure concerns this element; the archive stays usable.
    if (!PF_IsReadableEntry(e, m_nFileSize)) return nullptr;
    // malloc(0) may legally return null; one spare byte keeps an empty element readable.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(e.nSize ? e.nSize : 1));
    if (!block) return nullptr;
    if (!ExtractRead(block, e.nSize, e.nStored & XPACK_METHOD_MASK, e.nOffset, e.nStored & XPACK_STORED_MASK)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

int XPackFile::LocateCached(XPackElemFileRef& ref) {
    int slot = FindElemFileInCache(ref.nHashId, ref.nCacheIndex);
    if (slot < 0) {
        // Tests that the reference fits this archive's index before anything is read. One made by
        // another reader fails here unless its element is still cached.
        if (!m_pIndex || ref.nElemIndex >= m_nElemFileCount || m_pIndex[ref.nElemIndex].nHashId != ref.nHashId)
            return -1;
        uint8_t* block = ReadElemFile(ref.nElemIndex);
        if (!block) return -1;
        slot = AddElemFileToCache(block, ref.nElemIndex);
    }
    ref.nCacheIndex = static_cast<int16_t>(slot);
    const XPackElemFileCache& c = ms_ElemFileCache[slot];
    // The cache is keyed by id alone, so a hit may be another archive's element of the same id.
    // Pack number, position and size must all agree, or the caller would get bytes its reference
    // does not describe.
    if (c.nPackIndex != ref.nPackIndex || static_cast<uint32_t>(c.nElemIndex) != ref.nElemIndex || c.nSize != ref.nSize)
        return -1;
    return slot;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Reads
// ---------------------------------------------------------------------------------------------

unsigned XPackFile::ElemFileRead(XPackElemFileRef& ref, void* dst, unsigned length) {
    if (!dst || ref.nHashId == 0 || !ms_HasInitialize) return 0;
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    int slot = LocateCached(ref);
    if (slot < 0) return 0;
    XPackElemFileCache& c = ms_ElemFileCache[slot];
    // A negative position is treated as the start, which also makes the unsigned casts below
    // valid.
    if (ref.nOffset < 0) ref.nOffset = 0;
    if (static_cast<uint32_t>(ref.nOffset) < c.nSize) {
        if (c.nBusy) return 0;
        // With size 100, position 90 and length 20, the read returns 10 bytes and moves to 100.
        // The next call returns 0, a value that failures share, so 0 alone does not prove the end
        // was reached.
        uint32_t n = c.nSize - static_cast<uint32_t>(ref.nOffset);
        if (length < n) n = length;
        std::memcpy(dst, c.pBuffer + ref.nOffset, n);
        ref.nOffset += static_cast<int32_t>(n);
        return n;
    }
    // A position beyond the end is pulled back to the element's size.
    ref.nOffset = static_cast<int32_t>(c.nSize);
    return 0;
}

void* XPackFile::GetElemFileBuffer(XPackElemFileRef& ref) {
    if (ref.nHashId == 0 || !ms_HasInitialize) return nullptr;
    std::lock_guard<std::mutex> lock(ms_ReadCritical);
    int slot = LocateCached(ref);
    if (slot < 0) return nullptr;
    XPackElemFileCache& c = ms_ElemFileCache[slot];
    if (c.nBusy && c.pBuffer) return nullptr;
    // The pointer is saved first because RemoveCacheEntry overwrites the slot that c refers to.
    // That call frees nothing, so the block survives and becomes the caller's. A later read of the
    // element loads it from the file again.
    uint8_t* block = c.pBuffer;
    c.pBuffer = nullptr;
    RemoveCacheEntry(slot);
    return block;
}
