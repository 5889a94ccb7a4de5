// HttpRequestObject: one script-facing sender of HTTP GET and POST requests through the engine's HTTP client,
// handing each answer to a script callback (ok, body bytes, tag) on the main thread; the interface and its
// contracts: HttpRequestObject.h.
#include "services/HttpRequestObject.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/Log.h"
#include "network/HttpClient.h"

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

HttpRequestObject* HttpRequestObject::create() {
    auto* h = new HttpRequestObject();
    h->autorelease();
    return h;
}

// The old target goes first, so a rejected callable leaves none instead of the previous one, and
// the Python error is cleared so that it cannot surface in a later, unrelated call.
void HttpRequestObject::setCallbackFunc(PyObject* callback) {
    m_target.clear();
    if (callback && !m_target.set(callback, ScriptTarget::kDirectorHook)) PyErr_Clear();
}

bool HttpRequestObject::sendRequest(const std::string& url, const std::vector<std::string>& headers, const char* data,
                                    size_t dataLength, int timeout, const std::string& method, const std::string& tag,
                                    bool queued) {
    std::string m = method;
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    HttpRequest::Type type;
    if (m.find("get") != std::string::npos) type = HttpRequest::Type::GET;
    else if (m.find("post") != std::string::npos) type = HttpRequest::Type::POST;
    else {
        engine::log("Engine:unknown http method");
        return false;
    }
    auto* req = new HttpRequest();
    req->setUrl(url);
    req->setRequestType(type);
    HttpClient* client = HttpClient::getInstance();
    client->setTimeoutForConnect(timeout);
    if (!headers.empty()) req->setHeaders(headers);
    req->setTag(!tag.empty() ? tag : type == HttpRequest::Type::GET ? "GET request" : "POST request");
    // A body that starts with a zero byte counts as none, as the game's scripts expect.
    if (type == HttpRequest::Type::POST && data && dataLength > 0 && data[0] != 0)
        req->setRequestData(data, dataLength);
    // The request's callback holds one reference to this object: it goes when the request does,
    // after its answer was handled or when the client dropped it unanswered.
    retain();
    std::shared_ptr<HttpRequestObject> hold(this, [](HttpRequestObject* h) { h->release(); });
    m_client = client;
    req->setResponseCallback([hold](HttpClient* c, HttpResponse* r) { hold->onHttpRequestCompleted(c, r); });
    if (queued) client->send(req);
    else client->sendImmediate(req);
    req->release();
    return true;
}

void HttpRequestObject::onHttpRequestCompleted(HttpClient* client, HttpResponse* response) {
    if (response && client == m_client && HttpClient::hasInstance() && HttpClient::getInstance() == client) {
        const std::string& tag = response->getHttpRequest()->getTag();
        if (!tag.empty()) engine::log("Engine: %s completed", tag.c_str());
        bool ok = false;
        std::string body;
        if (response->isSucceed()) {
            long code = response->getResponseCode();
            ok = code == 200;
            if (!ok) engine::log("Engine: response code: %ld", code);
            body.assign(response->getResponseData().begin(), response->getResponseData().end());
        } else {
            body = response->getErrorBuffer();
            engine::log("Engine: response failed. code:%ld, err:%s", response->getResponseCode(), body.c_str());
        }
        retain();  // the callback may drop the script's last reference
        m_target.call(nullptr, nullptr, "(By#s)", ok ? 1 : 0, body.data(), static_cast<Py_ssize_t>(body.size()),
                      tag.c_str());
        release();
    }
}

void HttpRequestObject::clearHttpClient() { HttpClient::destroyInstance(); }
