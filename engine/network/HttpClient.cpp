// HttpClient: libcurl's multi interface on one worker thread, completions on the main thread.
//
// [SECTION] requests and responses
// [SECTION] one transfer
// [SECTION] the client
// [SECTION] the worker
#include "network/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "base/Director.h"
#include "base/Scheduler.h"

namespace engine::network {

namespace {
HttpClient* s_client = nullptr;
// Process-wide rather than per client: a client made after destroyInstance() must not run curl's
// global initialisation again.
std::once_flag s_curlInit;
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] requests and responses

HttpResponse::HttpResponse(HttpRequest* request) : m_request(request) { safeRetain(m_request); }
// Pairs with the retain in the constructor, so getHttpRequest() stays valid for as long as the
// response lives.
HttpResponse::~HttpResponse() { safeRelease(m_request); }

// ---------------------------------------------------------------------------------------------
// [SECTION] one transfer

// What the worker needs of a request, copied on the main thread when it is sent, and what it
// learns. The Refs are retained for the transfer and released when it dies, which is always on
// the main thread: after delivery, with the scheduler's queue, or at destroyInstance.
struct HttpClient::Transfer {
    HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    long connectTimeout = 60, readTimeout = 60;
    size_t maxResponse = 0;
    std::string caFile;

    // the worker's
    CURL* easy = nullptr;
    // curl keeps only a pointer to this list, so it has to outlive the easy handle's use of it.
    curl_slist* headerList = nullptr;
    // Filled by the callbacks on the worker, then swapped into the response by deliver() on the
    // main thread. The hand-over through the scheduler's queue means the two threads do not use
    // them at the same time.
    std::vector<char> data, header;
    // Set when onBody() stops the transfer itself, which lets finish() tell that case from other
    // write errors.
    bool tooLarge = false;
    // curl writes into this array through a raw pointer, one reason a Transfer must stay at one
    // address; it is held by shared_ptr and never copied.
    char error[CURL_ERROR_SIZE] = {};
    bool succeed = false;
    long code = 0;
    std::string errorText;

    ~Transfer() {
        closeHandle();
        safeRelease(response);
        safeRelease(request);
    }
    // May be called repeatedly, as both pointers are nulled: finish() or the worker's exit closes
    // the handle, and the destructor calls this again. The easy handle goes first because it still
    // refers to the header list.
    void closeHandle() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        if (headerList) curl_slist_free_all(headerList);
        headerList = nullptr;
    }

    static size_t onBody(char* p, size_t size, size_t n, void* self) {
        auto* t = static_cast<Transfer*>(self);
        size_t bytes = size * n;
        if (t->data.size() + bytes > t->maxResponse) {
            t->tooLarge = true;
            return 0;  // curl stops with a write error
        }
        t->data.insert(t->data.end(), p, p + bytes);
        return bytes;
    }
    static size_t onHeader(char* p, size_t size, size_t n, void* self) {
        auto* t = static_cast<Transfer*>(self);
        size_t bytes = size * n;
        if (t->header.size() + bytes <= 1u << 20) t->header.insert(t->header.end(), p, p + bytes);
        return bytes;
    }

    // Builds the easy handle on the worker from the copied fields. It returns false when curl
    // gives no handle or the type is UNKNOWN; the caller then closes whatever was set up so far.
    bool open() {
        easy = curl_easy_init();
        if (!easy) return false;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        // Keeps curl from using signals for time-outs, which would be unsuitable in a process with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        // Zero or negative settings are passed as 0, which curl reads differently for the two
        // options: its built-in default for connecting, and no limit for the whole transfer.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectTimeout > 0 ? connectTimeout : 0L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, readTimeout > 0 ? readTimeout : 0L);
        // Lets curl refuse early when the server announces too large a size; onBody() covers
        // answers whose size is not known beforehand.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxResponse));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        for (const std::string& h : headers) headerList = curl_slist_append(headerList, h.c_str());
        if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        switch (type) {
            case HttpRequest::Type::GET:
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
                break;
            case HttpRequest::Type::POST:
            case HttpRequest::Type::PUT:
                // POSTFIELDS is not copied by curl, so body must stay untouched until the handle
                // is closed. The size is given explicitly because the body may contain zero bytes,
                // at which curl would otherwise stop measuring.
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                // A PUT is set up as a POST with the method name replaced, so both take the body
                // from memory in the same way.
                if (type == HttpRequest::Type::PUT) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
                break;
            // Only the method name changes here; request data set on a DELETE is not sent.
            case HttpRequest::Type::DELETE:
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
            case HttpRequest::Type::UNKNOWN:
                return false;
        }
        return true;
    }

    // Turns curl's result into the fields deliver() copies. The response code must be read before
    // closeHandle(), and it stays 0 when no answer arrived.
    void finish(CURLcode rc) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        succeed = rc == CURLE_OK;
        // The bound can be hit in two ways: onBody() refused a chunk, or curl rejected the
        // announced size. Either way the partial body is discarded; after other failures, whatever
        // had arrived stays in data.
        if (tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            succeed = false;
            errorText = "response larger than " + std::to_string(maxResponse) + " bytes";
            data.clear();
        } else if (!succeed) {
            // The error buffer holds the more specific text, but curl may leave it empty; the
            // generic text for the code then stands in.
            errorText = error[0] ? error : curl_easy_strerror(rc);
        }
        closeHandle();
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] the client

HttpClient* HttpClient::getInstance() {
    if (!s_client) s_client = new HttpClient();
    return s_client;
}

bool HttpClient::hasInstance() { return s_client != nullptr; }

