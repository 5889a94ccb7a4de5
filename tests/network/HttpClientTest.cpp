// HttpClient: requests on the worker thread, completions on the main thread, the two lanes,
// time-outs, the response bound, TLS verification, the protocols spoken, cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "VoiceServer.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"

namespace fs = std::filesystem;
using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using voicetest::VoiceServer;

namespace {

// Outcome of one request as its completion callback saw it. The fields carry no lock: the callback
// writes them while the scheduler's queue is being run, on the same thread that later reads them.
// Until done is true the other fields hold only their defaults.
struct Result {
    bool done = false, succeed = false;
    long code = 0;
    std::string body, error, tag;
    std::thread::id thread;
    HttpClient* client = nullptr;
};

// The lambda runs on the first call only, so the directory is created once and its path then stays
// fixed. The process id keeps test runs going on at the same time apart. After the suite's
// teardown has removed the directory, a later call would return the path without creating it
// again.
fs::path scratch() {
    static fs::path p = [] {
        fs::path d = fs::temp_directory_path() / ("network_tests_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return p;
}

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new VoiceServer(scratch().string()); }
    // The server is started with the scratch directory, so it is deleted before that directory is
    // removed.
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        fs::remove_all(scratch());
    }
    // A fatal failure here keeps the test body from running, so no test talks to a server that did
    // not come up.
    void SetUp() override { ASSERT_TRUE(s_server->ok()); }
    // Runs before the fixture frees its results. Callbacks hold raw pointers to them, so the
    // client has to drop its outstanding requests first.
    void TearDown() override { HttpClient::destroyInstance(); }

    // Sends a request; the result is filled on the main thread when it completes.
    Result* request(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET, bool immediate = false,
                    const std::string& body = "", size_t bound = 0, std::vector<Result*>* order = nullptr) {
        // Each result has its own allocation, so the pointer captured by the callback stays valid
        // when the vector grows with later requests.
        results.push_back(std::make_unique<Result>());
        Result* r = results.back().get();
        auto* req = new HttpRequest();
        req->setUrl(url);
        req->setRequestType(type);
        req->setTag(url);
        // A bound of 0 leaves the client's own limit in force; any other value applies to this
        // request alone.
        req->setMaxResponseSize(bound);
        if (!body.empty()) req->setRequestData(body.data(), body.size());
        // Both pointers are captured by value: the result belongs to the fixture, but order
        // belongs to the test and must live as long as callbacks can still be delivered.
        req->setResponseCallback([r, order](HttpClient* c, HttpResponse* resp) {
            r->done = true;
            r->succeed = resp->isSucceed();
            r->code = resp->getResponseCode();
            r->body.assign(resp->getResponseData().begin(), resp->getResponseData().end());
            r->error = resp->getErrorBuffer();
            r->tag = resp->getHttpRequest()->getTag();
            r->thread = std::this_thread::get_id();
            r->client = c;
            if (order) order->push_back(r);
        });
        if (immediate) HttpClient::getInstance()->sendImmediate(req);
        else HttpClient::getInstance()->send(req);
        // Gives up the creator's reference. The client keeps the request alive until the callback,
        // which still reads the tag from it.
        req->release();
        return r;
    }

    // Runs the main thread's queue until every given result is in (10 s at most).
    bool pump(std::vector<Result*> rs, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            engine::Director::getInstance()->getScheduler()->runFunctionsToPerform();
            bool all = true;
            for (Result* r : rs) all = all && r->done;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static VoiceServer* s_server;
    std::vector<std::unique_ptr<Result>> results;
};

VoiceServer* HttpClientTest::s_server = nullptr;

}  // namespace

TEST_F(HttpClientTest, GetAndPostCompleteOnTheMainThread) {
    auto* req = new HttpRequest();
    Result r;
    req->setUrl(s_server->url("/echo"));
    req->setRequestType(HttpRequest::Type::POST);
    req->setHeaders({"X-Test: 42", "Content-Type: text/plain"});
    req->setRequestData("a\0b", 3);
    req->setResponseCallback([&](HttpClient*, HttpResponse* resp) {
        r.done = true;
        r.code = resp->getResponseCode();
        r.body.assign(resp->getResponseData().begin(), resp->getResponseData().end());
        r.thread = std::this_thread::get_id();
    });
    HttpClient::getInstance()->send(req);
    req->release();
    Result* get = request(s_server->url("/echo?x=1"));
    ASSERT_TRUE(pump({&r, get}));
    EXPECT_EQ(200, r.code);
    EXPECT_NE(std::string::npos, r.body.find("\"method\":\"POST\"")) << r.body;
    EXPECT_NE(std::string::npos, r.body.find("\"X-Test\":\"42\"")) << r.body;
    EXPECT_NE(std::string::npos, r.body.find("\"body\":\"a\\u0000b\"")) << r.body;
    EXPECT_EQ(std::this_thread::get_id(), r.thread);
    EXPECT_TRUE(get->succeed);
    EXPECT_NE(std::string::npos, get->body.find("\"method\":\"GET\""));
    EXPECT_EQ(s_server->url("/echo?x=1"), get->tag);
    EXPECT_EQ(HttpClient::getInstance(), get->client);
    EXPECT_EQ(0u, HttpClient::getInstance()->getPendingCount());
}

