// Packet: the binary field codec of server packets; the interface and its contracts: Packet.h.
//
// [SECTION] CPacketPop
// [SECTION] CPacketPush
#include "net/Packet.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// [SECTION] CPacketPop
void CPacketPop::Init(const void* data, int size) {
    // Stores the pointer without copying, so the data must outlive the reading and any pointer
    // returned by PopBuff. The byte order setting is not reset here.
    m_pData = static_cast<const uint8_t*>(data);
    m_nSize = size;
    m_nOffset = 0;
}

// Despite the name, the order follows m_bBigEndian: bytes 01 02 give 258 when it is set and 513
// when not. There is no bounds check, so callers test Has(width) first.
uint64_t CPacketPop::ReadBE(int width) {
    uint64_t v = 0;
    if (m_bBigEndian) {
        for (int i = 0; i < width; ++i) v = v << 8 | m_pData[m_nOffset + i];
    } else {
        for (int i = width - 1; i >= 0; --i) v = v << 8 | m_pData[m_nOffset + i];
    }
    m_nOffset += width;
    return v;
}

// Ignores m_bBigEndian; floats and doubles are little-endian whichever order the integers use.
uint64_t CPacketPop::ReadLE(int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | m_pData[m_nOffset + i];
    m_nOffset += width;
    return v;
}

int CPacketPop::PopChar(int8_t& v) {
    if (!Has(1)) return -1;
    v = static_cast<int8_t>(ReadBE(1));
    return 1;
}
int CPacketPop::PopUChar(uint8_t& v) {
    if (!Has(1)) return -1;
    v = static_cast<uint8_t>(ReadBE(1));
    return 1;
}
int CPacketPop::PopShort(int16_t& v) {
    if (!Has(2)) return -1;
    v = static_cast<int16_t>(ReadBE(2));
    return 2;
}
int CPacketPop::PopUShort(uint16_t& v) {
    if (!Has(2)) return -1;
    v = static_cast<uint16_t>(ReadBE(2));
    return 2;
}
int CPacketPop::PopInt(int32_t& v) {
    if (!Has(4)) return -1;
    v = static_cast<int32_t>(static_cast<uint32_t>(ReadBE(4)));
    return 4;
}
int CPacketPop::PopUInt(uint32_t& v) {
    if (!Has(4)) return -1;
    v = static_cast<uint32_t>(ReadBE(4));
    return 4;
}
int CPacketPop::PopInt64(uint64_t& v) {
    if (!Has(8)) return -1;
    v = ReadBE(8);
    return 8;
}
int CPacketPop::PopFloat(float& v) {
    if (!Has(4)) return -1;
    uint32_t bits = static_cast<uint32_t>(ReadLE(4));
    // Copies the bit pattern through memcpy, as a pointer cast would break the aliasing rules.
    std::memcpy(&v, &bits, 4);
    return 4;
}
int CPacketPop::PopDouble(double& v) {
    if (!Has(8)) return -1;
    uint64_t bits = ReadLE(8);
    std::memcpy(&v, &bits, 8);
    return 8;
}

// Reads a 4-byte length and then the text. It returns the text length, so 0 is a valid empty
// string, while the offset advances by 4 more than that.
int CPacketPop::PopStr(char* out, int capacity) {
    if (!out || capacity <= 0 || !Has(4)) return -1;
    int start = m_nOffset;
    int32_t n;
    PopInt(n);
    // Capacity must exceed n to leave room for the terminator: 3 characters need 4 bytes. On
    // failure the offset goes back to the length field, so the caller can retry with a larger
    // buffer.
    if (n < 0 || !Has(n) || capacity <= n) {
        m_nOffset = start;
        return -1;
    }
    std::memcpy(out, m_pData + m_nOffset, static_cast<size_t>(n));
    out[n] = '\0';
    m_nOffset += n;
    return n;
}

int CPacketPop::PopBuff(void* out, int capacity) {
    if (!out || capacity <= 0 || !Has(4)) return -1;
    int start = m_nOffset;
    int32_t n;
    PopInt(n);
    // No terminator is added here, so a capacity equal to n is enough.
    if (n < 0 || !Has(n) || capacity < n) {
        m_nOffset = start;
        return -1;
    }
    std::memcpy(out, m_pData + m_nOffset, static_cast<size_t>(n));
    m_nOffset += n;
    return n;
}

