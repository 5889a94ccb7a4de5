// HttpClient: the engine's HTTP client (libcurl). Transfers run on one worker thread; every
// completion is handed to the main thread through the scheduler's perform-on-main-thread queue.
//
// Use (main thread):
//   auto* req = new engine::network::HttpRequest();
//   req->setUrl("https://example.org/api");
//   req->setRequestType(engine::network::HttpRequest::Type::POST);
//   req->setHeaders({"Content-Type: application/json"});
//   req->setRequestData(body.data(), body.size());
//   req->setTag("save");
//   req->setResponseCallback([](engine::network::HttpClient* c, engine::network::HttpResponse* r) {
//       if (r->isSucceed() && r->getResponseCode() == 200) use(r->getResponseData());
//       else log(r->getErrorBuffer());
//   });
//   engine::network::HttpClient::getInstance()->send(req);   // the client retains it
//   req->release();
//
// Delivery: the callback runs on the main thread at a later scheduler update, exactly once per
// request that was not cancelled, with a response that says whether the transfer completed
// (isSucceed: an answer was received in full, whatever its HTTP code), the HTTP code, the body,
// the header lines and, on failure, curl's error text (or "response larger than N bytes").
//
// Lanes: send() queues: those requests run one after another, in order. sendImmediate() starts
// at once, alongside everything else. Both lanes share the worker thread (curl's multi interface).
//
// Settings (client-wide, read when a request is sent): connect time-out and read time-out (the
// whole transfer, in seconds, 60 each), the largest response body taken (16 MiB; a request may
// ask for less), and the CA bundle used to verify servers. TLS peers and host names are always
// verified; only http and https are spoken, also across redirects (at most 5), so a URL that
// came from outside cannot reach local files or other protocols.
//
// Cancellation: destroyInstance() (the director's end path calls it) aborts every transfer,
// drops every queued request and every completion not yet delivered: no callback runs after it.
// A client made afterwards is a new instance; completions of the old one never reach it.
//
// Threads: the client and its requests belong to the main thread; the worker only sees copies.
// Dependencies: libcurl, engine base (Ref, Director, Scheduler).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Ref.h"

namespace engine {
class Scheduler;
}

namespace engine::network {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST, PUT, DELETE, UNKNOWN };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    HttpRequest() = default;

    void setRequestType(Type type) { m_type = type; }
    Type getRequestType() const { return m_type; }
    void setUrl(const std::string& url) { m_url = url; }
    const std::string& getUrl() const { return m_url; }
    void setRequestData(const char* data, size_t length) { m_data.assign(data, data + length); }
    const std::vector<char>& getRequestData() const { return m_data; }
    void setHeaders(const std::vector<std::string>& headers) { m_headers = headers; }
    const std::vector<std::string>& getHeaders() const { return m_headers; }
    void setTag(const std::string& tag) { m_tag = tag; }
    const std::string& getTag() const { return m_tag; }
    void setResponseCallback(Callback cb) { m_callback = std::move(cb); }
    const Callback& getCallback() const { return m_callback; }
    // A bound below the client's for this request's body (0: the client's).
    void setMaxResponseSize(size_t bytes) { m_maxResponse = bytes; }
    size_t getMaxResponseSize() const { return m_maxResponse; }

private:
    Type m_type = Type::GET;
    std::string m_url;
    std::vector<char> m_data;
    std::vector<std::string> m_headers;
    std::string m_tag;
    Callback m_callback;
    size_t m_maxResponse = 0;
};

class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request);  // retains the request
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return m_request; }
    bool isSucceed() const { return m_succeed; }
    long getResponseCode() const { return m_code; }
    const std::vector<char>& getResponseData() const { return m_data; }
    const std::vector<char>& getResponseHeader() const { return m_header; }
    const std::string& getErrorBuffer() const { return m_error; }

private:
    friend class HttpClient;
    HttpRequest* m_request;
    bool m_succeed = false;
    long m_code = 0;
    std::vector<char> m_data;
    std::vector<char> m_header;
    std::string m_error;
};

class HttpClient {
public:
    static constexpr size_t kDefaultMaxResponse = 16u << 20;

    static HttpClient* getInstance();  // made on first use (main thread; needs the director)
    static void destroyInstance();     // cancels everything; see above
    static bool hasInstance();

    void send(HttpRequest* request);
    void sendImmediate(HttpRequest* request);

    void setTimeoutForConnect(int seconds) { m_connectTimeout = seconds; }
    int getTimeoutForConnect() const { return m_connectTimeout; }
    void setTimeoutForRead(int seconds) { m_readTimeout = seconds; }
    int getTimeoutForRead() const { return m_readTimeout; }
    void setMaxResponseSize(size_t bytes) { m_maxResponse = bytes; }
    size_t getMaxResponseSize() const { return m_maxResponse; }
    // PEM file of the certificate authorities servers are checked against; "" is the system's.
    void setSSLVerification(const std::string& caFile) { m_caFile = caFile; }
    const std::string& getSSLVerification() const { return m_caFile; }

    // Requests sent and not yet delivered (queued, running or waiting for the main thread).
    size_t getPendingCount() const { return m_pending; }

    struct Transfer;  // one request's copy for the worker (HttpClient.cpp)

private:
    HttpClient();
    ~HttpClient();
    void enqueue(HttpRequest* request, bool immediate);
    void workerLoop();
    void handOver(std::vector<std::shared_ptr<Transfer>>& done);
    void deliver(const std::shared_ptr<Transfer>& t);

    Scheduler* m_scheduler = nullptr;            // retained: where completions go
    std::shared_ptr<std::atomic<bool>> m_alive;  // false once destroyed: late completions drop
    int m_connectTimeout = 60, m_readTimeout = 60;
    size_t m_maxResponse = kDefaultMaxResponse;
    std::string m_caFile;
    size_t m_pending = 0;  // main thread only

    std::mutex m_mutex;                                  // guards the lists and the flags below
    std::deque<std::shared_ptr<Transfer>> m_queued;      // the send() lane, in order
    std::vector<std::shared_ptr<Transfer>> m_immediate;  // waiting to be started
    std::vector<std::shared_ptr<Transfer>> m_left;       // handed back by the worker at the end
    bool m_quit = false;
    // The worker's last look found the send() lane empty and nothing of it running, so it may
    // sleep until woken; while the lane is busy it takes the next request by itself.
    bool m_queuedIdle = true;
    void* m_multi = nullptr;  // CURLM*, the worker's
    std::thread m_worker;
};

}  // namespace engine::network