// The succeed flag tells whether the transfer completed, not what the status was, so a 404 arrives
// with succeed true and its body intact.
TEST_F(HttpClientTest, AnHttpErrorIsACompletedTransfer) {
    Result* r = request(s_server->url("/status/404"));
    ASSERT_TRUE(pump({r}));
    EXPECT_TRUE(r->succeed);
    EXPECT_EQ(404, r->code);
    EXPECT_EQ("status body 404", r->body);
}

// The callbacks append to order as they are delivered, so the third request sent is expected
// first, followed by the two queued ones in sending order.
TEST_F(HttpClientTest, QueuedRequestsRunInOrderAndImmediateOnesAlongside) {
    std::vector<Result*> order;
    Result* slow = request(s_server->url("/slow/0.6"), HttpRequest::Type::GET, false, "", 0, &order);
    Result* second = request(s_server->url("/echo?n=2"), HttpRequest::Type::GET, false, "", 0, &order);
    Result* now = request(s_server->url("/echo?n=3"), HttpRequest::Type::GET, true, "", 0, &order);
    ASSERT_TRUE(pump({slow, second, now}));
    ASSERT_EQ(3u, order.size());
    EXPECT_EQ(now, order[0]);  // did not wait for the queue
    EXPECT_EQ(slow, order[1]);
    EXPECT_EQ(second, order[2]);  // waited for the one before it
}

