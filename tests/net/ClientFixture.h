// A CNetClient connected to a loopback server, with a C++ owner that records what scripts would see.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "NetTestUtil.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "net/NetClient.h"
#include "net/ZeroPack.h"

namespace nettest {

struct RecordingOwner : INetClientScript {
    std::vector<Bytes> packets;  // what the protocol handler received
    std::vector<EZeroUnpack> statuses;
    std::vector<Bytes> offered;  // what the pause handler was offered
    int errors = 0, connectFails = 0, released = 0;
    bool pauseHandler = false;
    std::function<void(size_t index)> onPacket;  // runs inside the protocol handler
    std::function<bool(size_t index)> onPause;   // the pause handler's answer

    void OnError() override { ++errors; }
    void OnConnectFail() override { ++connectFails; }
    bool HasPauseHandler() const override { return pauseHandler; }
    void OnServerProtocol(const uint8_t* data, size_t size, EZeroUnpack st) override {
        packets.emplace_back(data, data + size);
        statuses.push_back(st);
        if (onPacket) onPacket(packets.size() - 1);
    }
    bool OnPauseServerProtocol(const uint8_t* data, size_t size, EZeroUnpack) override {
        offered.emplace_back(data, data + size);
        return onPause ? onPause(offered.size() - 1) : false;
    }
    void ReleaseHandlers() override { ++released; }
};

// A message whose zero-packed form the server sends; it comes back unchanged (length multiple of 8).
// Sparse by default (every third byte zero); dense messages have no zero byte at all.
inline Bytes message(int id, size_t size = 16, bool dense = false) {
    Bytes m(size);
    for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>((i % 3 == 0 && !dense) ? 0 : (id + i) % 255 + 1);
    if (size) m[0] = static_cast<uint8_t>(id);
    return m;
}

inline Bytes zeroPack(const Bytes& m) {
    Bytes out(sproto_pack_bound(m.size()));
    out.resize(static_cast<size_t>(
        sproto_pack(m.data(), static_cast<int>(m.size()), out.data(), static_cast<int>(out.size()))));
    return out;
}

class ClientTest : public ::testing::Test {
protected:
    engine::Scheduler sched;
    RecordingOwner owner;
    std::unique_ptr<CNetClient> client;
    Listener listener;
    int server = -1;
    engine::LogCapture logs;

    void SetUp() override {
        client = std::make_unique<CNetClient>(&owner, &sched);
        ASSERT_TRUE(listener.ok());
        auto out = std::make_shared<Outcome>();
        client->GetSocket()->ConnectAsync("127.0.0.1", listener.port, 5, std::make_unique<RecordingCallback>(out));
        server = listener.accept();
        ASSERT_GE(server, 0);
        ASSERT_TRUE(pumpUntil([&] { return out->calls > 0; }, [&] { pump(); }));
        ASSERT_TRUE(out->success);
    }
    void TearDown() override {
        if (server >= 0) ::close(server);
        client.reset();
        for (int i = 0; i < 3; ++i) sched.update(0.1f);
    }
    int pump() {
        int r = client->ProcessServerPacket();
        sched.update(0.1f);
        return r;
    }
    void serverSend(const Bytes& b) { ASSERT_TRUE(sendAll(server, b)); }
    // Sends the bytes and waits (receive thread) until all of them sit in the receive buffer.
    void buffer(const Bytes& b) {
        ASSERT_TRUE(client->StartRecvThread());
        unsigned before = client->GetSocket()->Size();
        serverSend(b);
        ASSERT_TRUE(pumpUntil([&] { return client->GetSocket()->Size() == before + b.size(); }, [] {}));
    }
    bool pumpUntilPackets(size_t n, int timeoutMs = 3000) {
        return pumpUntil([&] { return owner.packets.size() >= n; }, [&] { pump(); }, timeoutMs);
    }
};

}  // namespace nettest
