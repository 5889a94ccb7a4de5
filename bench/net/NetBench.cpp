// Incoming packet path: cut frames, inflate the compressed ones, zero-unpack, deliver. Prints
// payload bytes per second of the native path (through a loopback connection and from memory)
// against zlib's uncompress alone on the same frames (the inflate every compressed frame needs
// anyway), all measured in this run: a warm-up pass of each, then five measurements taken in turn,
// the best of each kept. Goal: at least 0.8 of the baseline's rate on both paths.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "BenchTimer.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "net/NetClient.h"
#include "net/ZeroPack.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Keeps the totals the native runs are judged by: packets ends the loop in overLoopback, and bytes
// is checked in main against the sizes makeStream recorded before packing, so the two agree only
// if size is the unpacked length.
struct CountingOwner : INetClientScript {
    size_t packets = 0, bytes = 0;
    // The copy is capped at these 65536 bytes; a longer packet would still count in full in bytes.
    uint8_t sink[1 << 16];
    void OnServerProtocol(const uint8_t* data, size_t size, EZeroUnpack) override {
        ++packets;
        bytes += size;
        // a handler looks at its packet; touch it as the baseline's memcpy does
        std::memcpy(sink, data, size < sizeof sink ? size : sizeof sink);
    }
};

// Game-like traffic: mostly small sparse messages, some larger lists, the big ones compressed.
Bytes makeStream(size_t frames, std::vector<size_t>* payloadSizes) {
    std::mt19937 rng(5);
    Bytes stream;
    for (size_t i = 0; i < frames; ++i) {
        size_t n = (rng() % 10 < 8) ? 32 + rng() % 200 : 1000 + rng() % 6000;
        n = (n + 7) / 8 * 8;
        Bytes msg(n);
        for (auto& b : msg) b = (rng() % 3 == 0) ? 0 : static_cast<uint8_t>(rng() % 50 + 1);
        Bytes packed(sproto_pack_bound(n));
        packed.resize(static_cast<size_t>(
            sproto_pack(msg.data(), static_cast<int>(n), packed.data(), static_cast<int>(packed.size()))));
        uint8_t flag = 0x30;
        if (packed.size() > 1000) {
            uLongf z = compressBound(packed.size());
            Bytes c(z);
            compress(c.data(), &z, packed.data(), packed.size());
            c.resize(z);
            packed.swap(c);
            flag = 0x31;
        }
        size_t l = packed.size() + 1;
        stream.push_back(static_cast<uint8_t>(l >> 8));
        stream.push_back(static_cast<uint8_t>(l));
        stream.push_back(flag);
        stream.insert(stream.end(), packed.begin(), packed.end());
        payloadSizes->push_back(n);
    }
    return stream;
}

// zlib's uncompress alone on the same frames: the flagged ones inflated, nothing else done.
double uncompressBaseline(const Bytes& stream, int rounds) {
    static uint8_t out[1 << 16];
    // The volatile sum uses each inflated length, so the loop's result cannot be discarded as
    // unused.
    volatile uLongf keep = 0;
    benchtimer::Stopwatch watch;
    for (int r = 0; r < rounds; ++r) {
        for (size_t off = 0; off + 3 <= stream.size();) {
            size_t l = (static_cast<size_t>(stream[off]) << 8) | stream[off + 1];
            if (stream[off + 2] == 0x31) {
                // Must be set again for each frame, because uncompress overwrites it with the
                // inflated length.
                uLongf n = sizeof out;
                uncompress(out, &n, stream.data() + off + 3, static_cast<uLong>(l - 1));
                keep = keep + n;
            }
            off += 2 + l;
        }
    }
    return watch.seconds();
}

// Feeds the stream straight into the client's socket object, so the time covers cutting,
// inflating, unpacking and delivery without any kernel socket work.
double fromMemory(const Bytes& stream, int rounds, size_t* bytes) {
    CountingOwner owner;
    CNetClient client(&owner);
    benchtimer::Stopwatch watch;
    for (int r = 0; r < rounds; ++r) {
        size_t off = 0;
        while (off < stream.size()) {
            // FeedReceived may take less than it is offered; off moves by what it took, and the
            // inner loop delivers the finished packets before more is fed.
            off += client.GetSocket()->FeedReceived(stream.data() + off, stream.size() - off);
            while (client.ReadCmd()) client.OnServerProtocol();
        }
    }
    *bytes = owner.bytes;
    return watch.seconds();
}

