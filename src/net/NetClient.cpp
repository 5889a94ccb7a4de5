// NetClient: frames from the server's byte stream, delivered to the game scripts; the interface and
// its contracts: NetClient.h.
//
// [SECTION] construction
// [SECTION] framing
// [SECTION] delivery and the pump
// [SECTION] recording and replay
#include "net/NetClient.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <zlib.h>

#include "base/Log.h"
#include "net/ZeroPack.h"

namespace {
// Frames are cut without allocation: one staging area for the raw frame and one for the
// expanded payload, shared by every client (main thread only).
uint8_t s_FrameArea[CNetClient::kMaxFrame];
uint8_t s_InflateArea[CNetClient::kMaxFrame];
// Starting size of m_Unpacked; UnpackCurrent enlarges it when a packet needs more, and it stays
// enlarged.
constexpr size_t kUnpackArea = 1024;
}  // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] construction
// ------------------------------------------------------------------------------------------------
CNetClient::CNetClient(INetClientScript* owner, engine::Scheduler* scheduler)
    : m_pOwner(owner), m_pSocket(new CSocket(scheduler)) {
    // Room for the largest payload up front, so Assign in ReadCmd does not reallocate.
    m_Packet.Reserve(kMaxFrame);
    m_Unpacked.resize(kUnpackArea);
}

// Makes no call to m_pOwner, so kept handlers must be dropped beforehand, by the owner or through
// Destroy. The callback is dropped before release because the socket can outlive this object.
CNetClient::~CNetClient() {
    m_Pending.clear();
    m_pSocket->SetRunning(false);
    m_pSocket->SetConnecting(false);
    m_pSocket->StopRecvThread();
    m_pSocket->DropCallback();
    m_pSocket->release();  // a pending connect watcher may still hold the socket
    m_pSocket = nullptr;
    m_Replay.clear();
}

// Keeps the socket object and the queued packets, so m_pSocket stays usable until the destructor
// releases it.
void CNetClient::Destroy() {
    if (m_pOwner) m_pOwner->ReleaseHandlers();
    m_pSocket->SetRunning(false);
    m_pSocket->StopRecvThread();
    m_pSocket->DropCallback();
    NET_ResetLocalAddress();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] framing
// ------------------------------------------------------------------------------------------------
int CNetClient::Process() {
    // A status without its own case gives 1, and ProcessServerPacket then returns before it cuts a
    // frame.
    switch (m_pSocket->Process()) {
        case CSocket::STATUS_CONNECTED:
            return 0;
        case CSocket::STATUS_CONNECT_FAILED:
            if (m_pOwner) m_pOwner->OnConnectFail();
            return -1;
        case CSocket::STATUS_NET_ERROR:
            Error();
            return -1;
        default:
            return 1;
    }
}

void CNetClient::Error() {
    if (m_pOwner) m_pOwner->OnError();
}

