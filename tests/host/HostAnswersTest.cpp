// The natives that carry the host's answers, called from Java into the library as the host
// calls them, with the interpreter booted and the program's modules in place: what each does
// with its callback slot, on its thread discipline, for the cases the bridge's contract names
// (nothing pending, a second answer, unreadable texts, kinds of callable, a queue that takes
// over another's slots). Also the device services' own rules that need no display: the
// language cut, the local address cache, notification ids and the path helpers.
//
// [SECTION] fixture: the interpreter and the host answers
// [SECTION] answers of dialogs, photos, browser and downloads
// [SECTION] keys, language, sizes and the device
// [SECTION] the SDK and device helpers
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "EmbeddedHost.h"
#include "EmbeddedJvm.h"
#include "TestFiles.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "device/DeviceServices.h"
#include "device/HostAnswers.h"
#include "device/HostSlots.h"
#include "hostcalls/HostCalls.h"
#include "modules/ProgramModules.h"
#include "net/Socket.h"
#include "pack/PackHash.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/HostNatives.h"
#include "platform/JniHelper.h"
#include "script/ScriptBoot.h"

namespace fs = std::filesystem;
using engine::JniHelper;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: the interpreter and the host answers

namespace {

fs::path g_root;
jclass g_helper = nullptr;
jclass g_renderer = nullptr;

bool bootOnce() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    const bool up = testsupport::bootEmbeddedHost(
        LIBGAME_JVM_LIBRARY, LIBGAME_HOST_JAR, "host_answers",
        {"com/game/HostHelper", "com/game/HostRenderer", "com/game/HostSurfaceView", "com/game/HostBitmap",
         "com/game/ShareWrapper"},
        g_root,
        [](JNIEnv* env) {
            g_helper = JniHelper::getCachedClass("com/game/HostHelper");
            g_renderer = JniHelper::getCachedClass("com/game/HostRenderer");
            EXPECT_EQ(HostNatives_Register(env), 0) << "a native did not bind";
            return true;
        },
        [] { RegisterProgramModules(); });
    if (!up) return false;
    PyRun_SimpleString(
        "import sys, types, ESys, EObject\n"
        "got = []\n"
        "def rec(name):\n"
        "    def f(*a): got.append((name,) + a)\n"
        "    return f\n"
        "class Obj:\n"
        "    def On(self, *a): got.append(('method',) + a)\n"
        "    def OnKeyPressed(self, *a): got.append(('key',) + a)\n"
        "main = types.ModuleType('main')\n"
        "main.SDKSwitchUser = rec('switch')\n"
        "main.SDKResultCallback = rec('result')\n"
        "sys.modules['main'] = main\n");
    state = 1;
    return true;
}

const auto* s_cleanup = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchCleanup(g_root));

void run(const std::string& code) {
    if (PyRun_SimpleString(code.c_str()) != 0) ADD_FAILURE() << "script failed: " << code;
}

// repr() of a script expression.
std::string py(const std::string& expr) { return testsupport::evalText("repr(" + expr + ")"); }

// What the callbacks saw since the last call, and forget it.
std::string got() {
    std::string out = py("got");
    run("del got[:]");
    return out;
}

void runQueued() { engine::Director::getInstance()->getScheduler()->runFunctionsToPerform(); }

JNIEnv* env() { return JniHelper::getEnv(); }

template <typename... A>
void helper(const char* name, const char* sig, A... a) {
    jmethodID m = env()->GetStaticMethodID(g_helper, name, sig);
    ASSERT_NE(m, nullptr) << name;
    env()->CallStaticVoidMethod(g_helper, m, a...);
    ASSERT_FALSE(env()->ExceptionCheck()) << name;
}

jstring js(const char* s) { return env()->NewStringUTF(s); }

class HostAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bootOnce());
        runQueued();
        HostSlot_ClearAll();
        got();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] answers of dialogs, photos, browser and downloads

