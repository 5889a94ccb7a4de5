// CNetClient over real loopback connections: framing, delivery budget, pause protocol,
// compression, connection events, recording and replay.
//
// [SECTION] framing, budget and pause
// [SECTION] frame kinds and sizes
// [SECTION] connection, record and replay
// [SECTION] handlers and sending
#include "ClientFixture.h"

#include <cstdio>
#include <fstream>

using namespace nettest;

// ---------------------------------------------------------------------------------------------
// [SECTION] framing, budget and pause

TEST_F(ClientTest, FrameSplitAcrossReadsIsDeliveredOnceWhenComplete) {
    // The frame arrives in three pieces, of 1 byte, 9 bytes and the rest, so one cut falls inside
    // the length word and one inside the body. The pumps between them let the client read each
    // piece on its own.
    Bytes f = frame(zeroPack(message(1, 64)));
    serverSend(Bytes(f.begin(), f.begin() + 1));  // half a length word
    for (int i = 0; i < 5; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    serverSend(Bytes(f.begin() + 1, f.begin() + 10));
    for (int i = 0; i < 5; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(owner.packets.empty());
    serverSend(Bytes(f.begin() + 10, f.end()));
    ASSERT_TRUE(pumpUntilPackets(1));
    // Further pumps would expose a second delivery of the same frame.
    for (int i = 0; i < 5; ++i) pump();
    ASSERT_EQ(owner.packets.size(), 1u);
    EXPECT_EQ(owner.packets[0], message(1, 64));
    EXPECT_EQ(owner.statuses[0], EZeroUnpack::Ok);
}

// The budget is how many packets one pump delivers. With 40 frames waiting, it is 10 when they
// carry 16 bytes each and 30 when they carry 20000 each, about 800 KB in all. Dense messages keep
// the packed size close to the payload size, so the payload really sets the amount buffered.
TEST_F(ClientTest, BudgetScalesWithBufferedBytes) {
    struct Case {
        size_t payload;
        size_t expected;
    } cases[] = {{16, 10}, {20000, 30}};
    for (const Case& c : cases) {
        owner.packets.clear();
        Bytes stream;
        for (int i = 0; i < 40; ++i) append(stream, frame(zeroPack(message(i, c.payload, true))));
        // All bytes must be in the buffer before the first pump, or the count below would depend
        // on arrival timing instead of the budget.
        buffer(stream);
        pump();
        EXPECT_EQ(owner.packets.size(), c.expected) << c.payload;
        // A nonzero result ends the loop, so a lost packet fails the next assertion instead of
        // spinning forever.
        while (owner.packets.size() < 40 && pump() == 0) {}
        ASSERT_EQ(owner.packets.size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(owner.packets[static_cast<size_t>(i)], message(i, c.payload, true));
        client->GetSocket()->StopRecvThread();
    }
}

TEST_F(ClientTest, PauseOffersTheRestAndDeliversDeclinedPacketsFirstAfterResume) {
    owner.pauseHandler = true;
    owner.onPacket = [&](size_t i) {
        // The index counts delivered packets from 0, so the pause comes while message 2 is being
        // handled.
        if (i == 2) client->Pause(true);
    };
    // This index counts offers, not messages: offer 0 is message 3. Messages 4 and 5 are declined
    // and become the two pending packets.
    owner.onPause = [&](size_t i) { return i == 0; };  // consumes the 4th packet only
    Bytes stream;
    for (int i = 0; i < 6; ++i) append(stream, frame(zeroPack(message(i))));
    buffer(stream);
    pump();
    ASSERT_EQ(owner.packets.size(), 3u);  // stopped right after the pause
    ASSERT_EQ(owner.offered.size(), 3u);  // 3, 4, 5 offered in the same call
    EXPECT_EQ(owner.offered[0], message(3));
    EXPECT_EQ(client->PendingCount(), 2u);
    EXPECT_TRUE(client->IsPause());
    pump();
    EXPECT_EQ(owner.packets.size(), 3u);  // nothing while paused

    owner.onPacket = nullptr;
    client->Pause(false);
    // The assignment empties stream and yields it, so only the new frame is appended and sent.
    append(stream = Bytes(), frame(zeroPack(message(6))));
    buffer(stream);
    pump();
    ASSERT_EQ(owner.packets.size(), 6u);
    EXPECT_EQ(owner.packets[3], message(4));  // the declined ones, in order,
    EXPECT_EQ(owner.packets[4], message(5));
    EXPECT_EQ(owner.packets[5], message(6));  // then the network
}

// The first offer resumes the client and also declines, so message 0 moves to the pending list and
// the offers end there. Messages 1 and 2 stay unread until the next pump, which takes the pending
// packet first and so keeps the order 0, 1, 2.
TEST_F(ClientTest, ResumingInsideThePauseHandlerStopsTheOffers) {
    owner.pauseHandler = true;
    client->Pause(true);
    owner.onPause = [&](size_t) {
        client->Pause(false);
        return false;
    };
    Bytes stream;
    for (int i = 0; i < 3; ++i) append(stream, frame(zeroPack(message(i))));
    buffer(stream);
    pump();
    EXPECT_EQ(owner.offered.size(), 1u);
    EXPECT_EQ(client->PendingCount(), 1u);
    pump();
    ASSERT_EQ(owner.packets.size(), 3u);
    EXPECT_EQ(owner.packets[0], message(0));
    EXPECT_EQ(owner.packets[2], message(2));
}

// The owner's pauseHandler flag is false here, so nothing is offered and each packet goes straight
// to the pending list, which IgnoreAllPacket then empties.
TEST_F(ClientTest, PausedWithoutAHandlerQueuesEverything) {
    client->Pause(true);
    Bytes stream;
    for (int i = 0; i < 4; ++i) append(stream, frame(zeroPack(message(i))));
    buffer(stream);
    pump();
    EXPECT_EQ(client->PendingCount(), 4u);
    EXPECT_TRUE(owner.packets.empty());
    client->IgnoreAllPacket();
    EXPECT_EQ(client->PendingCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] frame kinds and sizes

TEST_F(ClientTest, CompressedFramesAndFlags) {
    Bytes stream;
    append(stream, compressedFrame(zeroPack(message(1, 4000))));
    // 78 9C is a well-formed zlib header, so the failure comes from the body: 01 opens a stored
    // block and the input ends within its length fields.
    append(stream, frame(Bytes{0x78, 0x9C, 0x01, 0x02, 0x03}, 0x31));  // flagged, not zlib: dropped
    append(stream, frame(zeroPack(message(2)), 0x30));                 // '0': as it is
    append(stream, frame(zeroPack(message(3)), 0x00));
    serverSend(stream);
    // Four frames go out but three packets arrive. The one that fails to inflate costs only
    // itself: the frames behind it are still delivered and no error reaches the owner.
    ASSERT_TRUE(pumpUntilPackets(3));
    EXPECT_EQ(owner.packets[0], message(1, 4000));
    EXPECT_EQ(owner.packets[1], message(2));
    EXPECT_EQ(owner.packets[2], message(3));
    EXPECT_TRUE(logs.contains("uncompress>>>5"));
    EXPECT_EQ(owner.errors, 0);
}

TEST_F(ClientTest, EmptyFramesAreSkippedAndBadZeroPackingGivesNone) {
    // Two zero length words, which produce no packets at all, unlike the flag-only frame below.
    Bytes stream = {0x00, 0x00, 0x00, 0x00};
    append(stream, frame(Bytes{0x03, 0x11}));  // the header wants two bytes
    append(stream, frame(Bytes()));            // flag only: an empty packet
    append(stream, frame(zeroPack(message(9))));
    serverSend(stream);
    ASSERT_TRUE(pumpUntilPackets(3));
    // Bad packing still reaches the handler, with no data. The status is what tells it from the
    // truly empty packet that follows, since both have size 0.
    EXPECT_EQ(owner.statuses[0], EZeroUnpack::Malformed);
    EXPECT_TRUE(owner.packets[0].empty());
    EXPECT_EQ(owner.statuses[1], EZeroUnpack::Ok);
    EXPECT_TRUE(owner.packets[1].empty());
    EXPECT_EQ(owner.packets[2], message(9));
}

// Each case puts a bad frame between two good ones: the first good one is delivered, the second is
// not, and the socket goes into its error state.
TEST_F(ClientTest, OversizedFramesBreakTheConnection) {
    struct Case {
        Bytes stream;
        const char* what;
    };
    // Zeros compress well, so this frame is small on the wire and passes the limit of 40960 only
    // once it is expanded.
    Bytes huge(41000, 0);
    // The length word is high byte first: 0xA0 * 256 + 1 = 40961. No body has to follow, as the
    // length alone is refused.
    Bytes tooLong = {0xA0, 0x01, 0x30};  // 40961: one more than a frame may hold
    for (const Case& c : {Case{tooLong, "length word"}, Case{compressedFrame(huge), "expansion"}}) {
        owner.errors = 0;
        owner.packets.clear();
        Bytes stream = frame(zeroPack(message(1)));
        append(stream, c.stream);
        append(stream, frame(zeroPack(message(2))));
        serverSend(stream);
        ASSERT_TRUE(pumpUntil([&] { return owner.errors > 0; }, [&] { pump(); })) << c.what;
        EXPECT_EQ(owner.packets.size(), 1u) << c.what;  // nothing after the bad frame
        EXPECT_EQ(client->GetSocket()->GetStatus(), CSocket::STATUS_NET_ERROR);
        EXPECT_EQ(pump(), -1);  // reported again while it stays
        EXPECT_GE(owner.errors, 2);
        EXPECT_FALSE(client->GetSocket()->GetLastErr().empty());
        // The length word case is exactly 3 bytes and goes on to reconnect. The compressed one is
        // longer and comes last, so it leaves without a new connection.
        if (c.stream.size() > 3) break;
        // reconnect for the next case
        ::close(server);
        client->GetSocket()->Disconnect();
        auto out = std::make_shared<Outcome>();
        client->GetSocket()->ConnectAsync("127.0.0.1", listener.port, 5, std::make_unique<RecordingCallback>(out));
        server = listener.accept();
        ASSERT_TRUE(pumpUntil([&] { return out->calls > 0; }, [&] { pump(); }));
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] connection, record and replay

TEST_F(ClientTest, ReconnectForgetsAHalfReadFrame) {
    // If the 4 old bytes survived the reconnect, the start of the new frame would be taken as the
    // rest of the old one and message 7 would not come out intact.
    Bytes f = frame(zeroPack(message(1)));
    serverSend(Bytes(f.begin(), f.begin() + 4));  // length word and a little
    // The client has to read the partial frame before the connection is replaced, or there would
    // be nothing to forget.
    for (int i = 0; i < 5; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(server);
    auto out = std::make_shared<Outcome>();
    client->GetSocket()->ConnectAsync("127.0.0.1", listener.port, 5, std::make_unique<RecordingCallback>(out));
    server = listener.accept();
    ASSERT_TRUE(pumpUntil([&] { return out->calls > 0; }, [&] { pump(); }));
    serverSend(frame(zeroPack(message(7))));
    ASSERT_TRUE(pumpUntilPackets(1));
    EXPECT_EQ(owner.packets[0], message(7));
}

TEST_F(ClientTest, PeerCloseAndConnectFailureReachTheOwner) {
    ::close(server);
    // TearDown closes server when it is not negative, so this prevents a second close of the same
    // descriptor.
    server = -1;
    ASSERT_TRUE(pumpUntil([&] { return owner.errors > 0; }, [&] { pump(); }));
    EXPECT_EQ(client->GetSocket()->GetLastErr(), "Recv disconnect");

    int port;
    {
        // The listener lives only long enough to obtain a port number. By the time of the connect
        // nobody listens there, so the attempt fails.
        Listener gone;
        port = gone.port;
    }
    // Without a callback, the failure can reach the test only through the owner, during a pump.
    client->GetSocket()->ConnectAsync("127.0.0.1", port, 5, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return owner.connectFails > 0; }, [&] { pump(); }));
    EXPECT_EQ(pump(), -1);
    EXPECT_EQ(owner.connectFails, 2);  // once per pump while it stays
    client->GetSocket()->Disconnect();
    EXPECT_EQ(pump(), 1);  // idle: nothing delivered
}

// One recording is checked three ways: byte by byte, through a client without a connection, and
// through the connected client with a network packet waiting.
TEST_F(ClientTest, RecordThenReplay) {
    std::string path = std::string(LIBGAME_BINARY_DIR) + "/net_record_test.rec";
    ASSERT_TRUE(client->CreateRecFile(path.c_str(), 77));
    // Recording is done by the handler, since WriteCurPacket works on the packet being delivered
    // at that moment.
    owner.onPacket = [&](size_t) { client->WriteCurPacket(); };
    Bytes stream;
    append(stream, frame(zeroPack(message(1))));
    append(stream, compressedFrame(zeroPack(message(2, 800))));
    append(stream, frame(Bytes()));
    serverSend(stream);
    ASSERT_TRUE(pumpUntilPackets(3));
    owner.onPacket = nullptr;

    // The file: "REC", the tag, then length-prefixed scrambled packets as cut from the stream.
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes first = zeroPack(message(1));
    // The 9 is a 7-byte file header plus the 2-byte length of the first record.
    ASSERT_GE(file.size(), 9 + first.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), (Bytes{'R', 'E', 'C', 77, 0, 0, 0}));
    // Record lengths are stored low byte first, the reverse of the length word on the wire.
    // Message 1 packs to 13 bytes, so the high byte is 0.
    EXPECT_EQ(file[7], first.size());
    EXPECT_EQ(file[8], 0);
    Bytes plain(first.size());
    // The decoded record must equal the zero-packed form, not the message itself, so a replay
    // still has to unpack it.
    CNetClient::SimpleDecode(file.data() + 9, plain.data(), first.size());
    EXPECT_EQ(plain, first);

    // A client that is not connected replays before anything else.
    RecordingOwner other;
    CNetClient replayer(&other, &sched);
    EXPECT_EQ(replayer.ReplayFile(path.c_str()), 77);
    EXPECT_TRUE(logs.contains("Record packet num:3"));
    // The result is 1, as for an idle client, although three packets are delivered. It does not
    // count replayed packets.
    EXPECT_EQ(replayer.ProcessServerPacket(), 1);
    ASSERT_EQ(other.packets.size(), 3u);
    EXPECT_EQ(other.packets[0], message(1));
    EXPECT_EQ(other.packets[1], message(2, 800));
    EXPECT_TRUE(other.packets[2].empty());
    EXPECT_EQ(replayer.ProcessServerPacket(), 1);
    EXPECT_EQ(other.packets.size(), 3u);  // delivered once

    // A connected client replays before the network.
    serverSend(frame(zeroPack(message(5))));
    // The pause gives message 5 time to reach the client's socket, so the order checked below
    // comes from replay going first and not from a late arrival.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    owner.packets.clear();
    client->StopRecord();
    EXPECT_EQ(client->ReplayFile(path.c_str()), 77);
    // Three replayed packets plus one from the network, so index 3 is the first that came over the
    // connection.
    ASSERT_TRUE(pumpUntilPackets(4));
    EXPECT_EQ(owner.packets[0], message(1));
    EXPECT_EQ(owner.packets[3], message(5));
    std::remove(path.c_str());
}

TEST_F(ClientTest, RecordFileEdgeCases) {
    std::string path = std::string(LIBGAME_BINARY_DIR) + "/net_record_edge.rec";
    EXPECT_FALSE(client->CreateRecFile(nullptr, 1));
    EXPECT_FALSE(client->CreateRecFile("/nonexistent-dir/x.rec", 1));
    ASSERT_TRUE(client->CreateRecFile(path.c_str(), -5));  // negative tags are stored as 0
    // A file with a header and no records is valid. The result is its tag, 0, while failure is -1,
    // so callers must not treat 0 as an error.
    EXPECT_EQ(client->ReplayFile(path.c_str()), 0);
    EXPECT_EQ(client->ReplayFile("/nonexistent-dir/x.rec"), -1);

    {
        // The inner scope closes the stream, which puts the bytes into the file before ReplayFile
        // opens it.
        std::ofstream bad(path, std::ios::binary);
        // Eight bytes are more than the 7-byte header needs, so the file is refused for its
        // signature and not for being short.
        bad << "RIFF1234";
    }
    EXPECT_EQ(client->ReplayFile(path.c_str()), -1);
    EXPECT_TRUE(logs.contains("ERROR: ReplayFile a bad file"));
    {
        std::ofstream cut(path, std::ios::binary);
        // The size is given because the data contains zero bytes: 7 for the header, 2 + 2 for the
        // first record, 2 + 2 for the second, which announces 5 bytes but has 2. The literal is
        // split because a and b are hex digits and would otherwise join the \x00 escape.
        cut.write(
            "REC\x01\x00\x00\x00\x02\x00"
            "ab"
            "\x05\x00"
            "xy",
            15);  // second record incomplete
    }
    RecordingOwner other;
    CNetClient replayer(&other, &sched);
    // This 1 is the tag from the header. The 1 in the log line below is the number of complete
    // records.
    EXPECT_EQ(replayer.ReplayFile(path.c_str()), 1);
    EXPECT_TRUE(logs.contains("Record packet num:1"));
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] handlers and sending

TEST_F(ClientTest, DestroyReleasesHandlersAndSilencesTheConnectCallback) {
    int calls = 0;
    NET_SetLocalAddressReset([] {});
    auto out = std::make_shared<Outcome>();
    // No pump runs between this call and Destroy, so the connect result is still undelivered when
    // the client is destroyed.
    client->GetSocket()->ConnectAsync("127.0.0.1", listener.port, 5, std::make_unique<RecordingCallback>(out));
    client->Destroy();
    EXPECT_EQ(owner.released, 1);
    EXPECT_FALSE(client->GetSocket()->IsRunning());
    int s2 = listener.accept();
    // These pumps give a leftover connect result every chance to run its callback. The shared
    // Outcome outlives the callback, so the count can still be read.
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_EQ(out->calls, 0);
    (void)calls;
    // The hook is set through a free function and not on the client, so it is cleared here and
    // does not carry over into later tests.
    NET_SetLocalAddressReset(nullptr);
    if (s2 >= 0) ::close(s2);
}

TEST_F(ClientTest, HandlersMayCallBackIntoTheClient) {
    // Three packets wait in the pending list; the first one's handler drops all input.
    client->Pause(true);
    Bytes stream;
    for (int i = 0; i < 3; ++i) append(stream, frame(zeroPack(message(i))));
    buffer(stream);
    pump();
    ASSERT_EQ(client->PendingCount(), 3u);
    client->Pause(false);
    owner.onPacket = [&](size_t i) {
        // Dropping all input from inside a handler also clears the current packet, so GetCurPacket
        // gives null before the handler returns, and the other two pending packets are not
        // delivered. A handler must not use the current packet after this call.
        if (i == 0) client->IgnoreAllPacket();
        EXPECT_EQ(client->GetCurPacket(), nullptr);  // dropped with the rest
    };
    pump();
    ASSERT_EQ(owner.packets.size(), 1u);
    EXPECT_EQ(client->PendingCount(), 0u);

    // A handler that pauses and resumes, sends and disconnects inside the pump.
    owner.onPacket = [&](size_t i) {
        ASSERT_NE(client->GetCurPacket(), nullptr);
        // Send returns the bytes queued with the 2-byte length word: 2 + 2 = 4.
        EXPECT_EQ(client->Send("ok", 2), 4);
        // Message 0 is still in owner.packets, so message 7 has index 1 and message 8 has index 2.
        // The disconnect therefore comes with the last packet.
        if (i == 2) client->GetSocket()->Disconnect();
    };
    append(stream = Bytes(), frame(zeroPack(message(7))));
    append(stream, frame(zeroPack(message(8))));
    serverSend(stream);
    ASSERT_TRUE(pumpUntilPackets(3));
    EXPECT_EQ(owner.packets[1], message(7));
    EXPECT_EQ(owner.packets[2], message(8));
    // Disconnect does not make the socket idle at once. Pumping goes on until the queued output
    // has been sent.
    EXPECT_TRUE(pumpUntil([&] { return client->GetSocket()->GetStatus() == CSocket::STATUS_IDLE; }, [&] { pump(); }));
    EXPECT_EQ(recvSome(server, 8), (Bytes{0, 2, 'o', 'k', 0, 2, 'o', 'k'}));  // flushed before closing
}

TEST_F(ClientTest, DisconnectInAHandlerEndsDeliveryAndCloses) {
    Bytes stream;
    for (int i = 0; i < 30; ++i) append(stream, frame(zeroPack(message(i))));
    // All 30 frames are buffered first, so the missing 29 are due to the disconnect and not to
    // slow arrival. The budget alone would let one pump deliver more than one.
    buffer(stream);
    owner.onPacket = [&](size_t) {
        EXPECT_EQ(client->Send("bye", 3), 5);
        client->GetSocket()->Disconnect();
    };
    pump();
    // Closing may wait for output to be flushed, so the limit is twice that wait.
    EXPECT_TRUE(pumpUntil([&] { return client->GetSocket()->GetStatus() == CSocket::STATUS_IDLE; }, [&] { pump(); },
                          2 * CSocket::kFlushWaitMs));
    EXPECT_EQ(owner.packets.size(), 1u);                           // the other 29 never reach the script
    EXPECT_EQ(recvSome(server, 5), (Bytes{0, 3, 'b', 'y', 'e'}));  // queued output went out first
    EXPECT_TRUE(peerClosed(server));                               // then the connection closed
}

// The results tell three cases apart: -1 for empty or null input, 0 for a message that is too
// long, and otherwise the bytes queued including the 2-byte length word, here 3 + 2 = 5.
TEST_F(ClientTest, ProtoSendResults) {
    EXPECT_EQ(client->ProtoSend("", 0), -1);
    EXPECT_EQ(client->ProtoSend(nullptr, 3), -1);
    EXPECT_EQ(client->ProtoSend("abc", 3), 5);
    // 0x10000 is 65536, one more than a 2-byte length word can express.
    std::string big(0x10000, 'b');
    EXPECT_EQ(client->ProtoSend(big.data(), static_cast<long>(big.size())), 0);
    pump();
    EXPECT_EQ(recvSome(server, 5), (Bytes{0, 3, 'a', 'b', 'c'}));
    EXPECT_TRUE(client->IsSent());
}
