// KvPackFileElement: the element list kept beside an archive ("<archive>.txt"); the interface and its contracts:
// KvPackFileElement.h.
#include "pack/KvPackFileElement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pack/PackFileApi.h"

namespace {

// Keeps an archive's element records in one growing block, sorted by id with no id twice, and
// turns them into a tab-separated text list and back. The parser feeds each line through AddElem,
// the way single records come in, so a list from disk has to meet the same order rules. Parser and
// writer share one line layout: a column changed in one needs the same change in the other. Times
// are seconds in memory and local calendar time in the text.
struct LocalTime {
    int y, mo, d, h, mi, s;
};

LocalTime toLocal(time_t t) {
    struct tm tmv;
    if (!localtime_r(&t, &tmv)) return {1900, 1, 0, 0, 0, 0};
    return {tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
}

// Inverse of toLocal: 2024-3-5 becomes tm_year 124 and tm_mon 2. The text carries no time zone, so
// the seconds come back the same only in the zone they were written in. A time that mktime cannot
// represent gives 0.
int32_t fromLocal(int y, int mo, int d, int h, int mi, int s) {
    struct tm tmv;
    std::memset(&tmv, 0, sizeof tmv);
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    tmv.tm_isdst = -1;
    time_t t = mktime(&tmv);
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int32_t>(t);
}

}  // namespace

// The block grows with the list (doubling, up to MAX_ELEMENTS records) and is kept between
// loads: a block for every record an archive may have (30 MB) per load cost a map and an unmap of
// the whole of it each time.
bool KvPackFileElement::Init() {
    // Empties the list but keeps the block, so only the first call, or one after Clear, allocates.
    m_nCount = 0;
    m_nCrc = 0;
    return m_pRecords || Grow();
}

bool KvPackFileElement::Grow() {
    if (m_nCapacity >= MAX_ELEMENTS) return false;
    // Capacity runs 256, 512 and so on to 131072; the next step is cut from 262144 to 200000.
    int32_t want = m_nCapacity ? std::min<int32_t>(m_nCapacity * 2, MAX_ELEMENTS) : kFirstCapacity;
    // The result goes to a separate pointer first: when realloc fails, the old block is still
    // valid and still owned by m_pRecords.
    auto* grown = static_cast<PACK_ELEMENT_INFO*>(std::realloc(m_pRecords, sizeof(PACK_ELEMENT_INFO) * want));
    if (!grown) return false;
    m_pRecords = grown;
    m_nCapacity = want;
    return true;
}

void KvPackFileElement::Clear() {
    std::free(m_pRecords);
    m_pRecords = nullptr;
    m_nCapacity = 0;
    m_nCount = 0;
    m_nCrc = 0;
}

bool KvPackFileElement::FindElem(uint32_t id, unsigned& position) const {
    int64_t lo = 0, hi = static_cast<int64_t>(m_nCount) - 1;
    while (m_pRecords && lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t v = m_pRecords[mid].nHashId;
        if (v == id) {
            position = static_cast<unsigned>(mid);
            return true;
        }
        if (v < id) lo = mid + 1;
        else hi = mid - 1;
    }
    // On a miss lo is where the id would be inserted: with ids 10, 20, 30 and a search for 25, lo
    // goes from 0 to 2, hi ends at 1 and position is 2. An empty list gives 0.
    position = static_cast<unsigned>(lo);
    return false;
}

bool KvPackFileElement::GetElemInfo(uint32_t id, PACK_ELEMENT_INFO& out) const {
    unsigned pos;
    if (!FindElem(id, pos)) return false;
    out = m_pRecords[pos];
    return true;
}

bool KvPackFileElement::AddElem(const PACK_ELEMENT_INFO& record) {
    if (!m_pRecords || m_nCount >= MAX_ELEMENTS) return false;
    // The caller chooses the position in nIndex and it is only checked here: the id before it must
    // be smaller, the id at it larger, or equal for a replacement. An nIndex equal to the count
    // appends.
    int idx = record.nIndex;
    if (idx < 0 || idx > m_nCount) return false;
    if (idx > 0 && m_pRecords[idx - 1].nHashId >= record.nHashId) return false;
    if (idx < m_nCount) {
        if (m_pRecords[idx].nHashId < record.nHashId) return false;
        if (m_pRecords[idx].nHashId == record.nHashId) {
            m_pRecords[idx] = record;
            return true;
        }
    }
    if (m_nCount == m_nCapacity && !Grow()) return false;
    if (idx < m_nCount) {
        std::memmove(&m_pRecords[idx + 1], &m_pRecords[idx], sizeof(PACK_ELEMENT_INFO) * (m_nCount - idx));
        for (int i = idx + 1; i <= m_nCount; ++i) m_pRecords[i].nIndex = i;
    }
    m_pRecords[idx] = record;
    m_pRecords[idx].szName[NAME_SIZE - 1] = '\0';
    ++m_nCount;
    return true;
}

bool KvPackFileElement::Load(const char* path) {
    if (!path) return false;
    KvSingleFile* f = PF_OpenSingleFile(path, "rb");
    if (!f) {
        Clear();
        return false;
    }
    unsigned size = f->GetSize();
    // 200,000 records of at most ~250 characters: anything far larger is not a list.
    if (size > (64u << 20)) {
        f->Release();
        Clear();
        return false;
    }
    const char* text = size ? static_cast<const char*>(f->GetBuffer()) : "";
    bool ok = text && LoadFromMemory(text, size);
    f->Release();
    return ok;
}

// Each line is parsed on a NUL-terminated copy, so no format can run past the text.
bool KvPackFileElement::LoadFromMemory(const char* text, size_t len) {
    if (!Init()) return false;
    int total = -1;
    int n = 0;
    size_t pos = 0;
    std::string line;
    while (pos < len) {
        size_t end = pos;
        while (end < len && text[end] != '\n') ++end;
        line.assign(text + pos, end - pos);
        if (end < len) line += '\n';
        pos = end + 1;
        ++n;
        const char* s = line.c_str();
        if (n == 1) {
            int y, mo, d, h, mi, se;
            unsigned crc;
            if (std::sscanf(s, "Totals:%d\tPackTime:%d-%d-%d %d:%d:%d\tCRC:%x\r\n", &total, &y, &mo, &d, &h, &mi, &se,
                            &crc) != 8)
                break;
            m_nCrc = crc;
            continue;
        }
        if (n == 2) continue;
        PACK_ELEMENT_INFO r;
        std::memset(&r, 0, sizeof r);
        unsigned id;
        int y, mo, d, h, mi, se;
        if (std::sscanf(s, "%d\t%x\t%d-%d-%d %d:%d:%d", &r.nIndex, &id, &y, &mo, &d, &h, &mi, &se) != 8) break;
        if (r.nIndex != n - 3) break;
        r.nHashId = id;
        const char* cols = nullptr;
        const char* bs = std::strchr(s, '\\');
        if (bs) {
            const char* tab = std::strchr(bs, '\t');
            if (!tab || tab - bs >= NAME_SIZE) break;
            std::memcpy(r.szName, bs, static_cast<size_t>(tab - bs));
            cols = tab + 1;
        } else {
            // A name without a backslash is passed over and szName stays empty: the last colon
            // belongs to the time, the first tab after it opens the name and the second opens the
            // number columns.
            const char* colon = std::strrchr(s, ':');
            const char* t1 = colon ? std::strchr(colon, '\t') : nullptr;
            const char* t2 = t1 ? std::strchr(t1 + 1, '\t') : nullptr;
            if (!t2) break;
            cols = t2 + 1;
        }
        unsigned size, stored, method, crc;
        if (std::sscanf(cols, "%u\t%u\t%x\t%x\r\n", &size, &stored, &method, &crc) != 4) break;
        r.nSize = size;
        // The method sits above the 29 length bits: stored 100 with method 1 gives 0x20000064,
        // which Save splits again.
        r.nStored = stored | (method << 29);
        r.nCrc = crc;
        r.nTime = fromLocal(y, mo, d, h, mi, se);
        if (!AddElem(r)) break;
    }
    // A list cut short holds fewer records than its total and fails here; the records read so far
    // stay until the next Init or Clear.
    return total >= 0 && total == m_nCount;
}

bool KvPackFileElement::Save(const char* path, uint32_t crc, time_t packTime) const {
    if (!path) return false;
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    LocalTime pt = toLocal(packTime);
    std::fprintf(f, "Totals:%d\tPackTime:%d-%d-%d %d:%d:%d\tCRC:%x\r\n", m_nCount, pt.y, pt.mo, pt.d, pt.h, pt.mi, pt.s,
                 crc);
    std::fprintf(f, "Index\tID\tTime\t\t\t\tFileName\t\tOrigSize\tSize\tCompress\tCRC\r\n");
    for (int i = 0; i < m_nCount; ++i) {
        const PACK_ELEMENT_INFO& r = m_pRecords[i];
        LocalTime t = toLocal(static_cast<time_t>(r.nTime));
        std::fprintf(f, "%d\t%x\t%d-%d-%d %d:%d:%d\t%s\t%d\t%d\t%x\t%x\r\n", r.nIndex, r.nHashId, t.y, t.mo, t.d, t.h,
                     t.mi, t.s, r.szName, static_cast<int>(r.nSize), static_cast<int>(r.nStored & 0x1FFFFFFFu),
                     r.nStored >> 29, r.nCrc);
    }
    // Errors of buffered writes, a full disk for one, may show only at the flush or the close, so
    // both results count before the rename.
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = (std::fclose(f) == 0) && ok;
    // Written beside and renamed over, so a list is never seen half-written.
    if (ok) ok = std::rename(tmp.c_str(), path) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}
