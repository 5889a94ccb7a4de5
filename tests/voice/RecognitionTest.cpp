// Speech recognition: the answer parsers, then the service client and the scripts' bookkeeping
// against the stand-in service (real recognition of espeak-ng speech by pocketsphinx): the
// token's fetch, reuse, cache and expiry, the requests' forms, results, and a failing service.
//
// [SECTION] the parsers
// [SECTION] against the stand-in service
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "VoiceServer.h"
#include "VoiceTestSupport.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "platform/FileUtils.h"
#include "voice/AmrClip.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/SimpleVoiceRecognitionEngine.h"
#include "voice/VoiceRecognitionEngine.h"

namespace fs = std::filesystem;
using engine::network::HttpClient;
using testsupport::readFile;
using testsupport::writeFile;
using namespace voicetest;

// ---------------------------------------------------------------------------------------------
// [SECTION] the parsers

TEST(RecognitionAnswer, ParsesTheServicesFlatJson) {
    // The text column is the raw inside of the "result" array, quotes and commas kept, so two
    // results read "a","b". The rows fix that a missing err_no counts as 0, that a repeated err_no
    // takes its last value, and that a body without proper braces or with too few members gives
    // -1. Error 0 with an empty text is possible too: an err_msg other than "success." drops the
    // results.
    struct Case {
        const char* body;
        const char* text;
        int error;
    } cases[] = {
        {R"({"corpus_no":"64","err_msg":"success.","err_no":0,"result":["hello world"],"sn":"37"})", "\"hello world\"",
         0},
        {R"({"err_no":0,"err_msg":"success.","result":["a","b"],"sn":"1"})", "\"a\",\"b\"", 0},
        {R"({"err_no":3302,"err_msg":"authentication failed.","sn":"1"})", "", 3302},
        {R"({"err_no":0,"err_msg":"success.","result":[],"sn":"1"})", "", 0},
        {R"({"err_no":0,"err_msg":"failed","result":["x"],"sn":"1"})", "", 0},
        {R"({"err_no":7,"err_msg":"success.","err_no":0,"result":["later wins"],"x":1})", "\"later wins\"", 0},
        {R"({"list":[1],"err_no":3301,"err_msg":"speech quality error."})", "", 3301},
        {R"({"err_msg":"success.","result":["no error number"],"a":1,"b":2})", "\"no error number\"", 0},
        {R"({"err_no":0})", "", -1},  // fewer than three members
        {"no braces at all", "", -1},
        {"", "", -1},
        {"}", "", -1},
        {R"(]"result"}{)", "", -1},
        {R"({"result":["x"]}",a,b,c)", "", -1},
        {R"({nothing, but, commas, here})", "", 0},
    };
    for (const Case& c : cases) {
        // 99 is a value no row expects, so a parser that returns without setting the error is
        // caught.
        int error = 99;
        EXPECT_EQ(c.text, VoiceRecognitionEngine::parseResult(c.body, error)) << c.body;
        EXPECT_EQ(c.error, error) << c.body;
    }
}

// The parser is given the member list without its outer braces, and the token may stand first or
// last in it. A value with a colon inside splits into three parts instead of two, and the whole
// answer then yields an empty token.
TEST(RecognitionAnswer, ParsesTheToken) {
    EXPECT_EQ("24.abc", VoiceRecognitionEngine::parseToken(R"("access_token":"24.abc","expires_in":2592000)"));
    EXPECT_EQ("24.abc", VoiceRecognitionEngine::parseToken(R"("expires_in":1,"access_token":"24.abc")"));
    EXPECT_EQ("", VoiceRecognitionEngine::parseToken(R"("error":"invalid_client","error_description":"x")"));
    EXPECT_EQ("", VoiceRecognitionEngine::parseToken(R"("access_token":"a:b")"));  // three parts
    EXPECT_EQ("", VoiceRecognitionEngine::parseToken(""));
    std::vector<std::string> parts;
    // Four commas make five parts. The empty ones at both ends and in the middle are kept, so a
    // part's position tells which separator it stood between.
    VoiceRecognitionEngine::split(",a,,b,", ',', parts);
    EXPECT_EQ((std::vector<std::string>{"", "a", "", "b", ""}), parts);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] against the stand-in service

