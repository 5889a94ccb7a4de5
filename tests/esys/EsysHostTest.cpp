// ESys's user data, DES strings and URL coding against the real desktop host: a Java VM embedded
// in this test (libjvm loaded at run time) holds the host classes, the interpreter is booted with
// the program's modules, and scripts call ESys as the game does. The host's store encrypts with
// javax.crypto, so what it writes must be the hex text ESys's own DES reads, and the other way.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "EmbeddedHost.h"
#include "EmbeddedJvm.h"
#include "TestFiles.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/JniHelper.h"
#include "script/ScriptBoot.h"
#include "util/UserData.h"

namespace fs = std::filesystem;
using engine::JniHelper;

namespace {

fs::path g_root;

// One VM and one interpreter per process (each test runs in its own process).
bool bootOnce() {
    static int state = 0;  // 0 not yet, 1 up, -1 failed
    if (state) return state > 0;
    state = -1;
    // The host keeps its user-data store in its home folder (here: the work folder).
    if (!testsupport::bootEmbeddedHost(LIBGAME_JVM_LIBRARY, LIBGAME_HOST_JAR, "esys_host", {"com/game/HostHelper"},
                                       g_root))
        return false;
    PyRun_SimpleString("import ESys");
    state = 1;
    return true;
}

const auto* s_cleanup = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchCleanup(g_root));

// The value of a script expression: a text as its UTF-8, None as "<None>", an error as "<error>".
std::string py(const std::string& expr) { return testsupport::evalText(expr); }

// A Python text literal for any UTF-8 text (through a bytes literal, so nothing needs escaping).
std::string lit(const std::string& s) {
    std::string out = "b'";
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : s) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "'.decode()";
}

// UserDataStore.encryptHex / decryptHex: the host's javax.crypto DES on hex text.
std::string javaDes(const char* method, const std::string& text, const std::string& key) {
    JNIEnv* env = JniHelper::getEnv();
    jclass store = env->FindClass("com/game/UserDataStore");
    jmethodID m = env->GetStaticMethodID(store, method, "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    jstring a = JniHelper::newStringUTF(env, text), k = JniHelper::newStringUTF(env, key);
    auto r = static_cast<jstring>(env->CallStaticObjectMethod(store, m, a, k));
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        r = nullptr;
    }
    std::string out = r ? JniHelper::jstring2string(r) : "<null>";
    env->DeleteLocalRef(a);
    env->DeleteLocalRef(k);
    if (r) env->DeleteLocalRef(r);
    env->DeleteLocalRef(store);
    return out;
}

std::map<std::string, std::string> readStore() {
    std::map<std::string, std::string> m;
    std::ifstream in(g_root / "work/UserData.store");
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

class EsysHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bootOnce()); }
};

const std::string kValue = "\xE5\x95\x8A level 7 \xF0\x9F\x98\x80";  // U+554A ... U+1F600

}  // namespace

TEST_F(EsysHost, UserDataRoundTrip) {
    EXPECT_EQ(py("ESys.WriteUserData('save', " + lit(kValue) + ")"), "<None>");
    EXPECT_EQ(py("ESys.ReadUserData('save')"), kValue);
    EXPECT_EQ(py("ESys.ReadUserData('never written')"), "<None>");
    py("ESys.WriteUserData('save', 'level 8')");  // replaces
    EXPECT_EQ(py("ESys.ReadUserData('save')"), "level 8");
    py("ESys.WriteUserData('other', 'x')");
    EXPECT_EQ(py("ESys.ReadUserData('save')"), "level 8");
    EXPECT_EQ(py("ESys.ReadUserData('other')"), "x");

    // Other keys cannot read what the first ones wrote; the right keys still can.
    UserDataKeys keys = GetUserDataKeys();
    ASSERT_TRUE(SetUserDataKeys("AAAAAAAA", "BBBBBBBB"));
    EXPECT_EQ(py("ESys.ReadUserData('save')"), "<None>");
    ASSERT_TRUE(SetUserDataKeys(keys.first, keys.second));
    EXPECT_EQ(py("ESys.ReadUserData('save')"), "level 8");
}

// What the host stored is ESys's DES hex: the name under the second key, the value under the first.
TEST_F(EsysHost, TheHostStoreHoldsTheHexTextOfEsysDes) {
    py("ESys.WriteUserData('save', " + lit(kValue) + ")");
    UserDataKeys keys = GetUserDataKeys();
    std::string name = py("ESys.DesEncryptStr('save', " + lit(keys.second) + ")");
    ASSERT_EQ(name.size(), 16u);
    std::map<std::string, std::string> store = readStore();
    ASSERT_EQ(store.count(name), 1u) << "the store's entry is not under ESys's hex of the name";
    EXPECT_EQ(py("ESys.DesDecryptStr('" + store[name] + "', " + lit(keys.first) + ")"), kValue);
}

TEST_F(EsysHost, DesAgreesWithJavaxCrypto) {
    for (std::string text :
         {std::string(""), std::string("a"), std::string("12345678"), kValue, std::string(100, 'q')}) {
        for (std::string key : {"8bytekey", "KjuoWbeN"}) {
            std::string ours = py("ESys.DesEncryptStr(" + lit(text) + ", " + lit(key) + ")");
            EXPECT_EQ(ours, javaDes("encryptHex", text, key)) << text;
            EXPECT_EQ(javaDes("decryptHex", ours, key), text) << text;
            std::string lower = javaDes("encryptHex", text, key);
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(py("ESys.DesDecryptStr('" + lower + "', " + lit(key) + ")"), text) << text;
        }
    }
}

TEST_F(EsysHost, UrlCodingByTheHost) {
    EXPECT_EQ(py("ESys.StrURLEncode(" + lit("a b&c=\xE5\x95\x8A") + ")"), "a+b%26c%3D%E5%95%8A");
    EXPECT_EQ(py("ESys.StrURLDecode('a+b%26c%3D%E5%95%8A')"), "a b&c=\xE5\x95\x8A");
    EXPECT_EQ(py("ESys.StrURLDecode(ESys.StrURLEncode(" + lit(kValue) + "))"), kValue);
    EXPECT_EQ(py("ESys.StrURLEncode('')"), "");
    EXPECT_EQ(py("ESys.StrURLDecode('%zz')"), "");  // the host refuses a broken escape
}

// ESys.GetTime is the host's clock (HostHelper.GetTimeIntervalSince1970), not the library's own.
TEST_F(EsysHost, GetTimeIsTheHostsClock) {
    PyObject* dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* r = PyRun_String("ESys.GetTime()", Py_eval_input, dict, dict);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(PyFloat_Check(r));
    double script = PyFloat_AsDouble(r);
    Py_DECREF(r);
    double host = JniHelper::callStaticDoubleMethod("com/game/HostHelper", "GetTimeIntervalSince1970", "()D");
    EXPECT_GT(script, 1.6e9);
    EXPECT_NEAR(script, host, 5.0);
}