// Works in two steps, length word and then body, and may stop between them when too few bytes have
// arrived; the members keep the length for the next call. False covers missing bytes, a broken
// stream and a payload that does not decompress. On true, m_pCurPacket points at m_Packet, which
// the next successful call overwrites.
bool CNetClient::ReadCmd() {
    // A length word read from an earlier stream (before a reconnect emptied the buffer) does not
    // describe the bytes now there.
    if (m_bLengthKnown && m_nLengthGeneration != m_pSocket->GetRecvGeneration()) m_bLengthKnown = false;

    uint32_t length;
    for (;;) {
        if (!m_bLengthKnown) {
            uint8_t word[2];
            if (!m_pSocket->Read(2, word)) return false;
            // Bytes 00 05 give 5 in the default big-endian order, but 0x0500 = 1280 with
            // m_bBigEndian off.
            m_nLengthWord = static_cast<uint16_t>(m_bBigEndian ? (word[0] << 8) | word[1] : (word[1] << 8) | word[0]);
            m_bLengthKnown = true;
            m_nLengthGeneration = m_pSocket->GetRecvGeneration();
        }
        length = m_nLengthWord;
        if (length != 0) break;
        m_bLengthKnown = false;  // an empty frame carries no packet
    }

    // Must come before the body is read: s_FrameArea holds exactly kMaxFrame bytes.
    if (length > kMaxFrame) {
        // Nothing after an impossible length can be framed again: the stream is broken.
        m_bLengthKnown = false;
        engine::log("NetClient::ReadCmd frame too long (%u)", length);
        char text[64];
        std::snprintf(text, sizeof text, "Recv bad frame (%u)", length);
        m_pSocket->SetNetError(text);
        Error();
        return false;
    }
    // With the body still incomplete, m_bLengthKnown stays set, so the next call retries here
    // instead of taking two body bytes for a new length.
    if (!m_pSocket->Read(static_cast<uint16_t>(length), s_FrameArea)) return false;
    // Cleared as soon as the body is consumed, so that each later exit leaves the next call at the
    // following length word.
    m_bLengthKnown = false;

    const uint8_t* payload = s_FrameArea + 1;
    // Length is at least 1 here because zero was skipped above, so this cannot underflow; a length
    // of 1 is a flag byte with an empty payload.
    uLongf payloadLength = length - 1;
    if (s_FrameArea[0] == kCompressedFlag) {
        uLongf expanded = kMaxFrame;
        int rc = uncompress(s_InflateArea, &expanded, payload, payloadLength);
        if (rc == Z_BUF_ERROR && expanded == kMaxFrame) {
            // The payload expands beyond any packet the server may send.
            engine::log("uncompress>>>%d", static_cast<int>(payloadLength));
            m_pSocket->SetNetError("Recv bad frame (inflate)");
            Error();
            return false;
        }
        // Other zlib errors cost only this frame: the connection is not marked as failed, but the
        // false result ends the delivery loop of the current pump.
        if (rc != Z_OK) {
            engine::log("uncompress>>>%d", static_cast<int>(payloadLength));
            return false;
        }
        payload = s_InflateArea;
        payloadLength = expanded;
    }
    // The cast loses nothing, as both the raw and the expanded payload are limited to kMaxFrame,
    // 40960, which fits in 16 bits.
    m_Packet.Assign(payload, static_cast<uint16_t>(payloadLength));
    m_pCurPacket = &m_Packet;
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] delivery and the pump
// ------------------------------------------------------------------------------------------------
EZeroUnpack CNetClient::UnpackCurrent(size_t* size) {
    *size = 0;
    const CServerPacket* p = m_pCurPacket;
    int n = sproto_unpack(p->GetData(), p->GetLength(), m_Unpacked.data(), static_cast<int>(m_Unpacked.size()));
    if (n < 0) return EZeroUnpack::Malformed;
    // A result larger than the area is the size needed, so the area grows and the unpacking runs
    // again. With 1024 bytes and a packet that expands to 3000, the first call returns 3000 and
    // the second one fills the resized area.
    if (static_cast<size_t>(n) > m_Unpacked.size()) {
        try {
            m_Unpacked.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) { return EZeroUnpack::OutOfMemory; }
        n = sproto_unpack(p->GetData(), p->GetLength(), m_Unpacked.data(), static_cast<int>(m_Unpacked.size()));
        if (n < 0) return EZeroUnpack::Malformed;
    }
    *size = static_cast<size_t>(n);
    return EZeroUnpack::Ok;
}

// Without an owner or handler the packet is dropped without being unpacked. After a failed unpack
// the handler still runs, with null data and size 0.
void CNetClient::OnServerProtocol() {
    if (m_pCurPacket && m_pOwner && m_pOwner->HasProtocolHandler()) {
        size_t n;
        EZeroUnpack st = UnpackCurrent(&n);
        m_pOwner->OnServerProtocol(st == EZeroUnpack::Ok ? m_Unpacked.data() : nullptr, n, st);
    }
    m_pCurPacket = nullptr;
}

