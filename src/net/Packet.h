// Packet: the binary field codec of server packets.
//
//   integers   big-endian (little-endian when the byte-order switch is off), 1/2/4/8 bytes
//   float      IEEE single, always little-endian; double: IEEE double, always little-endian
//   string     an int length n (0 <= n), then n bytes, no terminator
//
// CPacketPop reads from a caller's bytes (owns nothing); CPacketPush writes into a caller's
// buffer. Every call either succeeds completely (returns the width or length) or fails with -1
// and leaves the position unchanged. sharedPop()/sharedPush() are the process-wide pair used by
// the script decoders (main thread only; decodes do not nest).
#pragma once
#include <cstdint>

class CPacketPop {
public:
    CPacketPop() = default;
    CPacketPop(const void* data, int size) { Init(data, size); }
    void Init(const void* data, int size);
    void SetBigEndian(bool on) { m_bBigEndian = on; }

    int PopChar(int8_t& v);
    int PopUChar(uint8_t& v);
    int PopShort(int16_t& v);
    int PopUShort(uint16_t& v);
    int PopInt(int32_t& v);
    int PopUInt(uint32_t& v);
    int PopInt64(uint64_t& v);
    int PopFloat(float& v);
    int PopDouble(double& v);
    int PopStr(char* out, int capacity);   // NUL-terminated copy; capacity > length
    int PopBuff(void* out, int capacity);  // plain copy; capacity >= length
    const uint8_t* PopBuff(int& length);   // pointer into the data; null for 0 or failure

    int GetOffset() const { return m_nOffset; }
    int GetLength() const { return m_nSize; }
    int Remaining() const { return m_nSize > m_nOffset ? m_nSize - m_nOffset : 0; }

private:
    bool Has(int n) const { return m_pData && m_nSize > 0 && n >= 0 && m_nSize - m_nOffset >= n; }
    uint64_t ReadBE(int width);  // caller checked Has(width)
    uint64_t ReadLE(int width);

    const uint8_t* m_pData = nullptr;
    int32_t m_nSize = 0;
    int32_t m_nOffset = 0;
    bool m_bBigEndian = true;
};

class CPacketPush {
public:
    static constexpr int kMaxString = 0x1000000;
    CPacketPush() = default;
    CPacketPush(void* buffer, int capacity) { Init(buffer, capacity); }
    void Init(void* buffer, int capacity);
    void SetBigEndian(bool on) { m_bBigEndian = on; }

    int PushUChar(uint8_t v);
    int PushShort(int16_t v);
    int PushInt(int32_t v);
    int PushInt64(uint64_t v);
    int PushFloat(float v);
    int PushDouble(double v);
    int PushStr(const char* text);
    int PushStr(const void* bytes, int n);

    int GetLength() const { return m_nLength; }
    int GetData(void* out, int capacity) const;

private:
    bool Fits(int n) const { return m_pBuffer && n >= 0 && m_nCapacity - m_nLength >= n; }
    void WriteBE(uint64_t v, int width);
    void WriteLE(uint64_t v, int width);

    uint8_t* m_pBuffer = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nLength = 0;
    bool m_bBigEndian = true;
};

CPacketPop& sharedPop();
CPacketPush& sharedPush();
