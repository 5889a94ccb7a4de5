// XPackFile: reader of one pack archive, with the process-wide element cache.
//
// Archive layout (little-endian): a 4-byte version word, the elements' bytes back to back, the
// index (N entries of 16 bytes, sorted by id, XOR-scrambled) and a 24-byte trailer. Elements are
// looked up by id (binary search) and read whole into a cache of 8 entries shared by every open
// archive; the cache is keyed by id alone, so an id cached from one archive answers for all.
// Eviction ages: a hit sets 0xFFFFFFFF, each eviction counts every non-zero age down by one and
// takes the smallest (lowest slot on ties).
//
// Every field read from a file is checked before it is used: a bad trailer or index fails Open,
// an entry whose bytes lie outside the file, whose stored length differs from its size or whose
// method is not 0 fails that element only.
//
// Threads: every index and cache access of every archive runs under one process-wide mutex
// (ms_ReadCritical); hashing happens outside it. Initialize() must run before Open()
// (checked builds stop on it; release builds fail Open).
//
// Content checks: IsElemContentIntact compares bytes read for an element with the CRC-32 that the
// archive's element list "<archive>.txt" records for it, for readers whose content runs as code.
// The list is read on the first check and counts only when it is this archive's (its count and
// index CRC match the trailer's); with a matching list, an index whose CRC differs from the
// trailer's fails every check. Without a list (or with another archive's) nothing is checked.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pack/IFile.h"
#include "pack/KvPackFileElement.h"

#pragma pack(push, 1)
struct XPackIndexEntry {
    uint32_t nHashId;  // element id
    uint32_t nOffset;  // stored bytes, from the start of the file
    uint32_t nSize;    // length as read back
    uint32_t nStored;  // bits 0-28 stored length, bits 29-31 method
};
struct XPackTrailer {
    uint32_t nCount;        // element count N
    uint32_t nIndexSize;    // N * 16
    uint32_t nStoredSize;   // scrambled index length T
    uint32_t nCrc;          // crc32 of the plain index
    uint32_t nReserved[2];  // carried over on rewrite
};
#pragma pack(pop)
static_assert(sizeof(XPackIndexEntry) == 16, "index entry is 16 bytes");
static_assert(sizeof(XPackTrailer) == 24, "trailer is 24 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archives are read in place as little-endian");

enum : uint32_t {
    XPACK_TRAILER_SIZE = 24,
    XPACK_STORED_MASK = 0x1FFFFFFFu,
    XPACK_METHOD_MASK = 0xE0000000u,
    XPACK_MAX_CACHE = 8,
};

// Reads and checks the trailer and the index of an archive opened in `file`. On success `index`
// is a malloc'd, unscrambled array of `count` entries (caller frees). Shared by every reader.
bool PF_ReadPackIndex(KvSingleFile& file, uint32_t& fileSize, uint32_t& count, XPackIndexEntry*& index,
                      XPackTrailer* trailer = nullptr);
// True when the entry's stored bytes can be read as is from a file of `fileSize` bytes.
bool PF_IsReadableEntry(const XPackIndexEntry& e, uint32_t fileSize);

class XPackFile {
public:
    struct XPackElemFileRef {
        uint32_t nHashId = 0;      // element id; 0 means no element
        int16_t nPackIndex = -1;   // archive (pack number)
        uint32_t nElemIndex = 0;   // position in that archive's index (32 bits: no 65,536 limit)
        int16_t nCacheIndex = -1;  // hint: cache slot last used; negative when unknown
        int32_t nOffset = 0;       // read position
        uint32_t nSize = 0;        // element size
    };

    struct XPackElemFileCache {
        uint8_t* pBuffer = nullptr;
        uint32_t nHashId = 0;
        uint32_t nSize = 0;
        int32_t nPackIndex = -1;
        int32_t nElemIndex = 0;
        uint32_t nAge = 0;
        int32_t nBusy = 0;
    };

    XPackFile() = default;
    ~XPackFile() { Close(); }
    XPackFile(const XPackFile&) = delete;
    XPackFile& operator=(const XPackFile&) = delete;

    static bool Initialize();
    static void Terminate();
    static bool IsInitialized() { return ms_HasInitialize; }

    bool Open(const char* path, int packNumber);
    void Close();
    bool IsOpen() const { return m_nPackIndex >= 0; }

    int FindElemFile(uint32_t id) const;  // index position or -1 (call under the mutex)
    bool FindElemFile(uint32_t id, XPackElemFileRef& ref);
    bool FindElemFile(const char* name, XPackElemFileRef& ref);
    unsigned ElemFileRead(XPackElemFileRef& ref, void* dst, unsigned length);
    void* GetElemFileBuffer(XPackElemFileRef& ref);  // caller owns the block (free)

    uint32_t GetElemCount() const { return m_nElemFileCount; }
    uint32_t GetFileSize() const { return m_nFileSize; }
    int GetPackNumber() const { return m_nPackIndex; }
    const XPackIndexEntry* GetIndex() const { return m_pIndex; }
    // False when the list records another CRC or size for element `id` than `data` has (or the
    // index is damaged); true when it matches or there is nothing to check against.
    bool IsElemContentIntact(uint32_t id, const void* data, uint32_t size);

    // Cache inspection for tests and diagnostics (takes the mutex).
    static int GetCacheCount();
    static bool GetCacheEntry(int slot, XPackElemFileCache& out);

private:
    static int FindElemFileInCache(uint32_t id, int hint);
    int AddElemFileToCache(uint8_t* buffer, uint32_t elemIndex);
    static void FreeElemCache(int slot);
    static void RemoveCacheEntry(int slot);  // frees nothing; moves the last entry in
    uint8_t* ReadElemFile(uint32_t elemIndex);
    bool ExtractRead(void* dst, uint32_t size, uint32_t method, uint32_t offset, uint32_t stored);
    bool DirectRead(void* dst, uint32_t offset, uint32_t length);
    int LocateCached(XPackElemFileRef& ref);  // steps shared by the two reads; -1 on failure

    KvSingleFile m_File;  // the archive, "rb"
    uint32_t m_nFileSize = 0;
    uint32_t m_nElemFileCount = 0;
    int32_t m_nPackIndex = -1;
    XPackIndexEntry* m_pIndex = nullptr;  // malloc'd, sorted by id
    std::string m_strPath;
    XPackTrailer m_Trailer = {};
    bool m_bListRead = false;                    // the first content check has looked for the list
    bool m_bIndexDamaged = false;                // the list matched but the index CRC did not
    std::unique_ptr<KvPackFileElement> m_pList;  // this archive's element list, or null

    static bool ms_HasInitialize;
    static std::mutex ms_ReadCritical;
    static XPackElemFileCache ms_ElemFileCache[XPACK_MAX_CACHE];
    static int ms_nNumElemFileCache;
};
