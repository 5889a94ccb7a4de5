// A server that cannot be trusted: garbage, impossible lengths, stalls, one byte at a time.
// The client must never crash or read out of bounds; it reports OnError or waits.
#include "ClientFixture.h"

#include <random>

using namespace nettest;

TEST_F(ClientTest, GarbageEndsInAnErrorOrWaitsButNeverCrashes) {
    std::mt19937 rng(11);
    Bytes garbage(64 * 1024);
    for (auto& b : garbage) b = static_cast<uint8_t>(rng());
    serverSend(garbage);
    // The result is ignored on purpose: the bytes may also look like the start of a frame that
    // never completes, and then the client waits and the time limit passes.
    pumpUntil([&] { return owner.errors > 0; }, [&] { pump(); }, 1000);
    int status = client->GetSocket()->GetStatus();
    EXPECT_TRUE(owner.errors > 0 || status == CSocket::STATUS_CONNECTED);
    // Once an error has been reported, the socket must have left the connected state too.
    if (owner.errors > 0) { EXPECT_EQ(status, CSocket::STATUS_NET_ERROR); }
}

TEST_F(ClientTest, GarbageStreamsInMemory) {
    // Many seeds through the same cutting path, without the socket in between.
    engine::setLogToStderr(false);
    // Every seed gets its own owner and client, so leftover bytes or an error from one stream
    // cannot affect the next, and a failing seed can be run alone.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        std::mt19937 rng(seed);
        RecordingOwner o;
        CNetClient c(&o, &sched);
        Bytes stream;
        while (stream.size() < 20000) {
            switch (rng() % 4) {
                case 0:
                    append(stream, frame(zeroPack(message(static_cast<int>(rng() % 200), rng() % 300))));
                    break;
                case 1:
                    // One repeated byte compresses to very little, so a small frame expands to as
                    // much as 49999 bytes, which need not be valid zero-packing.
                    append(stream, compressedFrame(Bytes(rng() % 50000, static_cast<uint8_t>(rng()))));
                    break;
                case 2: {
                    // Loose bytes between frames shift the boundaries: the client takes its next
                    // length word from the junk, and good frames after it may be cut in the wrong
                    // places.
                    Bytes junk(rng() % 100);
                    for (auto& b : junk) b = static_cast<uint8_t>(rng());
                    append(stream, junk);
                    break;
                }
                default: {
                    // The flag 0x31 announces compressed data, but the payload is random, so this
                    // exercises failing decompression inside a correctly framed message.
                    Bytes z(rng() % 600);
                    for (auto& b : z) b = static_cast<uint8_t>(rng());
                    append(stream, frame(z, 0x31));
                }
            }
        }
        c.GetSocket()->FeedReceived(stream.data(), stream.size());
        while (c.GetSocket()->GetStatus() != CSocket::STATUS_NET_ERROR) {
            // ReadCmd can return false and still have used up bytes. Only when the size has not
            // changed either is there nothing more to do, and without this check the loop would
            // never end on a partial frame.
            unsigned before = c.GetSocket()->Size();
            if (c.ReadCmd()) c.OnServerProtocol();
            else if (c.GetSocket()->Size() == before) break;  // waiting for bytes that never come
        }
        // packets and statuses run in parallel, one entry each per delivery. A packet that failed
        // to unpack has to arrive empty, not half decoded.
        for (size_t i = 0; i < o.packets.size(); ++i)
            if (o.statuses[i] != EZeroUnpack::Ok) { EXPECT_TRUE(o.packets[i].empty()); }
    }
    engine::setLogToStderr(true);
}

TEST_F(ClientTest, MaximalLengthWordsAreRefused) {
    // The length word claims 65535 bytes and only two follow. The error must come from the length
    // alone, without waiting for the rest.
    serverSend(Bytes{0xFF, 0xFF, 0x31, 0x00});
    ASSERT_TRUE(pumpUntil([&] { return owner.errors > 0; }, [&] { pump(); }));
    EXPECT_TRUE(owner.packets.empty());
    EXPECT_EQ(client->GetSocket()->GetLastErr(), "Recv bad frame (65535)");
    EXPECT_TRUE(logs.contains("NetClient::ReadCmd frame too long (65535)"));
}

TEST_F(ClientTest, ServerStoppingMidFrameIsWaitedForThenReportedWhenItCloses) {
    Bytes f = frame(zeroPack(message(3, 1000)));
    serverSend(Bytes(f.begin(), f.begin() + 500));
    // About 60 ms of pumping with half a message buffered: each pump must deliver nothing, and the
    // silence must not count as an error.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(pump(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(owner.packets.empty());
    EXPECT_EQ(owner.errors, 0);
    ::close(server);
    // The descriptor is closed, and its number may be given out again, so it must not be used or
    // closed a second time.
    server = -1;
    ASSERT_TRUE(pumpUntil([&] { return owner.errors > 0; }, [&] { pump(); }));
    EXPECT_TRUE(owner.packets.empty());
    EXPECT_EQ(client->GetSocket()->GetLastErr(), "Recv disconnect");
}

TEST_F(ClientTest, OneByteAtATime) {
    Bytes stream;
    append(stream, frame(zeroPack(message(1, 40))));
    append(stream, compressedFrame(zeroPack(message(2, 400))));
    // A length word of zero is an empty frame. It yields neither a packet nor an error, which is
    // why three packets are expected from four frames.
    append(stream, Bytes{0, 0});
    append(stream, frame(zeroPack(message(3, 8))));
    // Pumping after each byte makes the client resume at every possible cut, even between the two
    // bytes of a length word.
    for (uint8_t b : stream) {
        serverSend(Bytes{b});
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        pump();
    }
    ASSERT_TRUE(pumpUntilPackets(3));
    EXPECT_EQ(owner.packets[0], message(1, 40));
    EXPECT_EQ(owner.packets[1], message(2, 400));
    EXPECT_EQ(owner.packets[2], message(3, 8));
    EXPECT_EQ(owner.errors, 0);
}