TEST_F(HostAnswers, AlertClickEmptiesTheSlotFirstAndOnlyOnce) {
    helper("nativeAlertViewOnClick", "(I)V", 0);  // nothing pending
    EXPECT_EQ(got(), "[]");
    // No button: nothing is shown, yet the callback waits for a click.
    run("ESys.ShowAlertView('t', 'm', (), rec('alert'))");
    helper("nativeAlertViewOnClick", "(I)V", 2);
    helper("nativeAlertViewOnClick", "(I)V", 3);
    EXPECT_EQ(got(), "[('alert', 2)]");
    // Only plain functions are called; the slot is emptied all the same.
    run("o = Obj(); ESys.ShowAlertView('t', 'm', ('OK',), o.On)");
    helper("nativeAlertViewOnClick", "(I)V", 0);
    EXPECT_EQ(got(), "[]");
    EXPECT_EQ(HostSlot_Peek(HostSlot::AlertView), nullptr);
}

TEST_F(HostAnswers, UniqueIdentifierWithAnUnreadableTextIsJNIError) {
    run("ESys.GetUniqueIdentifier(rec('id'), 'a', 'b')");  // the host's answer needs its GL thread
    helper("nativeReqSDKAccountCallback", "(ILjava/lang/String;)V", 1, static_cast<jstring>(nullptr));
    helper("nativeReqSDKAccountCallback", "(ILjava/lang/String;)V", 1, js("late"));
    EXPECT_EQ(got(), "[('id', 0, 'JNIError')]");
    run("ESys.GetUniqueIdentifier(rec('id'), 'a', 'b')");
    helper("nativeReqSDKAccountCallback", "(ILjava/lang/String;)V", 1, js("\xE4\xB8\xAD-7"));
    EXPECT_EQ(got(), "[('id', 1, '\xE4\xB8\xAD-7')]");
}

// Queued: nothing happens until the main thread's queue runs. The headless host with no photo
// configured answers (0, "") itself.
TEST_F(HostAnswers, PhotoAnswerIsQueued) {
    run("ESys.GetPhoto(rec('photo'), 1, 'avatar')");
    helper("nativeGetPhotoCallback", "(ILjava/lang/String;)V", 1, js("/p.png"));
    EXPECT_EQ(got(), "[]");
    runQueued();
    EXPECT_EQ(got(), "[('photo', 0, '', None)]");  // the host's own answer came first
    run("ESys.GetPhoto(rec('photo'), 1, 'avatar')");
    runQueued();
    got();
    run("ESys.GetPhoto(rec('photo'), 1, 'avatar')");
    helper("nativeGetPhotoCallback", "(ILjava/lang/String;)V", 1, static_cast<jstring>(nullptr));
    runQueued();
    EXPECT_EQ(got(), "[('photo', 0, '', None)]");
}

TEST_F(HostAnswers, BrowserCloseRestoresTheRateAndCallsOnlyAFunction) {
    engine::Director* d = engine::Director::getInstance();
    d->setAnimationInterval(1.0 / 60);
    // The headless host closes the in-app browser at once with the rate it was given.
    run("ESys.OpenUrlInApp('http://127.0.0.1/', backgroundFPS=10, closeCallback=rec('closed'))");
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 10);
    runQueued();
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);
    EXPECT_EQ(got(), "[('closed',)]");
    // Without a callback the rate is still set; a bound method is not called and stays.
    helper("nativeWebBrowserCloseClick", "(I)V", 30);
    runQueued();
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 30);
    run("o = Obj(); ESys.OpenUrlInApp('u', closeCallback=o.On)");
    runQueued();
    EXPECT_NE(HostSlot_Peek(HostSlot::URLClose), nullptr);
    EXPECT_EQ(got(), "[]");
    helper("nativeWebBrowserCloseClick", "(I)V", 0);  // a rate of 0 keeps the interval
    runQueued();
    EXPECT_GT(d->getAnimationInterval(), 0.0);
    EXPECT_LT(d->getAnimationInterval(), 1.0);
    d->setAnimationInterval(1.0 / 60);
}

