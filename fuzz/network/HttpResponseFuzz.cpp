// The engine's HTTP client against any answer: a local listener sends the input as the raw
// response (status line, headers, chunked or not, cut anywhere) to every connection of one GET
// (a redirect opens another), and the completion must arrive on the main thread with a success
// flag, a code and a body within the bound. The listener is also the client's proxy, so a
// redirect to any other host still lands here and nothing leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"

using namespace engine;
using namespace engine::network;

namespace {
int g_listener = -1;
int g_port = 0;

bool listenOnce() {
    if (g_listener >= 0) return true;
    g_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (g_listener < 0 || bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(g_listener, 4) != 0 || getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    g_port = ntohs(a.sin_port);
    std::string proxy = "http://127.0.0.1:" + std::to_string(g_port);
    for (const char* v : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
        setenv(v, proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setLogToStderr(false);
    HttpClient* c = HttpClient::getInstance();
    c->setTimeoutForConnect(2);
    c->setTimeoutForRead(2);
    c->setMaxResponseSize(1 << 16);
    return true;
}

// Reads one request head, answers with `raw` and closes.
void answer(int s, const std::string& raw) {
    timeval tv{1, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    size_t off = 0;
    while (off < raw.size()) {
        ssize_t n = send(s, raw.data() + off, raw.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(s);
}

// Answers every connection until `stop`: a redirect's second connection must not wait for the
// next input (it would time out there and leave that input's own connection waiting in turn).
void serve(std::string raw, const std::atomic<bool>* stop) {
    while (!stop->load()) {
        pollfd p{g_listener, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;
        int s = accept(g_listener, nullptr, nullptr);
        if (s >= 0) answer(s, raw);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!listenOnce()) return 0;
    std::atomic<bool> stop{false};
    std::thread server(serve, std::string(reinterpret_cast<const char*>(data), size), &stop);
    bool done = false;
    auto* req = new HttpRequest();
    req->setUrl("http://127.0.0.1:" + std::to_string(g_port) + "/fuzz");
    req->setResponseCallback([&done](HttpClient*, HttpResponse* r) {
        if (r->getResponseData().size() > (1u << 16)) std::abort();  // the bound held
        done = true;
    });
    HttpClient::getInstance()->sendImmediate(req);
    req->release();
    Scheduler* sched = Director::getInstance()->getScheduler();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until) {
        sched->update(0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    server.join();
    if (!done) std::abort();  // every request is answered, one way or another
    return 0;
}
