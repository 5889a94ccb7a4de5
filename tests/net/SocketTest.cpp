// CSocket against real loopback sockets: connect outcomes, framing of output, partial and flushed
// sends, peer close, the receive thread, closing.
//
// [SECTION] fixture: a local server
// [SECTION] connecting
// [SECTION] sending and receiving
// [SECTION] closing and helpers
#include <gtest/gtest.h>

#include "NetTestUtil.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "net/Socket.h"

using namespace nettest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: a local server

// The descriptor in this process whose local port is the peer port of `server`.
static int findLocalSocket(int server) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    getpeername(server, reinterpret_cast<sockaddr*>(&peer), &len);
    // Descriptors 0 to 2 are normally the standard streams, so the scan starts at 3. Numbers that
    // are closed or are not sockets make getsockname fail and are passed over. A socket numbered
    // 1024 or higher is not found and gives -1.
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in local{};
        // Reset on each round, because getsockname overwrites the length with the size it stored.
        // Both ports stay in network byte order, so they compare without conversion.
        socklen_t l2 = sizeof local;
        if (fd != server && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &l2) == 0 &&
            local.sin_family == AF_INET && local.sin_port == peer.sin_port)
            return fd;
    }
    return -1;
}

// Gives a test its own scheduler and one socket tied to it. A connect needs two hand-driven parts:
// Process() advances the connection state, and the scheduler's update runs the watcher that sees
// the new state and calls the callback. Leaving out Process() keeps the attempt in the connecting
// state, and leaving out update() keeps the result from being reported. Some tests below withhold
// one of the two on purpose.
class SocketTest : public ::testing::Test {
protected:
    engine::Scheduler sched;
    CSocket* sock = nullptr;
    engine::LogCapture logs;

    void SetUp() override { sock = new CSocket(&sched); }
    // A test that releases the socket itself must set sock to nullptr, or it would be released a
    // second time here.
    void TearDown() override {
        if (sock) sock->release();
        // a watcher that has not reported still holds the socket; let it report and let go
        for (int i = 0; i < 3; ++i) sched.update(0.1f);
    }
    // The callback object moves into the socket, while the Outcome is shared, so the test can
    // still read it after the callback is gone.
    std::shared_ptr<Outcome> startConnect(const std::string& host, int port, int timeout = 5) {
        auto out = std::make_shared<Outcome>();
        sock->ConnectAsync(host, port, timeout, std::make_unique<RecordingCallback>(out));
        return out;
    }
    // Process() comes first so that a state change it makes can be reported by the update in the
    // same step.
    void step() {
        sock->Process();
        sched.update(0.1f);
    }
    // Waits for the call, not for success, so a failed connect ends the wait too.
    bool waitReported(const std::shared_ptr<Outcome>& out, int timeoutMs = 3000) {
        return pumpUntil([&] { return out->calls > 0; }, [&] { step(); }, timeoutMs);
    }
    // Connects to a fresh listener and returns the accepted server side.
    int connectPair(Listener& l) {
        // The kernel completes a loopback handshake by itself, so accept() can return before the
        // client's first Process(). The caller owns the returned descriptor and has to close it.
        auto out = startConnect("127.0.0.1", l.port);
        int server = l.accept();
        EXPECT_TRUE(waitReported(out));
        EXPECT_TRUE(out->success);
        return server;
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] connecting

TEST_F(SocketTest, ConnectsToLiteralAddressAndReportsThroughTheWatcher) {
    Listener l;
    ASSERT_TRUE(l.ok());
    auto out = startConnect("127.0.0.1", l.port);
    EXPECT_TRUE(sock->GetIsConnecting());
    EXPECT_EQ(sock->getReferenceCount(), 2u);  // the watcher holds the socket
    int server = l.accept();
    ASSERT_GE(server, 0);
    ASSERT_TRUE(waitReported(out));
    EXPECT_EQ(out->calls, 1);
    EXPECT_TRUE(out->success);
    EXPECT_EQ(out->message, "connect success");
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_CONNECTED);
    EXPECT_TRUE(sock->GetIsConnected());
    EXPECT_FALSE(sock->GetIsConnecting());
    EXPECT_EQ(sock->getReferenceCount(), 1u);
    EXPECT_TRUE(logs.contains("start to connect:127.0.0.1"));
    EXPECT_TRUE(logs.contains("DONE: connect success"));
    for (int i = 0; i < 5; ++i) sched.update(0.1f);
    EXPECT_EQ(out->calls, 1);  // reported once
    ::close(server);
}