// The worker is woken only when the queued lane was idle: a request sent from the previous one's
// callback finds it idle each time. A missed wake-up costs the worker's whole sleep (a second),
// so twelve of them would outlast the pump.
TEST_F(HttpClientTest, AQueuedRequestSentToAnIdleLaneStartsAtOnce) {
    int answered = 0;
    // The function captures itself by reference so that each answer can send the next request; it
    // and the counter must outlive the loop below.
    std::function<void()> next = [&] {
        auto* req = new HttpRequest();
        req->setUrl(s_server->url("/echo?n=" + std::to_string(answered)));
        req->setResponseCallback([&](HttpClient*, HttpResponse* resp) {
            // Only a 200 counts and continues the chain. The requests go out as n=0 to n=11, and
            // the twelfth answer raises the counter to 12 and sends nothing more. Any other status
            // stops the chain, and the loop then runs into its deadline.
            if (resp->getResponseCode() == 200 && ++answered < 12) next();
        });
        HttpClient::getInstance()->send(req);
        req->release();
    };
    next();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (answered < 12 && std::chrono::steady_clock::now() < end) {
        engine::Director::getInstance()->getScheduler()->runFunctionsToPerform();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(12, answered);
}

// A queued request that cannot start fails at once and the one behind it starts without waiting
// out the worker's sleep (a second each: ten of them would outlast the pump).
TEST_F(HttpClientTest, AQueuedRequestThatCannotStartDoesNotHoldUpTheNext) {
    std::vector<Result*> all;
    for (int i = 0; i < 10; ++i) {
        // The UNKNOWN type is what keeps the request from starting. Failing requests take the even
        // indexes and good ones the odd, which the checks below rely on when they step by two.
        all.push_back(request(s_server->url("/echo"), HttpRequest::Type::UNKNOWN));
        all.push_back(request(s_server->url("/echo?n=" + std::to_string(i))));
    }
    ASSERT_TRUE(pump(all, 8));
    for (size_t i = 0; i < all.size(); i += 2) {
        EXPECT_FALSE(all[i]->succeed);
        EXPECT_EQ("cannot start the request", all[i]->error);
        EXPECT_EQ(200, all[i + 1]->code);
    }
}

TEST_F(HttpClientTest, ResponsesAboveTheBoundFail) {
    Result* over = request(s_server->url("/big/2000"), HttpRequest::Type::GET, false, "", 1000);
    // The bound is inclusive: 1000 bytes against a bound of 1000 pass, while 2000 fail and leave
    // an empty body.
    Result* under = request(s_server->url("/big/1000"), HttpRequest::Type::GET, false, "", 1000);
    HttpClient::getInstance()->setMaxResponseSize(5000);
    // Sent without a bound of its own, so the client's 5000 applies and 6000 bytes are too many.
    Result* clientBound = request(s_server->url("/big/6000"));
    ASSERT_TRUE(pump({over, under, clientBound}));
    EXPECT_FALSE(over->succeed);
    EXPECT_EQ("response larger than 1000 bytes", over->error);
    EXPECT_TRUE(over->body.empty());
    EXPECT_TRUE(under->succeed);
    EXPECT_EQ(1000u, under->body.size());
    EXPECT_FALSE(clientBound->succeed);
    EXPECT_EQ("response larger than 5000 bytes", clientBound->error);
}

TEST_F(HttpClientTest, TransportFailures) {
    // Without this limit the /slow/5 request could still answer within the pump's ten seconds and
    // count as a success.
    HttpClient::getInstance()->setTimeoutForRead(1);
    // a port nobody listens on: bind one and close it
    int closedPort;
    {
        // The inner scope destroys this server before the request is sent, leaving only its port
        // number behind.
        VoiceServer gone(scratch().string());
        closedPort = gone.port();
    }
    Result* refused = request("http://127.0.0.1:" + std::to_string(closedPort) + "/echo");
    // This and the following requests use the immediate lane, so they run alongside the refused
    // one instead of queueing behind it.
    Result* slow = request(s_server->url("/slow/5"), HttpRequest::Type::GET, true);
    Result* cut = request(s_server->url("/cut"), HttpRequest::Type::GET, true);
    Result* file = request("file:///etc/passwd", HttpRequest::Type::GET, true);
    Result* redirected = request(s_server->url("/redirect?to=file:///etc/passwd"), HttpRequest::Type::GET, true);
    // The counterpart of the request before it: redirects are followed as such, so that one fails
    // because of the file scheme of its target.
    Result* followed = request(s_server->url("/redirect?to=/status/201"), HttpRequest::Type::GET, true);
    ASSERT_TRUE(pump({refused, slow, cut, file, redirected, followed}));
    for (Result* r : {refused, slow, cut, file, redirected}) {
        EXPECT_FALSE(r->succeed) << r->tag;
        EXPECT_FALSE(r->error.empty()) << r->tag;
        // A connection cut midway may leave part of a body, so only that case is excused from
        // being empty.
        EXPECT_TRUE(r->body.empty() || r == cut) << r->tag;
    }
    EXPECT_EQ(std::string::npos, file->body.find("root:"));
    EXPECT_TRUE(followed->succeed);
    EXPECT_EQ(201, followed->code);
}

TEST_F(HttpClientTest, DestroyCancelsEverythingAndANewClientStartsClean) {
    HttpClient* first = HttpClient::getInstance();
    // The three requests cover three states at the moment of destruction: running, waiting in the
    // queue, and finished but undelivered.
    Result* slow = request(s_server->url("/slow/5"));
    Result* queued = request(s_server->url("/echo"));
    Result* done = request(s_server->url("/echo"), HttpRequest::Type::GET, true);
    // let the immediate one finish on the worker, but not be delivered yet
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Watches the scheduler's queue without running it, so the finished request's completion stays
    // there undelivered.
    while (engine::Director::getInstance()->getScheduler()->pendingFunctionCount() == 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto t0 = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));  // the slow one was cut off
    // Running the queue now would deliver the leftover completion if destroying the client had not
    // cancelled it. Waiting on the slow request, which must never complete, keeps the pump going
    // for the full 0.3 seconds.
    EXPECT_FALSE(pump({slow}, 0.3));
    EXPECT_FALSE(slow->done || queued->done || done->done);
    Result* again = request(s_server->url("/echo"));
    ASSERT_TRUE(pump({again}));
    EXPECT_TRUE(again->succeed);
    EXPECT_NE(nullptr, again->client);
    (void)first;
}

TEST_F(HttpClientTest, TlsPeersAreVerified) {
    fs::path cert = scratch() / "cert.pem", key = scratch() / "key.pem";
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    VoiceServer tls(scratch().string(), {"--tls-cert", cert.string(), "--tls-key", key.string()});
    ASSERT_TRUE(tls.ok());
    Result* unknown = request(tls.url("/echo", "https"));
    // The first request must finish before the certificate is registered, as it has to meet a
    // client that does not know it. Between the two requests only that setting changes.
    ASSERT_TRUE(pump({unknown}));
    EXPECT_FALSE(unknown->succeed);
    EXPECT_FALSE(unknown->error.empty());
    HttpClient::getInstance()->setSSLVerification(cert.string());
    Result* trusted = request(tls.url("/echo", "https"));
    ASSERT_TRUE(pump({trusted}));
    EXPECT_TRUE(trusted->succeed) << trusted->error;
    EXPECT_EQ(200, trusted->code);
}

TEST_F(HttpClientTest, TheDirectorsEndPathDestroysTheClient) {
    Result* slow = request(s_server->url("/slow/5"));
    engine::Director::getInstance()->purgeDirector();
    // Asked through hasInstance because getInstance would create a new client.
    EXPECT_FALSE(HttpClient::hasInstance());
    EXPECT_FALSE(pump({slow}, 0.2));
}
