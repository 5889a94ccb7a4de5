// The library's host calls against the real desktop host classes, in a Java VM embedded in this
// test (libjvm loaded at run time), and the failure values with no VM at all.
//
// Every host method the library calls is called here once, with its signature as the library
// has it: a signature or name that does not match the Java side answers the failure value and
// fails the test.
//
// [SECTION] fixture: the embedded VM
// [SECTION] without a VM, and texts
// [SECTION] calls into the host
// [SECTION] device services, unzip and text size
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

#include "EmbeddedJvm.h"
#include "TestFiles.h"
#include "base/Log.h"
#include "hostcalls/HostCalls.h"
#include "platform/HostTextNatives.h"
#include "platform/JniHelper.h"
#include "platform/VoiceNatives.h"
#include "util/DesCrypt.h"
#include "util/UserData.h"
#include "voice/SimpleSpeechEngine.h"

namespace fs = std::filesystem;
using engine::JniHelper;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: the embedded VM

namespace {

JavaVM* g_vm = nullptr;
std::atomic<int> g_copyCompleted{0};
fs::path g_root;
const auto* s_cleanup = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchCleanup(g_root));

void JNICALL testCopyAssetsComplete(JNIEnv*, jclass) { ++g_copyCompleted; }

using testsupport::writeFile;

// One VM per process: created on first use, kept to the end.
JavaVM* vm() {
    if (g_vm) return g_vm;
    JNIEnv* env = nullptr;
    g_vm = testsupport::createJavaVM(LIBGAME_JVM_LIBRARY, LIBGAME_HOST_JAR, &env);
    if (!g_vm) return nullptr;

    // The package the host serves: project strings and an assets folder to copy.
    g_root = fs::temp_directory_path() / ("host_calls_" + std::to_string(getpid()));
    fs::remove_all(g_root);
    writeFile(g_root / "package/project.properties",
              "app_name=Demo\ninstall_title=\xE5\xAE\x89\xE8\xA3\x85\xE4\xB8\xAD\nversion=7\n");
    writeFile(g_root / "package/assets/Config/update.ini", "Version=1.2.3\r\n");
    writeFile(g_root / "package/assets/Script/Script.pkg", std::string(5000, 'x'));
    writeFile(g_root / "package/assets/a b/c.txt", "hello");

    JniHelper::setJavaVM(g_vm);
    for (const char* c :
         {"com/game/HostHelper", "com/game/HostSurfaceView", "com/game/HostRenderer", "com/game/HostBitmap"})
        EXPECT_TRUE(JniHelper::cacheClass(c)) << c;

    // The copy thread reports its end through this native; the test stands in for the library.
    JNINativeMethod m{const_cast<char*>("nativeCopyAssetsComplete"), const_cast<char*>("()V"),
                      reinterpret_cast<void*>(testCopyAssetsComplete)};
    EXPECT_EQ(env->RegisterNatives(JniHelper::getCachedClass("com/game/HostHelper"), &m, 1), JNI_OK);
    int n = 0;
    const JNINativeMethod* text = HostTextNatives_Methods(n);
    EXPECT_EQ(env->RegisterNatives(JniHelper::getCachedClass("com/game/HostHelper"), text, n), JNI_OK);
    const JNINativeMethod* bitmap = HostTextNatives_BitmapMethods(n);
    EXPECT_EQ(env->RegisterNatives(JniHelper::getCachedClass("com/game/HostBitmap"), bitmap, n), JNI_OK);

    EXPECT_TRUE(testsupport::prepareHostForEmbedding(env, (g_root / "package").string(), (g_root / "work").string()));
    return g_vm;
}

class HostCalls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(vm(), nullptr); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] without a VM, and texts