TEST_F(SocketTest, RefusedConnectionFails) {
    int port;
    {
        Listener l;
        port = l.port;
    }  // closed: nothing listens there now
    auto out = startConnect("127.0.0.1", port);
    ASSERT_TRUE(waitReported(out));
    EXPECT_FALSE(out->success);
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_CONNECT_FAILED);
    EXPECT_TRUE(out->message == "connect.getsockopt errcode=111" || out->message == "connect failed,error code:111")
        << out->message;
}

TEST_F(SocketTest, UnresolvableNameFailsAtOnceAndReportsATickLater) {
    // The .invalid top-level domain is reserved and does not resolve. The status changes inside
    // ConnectAsync, but the callback waits for the next scheduler update, so here the caller is
    // not called back from within its own call.
    auto out = startConnect("no-such-host.invalid", 80);
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_CONNECT_FAILED);
    EXPECT_FALSE(sock->GetIsConnecting());
    EXPECT_EQ(out->calls, 0);
    sched.update(0.1f);
    EXPECT_EQ(out->calls, 1);
    EXPECT_FALSE(out->success);
    EXPECT_EQ(out->message, "gethostbyname failed");
}

TEST_F(SocketTest, TimeoutWhenTheHandshakeNeverCompletes) {
    // A listener whose accept queue is full drops further handshakes.
    Listener l(AF_INET, 0);
    ASSERT_TRUE(l.ok());
    std::vector<int> fillers;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(l.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 4; ++i) {
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    CSocket* patient = new CSocket(&sched);
    auto waits = std::make_shared<Outcome>();
    patient->ConnectAsync("127.0.0.1", l.port, 0, std::make_unique<RecordingCallback>(waits));

    uint32_t start = nowMs();
    auto out = startConnect("127.0.0.1", l.port, 1);
    ASSERT_TRUE(waitReported(out, 4000)) << sock->GetStatus();
    uint32_t took = nowMs() - start;
    EXPECT_FALSE(out->success);
    EXPECT_EQ(out->message, "connect timeout");
    EXPECT_TRUE(logs.contains("connect timeout"));
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 2500u);
    for (int i = 0; i < 20; ++i) {
        patient->Process();
        sched.update(0.1f);
    }
    EXPECT_EQ(waits->calls, 0);  // a timeout of 0 waits on
    EXPECT_EQ(patient->GetStatus(), CSocket::STATUS_CONNECTING);
    patient->Disconnect();  // abandoning it lets the watcher report and let go
    patient->Process();
    sched.update(0.1f);
    EXPECT_EQ(waits->calls, 1);
    EXPECT_FALSE(waits->success);
    patient->release();
    for (int f : fillers) ::close(f);
}