TEST_F(HostAnswers, DownloadReportsKeepTheirSlotsUntilTheQueueEnds) {
    run("o = Obj(); ESys.DownloadByQueue([], rec('one'), rec('all'), o.On, rec('progress'), '')");
    helper("nativeDownloadSuccessOne", "(Ljava/lang/String;)V", js("a.png"));
    helper("nativeDownloadSuccessOne", "(Ljava/lang/String;)V", static_cast<jstring>(nullptr));
    helper("nativeDownloadFailedOne", "(Ljava/lang/String;)V", js("b.png"));
    helper("nativeDownloadOnProgress", "(F)V", 0.5f);
    EXPECT_EQ(got(), "[('one', 'a.png'), ('one', ''), ('method', 'b.png'), ('progress', 0.5)]");
    helper("nativeAllDownloadQueueFinished", "()V");
    EXPECT_EQ(got(), "[]");  // queued
    runQueued();
    EXPECT_EQ(got(), "[('all',)]");
    helper("nativeDownloadSuccessOne", "(Ljava/lang/String;)V", js("late.png"));
    helper("nativeAllDownloadQueueFinished", "()V");
    runQueued();
    EXPECT_EQ(got(), "[]");
    // A second queue before the first ends takes the reports over.
    run("ESys.DownloadByQueue([], rec('one1'), rec('all1'), rec('f1'), rec('p1'), '')");
    run("ESys.DownloadByQueue([], rec('one2'), rec('all2'), rec('f2'), rec('p2'), '')");
    helper("nativeDownloadSuccessOne", "(Ljava/lang/String;)V", js("x"));
    EXPECT_EQ(got(), "[('one2', 'x')]");
}

TEST_F(HostAnswers, UnzipFinishWithoutACallbackLeavesTheProgressOne) {
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    run("p = rec('progress'); f = rec('finish')");
    HostSlot_Store(HostSlot::UnzipProgress, PyDict_GetItemString(main, "p"));
    helper("nativeUnzipProgressCallback", "(F)V", 0.25f);
    helper("nativeUnzipFinishCallback", "(ILjava/lang/String;)V", 1, js("done"));
    runQueued();
    EXPECT_EQ(got(), "[('progress', 0.25)]");
    EXPECT_NE(HostSlot_Peek(HostSlot::UnzipProgress), nullptr);
    HostSlot_Store(HostSlot::Unzip, PyDict_GetItemString(main, "f"));
    helper("nativeUnzipFinishCallback", "(ILjava/lang/String;)V", 1, static_cast<jstring>(nullptr));
    runQueued();
    EXPECT_EQ(got(), "[('finish', 1, '')]");
    EXPECT_EQ(HostSlot_Peek(HostSlot::UnzipProgress), nullptr);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] keys, language, sizes and the device

TEST_F(HostAnswers, KeysUrlsBatteryAndTheSdkReachTheScripts) {
    run("k = Obj(); EObject.CDirector.GetInstance().SetKeyPressedTarget(k)");
    jmethodID key = env()->GetStaticMethodID(g_renderer, "nativeKeyEvent", "(IZ)Z");
    EXPECT_TRUE(env()->CallStaticBooleanMethod(g_renderer, key, 4, JNI_FALSE));  // release: no hook
    EXPECT_EQ(got(), "[]");
    EXPECT_TRUE(env()->CallStaticBooleanMethod(g_renderer, key, 4, JNI_TRUE));
    EXPECT_EQ(got(), "[('key', 6)]");
    EXPECT_FALSE(env()->CallStaticBooleanMethod(g_renderer, key, 9999, JNI_TRUE));

    run("EObject.CDirector.GetInstance().SetOpenUrlCallbackTarget(lambda u, s: got.append((u, s)) or 5)");
    jmethodID open =
        env()->GetStaticMethodID(g_helper, "nativeAppOpenUrlBySourceApp", "(Ljava/lang/String;Ljava/lang/String;)I");
    EXPECT_EQ(env()->CallStaticIntMethod(g_helper, open, js("game://x"), js("com.src")), 5);
    EXPECT_EQ(env()->CallStaticIntMethod(g_helper, open, static_cast<jstring>(nullptr), js("com.src")), 0);
    EXPECT_EQ(got(), "[('x', 'com.src')]");

    helper("nativeSetBatteryStatusAndLevel", "(IF)V", 3, 0.5f);
    EXPECT_EQ(py("(ESys.GetBatteryState(), ESys.GetBatteryLevel())"), "(3, 0.5)");

    helper("nativeSDKSwitchUser", "(Ljava/lang/String;)V", js("u1"));
    helper("nativeSDKResultCallback", "(Ljava/lang/String;)V", static_cast<jstring>(nullptr));
    EXPECT_EQ(got(), "[]");
    runQueued();
    EXPECT_EQ(got(), "[('switch', 'u1'), ('result', '')]");
}

