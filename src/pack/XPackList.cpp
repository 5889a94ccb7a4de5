// XPackList / KvPackFile: the engine's list of loaded pack archives and the file object of one element in it; the
// interface and its contracts: XPackList.h.
//
// [SECTION] XPackList
// [SECTION] KvPackFile
#include "pack/XPackList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/PackFileApi.h"

// Loads the pack archives named in a text file into numbered slots and serves single elements from
// them by name or hash. A lookup fills a Ref, whose pack number later leads a read back to the
// right slot. KvPackFile keeps one such Ref for its open element and goes through this global list
// for lookups and archive reads, so the list has to be opened before any element and stay open
// while elements are read.
XPackList g_EnginePackList;
bool g_IsMiniVersion = false;

// ---------------------------------------------------------------------------------------------
// [SECTION] XPackList
// ---------------------------------------------------------------------------------------------

bool XPackList::Open(const char* listFile, bool& isMini) {
    // Close also calls XPackFile::Terminate, so it has to run before Initialize, not after it.
    Close();
    if (!XPackFile::Initialize()) return false;
    if (!listFile) return false;
    FILE* f = std::fopen(listFile, "r");
    if (!f) return false;
    char line[PF_MAX_PATH];
    while (std::fgets(line, sizeof line, f)) {
        for (char* p = line; *p; ++p)
            if (*p == '\r' || *p == '\n') *p = '\0';
        // Tested before the slot limit, so a matching line past the eighth archive still counts.
        // The flag is only ever set here; without a match the caller's value stays.
        if (std::strncmp(line, "AssetsMini", 10) == 0) isMini = true;
        if (m_nCount >= MAX_PACKS) continue;  // lines past the eighth archive are not opened
        char full[PF_MAX_PATH];
        PF_GetFullPath(full, line);
        XPackFile* pack = new XPackFile();
        // The count moves on only after a successful open, so a failed archive leaves no gap: with
        // lines A, B, C and B failing, A gets slot 0 and C slot 1.
        if (pack->Open(full, m_nCount)) {
            m_pPacks[m_nCount++] = pack;
        } else {
            delete pack;
        }
    }
    std::fclose(f);
    return m_nCount > 0;
}

// Replaces the archive of one slot. The old one is deleted before the new one is opened, so a
// failure leaves the slot empty. m_nCount is not changed: an archive put at or above it is owned
// but not searched.
bool XPackList::OpenIndex(int slot, const char* name) {
    if (slot < 0 || slot >= MAX_PACKS) return false;
    if (!XPackFile::Initialize()) return false;
    delete m_pPacks[slot];
    m_pPacks[slot] = nullptr;
    char full[PF_MAX_PATH];
    PF_GetFullPath(full, name);
    XPackFile* pack = new XPackFile();
    if (!pack->Open(full, slot)) {
        delete pack;
        return false;
    }
    m_pPacks[slot] = pack;
    return true;
}

void XPackList::Close() {
    // Archives opened into slots at or above the count are owned too; nothing may leak.
    for (int i = 0; i < MAX_PACKS; ++i) {
        delete m_pPacks[i];
        m_pPacks[i] = nullptr;
    }
    m_nCount = 0;
    // Comes after the deletes, so that no archive of this list is destroyed once XPackFile is shut
    // down.
    XPackFile::Terminate();
}

// Leaves a hole instead of moving later archives down, because each was opened with its slot as
// pack number. The searches skip null slots.
void XPackList::CloseIndex(int slot) {
    if (slot < 0 || slot >= m_nCount) return;
    delete m_pPacks[slot];
    m_pPacks[slot] = nullptr;
}

void XPackList::CloseIndexs(int slot) {
    if (slot < 0 || slot >= m_nCount) return;
    for (int i = m_nCount - 1; i >= slot; --i) {
        delete m_pPacks[i];
        m_pPacks[i] = nullptr;
    }
}

bool XPackList::FindElemFile(const char* name, Ref& ref) {
    if (!name || !*name) return false;
    return FindElemFile(PF_GetFileNameHash(name), ref);
}

bool XPackList::FindElemFile(uint32_t id, Ref& ref) {
    for (int i = m_nCount - 1; i >= 0; --i)
        if (m_pPacks[i] && m_pPacks[i]->FindElemFile(id, ref)) return true;
    return false;
}

