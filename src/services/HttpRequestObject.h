// HttpRequestObject: one script-facing sender of HTTP GET and POST requests through the engine's
// HTTP client, handing each answer to a script callback (ok, body bytes, tag) on the main thread.
//
//   HttpRequestObject* h = HttpRequestObject::create();
//   h->setCallbackFunc(callable);              // a function, or a bound method (held weakly)
//   h->sendRequest(url, {"Accept: */*"}, nullptr, 0, 10, "GET", "", false);
//
// Each pending request keeps the object alive (one reference) until its answer has been handled
// or the client dropped it.
// An answer for a client that ClearHttpClient destroyed is dropped. Main thread only.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "base/Ref.h"
#include "script/ScriptDispatch.h"

namespace engine::network {
class HttpClient;
class HttpResponse;
}  // namespace engine::network

class HttpRequestObject : public engine::Ref {
public:
    static HttpRequestObject* create();

    // None clears; anything but a function or bound method leaves the target empty.
    void setCallbackFunc(PyObject* callback);
    // False (nothing sent) for a method text that holds neither "get" nor "post".
    bool sendRequest(const std::string& url, const std::vector<std::string>& headers, const char* data,
                     size_t dataLength, int timeout, const std::string& method, const std::string& tag, bool queued);
    void onHttpRequestCompleted(engine::network::HttpClient* client, engine::network::HttpResponse* response);

    // Destroys the engine's HTTP client: what is in flight is dropped.
    static void clearHttpClient();

private:
    ScriptTarget m_target;
    engine::network::HttpClient* m_client = nullptr;
};
