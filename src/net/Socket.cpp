// Socket: the client's one TCP connection to the game server, and the NET_ helpers; the interface
// and its contracts: Socket.h.
//
// [SECTION] helpers
// [SECTION] CSocket: connect
// [SECTION] CSocket: send and receive
// [SECTION] CSocket: receive thread and closing
// [SECTION] NET_ helpers
#include "net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] helpers
// ------------------------------------------------------------------------------------------------
namespace {

// The watcher is found again by this key together with the socket as target, so ConnectAsync,
// WaitConnectDone and the destructor must all use the same pair.
const char* const kWatcherKey = "WaitConnectDone";

// fmt must consume exactly one int. Text longer than 127 characters is cut, since snprintf keeps
// the last byte for the terminator.
std::string format(const char* fmt, int value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// Waits (zero timeout by default) for the given poll events; returns the events seen, 0 for
// none, -1 with errno set on failure. EINTR is retried.
int waitFor(int fd, short events, int timeoutMs = 0) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, timeoutMs);
        // Each retry starts the full timeout again, so a signal can lengthen a wait but never ends
        // it early.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // poll also reports POLLERR and POLLHUP when nobody asked for them, so a positive result
        // does not prove that a requested event occurred; callers test the bits.
        return r == 0 ? 0 : p.revents;
    }
}

// A cheap filter ahead of inet_pton, not a validation: "1.2.3" passes here and fails there. An
// empty string passes too, which is why Connect tests for it. An IPv6 address with hex letters
// such as "fe80::1" is rejected and goes through the resolver, which accepts numeric addresses as
// well.
bool isLiteralAddress(const std::string& host) {
    for (char c : host)
        if (c != '.' && c != ':' && (c < '0' || c > '9')) return false;
    return true;
}

std::string (*s_ipSource)() = nullptr;
void (*s_localAddressReset)() = nullptr;
engine::Scheduler* s_defaultScheduler = nullptr;

}  // namespace

// Only differences between two results are meaningful, taken in uint32_t so that the wrap cancels
// out: a start of 4294967000 and a later reading of 200 give 496 ms.
uint32_t NET_GetMilliseconds() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + tv.tv_usec / 1000);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] CSocket: connect
// ------------------------------------------------------------------------------------------------
CSocket::CSocket(engine::Scheduler* scheduler)
    : m_pSendStaging(new uint8_t[CSendBuffer::kCapacity]), m_pScheduler(scheduler) {}

// The receive thread is joined first because it uses the socket, the buffers and the locks that
// are about to go. The watcher must go as well, since its lambda holds a bare pointer to this
// object.
CSocket::~CSocket() {
    StopRecvThread();
    m_pCallback.reset();
    // Unscheduling goes to the scheduler remembered at scheduling time; Scheduler() could answer
    // with a different one by now if the default was changed.
    if (m_bWatcherScheduled && m_pWatcherScheduler) m_pWatcherScheduler->unschedule(kWatcherKey, this);
    _Close();
}

// Callers must treat the pointer as dead after this call unless they hold another reference.
// WaitConnectDone relies on that and makes it its last statement.
void CSocket::release() {
    if (getReferenceCount() == 1) {
        delete this;
        return;
    }
    engine::Ref::release();
}

// Resolved on each call rather than in the constructor, so a socket built before the default
// scheduler was set still finds it when connecting.
engine::Scheduler* CSocket::Scheduler() { return m_pScheduler ? m_pScheduler : NET_GetDefaultScheduler(); }

void CSocket::ConnectAsync(const std::string& host, int port, int timeoutSeconds,
                           std::unique_ptr<INetConnectCallback> callback) {
    m_pCallback = std::move(callback);
    m_nTimeout = timeoutSeconds;
    // Set before the watcher is scheduled and before Connect runs: WaitConnectDone takes false to
    // mean that the outcome is ready, and Connect may already clear it on an immediate success or
    // failure.
    m_bConnecting = true;
    m_sHost = host;
    m_nPort = port;
    // One watcher and one retain at a time: a second ConnectAsync before the first reported
    // reuses the scheduled watcher, which reports the latest attempt.
    if (!m_bWatcherScheduled) {
        engine::Scheduler* s = Scheduler();
        if (s) {
            m_pWatcherScheduler = s;
            s->schedule([this](float dt) { WaitConnectDone(dt); }, this, 0.1f, false, kWatcherKey);
            m_bWatcherScheduled = true;
            // Keeps the socket alive while the scheduled lambda refers to it, even if the owner
            // releases it meanwhile. The release at the end of WaitConnectDone is the counterpart,
            // so the two must stay paired.
            retain();
        } else {
            engine::log("CSocket: no scheduler, the connect outcome cannot be reported");
        }
    }
    // Taken before Connect, so the time spent on the name lookup counts towards the timeout.
    m_nConnectStart = NET_GetMilliseconds();
    Connect(host, port);
}

