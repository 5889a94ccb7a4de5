// The engine's HTTP client against any answer: a local listener sends the input as the raw
// response (status line, headers, chunked or not, cut anywhere) to one GET, and the completion
// must arrive on the main thread with a success flag, a code and a body within the bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    setLogToStderr(false);
    HttpClient* c = HttpClient::getInstance();
    c->setTimeoutForConnect(2);
    c->setTimeoutForRead(2);
    c->setMaxResponseSize(1 << 16);
    return true;
}

// Accepts one connection, reads the request head, answers with `raw` and closes.
void serve(std::string raw) {
    int s = accept(g_listener, nullptr, nullptr);
    if (s < 0) return;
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!listenOnce()) return 0;
    std::thread server(serve, std::string(reinterpret_cast<const char*>(data), size));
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
    server.join();
    if (!done) std::abort();  // every request is answered, one way or another
    return 0;
}
