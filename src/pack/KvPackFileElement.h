// KvPackFileElement: the element list kept beside an archive ("<archive>.txt").
//
// The archive stores only ids; the list records, per element, its name, the source file's time
// and the CRC-32 of its bytes, tied to the archive by the index CRC in its header. A text file
// with CR LF line ends:
//   Totals:<n>\tPackTime:<y>-<m>-<d> <h>:<mi>:<s>\tCRC:<hex>
//   Index\tID\tTime\t\t\t\tFileName\t\tOrigSize\tSize\tCompress\tCRC
//   <index>\t<id hex>\t<y>-<m>-<d> <h>:<mi>:<s>\t<name>\t<size>\t<stored>\t<method>\t<crc hex>
// Records are kept sorted by id (unsigned), at most 200,000.
#pragma once
#include <cstdint>
#include <ctime>

class KvPackFileElement {
public:
    enum { MAX_ELEMENTS = 200000, NAME_SIZE = 128 };

    struct PACK_ELEMENT_INFO {
        int32_t nIndex;  // position in the archive index
        uint32_t nHashId;
        uint32_t nSize;
        uint32_t nStored;        // bits 0-28 stored length, 29-31 method
        int32_t nTime;           // source file's modification time (seconds since 1970)
        uint32_t nCrc;           // crc32 of the element's bytes
        char szName[NAME_SIZE];  // relative to the root, beginning with its separator
    };
    static_assert(sizeof(PACK_ELEMENT_INFO) == 152, "element record is 152 bytes");

    KvPackFileElement() = default;
    ~KvPackFileElement() { Clear(); }
    KvPackFileElement(const KvPackFileElement&) = delete;
    KvPackFileElement& operator=(const KvPackFileElement&) = delete;

    bool Init();
    void Clear();
    bool Load(const char* path);
    bool LoadFromMemory(const char* text, size_t len);  // Load's parser, for files already read
    bool Save(const char* path, uint32_t crc, time_t packTime) const;
    bool IsMatch(int count, uint32_t crc) const { return m_pRecords && count == m_nCount && crc == m_nCrc; }
    bool AddElem(const PACK_ELEMENT_INFO& record);
    bool FindElem(uint32_t id, unsigned& position) const;
    bool GetElemInfo(uint32_t id, PACK_ELEMENT_INFO& out) const;

    int GetCount() const { return m_nCount; }
    uint32_t GetCrc() const { return m_nCrc; }
    void SetCrc(uint32_t crc) { m_nCrc = crc; }
    bool HasBlock() const { return m_pRecords != nullptr; }
    const PACK_ELEMENT_INFO* GetRecord(int i) const { return i >= 0 && i < m_nCount ? &m_pRecords[i] : nullptr; }

private:
    static constexpr int32_t kFirstCapacity = 256;
    bool Grow();  // doubles the block; false at MAX_ELEMENTS

    PACK_ELEMENT_INFO* m_pRecords = nullptr;  // room for m_nCapacity records (malloc)
    int32_t m_nCapacity = 0;
    int32_t m_nCount = 0;
    uint32_t m_nCrc = 0;
};