TEST_F(SocketTest, Ipv6Loopback) {
    Listener l(AF_INET6);
    if (!l.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    auto out = startConnect("::1", l.port);
    int server = l.accept();
    ASSERT_GE(server, 0);
    ASSERT_TRUE(waitReported(out));
    EXPECT_TRUE(out->success);
    // sockaddr_storage has room for either address family, so the family the kernel reports can be
    // checked afterwards.
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    getpeername(server, reinterpret_cast<sockaddr*>(&peer), &len);
    EXPECT_EQ(peer.ss_family, AF_INET6);
    // The log prefix ends in a colon and the address is ::1, hence three colons in a row.
    EXPECT_TRUE(logs.contains("start to connect:::1"));
    ::close(server);
}

TEST_F(SocketTest, NamesResolveToIpv4First) {
    std::string a = NET_GetHostByName("localhost", "");
    if (a.empty()) GTEST_SKIP() << "localhost does not resolve here";
    EXPECT_EQ(a, "127.0.0.1");
    // A failed lookup and an empty name both give an empty string, not an error code.
    EXPECT_EQ(NET_GetHostByName("no-such-host.invalid", "80"), "");
    EXPECT_EQ(NET_GetHostByName("", "80"), "");
    Listener l;
    auto out = startConnect("localhost", l.port);
    int server = l.accept();
    ASSERT_TRUE(waitReported(out));
    EXPECT_TRUE(out->success);
    EXPECT_TRUE(logs.contains("start to connect:127.0.0.1"));
    ::close(server);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sending and receiving

TEST_F(SocketTest, SendFramesOneMessageWithItsLength) {
    Listener l;
    int server = connectPair(l);
    EXPECT_EQ(sock->Send("0123456789", 10), 12);
    EXPECT_EQ(sock->Send("", 0), 2);
    EXPECT_EQ(sock->Send("x", 0x10000), 0);  // cannot be framed: nothing queued
    EXPECT_EQ(sock->PendingOutput(), 14u);
    sock->Process();
    EXPECT_TRUE(sock->IsSent());
    Bytes got = recvSome(server, 14);
    Bytes want = {0x00, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0x00, 0x00};
    EXPECT_EQ(got, want);

    sock->SetBigEndian(false);
    sock->Send("ab", 2);
    sock->Process();
    EXPECT_EQ(recvSome(server, 4), (Bytes{0x02, 0x00, 'a', 'b'}));
    ::close(server);
}

// The socket is not connected, so nothing drains the buffer. The loop ends at the first frame
// refused, and the pending count shows that no part of that frame was stored. The integer division
// gives the number of whole 60002-byte frames that fit.
TEST_F(SocketTest, FullSendBufferQueuesNothing) {
    std::string big(60000, 'q');
    int queued = 0;
    while (sock->Send(big.data(), static_cast<int>(big.size())) == 60002) ++queued;
    EXPECT_EQ(queued, static_cast<int>(CSendBuffer::kCapacity / 60002));
    EXPECT_EQ(sock->PendingOutput(), static_cast<unsigned>(queued) * 60002u);
}

TEST_F(SocketTest, PartialSendKeepsTheRestAndFlushSendsEverything) {
    Listener l;
    int small = 16384;  // inherited by the accepted socket: a small window from the handshake on
    setsockopt(l.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    int server = connectPair(l);
    // Loopback lets the kernel buffer grow to megabytes; pin the client's (found by its port)
    // small so the peer's refusal shows within one send buffer.
    int clientFd = findLocalSocket(server);
    ASSERT_GE(clientFd, 0);
    int sndbuf = 16384;
    setsockopt(clientFd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    std::string chunk(60000, 'z');
    unsigned total = 0;
    for (int i = 0; i < 8; ++i) total += static_cast<unsigned>(sock->Send(chunk.data(), 60000));
    ASSERT_EQ(total, 8u * 60002u);
    sock->Process();  // one send: the peer cannot take it all
    unsigned left = sock->PendingOutput();
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, total);  // part went out, the rest stays queued
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_CONNECTED);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sock->Process();  // the peer still does not read: it stays queued
    EXPECT_GT(sock->PendingOutput(), 0u);

    // Closing flushes: with the peer reading, everything goes out in the same step, then the
    // socket closes because nothing unread remains.
    Bytes got;
    std::thread reader([&] { got = recvSome(server, total, 5000); });
    sock->Disconnect();
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_CLOSING);
    EXPECT_EQ(sock->Process(), CSocket::STATUS_IDLE);
    EXPECT_TRUE(sock->IsSent());
    reader.join();
    ASSERT_EQ(got.size(), total);
    EXPECT_EQ(got[0], 60000 >> 8);
    EXPECT_EQ(got[1], 60000 & 0xFF);
    EXPECT_EQ(got[60002], 60000 >> 8);  // frames intact across the partial write
    EXPECT_EQ(got.back(), 'z');
    char c;
    EXPECT_EQ(::recv(server, &c, 1, 0), 0);  // closed after the flush
    ::close(server);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] closing and helpers

TEST_F(SocketTest, DisconnectDropsUnreadInputAndCloses) {
    Listener l;
    int server = connectPair(l);
    sendAll(server, {1, 2, 3});
    ASSERT_TRUE(pumpUntil([&] { return sock->Size() == 3; }, [&] { sock->Process(); }));
    sock->Disconnect();
    EXPECT_EQ(sock->Process(), CSocket::STATUS_IDLE);  // nobody reads after a disconnect
    EXPECT_EQ(sock->Size(), 0u);
    EXPECT_TRUE(peerClosed(server));
    ::close(server);
}

TEST_F(SocketTest, PeerCloseIsANetworkError) {
    Listener l;
    int server = connectPair(l);
    ::close(server);
    ASSERT_TRUE(pumpUntil([&] { return sock->GetStatus() == CSocket::STATUS_NET_ERROR; }, [&] { sock->Process(); }));
    EXPECT_EQ(sock->GetLastErr(), "Recv disconnect");
    // Reading the error also clears it, so the second call returns an empty string.
    EXPECT_EQ(sock->GetLastErr(), "");
    EXPECT_TRUE(logs.contains("Socket::Recv disconnect"));
    sock->Disconnect();
    // After a network error Disconnect reaches idle directly, with no further Process(), unlike
    // the closing state a live connection passes through.
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_IDLE);
}