// Runs both ends in this process: a writer thread sends the stream while the calling thread polls
// the client until every packet has been counted.
double overLoopback(const Bytes& stream, int rounds, size_t expectedPackets, size_t* bytes) {
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lfd, 4);
    // The bind used port 0, so the kernel chose a free port; this reads it back for the connect
    // below.
    getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);

    engine::Scheduler sched;
    CountingOwner owner;
    // Declared after owner and sched, whose addresses it is given, so it is destroyed before them.
    CNetClient client(&owner, &sched);
    client.GetSocket()->ConnectAsync("127.0.0.1", ntohs(a.sin_port), 5, nullptr);
    int server = accept(lfd, nullptr, nullptr);
    while (client.ProcessServerPacket() != 0) {}

    // Sending needs its own thread: a blocking send stops once the socket buffers are full, and
    // only the polling below empties them.
    std::thread writer([&] {
        for (int r = 0; r < rounds; ++r) {
            size_t off = 0;
            while (off < stream.size()) {
                // send may accept only part of the data, hence the loop on off; MSG_NOSIGNAL turns
                // a closed connection into an error return instead of a SIGPIPE that would end the
                // process.
                ssize_t n = send(server, stream.data() + off, stream.size() - off, MSG_NOSIGNAL);
                if (n <= 0) return;
                off += static_cast<size_t>(n);
            }
        }
    });
    benchtimer::Stopwatch watch;
    // With 4000 frames and 20 rounds this waits for 80000 packets; a negative result ends the wait
    // early, and the byte count then shows the shortfall in main.
    while (owner.packets < expectedPackets * static_cast<size_t>(rounds)) {
        if (client.ProcessServerPacket() < 0) break;
    }
    double t = watch.seconds();
    writer.join();
    close(server);
    close(lfd);
    *bytes = owner.bytes;
    return t;
}

}  // namespace

int main() {
    engine::setLogToStderr(false);
    std::vector<size_t> sizes;
    Bytes stream = makeStream(4000, &sizes);
    size_t payload = 0;
    for (size_t s : sizes) payload += s;
    const int rounds = 20;
    std::printf("stream: %zu frames, %zu wire bytes, %zu payload bytes per round, %d rounds\n", sizes.size(),
                stream.size(), payload, rounds);

    size_t memBytes = 0, netBytes = 0;
    // Warm-up: page in the buffers, the zlib tables and the loopback path.
    uncompressBaseline(stream, 2);
    fromMemory(stream, 2, &memBytes);
    overLoopback(stream, 2, sizes.size(), &netBytes);
    double base = 1e30, mem = 1e30, net = 1e30;
    for (int trial = 0; trial < 5; ++trial) {
        base = std::min(base, uncompressBaseline(stream, rounds));
        mem = std::min(mem, fromMemory(stream, rounds, &memBytes));
        net = std::min(net, overLoopback(stream, rounds, sizes.size(), &netBytes));
    }
    double total = static_cast<double>(payload) * rounds;
    auto mbps = [](double bytes, double s) { return bytes / s / 1e6; };
    std::printf("zlib uncompress alone      %10.1f MB/s of payload (the baseline)\n", mbps(total, base));
    std::printf("cut+inflate+unpack, memory %10.1f MB/s  ratio %.2f (goal >= 0.8)%s\n",
                mbps(static_cast<double>(memBytes), mem), base / mem * (static_cast<double>(memBytes) / total),
                memBytes == static_cast<size_t>(total) ? "" : "  [bytes differ]");
    std::printf("same over loopback         %10.1f MB/s  ratio %.2f (goal >= 0.8)%s\n",
                mbps(static_cast<double>(netBytes), net), base / net * (static_cast<double>(netBytes) / total),
                netBytes == static_cast<size_t>(total) ? "" : "  [bytes differ]");
    std::printf("packets/s to a Python handler: see enet_delivery_bench\n");
    return 0;
}