// Blocks until the worker has been joined. The pointer is cleared first, so hasInstance() is
// already false while the destructor runs. Without a client it does nothing.
void HttpClient::destroyInstance() {
    HttpClient* c = s_client;
    s_client = nullptr;
    delete c;
}

HttpClient::HttpClient() : m_alive(std::make_shared<std::atomic<bool>>(true)) {
    std::call_once(s_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The scheduler and the multi handle must be in place before the thread starts, since
    // workerLoop() uses both without further checks.
    m_scheduler = Director::getInstance()->getScheduler();
    safeRetain(m_scheduler);
    m_multi = curl_multi_init();
    m_worker = std::thread(&HttpClient::workerLoop, this);
}

HttpClient::~HttpClient() {
    m_alive->store(false);  // completions already in the scheduler's queue are dropped
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    if (m_worker.joinable()) m_worker.join();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    // What never ran or was cut off dies here, on the main thread, with its Refs.
    m_queued.clear();
    m_immediate.clear();
    m_left.clear();
    safeRelease(m_scheduler);
}

void HttpClient::send(HttpRequest* request) { enqueue(request, false); }
void HttpClient::sendImmediate(HttpRequest* request) { enqueue(request, true); }

void HttpClient::enqueue(HttpRequest* request, bool immediate) {
    if (!request) return;
    auto t = std::make_shared<Transfer>();
    t->request = request;
    request->retain();
    t->response = new HttpResponse(request);
    t->type = request->getRequestType();
    t->url = request->getUrl();
    t->body = request->getRequestData();
    t->headers = request->getHeaders();
    t->connectTimeout = m_connectTimeout;
    t->readTimeout = m_readTimeout;
    size_t bound = request->getMaxResponseSize();
    t->maxResponse = bound && bound < m_maxResponse ? bound : m_maxResponse;
    t->caFile = m_caFile;
    ++m_pending;
    bool wake = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (immediate) {
            m_immediate.push_back(std::move(t));
        } else {
            // A busy lane needs no wake-up (a system call, and a spurious pass of the worker).
            wake = m_queuedIdle;
            m_queuedIdle = false;
            m_queued.push_back(std::move(t));
        }
    }
    if (wake) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

// Worker: finished transfers go to the main thread in one batch, in the order they finished.
// The worker's last references go with them, so that transfers die on the main thread.
void HttpClient::handOver(std::vector<std::shared_ptr<Transfer>>& done) {
    if (done.empty()) return;
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    HttpClient* self = this;
    m_scheduler->performFunctionInMainThread([batch = std::move(done), alive = std::move(alive), self]() {
        // A callback may destroy the client: what follows it is dropped.
        for (const auto& t : batch)
            if (alive->load()) self->deliver(t);
    });
    done.clear();
}

// Main thread, from the scheduler's queue.
void HttpClient::deliver(const std::shared_ptr<Transfer>& t) {
    if (m_pending) --m_pending;
    HttpResponse* r = t->response;
    r->m_succeed = t->succeed;
    r->m_code = t->code;
    // Swapping hands the buffers over without copying up to megabytes of body.
    r->m_data.swap(t->data);
    r->m_header.swap(t->header);
    r->m_error = t->errorText;
    // The callback may send more requests or even destroy this client; it keeps what it uses.
    HttpRequest::Callback cb = t->request->getCallback();
    if (cb) cb(this, r);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the worker

void HttpClient::workerLoop() {
    CURLM* multi = static_cast<CURLM*>(m_multi);
    std::vector<std::shared_ptr<Transfer>> active;
    std::vector<std::shared_ptr<Transfer>> done;  // finished, not yet handed over
    Transfer* queuedRunning = nullptr;            // the send() lane's current transfer
    for (;;) {
        std::vector<std::shared_ptr<Transfer>> starting;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit) {
                for (auto& t : active) {
                    curl_multi_remove_handle(multi, t->easy);
                    t->closeHandle();
                    m_left.push_back(std::move(t));
                }
                for (auto& t : done) m_left.push_back(std::move(t));
                return;
            }
            for (auto& t : m_immediate) starting.push_back(std::move(t));
            m_immediate.clear();
            if (!queuedRunning && !m_queued.empty()) {
                queuedRunning = m_queued.front().get();
                starting.push_back(std::move(m_queued.front()));
                m_queued.pop_front();
            }
            m_queuedIdle = !queuedRunning;
        }
        bool finished = false;  // something ended: look at the lanes again before sleeping
        for (auto& t : starting) {
            if (!t->open()) {
                t->errorText = "cannot start the request";
                t->closeHandle();
                if (t.get() == queuedRunning) queuedRunning = nullptr;
                done.push_back(std::move(t));
                finished = true;
                continue;
            }
            curl_multi_add_handle(multi, t->easy);
            active.push_back(std::move(t));
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        // The previous pass's completions leave only now, after the next queued request was
        // put on the wire: the hand-over is not on the lane's path from one request to the next.
        handOver(done);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode rc = msg->data.result;
            auto it = std::find_if(active.begin(), active.end(), [&](const auto& t) { return t->easy == easy; });
            if (it == active.end()) continue;
            std::shared_ptr<Transfer> t = std::move(*it);
            active.erase(it);
            curl_multi_remove_handle(multi, easy);
            t->finish(rc);
            if (t.get() == queuedRunning) queuedRunning = nullptr;
            done.push_back(std::move(t));
            finished = true;
        }
        // After a completion the next queued request may start at once.
        if (finished) continue;
        handOver(done);
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace engine::network