bool XPackList::FindElemFileA(uint32_t id, Ref& ref) {
    return m_nCount > 0 && m_pPacks[0] && m_pPacks[0]->FindElemFile(id, ref);
}

bool XPackList::FindElemFileB(uint32_t id, Ref& ref) {
    if (m_nCount < 2) return false;
    for (int i = m_nCount - 1; i >= 1; --i)
        if (m_pPacks[i] && m_pPacks[i]->FindElemFile(id, ref)) return true;
    return false;
}

// Turns a Ref's pack number into its archive. A closed Ref (-1) or an emptied slot gives null,
// which the callers answer with 0 bytes or a null buffer.
XPackFile* XPackList::Searchable(int16_t packNumber) const {
    if (packNumber < 0 || packNumber >= m_nCount) return nullptr;
    return m_pPacks[packNumber];
}

unsigned XPackList::ElemFileRead(Ref& ref, void* dst, unsigned length) {
    XPackFile* pack = Searchable(ref.nPackIndex);
    return pack ? pack->ElemFileRead(ref, dst, length) : 0;
}

void* XPackList::GetElemFileBuffer(Ref& ref) {
    XPackFile* pack = Searchable(ref.nPackIndex);
    return pack ? pack->GetElemFileBuffer(ref) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] KvPackFile
// ---------------------------------------------------------------------------------------------

bool KvPackFile::Open(const char* name) {
    Close();
    if (g_EnginePackList.FindElemFile(name, m_Elem)) return true;
    // Puts m_Elem back to its closed state, whatever the failed lookup left in it.
    Close();
    return false;
}

bool KvPackFile::OpenA(uint32_t id) {
    Close();
    if (g_EnginePackList.FindElemFileA(id, m_Elem)) return true;
    Close();
    return false;
}

bool KvPackFile::OpenB(uint32_t id) {
    Close();
    if (g_EnginePackList.FindElemFileB(id, m_Elem)) return true;
    Close();
    return false;
}

// Reads from the archive until GetBuffer has loaded the element, then from memory.
unsigned KvPackFile::Read(void* buffer, unsigned length) {
    if (!m_pBuffer) return g_EnginePackList.ElemFileRead(m_Elem, buffer, length);
    if (!buffer) return 0;
    if (m_Elem.nOffset < 0) m_Elem.nOffset = 0;
    uint32_t pos = static_cast<uint32_t>(m_Elem.nOffset);
    if (pos < m_Elem.nSize) {
        // Cuts the read at the element's end: size 100, offset 90 and length 20 copy 10 bytes and
        // leave the offset at 100; the next read returns 0.
        uint32_t n = m_Elem.nSize - pos;
        if (length < n) n = length;
        std::memcpy(buffer, m_pBuffer + pos, n);
        m_Elem.nOffset += static_cast<int32_t>(n);
        return n;
    }
    m_Elem.nOffset = static_cast<int32_t>(m_Elem.nSize);
    return 0;
}

long KvPackFile::Seek(long offset, int whence) {
    if (m_Elem.nHashId == 0) return m_Elem.nOffset;
    long pos = m_Elem.nOffset;
    switch (whence) {
        case 0:
            pos = offset;
            break;
        case 1:
            pos += offset;
            break;
        case 2:
            pos = static_cast<long>(m_Elem.nSize) + offset;
            break;
        default:
            break;
    }
    // The position is held within 0..nSize: at size 100, whence 2 with offset -30 gives 70, with
    // +5 gives 100.
    if (pos < 0) pos = 0;
    if (pos > static_cast<long>(m_Elem.nSize)) pos = static_cast<long>(m_Elem.nSize);
    m_Elem.nOffset = static_cast<int32_t>(pos);
    return pos;
}

// Loads the element on the first call and keeps it. The buffer belongs to this object: callers
// must not free it, and it dies with Close or the next Open. A failed load is tried again on the
// next call.
void* KvPackFile::GetBuffer() {
    if (m_pBuffer) return m_pBuffer;
    if (m_Elem.nHashId == 0) return nullptr;
    m_pBuffer = static_cast<uint8_t*>(g_EnginePackList.GetElemFileBuffer(m_Elem));
    return m_pBuffer;
}

void KvPackFile::Close() {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_Elem = XPackFile::XPackElemFileRef();
}