// The host's language as the game wants it: Chinese by script, anything else its two letters.
TEST_F(HostAnswers, LanguageIsCutToItsLetters) {
    jclass locale = env()->FindClass("java/util/Locale");
    jmethodID forTag = env()->GetStaticMethodID(locale, "forLanguageTag", "(Ljava/lang/String;)Ljava/util/Locale;");
    jmethodID setDefault = env()->GetStaticMethodID(locale, "setDefault", "(Ljava/util/Locale;)V");
    jobject old =
        env()->CallStaticObjectMethod(locale, env()->GetStaticMethodID(locale, "getDefault", "()Ljava/util/Locale;"));
    struct Case {
        const char* tag;
        const char* want;
    } cases[] = {
        {"zh-TW", "'zh-Hant'"}, {"zh-Hant-HK", "'zh-Hant'"}, {"zh-CN", "'zh-Hans'"}, {"en-US", "'en'"},
        {"de", "'de'"},         {"pt-BR", "'pt'"},
    };
    for (const Case& c : cases) {
        env()->CallStaticVoidMethod(locale, setDefault, env()->CallStaticObjectMethod(locale, forTag, js(c.tag)));
        EXPECT_EQ(py("ESys.GetSysLanguage()"), c.want) << c.tag;
    }
    env()->CallStaticVoidMethod(locale, setDefault, old);
}

// The in-app browser's size in pixels: the script's points times the view's scale, and the
// whole window for 0. What the host received is in its log line.
TEST_F(HostAnswers, InAppBrowserSizeIsInPixels) {
    engine::Director* d = engine::Director::getInstance();
    auto* view = new engine::GLView();
    view->setFrameSize(2272, 1280);
    view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::EXACT_FIT);
    d->setOpenGLView(view);
    view->release();
    std::vector<std::string> lines;
    int sink = engine::addLogSink([&](const std::string& l) {
        if (l.find("Host: in-app browser ") != std::string::npos && l.find("closed") == std::string::npos)
            lines.push_back(l.substr(l.find("Host: in-app browser ")));
    });
    run("ESys.OpenUrlInApp('http://a/', width=100.0, height=0.0, useNavBar=0, portrait=1)");
    run("ESys.OpenUrlInApp('http://b/')");
    engine::removeLogSink(sink);
    // The host's surface size reaches the view; a size the view cannot take is refused.
    jmethodID changed = env()->GetStaticMethodID(g_renderer, "nativeOnSurfaceChanged", "(II)V");
    env()->CallStaticVoidMethod(g_renderer, changed, 1136, 640);
    EXPECT_EQ(view->getFrameSize().width, 1136);
    EXPECT_EQ(view->getScaleX(), 1);
    d->setOpenGLView(nullptr);
    env()->CallStaticVoidMethod(g_renderer, changed, 10, 10);  // no view: nothing
    runQueued();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Host: in-app browser http://a/ 200x1280 nav=false tool=true portrait=true hideClose=false");
    EXPECT_EQ(lines[1], "Host: in-app browser http://b/ 2272x1280 nav=true tool=true portrait=false hideClose=false");
    d->setAnimationInterval(1.0 / 60);
}

TEST_F(HostAnswers, ClipboardIgnoresTheEmptyText) {
    run("ESys.SetClipboardString('kept')");
    run("ESys.SetClipboardString('')");
    EXPECT_EQ(py("ESys.GetClipboardString()"), "'kept'");
}