namespace {

// The same pair goes to the service through its environment and to the engine through setClientID,
// so a token is granted when the engine sends what it was given. TearDown also searches the log
// for both.
constexpr const char* kClientId = "TestClientId0123456789ab";
constexpr const char* kSecret = "TestSecret0123456789abcdefghijkl";

// The service and the speech clip are made once for the suite because both are slow to make. The
// engines are singletons, so every test resets them in SetUp. The log lines collected during a
// test serve its own checks and TearDown's search for secrets.
class RecognitionTest : public ::testing::Test {
protected:
    // Starts the service, then turns synthesised speech into the two forms the tests send: a clip
    // written by the engine's own encoder and the bare samples. A failing step writes no clip and
    // reports nothing here; it is the exists check in SetUp that turns this into a failure.
    static void SetUpTestSuite() {
        fs::create_directories(scratch() / "service");
        s_server = new VoiceServer(
            (scratch() / "service").string(), {"--amr-decoder", LIBGAME_BINARY_DIR "/bin/voicetool"},
            {std::string("VOICE_CLIENT_ID=") + kClientId, std::string("VOICE_CLIENT_SECRET=") + kSecret});
        // One clip of real speech for the whole suite.
        fs::path wav = scratch() / "speech.wav";
        std::string cmd = "espeak-ng -v en-us -s 150 -w " + wav.string() + " 'hello world this is a voice message'";
        if (std::system(cmd.c_str()) == 0) {
            std::string bytes = readFile(wav);
            WaveInfo info;
            auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            if (ReadWAVEFile(p, bytes.size(), info)) {
                std::vector<int16_t> pcm = WaveTo8kMono(p, info);
                // With the old file gone, a clip left by an earlier run cannot stand in for one
                // the encoder failed to write.
                fs::remove(s_clip());
                // The length is in bytes, two for each 16-bit sample.
                platform_changePcmDataToEncAmrAndSave(pcm.data(), static_cast<int>(pcm.size() * 2), s_clip().c_str());
                // The very samples that went into the clip, so both forms carry the same words.
                writeFile(s_pcm(), std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2));
            }
        }
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    // Static local, because the path is needed by the suite's set-up as well as by each test and
    // scratch() is asked just once.
    static const std::string& s_clip() {
        static std::string p = (scratch() / "speech.clip").string();
        return p;
    }
    static const std::string& s_pcm() {
        static std::string p = (scratch() / "speech.pcm").string();
        return p;
    }

