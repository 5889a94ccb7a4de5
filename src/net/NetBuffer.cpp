// NetBuffer: the socket's two fixed-capacity byte rings; the interface and its contracts: NetBuffer.h.
#include "net/NetBuffer.h"

#include <cstring>

// Bytes sit in one heap array where m_nHead marks the oldest byte and m_nUsed the count, so the
// tail is computed from both. Write hands out space for the caller to fill, and Read copies bytes
// out and frees them through Leave. WriteCapability tells how much Write can grant in one piece,
// and UnWrite takes back a surplus.
CByteRing::CByteRing(uint32_t capacity) : m_nCapacity(capacity), m_pData(new uint8_t[capacity]) {}

CByteRing::~CByteRing() { delete[] m_pData; }

void CByteRing::Init() { m_nHead = m_nUsed = m_nPending = 0; }

uint8_t* CByteRing::Write(uint32_t n) {
    uint32_t tail = m_nHead + m_nUsed;
    uint8_t* at;
    if (tail < m_nCapacity) {
        if (m_nCapacity - tail < n) return nullptr;
        at = m_pData + tail;
    } else {
        // The tail has wrapped, so the free bytes form one run up to the head: capacity 10, head
        // 6, used 7 gives tail 13, offset 3, with 3 bytes free.
        if (m_nCapacity - m_nUsed < n) return nullptr;
        at = m_pData + (tail - m_nCapacity);
    }
    m_nUsed += n;
    return at;
}

uint8_t* CByteRing::Read(uint32_t length, uint8_t* out) {
    if (Size() < length) return nullptr;
    uint32_t first = m_nCapacity - m_nHead;
    if (first >= length) {
        std::memcpy(out, m_pData + m_nHead, length);
    } else {
        std::memcpy(out, m_pData + m_nHead, first);
        std::memcpy(out + first, m_pData, length - first);
    }
    m_nPending += length;
    Leave(length);
    return out;
}

void CByteRing::Leave(uint32_t length) {
    m_nPending -= length;
    m_nUsed -= length;
    // An emptied ring restarts at offset 0, so one Write can again get the whole capacity.
    if (m_nUsed == 0) m_nHead = 0;
    else m_nHead = (m_nHead + length) % m_nCapacity;
}

void CSendBuffer::Save(const uint8_t* bytes, uint32_t n) {
    if (n > m_nCapacity) n = m_nCapacity;
    // memmove, because bytes may point into this same array.
    std::memmove(m_pData, bytes, n);
    m_nHead = 0;
    m_nUsed = n;
    m_nPending = 0;
}

uint32_t CNetBuffer::WriteCapability() const {
    if (m_nUsed >= m_nCapacity) return 0;
    uint32_t tail = m_nHead + m_nUsed;
    if (tail < m_nCapacity) return m_nCapacity - tail;
    return m_nCapacity - m_nUsed;
}

void CNetBuffer::UnWrite(uint32_t n) { m_nUsed = n > m_nUsed ? 0 : m_nUsed - n; }