// Returns a pointer into the packet itself instead of a copy. Null has two meanings that only
// length separates: 0 for an empty block, -1 for a failure.
const uint8_t* CPacketPop::PopBuff(int& length) {
    int32_t n;
    if (PopInt(n) < 0) {  // nothing consumed
        length = -1;
        return nullptr;
    }
    // The length's 4 bytes stay consumed from here on.
    if (n < 0 || !Has(n)) {
        length = -1;
        return nullptr;
    }
    length = n;
    if (n == 0) return nullptr;
    const uint8_t* p = m_pData + m_nOffset;
    m_nOffset += n;
    return p;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CPacketPush
void CPacketPush::Init(void* buffer, int capacity) {
    // The buffer stays the caller's and must hold capacity bytes until writing is done.
    m_pBuffer = static_cast<uint8_t*>(buffer);
    m_nCapacity = capacity;
    m_nLength = 0;
}

// Also follows m_bBigEndian. The big-endian branch fills from the last byte backwards, as the
// lowest byte of v is taken first: 258 in two bytes becomes 01 02. Callers check the room
// beforehand.
void CPacketPush::WriteBE(uint64_t v, int width) {
    if (m_bBigEndian) {
        for (int i = width - 1; i >= 0; --i) {
            m_pBuffer[m_nLength + i] = static_cast<uint8_t>(v);
            v >>= 8;
        }
    } else {
        for (int i = 0; i < width; ++i) {
            m_pBuffer[m_nLength + i] = static_cast<uint8_t>(v);
            v >>= 8;
        }
    }
    m_nLength += width;
}

// Fixed little-endian order, the counterpart of ReadLE for floats and doubles.
void CPacketPush::WriteLE(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        m_pBuffer[m_nLength + i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
    m_nLength += width;
}

int CPacketPush::PushUChar(uint8_t v) {
    if (!Fits(1)) return -1;
    WriteBE(v, 1);
    return 1;
}
int CPacketPush::PushShort(int16_t v) {
    if (!Fits(2)) return -1;
    WriteBE(static_cast<uint16_t>(v), 2);
    return 2;
}
int CPacketPush::PushInt(int32_t v) {
    if (!Fits(4)) return -1;
    WriteBE(static_cast<uint32_t>(v), 4);
    return 4;
}
int CPacketPush::PushInt64(uint64_t v) {
    if (!Fits(8)) return -1;
    WriteBE(v, 8);
    return 8;
}
int CPacketPush::PushFloat(float v) {
    if (!Fits(4)) return -1;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteLE(bits, 4);
    return 4;
}
int CPacketPush::PushDouble(double v) {
    if (!Fits(8)) return -1;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    WriteLE(bits, 8);
    return 8;
}

int CPacketPush::PushStr(const char* text) {
    if (!text) return -1;
    size_t n = std::strlen(text);
    // Compared as size_t before the cast, so a very long text cannot turn into a small or negative
    // int.
    if (n > static_cast<size_t>(kMaxString)) return -1;
    return PushStr(text, static_cast<int>(n));
}

// Writes n + 4 bytes but returns n, so an empty string gives 0 and only -1 means failure.
int CPacketPush::PushStr(const void* bytes, int n) {
    if (!m_pBuffer || !bytes || n < 0 || n > kMaxString) return -1;
    // Added up in 64 bits so that the sum cannot overflow, and checked before the first write, so
    // a refused string leaves the buffer unchanged.
    if (static_cast<int64_t>(m_nLength) + n + 4 > m_nCapacity) return -1;
    WriteBE(static_cast<uint32_t>(n), 4);
    std::memcpy(m_pBuffer + m_nLength, bytes, static_cast<size_t>(n));
    m_nLength += n;
    return n;
}

int CPacketPush::GetData(void* out, int capacity) const {
    // Copies all or nothing; 0 stands for an empty packet as well as for a missing or too small
    // output buffer.
    if (m_nLength == 0 || !out || capacity < m_nLength) return 0;
    std::memcpy(out, m_pBuffer, static_cast<size_t>(m_nLength));
    return m_nLength;
}

// Created on first use and not deleted, so it stays valid until the process ends. Callers share
// one state: an Init discards the position of whoever used it before.
CPacketPop& sharedPop() {
    static CPacketPop* s = new CPacketPop();
    return *s;
}

// One shared writer with the same lifetime as sharedPop; a packet must be finished before another
// caller runs Init on it.
CPacketPush& sharedPush() {
    static CPacketPush* s = new CPacketPush();
    return *s;
}