    // A failed assertion here skips the test's body, but TearDown still runs, so TearDown uses
    // nothing that needs a completed set-up.
    void SetUp() override {
        ASSERT_TRUE(s_server->ok());
        ASSERT_TRUE(fs::exists(s_clip()));
        engine::FileUtils::getInstance()->setHomeDirectory((scratch() / "home").string());
        // The home directory is emptied before the recognition engine is reset, because resetState
        // reads a cached token back. In the other order a token from an earlier test could save
        // the fetch that a test counts on.
        fs::remove_all(scratch() / "home");
        // Reset as well, since a path's recognition status depends on whether this engine still
        // holds it as an unsaved recording.
        SimpleSpeechEngine::sharedEngine()->resetState();
        vr = VoiceRecognitionEngine::sharedEngine();
        vr->resetState();
        vr->setTokenURL(s_server->url("/oauth/2.0/token?grant_type=client_credentials"));
        vr->setRecognitionURL(s_server->url("/server_api"));
        vr->setClientID(kClientId, kSecret);
        simple = SimpleVoiceRecognitionEngine::sharedEngine();
        simple->resetState();
        // Recognition runs pocketsphinx, seconds on a loaded machine: the read time-out is the
        // client's default but for the hostile cases that wait for it.
        sink = engine::addLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void TearDown() override {
        // The sink's lambda holds a pointer to this fixture, so it has to go before the fixture
        // does.
        engine::removeLogSink(sink);
        // The next test gets a new client with default settings; without this the short read
        // time-out of the failure test would stay in force.
        HttpClient::destroyInstance();
        for (const std::string& l : log) {  // secrets never reach the log
            EXPECT_EQ(std::string::npos, l.find(kSecret)) << l;
            EXPECT_EQ(std::string::npos, l.find(kClientId)) << l;
            // The test for an empty token is needed: find("") matches at position 0 of every line,
            // so a test that fetched no token would fail on its first log line.
            EXPECT_TRUE(realToken.empty() || l.find(realToken) == std::string::npos) << l;
        }
    }

    // Runs the main thread's queue until the path has a final state (20 s at most).
    int waitFinal(const std::string& path, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Asking is not passive: for a parked path whose recording has been saved since, the query
        // itself starts the recognition.
        int st = simple->getVRStatus(path);
        // -1 (waiting to start) and -2 (under way) are the two states that can still change.
        // Anything else ends the loop, including -3 for a path that has no recognition at all.
        while ((st == -1 || st == -2) && std::chrono::steady_clock::now() < end) {
            // No application loop runs in this process, so answers queued for the main thread are
            // delivered here or not at all.
            engine::Director::getInstance()->getScheduler()->runFunctionsToPerform();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            st = simple->getVRStatus(path);
        }
        // After a time-out this is still -1 or -2, so the caller's comparison fails instead of the
        // test hanging.
        return st;
    }
    int serverCount(const std::string& path) {
        // the service's own counters, fetched with a plain blocking request of Python's
        std::string out = (scratch() / "stats.json").string();
        // A separate process makes the request, which keeps it out of the client under test and
        // out of the collected log.
        std::string cmd =
            "/usr/bin/python3 -c \"import sys, urllib.request; open(sys.argv[2], 'wb').write("
            "urllib.request.urlopen(sys.argv[1]).read())\" " +
            s_server->url("/stats") + " " + out;
        // -1 says the counters could not be read; a path the service has not counted yet gives 0
        // below.
        if (std::system(cmd.c_str()) != 0) return -1;
        std::string s = readFile(out);
        size_t at = s.find("\"" + path + "\":");
        // The 3 covers the two quotes and the colon around the key: for "/echo" the key takes 5 +
        // 3 = 8 characters, and atoi starts at the number behind it.
        return at == std::string::npos ? 0 : atoi(s.c_str() + at + path.size() + 3);
    }
    bool logHas(const std::string& part) const {
        // Searches for a part of a line, in everything logged since SetUp. A match may therefore
        // stem from an earlier step of the same test, so the part should be specific to the step
        // that is meant.
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    static VoiceServer* s_server;
    VoiceRecognitionEngine* vr = nullptr;
    SimpleVoiceRecognitionEngine* simple = nullptr;
    std::vector<std::string> log;
    // Set by the tests that obtain a token from the service; while it is empty, TearDown leaves
    // the token check out.
    std::string realToken;
    int sink = 0;
};

VoiceServer* RecognitionTest::s_server = nullptr;

}  // namespace

TEST_F(RecognitionTest, TheFirstRequestFetchesATokenThenTheSpeechIsRecognised) {
    // The service lives as long as the suite, so its counter may already hold other tests' fetches
    // and is compared as a difference.
    int tokens = serverCount("/oauth/2.0/token");
    EXPECT_EQ(1, simple->startVR(s_clip()));  // no token yet: queued, token requested
    EXPECT_EQ(2, vr->getTokenState());
    EXPECT_EQ(1u, vr->getPendingPaths().count(s_clip()));
    // 12 is the final state of a successful recognition, 14 that of a failed one. The checks below
    // need the text, so a failure stops the test here.
    ASSERT_EQ(12, waitFinal(s_clip()));
    std::string text = simple->getVRResult(s_clip());
    EXPECT_NE(std::string::npos, text.find("hello")) << text;
    EXPECT_NE(std::string::npos, text.find("world")) << text;
    // The result keeps the quotes of the service's JSON, as parseResult returns it.
    EXPECT_EQ('"', text.front());
    EXPECT_EQ(0, vr->getTokenState());
    EXPECT_TRUE(vr->getPendingPaths().empty());
    // Kept so that TearDown can search the log for the token that was really granted.
    realToken = vr->getToken();
    // the cache: "<time> <token>", private to the application
    std::string cache = readFile(vr->tokenFilePath());
    EXPECT_EQ(std::to_string(vr->getTokenTime()) + " " + realToken, cache);
    struct stat st;
    ASSERT_EQ(0, stat(vr->tokenFilePath().c_str(), &st));
    // The mask drops the file type bits. What remains has to be read and write for the owner and
    // nothing for the others.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_TRUE(logHas("OnVRCallback: " + s_clip() + ",12,"));

    // reused: the next request goes out at once, with no second token request
    EXPECT_EQ(0, simple->startVR(s_pcm()));
    EXPECT_EQ(12, waitFinal(s_pcm()));
    EXPECT_NE(std::string::npos, simple->getVRResult(s_pcm()).find("hello"));
    // Two recognitions, one token request.
    EXPECT_EQ(tokens + 1, serverCount("/oauth/2.0/token"));

    // a new engine finds the cached token
    vr->resetState();
    // State 0 straight after the reset, without the main queue having run, means the token came
    // from the file and not from a new request.
    EXPECT_EQ(0, vr->getTokenState());
    EXPECT_EQ(realToken, vr->getToken());
    EXPECT_TRUE(logHas("getTokenFromFile time="));
}

TEST_F(RecognitionTest, TokenAge) {
    // Milliseconds in 32 bits wrap after about 49.7 days. Unsigned subtraction wraps the same way,
    // so the times below have the intended age even when the clock has just started over.
    const uint32_t now = VoiceRecognitionEngine::nowMs();
    // 23 days are 23 * 86400000 = 1987200000 ms. The first time is 1000 ms below that, which
    // leaves a second for its check to run; the third is 500 ms above and can only get older.
    // Result 4 stands for too old and 3 for a token without a time, and both start a fetch.
    struct Case {
        uint32_t time;
        int result;
    } cases[] = {
        {now - 1987199000u, 0},  // young enough
        {VoiceRecognitionEngine::kTokenNeverExpires, 0},
        {now - 1987200500u, 4},  // older than 23 days
        {0, 3},
    };
    vr->setVrUrl(s_server->url("/status/200"));  // requests go nowhere interesting
    for (const Case& c : cases) {
        // A custom address is used without a token, so it has to be empty here or the token's age
        // would not matter.
        vr->setVrUrl("");
        vr->setToken("24.t", c.time);
        EXPECT_EQ(c.result, vr->startVR(s_clip())) << c.time;
        if (c.result) { EXPECT_EQ(2, vr->getTokenState()); }
    }
    // a second start while the token is being fetched waits for it
    EXPECT_EQ(2, vr->startVR(s_pcm()));
    // The clip was started by both outdated cases yet counts once, beside the PCM file. The main
    // queue is not run in this test, so the fetch cannot finish and empty the list.
    EXPECT_EQ(2u, vr->getPendingPaths().size());
}

TEST_F(RecognitionTest, RequestsCarryTheirParametersAndTheAudioInItsForm) {
    // The space and the ampersand show the escaping: unescaped, "&x" would reach the service as a
    // parameter of its own.
    vr->setToken("24.tok en&x", VoiceRecognitionEngine::nowMs());
    vr->setCuid("cu id");
    // The echo page answers with the request it received, and the engine logs the answer, so the
    // log checks below read what was really sent.
    vr->setRecognitionURL(s_server->url("/echo"));
    EXPECT_EQ(0, simple->setLang("1737"));
    EXPECT_EQ(0, simple->startVR(s_clip()));
    EXPECT_EQ(12, waitFinal(s_clip()));  // an answer without an error number, and no text
    EXPECT_EQ("", simple->getVRResult(s_clip()));
    EXPECT_TRUE(logHas("\"path\":\"/echo?cuid=cu%20id&token=24.tok%20en%26x&dev_pid=1737\""));
    EXPECT_TRUE(logHas("\"Content-Type\":\"audio/amr; rate=8000\""));
    EXPECT_TRUE(logHas("\"body\":\"#!AMR\\n<"));  // the clip went out unscrambled

    // a custom address is used as it is, with no token; a ".pcm" path goes as PCM
    vr->setToken("", 0);
    // The token was just blanked with time 0, which would otherwise force a fetch and the result
    // 3. That startVR gives 0 shows the token is not consulted for a custom address.
    vr->setVrUrl(s_server->url("/echo?custom=1"));
    EXPECT_EQ(0, simple->startVR(s_pcm()));
    EXPECT_EQ(12, waitFinal(s_pcm()));
    EXPECT_TRUE(logHas("\"path\":\"/echo?custom=1\""));
    EXPECT_TRUE(logHas("\"Content-Type\":\"audio/pcm; rate=8000\""));
}

TEST_F(RecognitionTest, StatesOfAPathAndTheLimits) {
    std::string clip = (scratch() / "parked.clip").string();
    // A copy, so that the record calls below do not touch the clip the other tests share.
    fs::copy_file(s_clip(), clip, fs::copy_options::overwrite_existing);
    SimpleSpeechEngine::sharedEngine()->startRecord(clip);  // no host: fails, but marks it unsaved
    EXPECT_EQ(-3, simple->getVRStatus(clip));
    // Accepted but parked: the recording is not saved yet, so there is no finished file to send,
    // and asking for the status does not start it either.
    EXPECT_EQ(0, simple->startVR(clip));
    EXPECT_EQ(-1, simple->getVRStatus(clip));
    SimpleSpeechEngine::sharedEngine()->onRecordSave(clip);
    EXPECT_EQ(-1, simple->getVRStatus(clip));  // this query starts it
    // The query before still answered with the old state while it started the recognition, so the
    // change shows one query later.
    EXPECT_EQ(-2, simple->getVRStatus(clip));
    EXPECT_EQ(12, waitFinal(clip));
    EXPECT_TRUE(logHas("getVRResult:" + clip + ",12"));
    // Removing forgets both the state and the text, which puts the path back to -3, as if it had
    // not been started.
    EXPECT_EQ(0, simple->removeVR(clip));
    EXPECT_EQ(-3, simple->getVRStatus(clip));
    EXPECT_EQ("", simple->getVRResult(clip));

    std::string missing = (scratch() / "missing.clip").string();
    EXPECT_EQ(-1, simple->startVR(missing));  // token first: fetched, then the clip is missing
    EXPECT_EQ(14, waitFinal(missing));
    // With a usable token in place the missing file is noticed inside startVR: the state is 14 at
    // once, without a run of the main queue.
    vr->setToken("24.x", VoiceRecognitionEngine::nowMs());
    EXPECT_EQ(-1, simple->startVR(missing));
    EXPECT_EQ(14, simple->getVRStatus(missing));

    // host reports pile up in the error text until a query clears it
    platform_onVRCallback(clip.c_str(), 7, "host says");
    // A null text is reported as an empty one. The later report sets the state, so the path ends
    // at 14 and not at 7.
    platform_onVRCallback(clip.c_str(), 14, nullptr);
    EXPECT_EQ("Callback:7,vr:host says\r\nCallback:14,vr:\r\n", simple->getVRError());
    // Reading the error text leaves it in place; it is this status query that clears it.
    EXPECT_EQ(14, simple->getVRStatus(clip));
    EXPECT_EQ("", simple->getVRError());

    simple->setVrTimeLimit(3000);
    EXPECT_EQ(5000, simple->getVrTimeLimit());
    simple->setVrTimeLimit(12345);
    // Read through the platform function to show that the host sees the adjusted limit: 3000 was
    // raised to 5000, and 12345 comes out as 12000.
    EXPECT_EQ(12000, platform_getVrTimeLimit());
}

TEST_F(RecognitionTest, AnExpiredTokenAnswerMarksTheTokenForRenewal) {
    // The time is fresh, so the engine has no reason to doubt the token and sends it. The
    // service's refusal is what marks it for renewal.
    vr->setToken("24.not-a-token-of-this-service", VoiceRecognitionEngine::nowMs());
    EXPECT_EQ(0, simple->startVR(s_clip()));
    EXPECT_EQ(14, waitFinal(s_clip()));
    EXPECT_EQ("", simple->getVRResult(s_clip()));
    // The refused request is not repeated by itself: the path ends as failed, and state 1 makes
    // the next start fetch a token.
    EXPECT_EQ(1, vr->getTokenState());
    EXPECT_TRUE(logHas("\"err_no\":3302"));
    // the next start fetches a new one and succeeds
    EXPECT_EQ(1, simple->startVR(s_clip()));
    EXPECT_EQ(12, waitFinal(s_clip()));
    realToken = vr->getToken();
}

TEST_F(RecognitionTest, AFailingServiceEndsEveryRequestAsFailed) {
    // Exactly one of the two is set in each row: either the token's fetch fails, or a token is
    // given and the recognition request fails.
    struct Case {
        const char* tokenPath;
        const char* vrPath;
    } cases[] = {
        {"/hostile/token/500", nullptr},
        {"/hostile/token/badjson", nullptr},
        {"/hostile/token/hang", nullptr},  // cut off by the read time-out
        {"/oauth/2.0/token?grant_type=client_credentials&client_id=wrong", nullptr},
        {nullptr, "/hostile/vr/500"},
        {nullptr, "/hostile/vr/badjson"},
        {nullptr, "/hostile/vr/huge"},  // 10 MB: above the answer bound
        {nullptr, "/hostile/vr/cut"},
        {nullptr, "/nothing-here"},
    };
    HttpClient::getInstance()->setTimeoutForRead(3);  // "hang" is cut off by it
    for (const Case& c : cases) {
        // Each round starts over, because the one before left a failed path, a changed token
        // address or a custom address behind.
        simple->resetState();
        vr->resetState();
        fs::remove(vr->tokenFilePath());
        vr->setClientID(kClientId, kSecret);
        vr->setRecognitionURL(s_server->url("/server_api"));
        if (c.tokenPath) {
            // Time 0 makes the token unusable, so startVR has to ask the failing address for one
            // and returns 3.
            vr->setToken("", 0);
            vr->setTokenURL(s_server->url(c.tokenPath) + (strchr(c.tokenPath, '?') ? "" : "?"));
            EXPECT_EQ(3, simple->startVR(s_clip())) << c.tokenPath;
        } else {
            vr->setToken("24.x", VoiceRecognitionEngine::nowMs());
            vr->setVrUrl(s_server->url(c.vrPath));
            EXPECT_EQ(0, simple->startVR(s_clip())) << c.vrPath;
        }
        // 15 s leaves room for the 3 s read time-out, so the hanging service has to end by the
        // time-out and not by this wait.
        EXPECT_EQ(14, waitFinal(s_clip(), 15)) << (c.tokenPath ? c.tokenPath : c.vrPath);
        EXPECT_EQ("", simple->getVRResult(s_clip()));
        // A failed fetch must also release the paths that waited for the token, or they would stay
        // unfinished.
        EXPECT_TRUE(vr->getPendingPaths().empty());
        // Back to 1, not left at 2: in state 2 later starts would wait for a fetch that has
        // already ended.
        if (c.tokenPath) { EXPECT_EQ(1, vr->getTokenState()) << c.tokenPath; }
    }
}
