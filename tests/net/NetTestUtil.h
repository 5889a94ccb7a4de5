// Loopback servers and pumping helpers for the network tests.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/Socket.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// The milliseconds are cut to 32 bits and wrap after about 49 days. Callers compare unsigned
// differences, which stay right across one wrap; comparing two values directly would not.
inline uint32_t nowMs() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A listening socket on the loopback interface with an ephemeral port.
struct Listener {
    int fd = -1;
    int port = 0;
    explicit Listener(int family = AF_INET, int backlog = 16) {
        fd = ::socket(family, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Large enough for either family. The port stays 0, which makes the kernel choose a free
        // one.
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        // A failed bind or listen, as on a machine without IPv6, leaves fd at -1, so a test can
        // ask ok() and skip.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, backlog) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        // Reads back the port the kernel chose. It arrives in network byte order.
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    // Closes only the listening socket. Descriptors returned by accept belong to the caller.
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
    bool ok() const { return fd >= 0; }
    // Accepts one connection within the time limit; -1 when none came.
    int accept(int timeoutMs = 3000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return -1;
        return ::accept(fd, nullptr, nullptr);
    }
};

// send may take only part of the data, so it is repeated from where it stopped. MSG_NOSIGNAL turns
// a closed peer into a false result instead of a SIGPIPE that would end the test program.
inline bool sendAll(int fd, const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until n bytes came, the peer closed, or the time limit passed.
inline Bytes recvSome(int fd, size_t n, int timeoutMs = 3000) {
    Bytes out;
    uint32_t start = nowMs();
    while (out.size() < n && nowMs() - start < static_cast<uint32_t>(timeoutMs)) {
        pollfd p{fd, POLLIN, 0};
        // Short waits of 20 ms let the loop look at the overall time limit again even when nothing
        // arrives.
        if (::poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[65536];
        // Never asks for more than is still missing, so bytes beyond n stay in the socket for the
        // next call.
        ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

// True when the peer closed its end within the time limit (a read sees the end of the stream).
inline bool peerClosed(int fd, int timeoutMs = 3000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    // Only a result of 0 means an orderly close. Pending data gives 1 and a reset gives -1, both
    // reported as not closed, and a data byte read here is lost to later reads.
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// A server frame: length word (flag + payload), flag, payload.
inline Bytes frame(const Bytes& payload, uint8_t flag = 0x30) {
    // The length counts the flag byte, high byte first: a payload of 1000 bytes gives 1001, or 03
    // E9. Two bytes limit the payload to 65534; a longer one would get a wrong length word.
    size_t l = payload.size() + 1;
    Bytes f = {static_cast<uint8_t>(l >> 8), static_cast<uint8_t>(l), flag};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

inline Bytes compressedFrame(const Bytes& payload) {
    // zlib takes n as the room available and sets it to the compressed size, to which the vector
    // is then cut.
    uLongf n = compressBound(payload.size());
    Bytes z(n);
    compress(z.data(), &n, payload.data(), payload.size());
    z.resize(n);
    return frame(z, 0x31);
}

// The two arguments must be different vectors, since inserting a vector's own range into itself is
// undefined.
inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Calls step until pred holds or the time limit passes.
inline bool pumpUntil(const std::function<bool()>& pred, const std::function<void()>& step, int timeoutMs = 3000) {
    uint32_t start = nowMs();
    // The condition is tested before the first step, so one that already holds returns at once
    // without pumping.
    while (!pred()) {
        if (nowMs() - start > static_cast<uint32_t>(timeoutMs)) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Held through a shared pointer by both the test and the callback, so the result can still be read
// after the socket has destroyed the callback.
struct Outcome {
    int calls = 0;
    bool success = false;
    std::string message;
};

struct RecordingCallback : INetConnectCallback {
    std::shared_ptr<Outcome> out;
    explicit RecordingCallback(std::shared_ptr<Outcome> o) : out(std::move(o)) {}
    void OnConnectDone(bool success, const std::string& message) override {
        // Counting the calls, instead of setting a flag, lets a test notice a second report.
        ++out->calls;
        out->success = success;
        out->message = message;
    }
};

}  // namespace nettest