// Stores a copy of an unconsumed packet, since m_Packet is reused by the next ReadCmd. The copy is
// still packed; OnServerProtocol unpacks it after the pause.
void CNetClient::OnPauseServerProtocol() {
    if (!m_pCurPacket) return;
    bool consumed = false;
    if (m_pOwner && m_pOwner->HasPauseHandler()) {
        size_t n;
        EZeroUnpack st = UnpackCurrent(&n);
        consumed = m_pOwner->OnPauseServerProtocol(st == EZeroUnpack::Ok ? m_Unpacked.data() : nullptr, n, st);
    }
    // The handler may have dropped the packet (IgnoreAllPacket) while it ran.
    if (!consumed && m_pCurPacket) m_Pending.push_back(std::make_unique<CServerPacket>(*m_pCurPacket));
    m_pCurPacket = nullptr;
}

// Holds the packet for the whole handler call and clears m_pCurPacket before the packet is freed
// on return.
void CNetClient::DeliverOwned(std::unique_ptr<CServerPacket> packet) {
    m_pCurPacket = packet.get();
    OnServerProtocol();
    m_pCurPacket = nullptr;
}

// One pump goes through replay, socket step, budgeted delivery and pause handling in that order.
// Replayed packets come before the socket check, so they are delivered even without a connection,
// and they do not count against the budget.
int CNetClient::ProcessServerPacket() {
    if (m_bReplayPending) {
        // Taken out first so a handler that replays again queues a fresh list for the next pump;
        // the flag stays set meanwhile so replayed packets are not recorded again.
        std::deque<std::unique_ptr<CServerPacket>> replay;
        replay.swap(m_Replay);
        while (!replay.empty()) {
            std::unique_ptr<CServerPacket> p = std::move(replay.front());
            replay.pop_front();
            DeliverOwned(std::move(p));
        }
        // Stays set if a handler queued another replay meanwhile, which the next pump then
        // delivers.
        if (m_Replay.empty()) m_bReplayPending = false;
    }

    int r = Process();
    if (r != 0) return r;

    // More buffered bytes allow more packets per pump, within 10 to 30: 500,000 bytes give 20,
    // 100,000 give 4, raised to 10.
    uint32_t budget = m_pSocket->Size() / kBytesPerPacket;
    if (budget < kMinBudget) budget = kMinBudget;
    if (budget > kMaxBudget) budget = kMaxBudget;

    // A handler may disconnect: nothing more reaches the script from then on.
    for (uint32_t delivered = 0; delivered < budget && !m_bPaused && m_pSocket->GetIsConnected(); ++delivered) {
        // Packets held back during a pause are older than anything still in the socket, so they go
        // first to keep the server's order.
        if (!m_Pending.empty()) {
            // Moved out before delivery, so a handler that calls IgnoreAllPacket and clears the
            // queue does not free the packet in use.
            std::unique_ptr<CServerPacket> p = std::move(m_Pending.front());
            m_Pending.pop_front();
            DeliverOwned(std::move(p));
            continue;
        }
        if (!ReadCmd()) break;
        OnServerProtocol();
    }

    if (m_bPaused) {
        // No budget applies here: every complete frame is offered to the pause handler or queued.
        // This also runs in the pump in which a handler set the pause.
        while (m_pSocket->GetIsConnected() && ReadCmd()) {
            OnPauseServerProtocol();
            // The handler ended the pause; queued packets wait for the next pump, which takes them
            // before new frames.
            if (!m_bPaused) return 0;
        }
    }
    return 0;
}

// Drops the current packet and those queued by a pause, but leaves a loaded replay list alone.
void CNetClient::IgnoreAllPacket() {
    m_pSocket->IgnoreAllPacket();
    m_pCurPacket = nullptr;
    m_Pending.clear();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] recording and replay
// ------------------------------------------------------------------------------------------------
void CNetClient::SimpleEncode(const uint8_t* in, uint8_t* out, size_t n) {
    if (n == 0) return;
    // The plain byte is saved before out is written, so in and out may be the same buffer. Each
    // byte is mixed with the inverted plain byte before it: 01 02 becomes 5D FC, from 01 ^ 5C and
    // 02 ^ FE.
    uint8_t prev = in[0];
    out[0] = static_cast<uint8_t>(in[0] ^ kScramble);
    for (size_t i = 1; i < n; ++i) {
        uint8_t cur = in[i];
        out[i] = static_cast<uint8_t>(cur ^ static_cast<uint8_t>(~prev));
        prev = cur;
    }
}