// Pass close as true once m_nSocket holds the descriptor, false for failures before that. Clearing
// m_bConnecting is what lets the watcher report, so status and message are set ahead of it.
void CSocket::_ConnectFailed(const std::string& message, bool close) {
    if (close) _Close();
    m_nStatus = STATUS_CONNECT_FAILED;
    m_sStatusMessage = message;
    m_bConnecting = false;
}

void CSocket::Connect(const std::string& host, int port) {
    _Disconnect(true);

    std::string address;
    in_addr a4;
    in6_addr a6;
    bool parses = isLiteralAddress(host) && !host.empty() &&
                  (host.find(':') != std::string::npos ? inet_pton(AF_INET6, host.c_str(), &a6) == 1
                                                       : inet_pton(AF_INET, host.c_str(), &a4) == 1);
    if (parses) {
        address = host;
    } else {
        address = NET_GetHostByName(host, std::to_string(port));
        if (address.empty()) {
            _ConnectFailed("gethostbyname failed", false);
            return;
        }
    }
    if (port < 0 || port > 65535) {
        _ConnectFailed(format("connect failed,error code:%d", EINVAL), false);
        return;
    }

    bool v6 = address.find(':') != std::string::npos;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        _ConnectFailed("create socket failed", false);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_SendLock);
        m_nSocket = fd;
    }

    int one = 1, rcvbuf = kKernelRecvBuffer;
    if (ioctl(fd, FIONBIO, &one) != 0) {
        _ConnectFailed("set FIONBIO failed", true);
        return;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) {
        _ConnectFailed("setsockopt: SO_KEEPALIVE failed", true);
        return;
    }
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        _ConnectFailed("setsockopt: TCP_NODELAY failed", true);
        return;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) {
        _ConnectFailed("setsockopt: SO_RCVBUF failed", true);
        return;
    }

    engine::log("start to connect:%s", address.c_str());
    sockaddr_storage ss;
    std::memset(&ss, 0, sizeof ss);
    socklen_t len;
    if (v6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &sa->sin6_addr);
        len = sizeof *sa;
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &sa->sin_addr);
        len = sizeof *sa;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) {
        m_nStatus = STATUS_CONNECTED;
        m_sStatusMessage = "connect success";
        m_bConnecting = false;
        return;
    }
    int err = errno;
    if (err == EAGAIN || err == EINPROGRESS) {
        m_nStatus = STATUS_CONNECTING;
        return;
    }
    _ConnectFailed(format("connect failed,error code:%d", err), true);
}