TEST_F(SocketTest, ReceiveThreadFillsTheBufferAndEndsWithTheConnection) {
    Listener l;
    int server = connectPair(l);
    ASSERT_TRUE(sock->StartRecvThread());
    EXPECT_TRUE(sock->StartRecvThread());  // already running
    Bytes data(300000, 0x42);
    std::thread writer([&] { sendAll(server, data); });
    ASSERT_TRUE(pumpUntil([&] { return sock->Size() == data.size(); }, [] {}));  // no Process needed
    writer.join();
    Bytes out(data.size());
    ASSERT_NE(sock->Read(static_cast<uint16_t>(1000), out.data()), nullptr);
    ::close(server);
    ASSERT_TRUE(pumpUntil([&] { return !sock->IsRecvThreadRunning(); }, [] {}));
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_NET_ERROR);
    EXPECT_EQ(sock->GetLastErr(), "Recv disconnect");
    sock->StopRecvThread();
}

TEST_F(SocketTest, IgnoreAllPacketDropsWhatTheKernelHolds) {
    Listener l;
    int server = connectPair(l);
    sendAll(server, Bytes(500, 7));
    // The 500 bytes must have reached the kernel's receive buffer before the drop, otherwise there
    // would be nothing to discard.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sock->IgnoreAllPacket();
    sock->Process();
    EXPECT_EQ(sock->Size(), 0u);
    // Discarding input is not mistaken for the peer closing.
    EXPECT_EQ(sock->GetStatus(), CSocket::STATUS_CONNECTED);
    ::close(server);
}

TEST_F(SocketTest, ReleaseWhileTheWatcherRunsKeepsTheSocketUntilItReports) {
    Listener l;
    auto out = startConnect("127.0.0.1", l.port);
    int64_t live = engine::Ref::liveCount();
    CSocket* held = sock;
    sock->SetRunning(false);  // the owner shut down
    sock->release();
    sock = nullptr;
    EXPECT_EQ(engine::Ref::liveCount(), live);  // the watcher's reference keeps it
    for (int i = 0; i < 50 && engine::Ref::liveCount() == live; ++i) sched.update(0.1f);
    // it never finished connecting (nobody calls Process), so it is still there
    EXPECT_EQ(engine::Ref::liveCount(), live);
    // The attempt completes: the watcher reports (to nobody) and lets go of the socket.
    ASSERT_TRUE(pumpUntil([&] { return held->Process() != CSocket::STATUS_CONNECTING; }, [] {}, 3000));
    for (int i = 0; i < 5 && engine::Ref::liveCount() == live; ++i) sched.update(0.1f);
    EXPECT_EQ(engine::Ref::liveCount(), live - 1);
}

TEST(NetHelpers, ShutdownLogsAndMacIsHexOrEmpty) {
    engine::LogCapture logs;
    EXPECT_EQ(NET_Initialize(), 0);
    NET_Shutdown();
    EXPECT_TRUE(logs.contains("Engine: net cleanup"));
    std::string mac = NET_GetMACAddress();
    // Twelve digits are six bytes in hex without separators. Empty is accepted for a machine that
    // offers no address.
    EXPECT_TRUE(mac.empty() || mac.size() == 12) << mac;
    for (char c : mac) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c)) && !isupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(NET_GetIPAddress(), "");
    NET_SetIPAddressSource([] { return std::string("192.168.1.5"); });
    EXPECT_EQ(NET_GetIPAddress(), "192.168.1.5");
    // The source is shared by the whole process, so it is removed again to keep it out of later
    // tests.
    NET_SetIPAddressSource(nullptr);
}

TEST(NetDefaults, SocketsWithoutASchedulerUseTheDirectors) {
    engine::Scheduler* directorScheduler = engine::Director::getInstance()->getScheduler();
    CSocket* s = new CSocket();
    auto out = std::make_shared<Outcome>();
    s->ConnectAsync("no-such-host.invalid", 80, 1, std::make_unique<RecordingCallback>(out));
    // The watcher is registered under this key with the socket as its target, which shows which
    // scheduler a socket made without one falls back on.
    EXPECT_TRUE(directorScheduler->isScheduled("WaitConnectDone", s));
    directorScheduler->update(0.1f);
    EXPECT_EQ(out->calls, 1);
    EXPECT_EQ(out->message, "gethostbyname failed");
    s->release();
}
