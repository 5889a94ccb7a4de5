// Socket: the client's one TCP connection to the game server, and the NET_ helpers.
//
// CSocket is a non-blocking IPv4/IPv6 stream socket with a send ring (frames queued during a
// frame, written in one send per frame) and a receive ring (filled by Process on the main thread,
// or by the optional receive thread). Connecting is asynchronous: ConnectAsync starts the attempt,
// Process polls it every frame, and a watcher scheduled every 0.1 s on the engine scheduler
// reports the outcome once through the connect callback.
//
// Usage (main thread):
//     CSocket* s = new CSocket(scheduler);          // count 1, owned by the client
//     s->ConnectAsync("127.0.0.1", 7000, 5, std::move(cb));
//     each frame: s->Process();  s->Send(msg, n);  s->Read(n, out);
//     s->release();                                 // deletes at once when the count was 1
//
// Status: 0 connected, 1 connecting, 2 idle, 3 connect failed, 4 closing (flush output, then
// close; unread input is dropped, and a peer that takes nothing holds it open at most
// kFlushWaitMs), 5 network error (socket already closed).
//
// Threads and locks: the receive thread runs only _Recv, which holds the send lock and then the
// receive lock; Read and Size take the receive lock. Everything else is main-thread only.
// Every wait has a zero timeout, except a flushing send, which waits for the peer in short steps
// and gives up (keeping the unsent bytes queued) after a bounded time.
//
// [SECTION] NET_ helpers
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/Ref.h"
#include "net/NetBuffer.h"

namespace engine {
class Scheduler;
}

// The connect outcome receiver. The script layer implements it around a script target (a weakly
// held object plus a method name, or a strongly held callable) and hands it to ConnectAsync; the
// socket owns it and deletes it when it is replaced, dropped or the socket dies (main thread, with
// the interpreter lock held, as every other socket call).
class INetConnectCallback {
public:
    virtual ~INetConnectCallback() = default;
    // success: the status was 0 when the watcher reported; message: the status message.
    virtual void OnConnectDone(bool success, const std::string& message) = 0;
};

class CSocket : public engine::Ref {
public:
    enum {
        STATUS_CONNECTED = 0,
        STATUS_CONNECTING = 1,
        STATUS_IDLE = 2,
        STATUS_CONNECT_FAILED = 3,
        STATUS_CLOSING = 4,
        STATUS_NET_ERROR = 5,
    };
    static constexpr int kKernelRecvBuffer = 40960;  // SO_RCVBUF
    static constexpr int kFlushWaitMs = 1000;        // longest a flushing send waits for the peer

    // The scheduler runs the connect watcher; null means the engine director's scheduler.
    explicit CSocket(engine::Scheduler* scheduler = nullptr);
    ~CSocket() override;

    // Deletes at once (not through the deletion queue) when this was the last reference.
    void release();

    void ConnectAsync(const std::string& host, int port, int timeoutSeconds,
                      std::unique_ptr<INetConnectCallback> callback);
    void Connect(const std::string& host, int port);
    void Disconnect();
    void _Disconnect(bool clearBuffers);
    void SetNetError();
    void SetNetError(const std::string& lastErr);  // with a last-error text

    int Send(const char* data, int length);        // length + 2, or 0 (nothing queued)
    uint8_t* Read(uint16_t length, uint8_t* out);  // exactly length bytes or null
    unsigned Size();                               // bytes in the receive buffer
    bool IsSent() const { return m_SendBuffer.Size() == 0; }
    unsigned PendingOutput() const { return m_SendBuffer.Size(); }

    int Process();
    bool StartRecvThread();
    void StopRecvThread();
    bool IsRecvThreadRunning() const { return m_bThreadAlive; }
    void IgnoreAllPacket();

    int GetStatus() const { return m_nStatus; }
    bool GetIsConnected() const { return m_nStatus == STATUS_CONNECTED; }
    bool GetIsConnecting() const { return m_bConnecting; }
    std::string GetLastErr();
    const std::string& GetStatusMessage() const { return m_sStatusMessage; }
    const std::string& GetHost() const { return m_sHost; }
    int GetPort() const { return m_nPort; }

    void WaitConnectDone(float dt);

    void SetRunning(bool running) { m_bRunning = running; }
    bool IsRunning() const { return m_bRunning; }
    void SetConnecting(bool connecting) { m_bConnecting = connecting; }
    void SetBigEndian(bool big) { m_bBigEndian = big; }
    void DropCallback() { m_pCallback.reset(); }

    // Changes whenever the receive buffer is emptied, so a reader can drop a half-read frame that
    // belonged to the previous stream.
    uint32_t GetRecvGeneration() const { return m_nRecvGeneration; }

    // Appends bytes to the receive buffer as if they had arrived (tools, fuzzing, benchmarks);
    // returns how many fitted.
    size_t FeedReceived(const void* bytes, size_t n);

private:
    void _Connecting();
    void _Send(bool flush);
    int _Recv();
    void _RecvAll();
    void _Close();
    void _ClearBuffers();
    void _FlushAndClose();
    void _ConnectFailed(const std::string& message, bool close);
    void RecvThreadMain();
    engine::Scheduler* Scheduler();

    std::atomic<bool> m_bRunning{true};
    bool m_bBigEndian = true;
    std::atomic<int> m_nStatus{STATUS_IDLE};
    int m_nSocket = -1;  // -1 when none
    std::thread m_RecvThread;
    std::atomic<bool> m_bStopRecv{false};
    std::atomic<bool> m_bThreadAlive{false};
    CSendBuffer m_SendBuffer;
    CNetBuffer m_RecvBuffer;
    std::unique_ptr<uint8_t[]> m_pSendStaging;  // one send's worth, the send buffer's capacity
    std::string m_sHost;
    int m_nPort = 0;
    int m_nTimeout = 0;
    uint32_t m_nConnectStart = 0;
    uint32_t m_nClosingStart = 0;  // when Disconnect asked to close
    std::string m_sStatusMessage;
    std::string m_sLastErr;
    std::mutex m_LastErrLock;
    std::recursive_mutex m_SendLock;
    std::recursive_mutex m_RecvLock;
    std::unique_ptr<INetConnectCallback> m_pCallback;
    std::atomic<bool> m_bConnecting{false};
    bool m_bWatcherScheduled = false;
    std::atomic<uint32_t> m_nRecvGeneration{0};
    engine::Scheduler* m_pScheduler;
    engine::Scheduler* m_pWatcherScheduler = nullptr;  // where the running watcher is scheduled
};

// ---------------------------------------------------------------------------------------------
// [SECTION] NET_ helpers
int NET_Initialize();            // nothing to do; 0
void NET_Shutdown();             // logs "Engine: net cleanup"
std::string NET_GetIPAddress();  // the host's Wi-Fi address ("" without a source)
std::string NET_GetMACAddress();
std::string NET_GetHostByName(const std::string& host, const std::string& service);
uint32_t NET_GetMilliseconds();  // wall clock, wrapping 32-bit milliseconds

// The platform layer plugs in what only it knows: where the device's Wi-Fi address comes from,
// and how to empty its cached local address (done when a client shuts down).
void NET_SetIPAddressSource(std::string (*source)());
void NET_SetLocalAddressReset(void (*reset)());
void NET_ResetLocalAddress();

// The scheduler a socket created without one uses: the one set here, else the director's.
void NET_SetDefaultScheduler(engine::Scheduler* scheduler);
engine::Scheduler* NET_GetDefaultScheduler();