void CSocket::_Connecting() {
    if (m_nTimeout > 0 && NET_GetMilliseconds() - m_nConnectStart > static_cast<uint32_t>(m_nTimeout) * 1000u) {
        _Close();
        m_nStatus = STATUS_CONNECT_FAILED;
        engine::log("connect timeout");
        m_sStatusMessage = "connect timeout";
        m_nConnectStart = NET_GetMilliseconds();
        m_bConnecting = false;
        m_nTimeout = 0;
        return;
    }
    int ev = waitFor(m_nSocket, POLLOUT | POLLPRI);
    if (ev < 0) {
        _ConnectFailed("connect.select < 0", true);
        return;
    }
    if (ev == 0) {
        usleep(1000);
        return;
    }
    // A refused or failed attempt also shows as writable on this platform, so the pending
    // error decides in both cases.
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (getsockopt(m_nSocket, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) {
        engine::log("connect.getsockopt error");
        _ConnectFailed("connect.getsockopt error", true);
        return;
    }
    if (soerr != 0) {
        std::string msg = format("connect.getsockopt errcode=%d", soerr);
        engine::log("%s", msg.c_str());
        _ConnectFailed(msg, true);
        return;
    }
    if (ev & POLLOUT) {
        m_nStatus = STATUS_CONNECTED;
        m_sStatusMessage = "connect success";
        m_bConnecting = false;
    }
}

void CSocket::WaitConnectDone(float) {
    if (m_bConnecting) return;
    if (m_pWatcherScheduler) m_pWatcherScheduler->unschedule(kWatcherKey, this);
    m_bWatcherScheduled = false;
    if (m_bRunning && m_pCallback) {
        engine::log("DONE: %s", m_sStatusMessage.c_str());
        // The callback may start a new attempt (and replace itself): keep it alive for the call.
        std::unique_ptr<INetConnectCallback> cb = std::move(m_pCallback);
        cb->OnConnectDone(m_nStatus == STATUS_CONNECTED, m_sStatusMessage);
        if (!m_pCallback) m_pCallback = std::move(cb);
    }
    release();  // the retain taken by ConnectAsync; may delete this
}

// ------------------------------------------------------------------------------------------------
// [SECTION] CSocket: send and receive
// ------------------------------------------------------------------------------------------------
int CSocket::Send(const char* data, int length) {
    // A length word holds 16 bits; a longer message would corrupt the stream.
    if (length < 0 || length > 0xFFFF || (length > 0 && !data)) return 0;
    // Header and body are reserved in one step, so a frame that does not fit leaves nothing
    // half-written in the queue. The bytes reach the network later, when Process calls _Send.
    uint8_t* at = m_SendBuffer.Write(static_cast<uint32_t>(length) + 2);
    if (!at) return 0;
    // The length word excludes itself. A body of 300 bytes (0x012C) is announced as 01 2C in
    // big-endian order and as 2C 01 otherwise.
    if (m_bBigEndian) {
        at[0] = static_cast<uint8_t>(length >> 8);
        at[1] = static_cast<uint8_t>(length);
    } else {
        at[0] = static_cast<uint8_t>(length);
        at[1] = static_cast<uint8_t>(length >> 8);
    }
    if (length) std::memcpy(at + 2, data, static_cast<size_t>(length));
    // An empty message still queues its two header bytes and returns 2, so a result of 0 can only
    // mean that nothing was queued.
    return length + 2;
}

uint8_t* CSocket::Read(uint16_t length, uint8_t* out) {
    std::lock_guard<std::recursive_mutex> lock(m_RecvLock);
    return m_RecvBuffer.Read(length, out);
}

unsigned CSocket::Size() {
    std::lock_guard<std::recursive_mutex> lock(m_RecvLock);
    return m_RecvBuffer.Size();
}

// Needs no open socket. Copying stops when the buffer has no room, so the result can be smaller
// than n and the caller keeps the rest.
size_t CSocket::FeedReceived(const void* bytes, size_t n) {
    std::lock_guard<std::recursive_mutex> lock(m_RecvLock);
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < n) {
        uint32_t room = m_RecvBuffer.WriteCapability();
        if (room == 0) break;
        // With n = 100 and room for 60, the first round takes 60; the next takes the remaining 40
        // or whatever room is then reported.
        uint32_t take = static_cast<uint32_t>(n - done < room ? n - done : room);
        uint8_t* at = m_RecvBuffer.Write(take);
        if (!at) break;
        std::memcpy(at, src + done, take);
        done += take;
    }
    return done;
}

// _Send and _Recv call this while already holding m_SendLock, which therefore has to be recursive.
// The receive buffer is left alone, so bytes that arrived before the error can still be read.
void CSocket::SetNetError() {
    std::lock_guard<std::recursive_mutex> lock(m_SendLock);
    _Close();
    m_nStatus = STATUS_NET_ERROR;
}

void CSocket::SetNetError(const std::string& lastErr) {
    {
        // The text is stored before the status changes, so whoever sees STATUS_NET_ERROR already
        // finds its reason.
        std::lock_guard<std::mutex> lock(m_LastErrLock);
        m_sLastErr = lastErr;
    }
    SetNetError();
}

// Hands the text over and empties the stored copy: a second call returns an empty string until
// another error is recorded.
std::string CSocket::GetLastErr() {
    std::lock_guard<std::mutex> lock(m_LastErrLock);
    std::string s;
    s.swap(m_sLastErr);
    return s;
}

