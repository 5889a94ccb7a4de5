// NetClient: frames from the server's byte stream, delivered to the game scripts.
//
// Incoming frame: 2-byte length L (big-endian), a flag byte (0x31 = zlib-compressed payload), and
// L - 1 payload bytes. L and the expanded payload are at most 40,960 bytes; the stream is not
// trusted, so a longer frame (or one that would expand further) puts the connection into the
// network-error state, and a length of 0 is skipped. Each packet is zero-unpacked (sproto's
// scheme) before it reaches the script handler.
//
// Usage (main thread, once per frame):
//     CNetClient client(&owner, scheduler);   // owner implements INetClientScript
//     client.GetSocket()->ConnectAsync(host, port, timeout, std::move(cb));
//     client.ProcessServerPacket();            // step the socket, deliver 10..30 packets
//
// Record files: "REC", a 4-byte little-endian tag, then records of a 16-bit little-endian length
// followed by the scrambled packet bytes (the packet as cut from the stream, before zero-unpacking).
// WriteCurPacket writes exactly what ReplayFile reads.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/Socket.h"

// One server packet: the payload of one frame after decompression.
class CServerPacket {
public:
    explicit CServerPacket(uint16_t size = 0) : m_nLength(size), m_Data(size, 0) {}
    CServerPacket(const CServerPacket& other) = default;
    CServerPacket& operator=(const CServerPacket& other) = default;
    virtual ~CServerPacket() = default;

    void Assign(const uint8_t* bytes, uint16_t n) {
        m_nLength = n;
        m_Data.assign(bytes, bytes + n);
        m_nReadPos = 0;
    }
    uint16_t GetLength() const { return m_nLength; }
    const uint8_t* GetData() const { return m_Data.data(); }
    void Reserve(size_t n) { m_Data.reserve(n); }

    uint16_t m_nLength;
    std::vector<uint8_t> m_Data;
    int32_t m_nReadPos = 0;
};

// How a packet's zero-unpacking went; anything but Ok is delivered to scripts as None.
enum class EZeroUnpack { Ok, Malformed, OutOfMemory };

// The seam between a client and its script object (the ENet layer implements it; tests use a
// plain C++ owner). All calls are made on the main thread from inside ProcessServerPacket (or
// Destroy), so a handler may call back into the client: send, pause, disconnect, replay, record.
// The packet being delivered stays readable through CNetClient::GetCurPacket during the call;
// `data` points into a buffer reused for the next packet, so copy what you keep.
//
// What a script owner does in each (the ENet `CNetClient` type):
//   OnError / OnConnectFail   call the owner's method of that name with "()" if it has one
//   Has*Handler               whether the bound OnServerProtocol / OnPauseServerProtocol was kept
//   OnServerProtocol          call the handler with the bytes ("y#") or None; print any error
//   OnPauseServerProtocol     the same, result read as "B": true consumes the packet
//   ReleaseHandlers           drop both kept handlers (Destroy, and before deleting the client)
class INetClientScript {
public:
    virtual ~INetClientScript() = default;
    // Owner methods, looked up by name each time: connection lost or broken (status 5) ...
    virtual void OnError() {}
    // ... and connect failed (status 3). Each is called once per pump while the status stays.
    virtual void OnConnectFail() {}
    // Whether the owner has the handlers; without one the packet is not unpacked for it.
    virtual bool HasProtocolHandler() const { return true; }
    virtual bool HasPauseHandler() const { return false; }
    // The protocol handler with the zero-unpacked packet (status Ok) or None (otherwise; with
    // OutOfMemory the script layer also raises "out of memory" in the sproto error type).
    virtual void OnServerProtocol(const uint8_t* data, size_t size, EZeroUnpack status) {}
    // The pause handler; true means the packet is consumed, false queues it for after the pause.
    virtual bool OnPauseServerProtocol(const uint8_t* data, size_t size, EZeroUnpack status) { return false; }
    // Destroy: drop the handler references.
    virtual void ReleaseHandlers() {}
};

class CNetClient {
public:
    static constexpr uint32_t kMaxFrame = 40960;  // frame length and expanded packet limit
    static constexpr uint32_t kBytesPerPacket = 25000;
    static constexpr uint32_t kMinBudget = 10, kMaxBudget = 30;
    static constexpr uint8_t kCompressedFlag = 0x31;

    explicit CNetClient(INetClientScript* owner, engine::Scheduler* scheduler = nullptr);
    virtual ~CNetClient();
    CNetClient(const CNetClient&) = delete;
    CNetClient& operator=(const CNetClient&) = delete;

    // Forwarded to the socket.
    int Send(const char* data, int length) { return m_pSocket->Send(data, length); }
    // The script's ProtoSend: -1 for missing or empty data, else Send (length + 2, or 0 when the
    // send buffer has no room or the message cannot be framed).
    int ProtoSend(const char* data, long length) {
        if (!data || length <= 0) return -1;
        return length > 0xFFFF ? 0 : Send(data, static_cast<int>(length));
    }
    bool IsSent() const { return m_pSocket->IsSent(); }
    uint8_t* Read(uint16_t length, uint8_t* out) { return m_pSocket->Read(length, out); }
    bool StartRecvThread() { return m_pSocket->StartRecvThread(); }
    CSocket* GetSocket() const { return m_pSocket; }

    int Process();   // 0 connected, -1 failure reported, 1 otherwise
    bool ReadCmd();  // cuts one frame into the current packet
    void OnServerProtocol();
    void OnPauseServerProtocol();
    int ProcessServerPacket();
    void Error();
    void IgnoreAllPacket();
    void Destroy();

    bool CreateRecFile(const char* path, int tag);
    void WriteCurPacket();
    void StopRecord();
    int ReplayFile(const char* path);

    void Pause(bool paused) { m_bPaused = paused; }
    bool IsPause() const { return m_bPaused; }
    void SetBigEndian(bool big) { m_bBigEndian = big; }
    const CServerPacket* GetCurPacket() const { return m_pCurPacket; }
    size_t PendingCount() const { return m_Pending.size(); }
    bool IsReplayPending() const { return m_bReplayPending; }
    INetClientScript* GetOwner() const { return m_pOwner; }

    // The record scramble (one fixed constant for writing and reading).
    static constexpr uint8_t kScramble = 0x5C;
    static void SimpleEncode(const uint8_t* in, uint8_t* out, size_t n);
    static void SimpleDecode(const uint8_t* in, uint8_t* out, size_t n);

private:
    // Zero-unpacks the current packet into m_Unpacked.
    EZeroUnpack UnpackCurrent(size_t* size);
    void DeliverOwned(std::unique_ptr<CServerPacket> packet);

    INetClientScript* m_pOwner;
    CServerPacket* m_pCurPacket = nullptr;
    std::deque<std::unique_ptr<CServerPacket>> m_Pending;
    CSocket* m_pSocket;
    bool m_bPaused = false;
    uint16_t m_nLengthWord = 0;
    bool m_bLengthKnown = false;
    uint32_t m_nLengthGeneration = 0;
    std::string m_sRecordPath;
    bool m_bRecording = true;
    std::deque<std::unique_ptr<CServerPacket>> m_Replay;
    bool m_bReplayPending = false;
    bool m_bBigEndian = true;
    CServerPacket m_Packet;
    std::vector<uint8_t> m_Unpacked;
};