// Runs before any VM exists (gtest runs tests in file order within the binary).
TEST(HostCallsNoVM, EveryCallAnswersItsFailureValue) {
    ASSERT_EQ(JniHelper::getJavaVM(), nullptr);
    EXPECT_FALSE(isHostAvailableJNI());
    EXPECT_EQ(getProjectStringJNI(1), "");
    EXPECT_FALSE(checkNeedCopyAssetsJNI());
    EXPECT_EQ(copyAssetsToDirJNI("/tmp/x/"), -1);
    EXPECT_EQ(getCopyPercentageJNI(), 0);
    restartGameJNI();
    terminateProcessJNI();
    int w = -1, h = -1;
    EXPECT_FALSE(getTextSizeJNI("abc", "Arial", 20, w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(JniHelper::getEnv(), nullptr);
    EXPECT_EQ(JniHelper::callStaticStringMethod("com/game/HostHelper", "x", "()Ljava/lang/String;"), "");
    EXPECT_EQ(JniHelper::callStaticDoubleMethod("com/game/HostHelper", "x", "()D"), 0.0);
}

TEST(HostCallsText, ModifiedUtf8RoundTrip) {
    struct Case {
        std::string utf8, mutf8;
    } cases[] = {
        {"abc", "abc"},
        {std::string("a\0b", 3),
         "a\xC0\x80"
         "b"},                                             // NUL as two bytes
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},                  // BMP stays as it is
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},  // U+1F600 as a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JniHelper::utf8ToModifiedUtf8(c.utf8), c.mutf8);
        EXPECT_EQ(JniHelper::modifiedUtf8ToUtf8(c.mutf8.data(), c.mutf8.size()), c.utf8);
    }
    // Bytes that are not UTF-8 (a GBK text, a cut sequence, an encoded surrogate) become U+FFFD.
    EXPECT_EQ(JniHelper::utf8ToModifiedUtf8("\xD6\xD0x"), "\xEF\xBF\xBD\xEF\xBF\xBDx");
    EXPECT_EQ(JniHelper::utf8ToModifiedUtf8("a\xE4\xB8"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(JniHelper::utf8ToModifiedUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // A lone surrogate from Java is not a character either.
    EXPECT_EQ(JniHelper::modifiedUtf8ToUtf8("\xED\xA0\xBDz", 4), "\xEF\xBF\xBDz");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] calls into the host

TEST_F(HostCalls, ProjectStringsComeFromThePackage) {
    EXPECT_TRUE(isHostAvailableJNI());
    EXPECT_EQ(getProjectStringJNI(0), "Demo");
    EXPECT_EQ(getProjectStringJNI(1), "\xE5\xAE\x89\xE8\xA3\x85\xE4\xB8\xAD");
    EXPECT_EQ(getProjectStringJNI(2), "");  // not in the package: the caller's default applies
}

TEST_F(HostCalls, CopyDecisionCopyAndProgress) {
    unsigned failedBefore = JniHelper::failedCallCount();
    fs::path work = g_root / "work";
    EXPECT_TRUE(checkNeedCopyAssetsJNI());  // nothing installed yet
    int total = copyAssetsToDirJNI(work.string() + "/");
    EXPECT_EQ(total, 5000 + 15 + 5);
    for (int i = 0; i < 500 && g_copyCompleted.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(g_copyCompleted.load(), 1);
    EXPECT_EQ(getCopyPercentageJNI(), total);
    std::ifstream in(work / "Config/update.ini", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "Version=1.2.3\r\n");
    EXPECT_TRUE(fs::exists(work / "a b/c.txt"));
    EXPECT_FALSE(fs::exists(work / "Script/Script.pkg.part"));
    EXPECT_FALSE(checkNeedCopyAssetsJNI());  // the finished copy is stamped
    EXPECT_EQ(JniHelper::failedCallCount(), failedBefore);
}

TEST_F(HostCalls, CopyThatCannotStartIsNegative) {
    fs::path blocker = g_root / "not_a_folder";
    writeFile(blocker, "file");
    EXPECT_LT(copyAssetsToDirJNI((blocker / "work").string()), 0);
    EXPECT_LT(copyAssetsToDirJNI(""), 0);
}

TEST_F(HostCalls, RestartAndTerminateReachTheHost) {
    unsigned failedBefore = JniHelper::failedCallCount();
    restartGameJNI();       // no view in this process: the host ignores it
    terminateProcessJNI();  // the embedded activity only notes it (no render loop to stop)
    EXPECT_EQ(JniHelper::failedCallCount(), failedBefore);
}

TEST_F(HostCalls, MissingClassMethodOrExceptionGivesTheFailureValue) {
    engine::LogCapture log;
    unsigned before = JniHelper::failedCallCount();
    EXPECT_EQ(JniHelper::callStaticStringMethod("com/game/GameActivity", "getProjectString", "(J)Ljava/lang/String;",
                                                jlong(1)),
              "");
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod("com/game/NoSuchHelper", "x", "()Z"));
    engine::JniMethodInfo info;
    EXPECT_FALSE(JniHelper::getStaticMethodInfoDirect(info, "com/game/NoSuchActivity", "x", "()Z"));
    EXPECT_TRUE(log.contains("Failed to find class of com/game/NoSuchActivity"));
    EXPECT_EQ(JniHelper::callStaticLongMethod("com/game/HostHelper", "getCopyPercentage", "()I"), 0);
    // A Java exception is cleared and counts as a failure.
    EXPECT_EQ(JniHelper::callStaticIntMethod("java/lang/Integer", "parseInt", "(Ljava/lang/String;)I", "x"), 0);
    EXPECT_EQ(JniHelper::callStaticIntMethod("java/lang/Integer", "parseInt", "(Ljava/lang/String;)I", "42"), 42);
    EXPECT_EQ(JniHelper::failedCallCount(), before + 4);  // the direct lookup is not a call
    // The VM is still usable afterwards.
    EXPECT_EQ(getProjectStringJNI(0), "Demo");
}

// The activity class is a setting: the class named there is looked up directly by its full name
// (a missing one logs "Failed to find class of"), any other through the cache and the loader.
TEST_F(HostCalls, TheActivityClassIsASetting) {
    std::string old = JniHelper::getActivityClassName();
    JniHelper::setActivityClassName("com/game/NoSuchActivity");
    {
        engine::LogCapture log;
        EXPECT_FALSE(JniHelper::callStaticBooleanMethod("com/game/NoSuchActivity", "x", "()Z"));
        EXPECT_TRUE(log.contains("Failed to find class of com/game/NoSuchActivity"));
    }
    JniHelper::setActivityClassName("");
    {
        engine::LogCapture log;
        EXPECT_FALSE(JniHelper::callStaticBooleanMethod("com/game/NoSuchActivity", "x", "()Z"));
        EXPECT_FALSE(log.contains("Failed to find class of"));
        EXPECT_TRUE(log.contains("Failed to find class com/game/NoSuchActivity"));
    }
    JniHelper::setActivityClassName(old);
    EXPECT_EQ(getProjectStringJNI(0), "Demo");
    EXPECT_EQ(JniHelper::getActivityClassName(), "com/game/GameActivity");
}

TEST_F(HostCalls, TextsCrossIntact) {
    const char* sig = "(Ljava/lang/Object;)Ljava/lang/String;";
    std::string text = std::string("\xE4\xB8\xAD\xF0\x9F\x98\x80", 7) + std::string("\0z", 2);
    EXPECT_EQ(JniHelper::callStaticStringMethod("java/lang/String", "valueOf", sig, text), text);
    // Length in UTF-16 units proves the Java side saw the characters, not the bytes.
    EXPECT_EQ(JniHelper::callStaticStringMethod("java/lang/String", "valueOf", "(I)Ljava/lang/String;", jint(-5)),
              "-5");
    EXPECT_EQ(JniHelper::callStaticStringMethod("java/lang/String", "valueOf", sig, static_cast<const char*>(nullptr)),
              "null");
}

TEST_F(HostCalls, ArraysCrossIntact) {
    std::vector<std::string> parts = {"a", "\xE4\xB8\xAD", "", "c"};
    EXPECT_EQ(JniHelper::callStaticStringMethod("java/lang/String", "join",
                                                "(Ljava/lang/CharSequence;[Ljava/lang/CharSequence;)Ljava/lang/String;",
                                                ",", parts),
              "a,\xE4\xB8\xAD,,c");
    const unsigned char bytes[] = {1, 0, 255};
    EXPECT_EQ(JniHelper::callStaticStringMethod("java/util/Arrays", "toString", "([B)Ljava/lang/String;",
                                                engine::JniBytes{bytes, sizeof bytes}),
              "[1, 0, -1]");
    EXPECT_EQ(
        JniHelper::callStaticStringMethod("java/util/Arrays", "toString", "([B)Ljava/lang/String;", engine::JniBytes{}),
        "[]");
}

TEST_F(HostCalls, NativeThreadsAreAttachedAndFindTheHost) {
    std::string fromThread;
    std::thread t([&] { fromThread = getProjectStringJNI(0); });
    t.join();
    EXPECT_EQ(fromThread, "Demo");
}

// Scripts' user data goes through the library's user-data calls into the host's store; what the
// host stores is the DES hex text the library's own helpers read.
TEST_F(HostCalls, UserDataRoundTripThroughTheHostStore) {
    const std::string value = "level 7 \xE4\xB8\xAD";
    ASSERT_TRUE(WriteUserData("save", value));
    EXPECT_EQ(ReadUserData("save"), value);
    EXPECT_EQ(ReadUserData("never written"), "");
    ASSERT_TRUE(WriteUserData("save", "level 8"));  // replaces
    EXPECT_EQ(ReadUserData("save"), "level 8");

    UserDataKeys keys = GetUserDataKeys();
    std::string nameHex, valueHex;
    ASSERT_EQ(StrDesEncrypt(keys.second, "save", nameHex), kDesSuccess);
    std::ifstream in(g_root / "work/UserData.store");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(nameHex + "=", 0) == 0) valueHex = line.substr(nameHex.size() + 1);
    ASSERT_FALSE(valueHex.empty()) << "no entry for " << nameHex;
    std::string plain;
    EXPECT_EQ(StrDesDecrypt(keys.first, valueHex, plain), kDesSuccess);
    EXPECT_EQ(plain, "level 8");

    // Other keys do not read it back; the right ones still do.
    ASSERT_TRUE(SetUserDataKeys("AAAAAAAA", "BBBBBBBB"));
    EXPECT_EQ(ReadUserData("save"), "");
    ASSERT_TRUE(SetUserDataKeys(keys.first, keys.second));
    EXPECT_EQ(ReadUserData("save"), "level 8");
}

// The host's DES native is the library's DES, and it agrees with the host's own cipher.
TEST_F(HostCalls, TextNativesForTheHost) {
    JNIEnv* env = JniHelper::getEnv();
    jclass helper = JniHelper::getCachedClass("com/game/HostHelper");
    jmethodID des = env->GetStaticMethodID(helper, "nativeStrDesEncrypt",
                                           "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    jclass store = env->FindClass("com/game/UserDataStore");
    jmethodID javaDes =
        env->GetStaticMethodID(store, "encryptHex", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_TRUE(des && javaDes);
    auto call = [&](jmethodID m, jclass c, const std::string& text, const std::string& key) {
        jstring t = JniHelper::newStringUTF(env, text), k = JniHelper::newStringUTF(env, key);
        auto r = static_cast<jstring>(env->CallStaticObjectMethod(c, m, t, k));
        std::string out = r ? JniHelper::jstring2string(r) : "(null)";
        env->DeleteLocalRef(t);
        env->DeleteLocalRef(k);
        if (r) env->DeleteLocalRef(r);
        return out;
    };
    for (const char* text : {"", "1234567", "12345678", "\xE4\xB8\xAD\xE6\x96\x87 text"}) {
        std::string expected;
        ASSERT_EQ(StrDesEncrypt("8bytekey", text, expected), kDesSuccess);
        EXPECT_EQ(call(des, helper, text, "8bytekey"), expected) << text;
        EXPECT_EQ(call(javaDes, store, text, "8bytekey"), expected) << text;
    }
    EXPECT_EQ(call(des, helper, "x", "7bytes!"), "");  // a key that is not 8 bytes

    jmethodID len = env->GetStaticMethodID(helper, "nativeGetUtf8StringLength", "(Ljava/lang/String;)I");
    jstring t = JniHelper::newStringUTF(env, "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(env->CallStaticIntMethod(helper, len, t), 3);
    env->DeleteLocalRef(t);
    EXPECT_EQ(env->CallStaticIntMethod(helper, len, nullptr), 0);
}

TEST(HostTextNatives, CharacterCountStopsAtTheFirstBrokenSequence) {
    struct Case {
        std::string text;
        int count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE4\xB8\xAD\xE6\x96\x87", 2},
        {"a\xF0\x9F\x98\x80", 2},
        {"ab\x80"
         "c",
         2},               // a continuation byte as lead
        {"a\xE4\xB8", 1},  // cut short
        {"a\xE4"
         "bc",
         1},  // a missing continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8CharacterCount(c.text), c.count) << c.text;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] device services, unzip and text size

// The desktop's device services, each called once with the signature the library uses for it.
TEST_F(HostCalls, DeviceServicesAnswerWithTheirSignatures) {
    const char* H = "com/game/HostHelper";
    const char* S = "()Ljava/lang/String;";
    unsigned before = JniHelper::failedCallCount();

    int64_t t0 = JniHelper::callStaticLongMethod(H, "GetElapsedTime", "()J");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(JniHelper::callStaticLongMethod(H, "GetElapsedTime", "()J") - t0, 15);
    double now = JniHelper::callStaticDoubleMethod(H, "GetTimeIntervalSince1970", "()D");
    EXPECT_NEAR(now, static_cast<double>(time(nullptr)), 5.0);

    EXPECT_NE(JniHelper::callStaticStringMethod(H, "getSysVersion", S), "");
    EXPECT_EQ(JniHelper::callStaticStringMethod(H, "getVersion", S), "7");  // the package's version
    std::string id = JniHelper::callStaticStringMethod(H, "getAndroidId", S);
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(JniHelper::callStaticStringMethod(H, "getAndroidId", S), id);  // kept
    EXPECT_NE(JniHelper::callStaticStringMethod(H, "getDeviceId", S), "");
    EXPECT_NE(JniHelper::callStaticStringMethod(H, "getVendor", S), id);
    EXPECT_EQ(JniHelper::callStaticStringMethod(H, "getImsi", S), "");
    EXPECT_NE(JniHelper::callStaticStringMethod(H, "getDeviceModel", S), "");
    EXPECT_NE(JniHelper::callStaticStringMethod(H, "getCurrentLanguage", S), "");
    JniHelper::callStaticVoidMethod(H, "setClipboardString", "(Ljava/lang/String;)V", "\xE5\x89\xAA clip");
    EXPECT_EQ(JniHelper::callStaticStringMethod(H, "getClipboardString", S), "\xE5\x89\xAA clip");
    std::string self = fs::read_symlink("/proc/self/exe").filename().string();  // this test
    EXPECT_NE(JniHelper::callStaticStringMethod(H, "getProcessNames", S).find(self), std::string::npos);
    JniHelper::callStaticStringMethod(H, "getWifiIPAddress", S);  // "" on a machine without a network
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(H, "isTablet", "()Z"));
    JniHelper::callStaticBooleanMethod(H, "isEnableInternet", "()Z");
    JniHelper::callStaticBooleanMethod(H, "isEnableWIFI", "()Z");
    EXPECT_GT(JniHelper::callStaticLongMethod(H, "getAvailMemory", "()J"), 0);
    EXPECT_GT(JniHelper::callStaticLongMethod(H, "getUsedMemory", "()J"), 0);
    int net = JniHelper::callStaticIntMethod(H, "getNetworkType", "()I");
    EXPECT_TRUE(net >= 0 && net <= 2);
    EXPECT_TRUE(JniHelper::callStaticBooleanMethod(H, "checkIsAppInstalled", "(Ljava/lang/String;)Z", "sh"));
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(H, "checkIsAppInstalled", "(Ljava/lang/String;)Z", "../sh"));
    EXPECT_TRUE(JniHelper::callStaticBooleanMethod(H, "isAppRunning", "(Ljava/lang/String;)Z", self));
    EXPECT_FALSE(
        JniHelper::callStaticBooleanMethod(H, "isAppRunning", "(Ljava/lang/String;)Z", "no-such-program-here"));
    JniHelper::callStaticVoidMethod(H, "setDeviceVolume", "(F)V", 0.25f);
    EXPECT_FLOAT_EQ(JniHelper::callStaticFloatMethod(H, "getDeviceVolume", "()F"), 0.25f);
    const char* code = "(Ljava/lang/String;)Ljava/lang/String;";
    EXPECT_EQ(JniHelper::callStaticStringMethod(H, "strURLEncode", code, "a b&\xE4\xB8\xAD"), "a+b%26%E4%B8%AD");
    EXPECT_EQ(JniHelper::callStaticStringMethod(H, "strURLDecode", code, "a+b%26%E4%B8%AD"), "a b&\xE4\xB8\xAD");
    EXPECT_EQ(JniHelper::failedCallCount(), before);
}

// A zip archive of stored (uncompressed) entries.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string zip, central;
    auto u16 = [](std::string& o, unsigned v) {
        o += char(v & 0xFF);
        o += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& o, unsigned long v) {
        u16(o, v & 0xFFFF);
        u16(o, (v >> 16) & 0xFFFF);
    };
    for (const auto& [name, data] : entries) {
        unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        unsigned long offset = zip.size();
        u32(zip, 0x04034b50);
        u16(zip, 10);
        u16(zip, 0);
        u16(zip, 0);
        u16(zip, 0);
        u16(zip, 0);
        u32(zip, crc);
        u32(zip, data.size());
        u32(zip, data.size());
        u16(zip, name.size());
        u16(zip, 0);
        zip += name + data;
        u32(central, 0x02014b50);
        u16(central, 20);
        u16(central, 10);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, crc);
        u32(central, data.size());
        u32(central, data.size());
        u16(central, name.size());
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += name;
    }
    unsigned long cdOffset = zip.size();
    zip += central;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, entries.size());
    u16(zip, entries.size());
    u32(zip, central.size());
    u32(zip, cdOffset);
    u16(zip, 0);
    return zip;
}

// Unzipping writes the archive's files under the destination and refuses entries that would
// escape it.
TEST_F(HostCalls, UnzipStaysInsideTheDestination) {
    const char* sig = "(Ljava/lang/String;Ljava/lang/String;Z)Z";
    const char* H = "com/game/HostHelper";
    fs::path good = g_root / "good.zip", evil = g_root / "evil.zip", out = g_root / "unzipped";
    writeFile(good, makeZip({{"d/inner.txt", "inner"}, {"top.txt", "top"}}));
    writeFile(evil, makeZip({{"ok.txt", "ok"}, {"../escaped.txt", "x"}}));
    EXPECT_TRUE(JniHelper::callStaticBooleanMethod(H, "upZipFile", sig, good.string(), out.string(), true));
    std::ifstream in(out / "d/inner.txt");
    std::string inner((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(inner, "inner");
    EXPECT_TRUE(fs::exists(out / "top.txt"));
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(H, "upZipFile", sig, evil.string(), out.string(), true));
    EXPECT_FALSE(fs::exists(g_root / "escaped.txt"));
    EXPECT_FALSE(
        JniHelper::callStaticBooleanMethod(H, "upZipFile", sig, static_cast<const char*>(nullptr), out.string(), true));
    EXPECT_FALSE(
        JniHelper::callStaticBooleanMethod(H, "upZipFile", sig, (g_root / "none.zip").string(), out.string(), true));
}

// Text measurement: the host measures in its font and reports the size on this thread.
TEST_F(HostCalls, TextSizeIsMeasuredByTheHost) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0, w3 = 0, h3 = 0;
    ASSERT_TRUE(
        getTextSizeJNI("\xE6\xB8\xB8\xE6\x88\x8F\xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD", "HKYuanMini", 20, w1, h1));
    EXPECT_GT(w1, 5 * 15);  // five CJK characters at 20 pixels (an unknown family falls back)
    EXPECT_LT(w1, 5 * 30);
    EXPECT_GE(h1, 18);
    EXPECT_LT(h1, 40);
    ASSERT_TRUE(getTextSizeJNI("\xE6\xB8\xB8\xE6\x88\x8F\xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD\n\xE4\xB8\xAD",
                               "HKYuanMini", 20, w2, h2));
    EXPECT_EQ(w2, w1);  // the widest line
    EXPECT_EQ(h2, 2 * h1);
    ASSERT_TRUE(
        getTextSizeJNI("\xE6\xB8\xB8\xE6\x88\x8F\xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD", "HKYuanMini", 40, w3, h3));
    EXPECT_GT(w3, w1 * 3 / 2);
    // The size is reported on the asking thread: another thread's query does not see this one's.
    int tw = 0, th = 0;
    bool ok = false;
    std::thread t([&] { ok = getTextSizeJNI("ab", "Arial", 10, tw, th); });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(tw, 0);
    EXPECT_LT(tw, w1);
    EXPECT_FALSE(getTextSizeJNI("abc", "Arial", 0, tw, th));  // the host refuses a size of 0
}

// A byte count from the host below zero is no data, not the whole array.
TEST_F(HostCalls, VoiceNativesTakeANegativeCountAsNoData) {
    JNIEnv* env = JniHelper::getEnv();
    ASSERT_EQ(VoiceNatives_Register(env), 0);
    jclass speech = JniHelper::getCachedClass("com/game/SpeechEngineJava");
    jmethodID save = env->GetStaticMethodID(speech, "changePcmDataToEncAmrAndSave", "([BILjava/lang/String;)I");
    jmethodID data = env->GetStaticMethodID(speech, "onRecordData", "([BI[B)V");
    ASSERT_TRUE(save && data);
    jbyteArray pcm = env->NewByteArray(6400);  // 400 ms of silence
    std::string clip = (g_root / "negative.clip").string();
    jstring path = JniHelper::newStringUTF(env, clip);
    EXPECT_EQ(env->CallStaticIntMethod(speech, save, pcm, -1, path), -11);
    EXPECT_FALSE(fs::exists(clip));

    SimpleSpeechEngine* engine = SimpleSpeechEngine::sharedEngine();
    int before = engine->getRecordTime();
    env->CallStaticVoidMethod(speech, data, pcm, -5, nullptr);
    EXPECT_EQ(engine->getRecordTime(), before);
    env->CallStaticVoidMethod(speech, data, pcm, 1600, nullptr);  // 100 ms
    EXPECT_EQ(engine->getRecordTime(), before + 100);
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(path);
    env->DeleteLocalRef(pcm);
}