// The address source is asked while the cache is empty, then the answer is kept.
TEST_F(HostAnswers, LocalAddressIsCachedOnceKnown) {
    static int s_calls = 0;
    NET_SetIPAddressSource([]() -> std::string {
        ++s_calls;
        return s_calls == 1 ? "" : s_calls == 2 ? "10.1.2.3" : "9.9.9.9";
    });
    ResetLocalIP();
    EXPECT_EQ(py("ESys.GetLocalIP()"), "''");
    EXPECT_EQ(py("ESys.GetLocalIP()"), "'10.1.2.3'");
    EXPECT_EQ(py("ESys.GetLocalIP()"), "'10.1.2.3'");
    EXPECT_EQ(s_calls, 2);
    NET_ResetLocalAddress();  // a client's shutdown empties it
    EXPECT_EQ(py("ESys.GetLocalIP()"), "'9.9.9.9'");
    NET_SetIPAddressSource(&getWifiIPAddressJNI);
    ResetLocalIP();
    EXPECT_EQ(py("ESys.GetLocalIP()"),
              "'" +
                  JniHelper::callStaticStringMethod("com/game/HostHelper", "getWifiIPAddress", "()Ljava/lang/String;") +
                  "'");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the SDK and device helpers

// The stand-in SDK in each of its modes: what the calls answer at once, and the answers that come
// back later from the SDK's thread through nativeSDKResultCallback.
TEST_F(HostAnswers, StandInSdkSucceedsFailsOrIsCancelled) {
    struct Case {
        const char* mode;
        const char* init;
        const char* pay;
        const char* login;
        const char* payAnswer;
    } cases[] = {
        {"succeed", "1", "1", "op=login;result=success;user=desktop-user-1", "op=pay;result=success;order=o-1"},
        {"fail", "0", "0", "op=login;result=fail", "op=pay;result=fail;order=o-1"},
        {"cancel", "1", "1", "op=login;result=cancel", "op=pay;result=cancel;order=o-1"},
    };
    jclass activity = env()->FindClass("com/game/GameActivity");
    jmethodID prepare = env()->GetStaticMethodID(activity, "prepareForEmbedding", "([Ljava/lang/String;)V");
    jclass stringClass = env()->FindClass("java/lang/String");
    for (const Case& c : cases) {
        std::string pkg = (g_root / "package").string(), work = (g_root / "work").string();
        const char* args[] = {"--package", pkg.c_str(), "--work", work.c_str(), "--sdk", c.mode};
        jobjectArray a = env()->NewObjectArray(6, stringClass, nullptr);
        for (int i = 0; i < 6; ++i) env()->SetObjectArrayElement(a, i, js(args[i]));
        env()->CallStaticVoidMethod(activity, prepare, a);
        ASSERT_FALSE(env()->ExceptionCheck());
        EXPECT_EQ(py("ESys.SDKInit('cfg')"), c.init) << c.mode;
        EXPECT_EQ(py("ESys.SDKPay('o-1')"), c.pay) << c.mode;
        for (int i = 0; i < 300 && py("len(got)") != "2"; ++i) {  // from the SDK's own threads
            runQueued();
            usleep(10000);
        }
        std::string a1 = "('result', '" + std::string(c.login) + "')",
                    a2 = "('result', '" + std::string(c.payAnswer) + "')";
        EXPECT_EQ(py("sorted(got)"), "[" + std::min(a1, a2) + ", " + std::max(a1, a2) + "]") << c.mode;
        got();
    }
}

TEST(DeviceHelpers, NotificationIdsAndPaths) {
    EXPECT_EQ(NotificationId("daily"), static_cast<int32_t>(PF_StringHash("daily")));
    EXPECT_EQ(NotificationId(nullptr), NotificationId(""));
    EXPECT_EQ(NotificationId(""), static_cast<int32_t>(PF_StringHash("")));
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b/c.png", "c.png"}, {"a\\b\\c.png", "c.png"}, {"c.png", "c.png"}, {"a/b/", ""}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetFileNameFromPath(c.path), c.name) << c.path;
    EXPECT_EQ(GetFileNameFromPath(nullptr), nullptr);
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");  // a replacement is not replaced again
    EXPECT_EQ(replaceAll("x.y.z", ".", "::"), "x::y::z");
    EXPECT_EQ(replaceAll("abc", "", "q"), "abc");
    EXPECT_EQ(std::string(GetFormatStr("%s", std::string(10000, 'x').c_str())).size(), 4094u);
    EXPECT_STREQ(GetFormatStr("%d-%s", 7, "a"), "7-a");
}