void CSocket::_Send(bool flush) {
    std::lock_guard<std::recursive_mutex> lock(m_SendLock);
    uint32_t total = m_SendBuffer.Size();
    if (total == 0 || m_nSocket < 0) return;
    // A flush (closing, dropping input) waits a little for a peer that is momentarily full.
    int ev = waitFor(m_nSocket, POLLOUT, flush ? kFlushWaitMs : 0);
    if (ev < 0) {
        if (errno == EAGAIN) return;
        // Saved first, because logging may overwrite errno.
        int err = errno;
        engine::log("Socket::Send select error (%d)", err);
        SetNetError(format("Send error (%d)", err));
        return;
    }
    // POLLERR and POLLHUP continue to send, which then returns the actual error. With none of
    // these bits set the output stays queued for a later call.
    if (!(ev & (POLLOUT | POLLERR | POLLHUP))) return;

    uint8_t* staging = m_pSendStaging.get();
    // The queue is copied out and emptied, and whatever is not accepted goes back at the end. The
    // staging block has the send buffer's full capacity, so total always fits. The error returns
    // below do not put anything back, as the connection is closed by then.
    m_SendBuffer.Read(total, staging);
    m_SendBuffer.Init();

    uint32_t sent = 0;
    uint32_t waitedMs = 0;
    while (sent < total) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would by default end the process.
        ssize_t n = ::send(m_nSocket, staging + sent, total - sent, MSG_NOSIGNAL);
        if (n == 0) {
            engine::log("Socket::Send disconnect");
            SetNetError("Send disconnect");
            return;
        }
        if (n < 0) {
            int err = errno;
            if (err == EINTR) continue;
            if (err == EAGAIN || err == EWOULDBLOCK) {
                // The peer's window is full. Without flush the rest waits for the next frame; a
                // flush waits for room, but not forever: a peer that never reads must not hang
                // the main thread, and what is left stays queued.
                if (!flush || waitedMs >= static_cast<uint32_t>(kFlushWaitMs)) break;
                waitFor(m_nSocket, POLLOUT, 10);
                // Every step counts as a full 10 ms even if the poll returned sooner, so 100
                // refusals reach the 1000 ms bound.
                waitedMs += 10;
                continue;
            }
            engine::log("Socket::Send error (%d)", err);
            SetNetError(format("Send error (%d)", err));
            return;
        }
        sent += static_cast<uint32_t>(n);
        // A normal frame makes one successful send. If it takes 3000 of 5000 bytes, the other 2000
        // are saved for the next frame; a flush keeps looping instead.
        if (!flush) break;
    }
    if (sent < total) m_SendBuffer.Save(staging + sent, total - sent);
}

