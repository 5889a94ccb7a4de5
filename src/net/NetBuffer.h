// NetBuffer: the socket's two fixed-capacity byte rings.
//
//   CSendBuffer  frames queued by CSocket::Send until the next write (capacity 0x80000)
//   CNetBuffer   bytes received and not yet cut into frames (capacity 0x120000)
//
// Both share one layout: capacity, data, head (oldest byte), used (bytes stored) and pending
// (bytes taken by a read and not yet released; always 0 between calls). Reservations (`Write`)
// are contiguous and never wrap; reads wrap at the end of the array. Not thread-safe: CSocket
// guards them with its locks.
#pragma once
#include <cstdint>

class CByteRing {
public:
    explicit CByteRing(uint32_t capacity);
    virtual ~CByteRing();
    CByteRing(const CByteRing&) = delete;
    CByteRing& operator=(const CByteRing&) = delete;

    void Init();  // empties the ring
    uint32_t Size() const { return m_nUsed - m_nPending; }
    uint32_t Capacity() const { return m_nCapacity; }

    // Reserves n contiguous bytes at the tail; null when the tail has no such room.
    uint8_t* Write(uint32_t n);
    // Copies `length` bytes from the head into out and consumes them; null (nothing taken) when
    // fewer are stored.
    virtual uint8_t* Read(uint32_t length, uint8_t* out);

protected:
    void Leave(uint32_t length);  // consumes bytes taken by a read

    uint32_t m_nCapacity;
    uint8_t* m_pData;
    uint32_t m_nHead = 0;
    uint32_t m_nUsed = 0;
    uint32_t m_nPending = 0;
};

class CSendBuffer : public CByteRing {
public:
    static constexpr uint32_t kCapacity = 0x80000;
    CSendBuffer() : CByteRing(kCapacity) {}
    ~CSendBuffer() override = default;
    uint8_t* Read(uint32_t length, uint8_t* out) override { return CByteRing::Read(length, out); }
    // Replaces the whole content with n bytes at offset 0 (the unsent rest of a partial write).
    void Save(const uint8_t* bytes, uint32_t n);
};

class CNetBuffer : public CByteRing {
public:
    static constexpr uint32_t kCapacity = 0x120000;
    CNetBuffer() : CByteRing(kCapacity) {}
    ~CNetBuffer() override = default;
    uint8_t* Read(uint32_t length, uint8_t* out) override { return CByteRing::Read(length, out); }
    uint32_t WriteCapability() const;  // contiguous room at the tail
    void UnWrite(uint32_t n);          // gives back the last n reserved bytes
};
