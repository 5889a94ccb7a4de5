// KvPackFileManager: writes pack archives (four slots), keeping each one's element list.
//
// CreatePack makes a new archive or reopens one for adding; elements come from files
// (AddElemToPkg(slot, name), AddFolderToPkg) or from other archives as stored bytes
// (AddElemToPkg(info, bytes)); ClosePack writes the sorted, scrambled index and the trailer.
// The index is kept in memory, sorted by id; an id may exist once across all open slots when
// adding files, while an add from another archive replaces the element of that id.
//
// Crash safety: an archive is never rewritten where it lies. A new archive is written to
// "<path>.tmp"; a reopened one is copied there on the first change. ClosePack flushes it to
// storage and renames it over <path>, so a crash or kill at any moment leaves the old archive
// (or no archive, for a new one) or the complete new one. The bytes written are the same as an
// in-place rewrite would produce: the new elements start at the old index's offset.
//
// Single-threaded; does not use the reader's cache or mutex. Messages go to the engine log.
#pragma once
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "pack/IFile.h"
#include "pack/KvPackFileElement.h"
#include "pack/XPackFile.h"

struct ELEM_FILE_INFO {
    int32_t nSlot;   // archive slot; -1 when not found
    int32_t nIndex;  // position in that archive's index
    uint32_t nHashId;
    uint32_t nSize;
    uint32_t nStored;  // stored length (bits 0-28)
    uint32_t nMethod;  // the index word's bits 29-31, in place
    int32_t nTime;     // from the element list, 0 if absent
    uint32_t nCrc;     // from the element list, 0 if absent
    char szName[128];  // from the element list, "" if absent
};
static_assert(sizeof(ELEM_FILE_INFO) == 160, "element description is 160 bytes");

using PackScanCallback = int (*)(ELEM_FILE_INFO& info, void* user);
using PackFileFilter = bool (*)(const char* path);

class KvPackFileManager {
public:
    enum { MAX_SLOTS = 4, MAX_ELEMENTS = 200000, MAX_ROOT = 131, INDEX_BLOCK = MAX_ELEMENTS * 16 };

    KvPackFileManager();
    void Release();  // closes every slot and deletes the manager

    int CreatePack(const char* path, int openExisting, uint32_t version);
    bool ClosePack(int slot);  // false when the archive could not be written (the old one stays)
    void AbortPack(int slot);  // frees the slot, discarding its changes: the file on disk stays as it was
    void SetElemFileRootPath(const char* root);
    const char* GetElemFileRootPath() const { return m_szRootPath; }

    bool AddElemToPkg(int slot, const char* name);
    bool AddElemToPkg(const ELEM_FILE_INFO& info, const void* storedBytes);
    bool AddFolderToPkg(int slot, const char* folder, PackFileFilter filter);
    bool DeleteElemInPkg(int slot, const char* name) { return false; }  // elements cannot be removed

    int GetElemCountInPkg(int slot) const;
    bool GetElemInfo(uint32_t id, ELEM_FILE_INFO& info) const;
    bool GetElemInfo(const char* name, ELEM_FILE_INFO& info) const;
    bool FindElem(uint32_t id, int slot, unsigned& position) const;
    bool ScanAllPack(PackScanCallback callback, void* user, int& scanned) const;

    unsigned GetElemStoreDataInPkg(int slot, int index, void* dst, unsigned capacity) const;
    bool ReadElemBufferFromPkg(int slot, uint32_t offset, uint32_t stored, uint32_t method, void* dst,
                               uint32_t size) const;
    void* AllocBufferAndReadElemFile(int slot, int index, unsigned& size) const;  // caller frees

    bool UnpackElemByIndex(int slot, int index, const char* outPath) const;
    bool UnpackElemByID(int slot, uint32_t id, const char* outPath) const;
    bool UnpackElem(int slot, const char* name, const char* outPath) const;
    bool UnpackAll(int slot, int& count, const char* outDir) const;  // every element; count = extracted

    bool GetPackElementListFilename(int slot, char* out /*260*/) const;
    bool LoadPackElement(int slot);
    bool CreatePackElement(int slot);

    // When on, ClosePack also writes "<archive>.txt" for every archive it writes (tools keep lists).
    // When off, a list that already lies beside an archive it writes is still rewritten (when the
    // slot's list describes the archive), so that it never tells of the archive's earlier bytes: an
    // element rewritten in place at its size leaves the index, and so the list's tie, unchanged.
    void SetSaveElementLists(bool on) { m_bSaveElementLists = on; }
    // The slot's index entry, for listing tools; null when out of range.
    const XPackIndexEntry* GetIndexEntry(int slot, int index) const;
    const KvPackFileElement& GetElementList(int slot) const { return m_Elements[slot]; }
    const char* GetPackPath(int slot) const { return IsOpen(slot) ? m_Slots[slot].szPath : ""; }

private:
    ~KvPackFileManager();

    struct PackSlot {
        KvSingleFile* pFile = nullptr;  // the archive (or its new copy, see bShadow)
        XPackTrailer trailer{};
        XPackIndexEntry* pIndex = nullptr;  // INDEX_BLOCK bytes, sorted by id, plain
        uint32_t nWritePos = 0;             // where the next appended element goes
        bool bDirty = false;
        bool bShadow = false;              // pFile is tmpPath, renamed over szPath at close
        mutable bool bAtWritePos = false;  // the stream sits at nWritePos (sequential adds skip the seek)
        bool bListTrue = false;            // the slot's element list describes it (new, or loaded and matching)
        char szPath[260] = "";
        std::string tmpPath;
    };

    bool IsOpen(int slot) const { return slot >= 0 && slot < MAX_SLOTS && m_Slots[slot].pFile; }
    void FreeSlot(int slot);
    bool EnsureWritable(int slot);  // moves the slot onto its new copy before the first change
    bool GenerateElemIndexAndHashId(unsigned& position, uint32_t& id);
    bool AddElemToPkgCommon(const void* bytes, uint32_t size, uint32_t& method, uint32_t& stored);
    // Both AddElemToPkg forms end here: the index entry at `position` (a new one is opened there
    // unless `present`), the slot marked dirty, and the element record with its time, crc and
    // name (cut to the record's size). False when the record cannot be kept.
    bool RecordElem(int slot, unsigned position, bool present, const XPackIndexEntry& entry, int32_t time, uint32_t crc,
                    const char* name);
    bool AddBufferToFile(const void* bytes, uint32_t size, uint32_t method, uint32_t& stored, uint32_t& methodOut);
    bool WalkFolder(const std::string& diskDir, const std::string& relName);
    void NoteOwnFiles();
    bool IsOwnFile(const struct stat& st) const;
    void FillInfo(int slot, int index, ELEM_FILE_INFO& info) const;

    PackSlot m_Slots[MAX_SLOTS];
    KvPackFileElement m_Elements[MAX_SLOTS];
    char m_szRootPath[260] = "";
    int32_t m_nRootLength = 0;
    int32_t m_nNameOffset = 0;
    int32_t m_nCurrentSlot = 0;
    char m_szElemPath[260] = "";
    PackFileFilter m_pFilter = nullptr;
    bool m_bSaveElementLists = false;
    std::vector<std::pair<uint64_t, uint64_t>> m_OwnFiles;  // (device, inode) during a folder walk
};