int CSocket::_Recv() {
    std::lock_guard<std::recursive_mutex> sendLock(m_SendLock);
    std::lock_guard<std::recursive_mutex> recvLock(m_RecvLock);
    if (m_nSocket < 0) return -1;

    int ev = waitFor(m_nSocket, POLLIN | POLLPRI);
    if (ev < 0) {
        int err = errno;
        if (err == EAGAIN) return 0;
        engine::log("Socket::Recv error (%d)", err);
        SetNetError(format("Recv error (%d)", err));
        return 1;
    }
    if (ev == 0) return 0;

    if (ev & (POLLIN | POLLHUP)) {
        uint32_t room = m_RecvBuffer.WriteCapability();
        if (room == 0) return 0;  // full: the bytes wait in the kernel until the client reads
        uint8_t* at = m_RecvBuffer.Write(room);
        if (!at) {
            engine::log("Socket::Recv buffer is nullptr");
            return 1;
        }
        ssize_t n = ::recv(m_nSocket, at, room, 0);
        if (n > 0) {
            m_RecvBuffer.UnWrite(room - static_cast<uint32_t>(n));
            return 0;
        }
        m_RecvBuffer.UnWrite(room);
        if (n == 0) {
            engine::log("Socket::Recv disconnect");
            SetNetError("Recv disconnect");
            return -1;
        }
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return 0;
        engine::log("Socket::Recv error (%d)", err);
        SetNetError(format("Recv error (%d)", err));
        return 1;
    }

    // exceptional only
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (getsockopt(m_nSocket, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) {
        engine::log("Socket::Recv getsockopt error1");
        SetNetError("Recv error1");
        return 1;
    }
    if (soerr != 0) {
        engine::log("Socket::Recv getsockopt error2 (%d)", soerr);
        SetNetError(format("Recv error2 (%d)", soerr));
        return 1;
    }
    return 0;
}

// Reads from the kernel and throws the bytes away; m_RecvBuffer and the status stay as they are.
// If nothing is waiting it looks once more after a millisecond.
void CSocket::_RecvAll() {
    std::lock_guard<std::recursive_mutex> lock(m_SendLock);
    if (m_nSocket < 0) return;
    for (int tries = 0; tries < 2; ++tries) {
        int ev = waitFor(m_nSocket, POLLIN);
        if (ev > 0 && (ev & POLLIN)) {
            uint8_t piece[1024];
            for (;;) {
                // Ends when recv returns 0 (peer closed) or an error, normally EAGAIN once the
                // kernel's queue is empty.
                ssize_t n = ::recv(m_nSocket, piece, sizeof piece, 0);
                if (n > 0) continue;
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            return;
        }
        if (tries == 0) usleep(1000);
    }
}

int CSocket::Process() {
    switch (m_nStatus.load()) {
        case STATUS_CONNECTING:
            _Connecting();
            break;
        case STATUS_CONNECTED: {
            {
                std::lock_guard<std::recursive_mutex> lock(m_SendLock);
                _Send(false);
            }
            if (!m_bThreadAlive && m_nStatus == STATUS_CONNECTED) _Recv();
            break;
        }
        case STATUS_CLOSING:
            _FlushAndClose();
            break;
        default:
            break;
    }
    return m_nStatus;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] CSocket: receive thread and closing
// ------------------------------------------------------------------------------------------------
void CSocket::RecvThreadMain() {
    while (m_bRunning && !m_bStopRecv) {
        int r = _Recv();
        if (r == -1) break;
        // 0 is returned after a successful read too, so the thread reads at most once per 7 ms and
        // leaves the locks free in between.
        if (r == 0 && !m_bStopRecv) usleep(7000);
    }
    // Hands reading back to Process and tells StartRecvThread that the old thread only needs
    // joining.
    m_bThreadAlive = false;
}

bool CSocket::StartRecvThread() {
    if (m_RecvThread.joinable()) {
        if (m_bThreadAlive) return true;
        m_RecvThread.join();  // it ended by itself (socket gone); start a fresh one
    }
    m_bStopRecv = false;
    m_bThreadAlive = true;
    try {
        m_RecvThread = std::thread(&CSocket::RecvThreadMain, this);
    } catch (...) {
        m_bThreadAlive = false;
        return false;
    }
    return true;
}

// Waits for the current _Recv and its pause to finish. Never call it with m_SendLock or m_RecvLock
// held: the thread may be waiting for that lock, and the join would not return.
void CSocket::StopRecvThread() {
    if (!m_RecvThread.joinable()) return;
    m_bStopRecv = true;
    m_RecvThread.join();
    m_RecvThread = std::thread();
    m_bThreadAlive = false;
}

// Does nothing when no socket is open, so cleanup paths may overlap. The status is the caller's to
// set.
void CSocket::_Close() {
    std::lock_guard<std::recursive_mutex> lock(m_SendLock);
    if (m_nSocket < 0) return;
    while (::close(m_nSocket) != 0 && errno == EINTR) {}
    m_nSocket = -1;
}

// Empties queued output as well as input. The lock is for the receive buffer, which the receive
// thread fills.
void CSocket::_ClearBuffers() {
    std::lock_guard<std::recursive_mutex> lock(m_RecvLock);
    m_SendBuffer.Init();
    m_RecvBuffer.Init();
    ++m_nRecvGeneration;
}

// Closes at once without flushing, unlike Disconnect, which only starts an orderly close.
void CSocket::_Disconnect(bool clearBuffers) {
    _Close();
    if (clearBuffers) _ClearBuffers();
    m_nStatus = STATUS_IDLE;
}

// After a failure only the buffers remain to be cleared, and the socket is idle immediately.
// Otherwise it merely enters STATUS_CLOSING, and Process has to keep running to flush and close. A
// repeated call while closing starts the time bound again.
void CSocket::Disconnect() {
    StopRecvThread();
    int s = m_nStatus;
    if (s == STATUS_CONNECT_FAILED || s == STATUS_NET_ERROR) {
        _ClearBuffers();
        m_nStatus = STATUS_IDLE;
    } else if (s != STATUS_IDLE) {
        if (m_bConnecting) {
            // The attempt is abandoned: let the watcher report it (and drop its retain) instead
            // of waiting for an outcome that will never come.
            m_bConnecting = false;
            m_sStatusMessage = "connect cancelled";
        }
        m_nStatus = STATUS_CLOSING;
        m_nClosingStart = NET_GetMilliseconds();
    }
}

// The connection stays open: pending output is flushed and input waiting in the kernel is
// discarded. Bytes already in m_RecvBuffer remain.
void CSocket::IgnoreAllPacket() {
    StopRecvThread();
    int s = m_nStatus;
    if (s == STATUS_CONNECTED) {
        _Send(true);
        _RecvAll();
    } else if (s == STATUS_CLOSING) {
        _FlushAndClose();
    }
}

// Nobody reads input after a disconnect (the client delivers only while connected), so waiting
// for it to drain would keep the socket open for ever. Output still goes out: a peer that is
// momentarily full gets further frames' flushes until the bound has passed since Disconnect.
void CSocket::_FlushAndClose() {
    StopRecvThread();
    if (!IsSent()) _Send(true);
    if (m_nStatus != STATUS_CLOSING) return;  // the flush failed: a network error
    if (IsSent() || NET_GetMilliseconds() - m_nClosingStart >= static_cast<uint32_t>(kFlushWaitMs)) _Disconnect(true);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] NET_ helpers
// ------------------------------------------------------------------------------------------------
int NET_Initialize() { return 0; }

void NET_Shutdown() { engine::log("Engine: net cleanup"); }

void NET_SetIPAddressSource(std::string (*source)()) { s_ipSource = source; }
void NET_SetLocalAddressReset(void (*reset)()) { s_localAddressReset = reset; }
void NET_ResetLocalAddress() {
    if (s_localAddressReset) s_localAddressReset();
}
std::string NET_GetIPAddress() { return s_ipSource ? s_ipSource() : std::string(); }

// The pointer is stored without a retain, so the scheduler must outlive its use here. Null
// restores the fallback to the director's.
void NET_SetDefaultScheduler(engine::Scheduler* scheduler) { s_defaultScheduler = scheduler; }

engine::Scheduler* NET_GetDefaultScheduler() {
    if (s_defaultScheduler) return s_defaultScheduler;
    // The director is the engine's; a socket never creates one.
    return engine::Director::hasInstance() ? engine::Director::getInstance()->getScheduler() : nullptr;
}

// Returns the first IPv4 address if there is one, otherwise the first IPv6 address, and an empty
// string when the lookup fails. It blocks until the resolver answers.
std::string NET_GetHostByName(const std::string& host, const std::string& service) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Restricting the socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const char* svc = service.empty() ? "http" : service.c_str();
    if (host.empty() || getaddrinfo(host.c_str(), svc, &hints, &res) != 0 || !res) return std::string();
    char text[INET6_ADDRSTRLEN] = {0};
    std::string v4, v6;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && v4.empty()) {
            auto* sa = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
            if (inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) v4 = text;
        } else if (ai->ai_family == AF_INET6 && v6.empty()) {
            auto* sa = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
            if (inet_ntop(AF_INET6, &sa->sin6_addr, text, sizeof text)) v6 = text;
        }
    }
    freeaddrinfo(res);
    return !v4.empty() ? v4 : v6;
}

std::string NET_GetMACAddress() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        engine::log("GetMAC.socket failed");
        return std::string();
    }
    char area[1024];
    ifconf ifc;
    ifc.ifc_len = sizeof area;
    ifc.ifc_buf = area;
    if (ioctl(fd, SIOCGIFCONF, &ifc) != 0) {
        engine::log("GetMAC.ioctl failed");
        close(fd);
        return std::string();
    }
    std::string result;
    int count = ifc.ifc_len / static_cast<int>(sizeof(ifreq));
    for (int i = 0; i < count; ++i) {
        ifreq req;
        std::memcpy(&req, area + i * sizeof(ifreq), sizeof req);
        result.clear();  // only the last interface of the list answers
        if (ioctl(fd, SIOCGIFHWADDR, &req) == 0 && (req.ifr_hwaddr.sa_family & 9) == 1) {
            const unsigned char* m = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
            char buf[13];
            std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x%02x%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
            result = buf;
        }
    }
    close(fd);
    return result;
}
