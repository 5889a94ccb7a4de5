// XPackList / KvPackFile: the engine's list of loaded pack archives and the file object of one
// element in it.
//
// Up to 8 archives, slot k opened with pack number k. Only slots below the count are searched,
// from the last to the first, so a later line of the pack list file overrides an earlier one;
// FindElemFileA asks slot 0 only, FindElemFileB every slot but 0.
// The list has no lock: change it only while no other thread reads files. Archive reads are
// serialised by XPackFile's mutex.
#pragma once
#include <cstdint>

#include "pack/IFile.h"
#include "pack/XPackFile.h"

class XPackList {
public:
    enum { MAX_PACKS = 8 };
    using Ref = XPackFile::XPackElemFileRef;

    ~XPackList() { Close(); }

    bool Open(const char* listFile, bool& isMini);
    bool OpenIndex(int slot, const char* name);
    void Close();
    void CloseIndex(int slot);
    void CloseIndexs(int slot);

    bool FindElemFile(const char* name, Ref& ref);
    bool FindElemFile(uint32_t id, Ref& ref);   // count-1 .. 0
    bool FindElemFileA(uint32_t id, Ref& ref);  // slot 0 only
    bool FindElemFileB(uint32_t id, Ref& ref);  // count-1 .. 1
    unsigned ElemFileRead(Ref& ref, void* dst, unsigned length);
    void* GetElemFileBuffer(Ref& ref);  // caller frees

    int GetCount() const { return m_nCount; }
    XPackFile* GetPack(int slot) const { return slot >= 0 && slot < MAX_PACKS ? m_pPacks[slot] : nullptr; }

private:
    XPackFile* Searchable(int16_t packNumber) const;

    XPackFile* m_pPacks[MAX_PACKS] = {};  // owned; slot k opened with pack number k
    int32_t m_nCount = 0;                 // slots in use; only these are searched
};

extern XPackList g_EnginePackList;
extern bool g_IsMiniVersion;  // set by a list line beginning "AssetsMini"; never cleared

class KvPackFile : public IFile, public KvRefObject {
public:
    KvPackFile() = default;
    ~KvPackFile() override { Close(); }

    bool Open(const char* name);  // whole list
    bool OpenA(uint32_t id);      // slot 0 only
    bool OpenB(uint32_t id);      // every slot but 0

    int AddRef() override { return IncRefCount(); }
    int Release() override { return DecRefCount(); }
    unsigned Read(void* buffer, unsigned length) override;
    unsigned Write(const void*, unsigned) override { return 0; }  // elements are read-only
    long Seek(long offset, int whence) override;
    long Tell() override { return m_Elem.nOffset; }
    void Close() override;
    unsigned GetSize() override { return m_Elem.nSize; }
    void* GetBuffer() override;
    const XPackFile::XPackElemFileRef& GetElem() const { return m_Elem; }  // which archive, which element

private:
    XPackFile::XPackElemFileRef m_Elem;  // id 0 / pack -1 while closed
    uint8_t* m_pBuffer = nullptr;        // whole element once GetBuffer ran (free)
};