void CNetClient::SimpleDecode(const uint8_t* in, uint8_t* out, size_t n) {
    if (n == 0) return;
    out[0] = static_cast<uint8_t>(in[0] ^ kScramble);
    // Undoes SimpleEncode front to back, since each step needs the byte decoded just before: for
    // 5D FC, ~FC = 03, and 03 ^ 01 = 02.
    for (size_t i = 1; i < n; ++i) out[i] = static_cast<uint8_t>(static_cast<uint8_t>(~in[i]) ^ out[i - 1]);
}

bool CNetClient::CreateRecFile(const char* path, int tag) {
    if (!path) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    // Negative tags are stored as 0, because ReplayFile uses -1 to report failure.
    uint32_t t = tag < 0 ? 0u : static_cast<uint32_t>(tag);
    uint8_t head[7] = {'R',
                       'E',
                       'C',
                       static_cast<uint8_t>(t),
                       static_cast<uint8_t>(t >> 8),
                       static_cast<uint8_t>(t >> 16),
                       static_cast<uint8_t>(t >> 24)};
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    // fclose stands first so that the file is closed even after a short write; its result also
    // counts, as buffered bytes may fail only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return false;
    // Set only once the header is on disk, so a failed call leaves the previous recording state
    // unchanged.
    m_sRecordPath = path;
    m_bRecording = true;
    return true;
}

void CNetClient::WriteCurPacket() {
    // m_bRecording starts out true, so until CreateRecFile succeeds it is the empty path that
    // prevents writing.
    if (m_bReplayPending || !m_bRecording || !m_pCurPacket || m_sRecordPath.empty()) return;
    FILE* f = std::fopen(m_sRecordPath.c_str(), "ab");
    if (!f) return;
    uint16_t n = m_pCurPacket->GetLength();
    // Sized for the largest 16-bit length plus its two length bytes; a packet of 300 bytes starts
    // with 2C 01.
    static uint8_t record[2 + 65535];  // main thread only
    record[0] = static_cast<uint8_t>(n);
    record[1] = static_cast<uint8_t>(n >> 8);
    SimpleEncode(m_pCurPacket->GetData(), record + 2, n);
    std::fwrite(record, 1, 2u + n, f);
    std::fclose(f);
}

void CNetClient::StopRecord() {
    if (!m_bRecording) return;
    m_bRecording = false;
    m_sRecordPath.clear();
}

// Only loads the packets; ProcessServerPacket delivers them. They are appended, so a second file
// loaded before the next pump plays after the first.
int CNetClient::ReplayFile(const char* path) {
    if (!path) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    uint8_t head[7];
    if (std::fread(head, 1, sizeof head, f) != sizeof head || std::memcmp(head, "REC", 3) != 0) {
        std::fclose(f);
        engine::log("ERROR: ReplayFile a bad file");
        return -1;
    }
    int32_t tag = static_cast<int32_t>(static_cast<uint32_t>(head[3]) | static_cast<uint32_t>(head[4]) << 8 |
                                       static_cast<uint32_t>(head[5]) << 16 | static_cast<uint32_t>(head[6]) << 24);
    int count = 0;
    std::vector<uint8_t> scrambled;
    for (;;) {
        uint8_t word[2];
        // The end of the file and a cut-off last record both end the loop, and the complete
        // records before it are kept.
        if (std::fread(word, 1, 2, f) != 2) break;
        uint16_t n = static_cast<uint16_t>(word[0] | word[1] << 8);
        scrambled.resize(n);
        if (n && std::fread(scrambled.data(), 1, n, f) != n) break;
        auto p = std::make_unique<CServerPacket>(n);
        SimpleDecode(scrambled.data(), p->m_Data.data(), n);
        m_Replay.push_back(std::move(p));
        ++count;
    }
    std::fclose(f);
    engine::log("Record packet num:%d", count);
    m_bReplayPending = true;
    return tag;
}
