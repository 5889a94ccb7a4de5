// User data: the keys reach the host before every access, unchanged and never anywhere else;
// the write swaps its two texts; reads pass the host's answer through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/Log.h"
#include "util/UserData.h"

namespace {

// Calls of all three kinds go into one list as text, so a test can compare their order and
// arguments in a single step.
class RecordingHost : public UserDataHost {
public:
    void setKeyConfig(const std::string& first, const std::string& second) override {
        calls.push_back("keys " + first + " " + second);
    }
    bool write(const std::string& a, const std::string& b) override {
        calls.push_back("write " + a + " " + b);
        return writeResult;
    }
    std::string read(const std::string& name) override {
        calls.push_back("read " + name);
        return readResult;
    }
    std::vector<std::string> calls;
    bool writeResult = true;
    std::string readResult;
};

class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override { SetUserDataHost(&host); }
    // The host is a member of the fixture, so its pointer must be withdrawn before it is
    // destroyed. The keys outlive a test too, and KeysAreASetting changes them, so the defaults
    // are put back.
    void TearDown() override {
        SetUserDataHost(nullptr);
        SetUserDataKeys("KjuoWbeN", "PtgRyaHc");
    }
    RecordingHost host;
};

// WriteUserData("name", "value") arrives at the host as "write value name". The keys are handed
// over again before the second write, and the host's false comes back to the caller.
TEST_F(UserDataTest, WriteHandsKeysThenSwappedTexts) {
    SetUserDataKeys("KjuoWbeN", "PtgRyaHc");
    // Captures the log during both writes, so that neither key can appear in it unnoticed.
    engine::LogCapture log;
    EXPECT_TRUE(WriteUserData("name", "value"));
    host.writeResult = false;
    EXPECT_FALSE(WriteUserData("n2", "v2"));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"keys KjuoWbeN PtgRyaHc", "write value name",
                                                    "keys KjuoWbeN PtgRyaHc", "write v2 n2"}));
    EXPECT_FALSE(log.contains("KjuoWbeN"));
    EXPECT_FALSE(log.contains("PtgRyaHc"));
}

TEST_F(UserDataTest, ReadPassesTheAnswerThrough) {
    host.readResult = "stored";
    EXPECT_EQ(ReadUserData("name"), "stored");
    host.readResult.clear();
    EXPECT_EQ(ReadUserData("missing"), "");
    // Two reads make four calls, keys and read in turn, so index 1 is the first read.
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[1], "read name");
}

// Keys must be exactly 8 bytes. One of 5 or 10 gets the pair refused, and the first key stays as
// it was.
TEST_F(UserDataTest, KeysAreASetting) {
    EXPECT_FALSE(SetUserDataKeys("short", "PtgRyaHc"));
    EXPECT_FALSE(SetUserDataKeys("KjuoWbeN", "toolongkey"));
    EXPECT_EQ(GetUserDataKeys().first, "KjuoWbeN");
    ASSERT_TRUE(SetUserDataKeys("AAAAaaaa", "BBBBbbbb"));
    ReadUserData("x");
    EXPECT_EQ(host.calls[0], "keys AAAAaaaa BBBBbbbb");
}

TEST(UserDataDefaults, DefaultsAndEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the environment is read at the first use
    EXPECT_EXIT(
        {
            setenv("LIBGAME_USERDATA_KEY1", "EnvKey01", 1);
            setenv("LIBGAME_USERDATA_KEY2", "bad", 1);  // not 8 bytes: the default stays
            UserDataKeys k = GetUserDataKeys();
            std::exit(k.first == "EnvKey01" && k.second == "PtgRyaHc" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The variables are removed explicitly, so values set in the shell that runs the tests cannot
    // reach this child.
    EXPECT_EXIT(
        {
            unsetenv("LIBGAME_USERDATA_KEY1");
            unsetenv("LIBGAME_USERDATA_KEY2");
            UserDataKeys k = GetUserDataKeys();
            std::exit(k.first == "KjuoWbeN" && k.second == "PtgRyaHc" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A plain TEST without the fixture, so no host is registered while it runs.
TEST(UserDataNoHost, WithoutJavaWritesFailAndReadsAreEmpty) {
    EXPECT_FALSE(WriteUserData("name", "value"));
    EXPECT_EQ(ReadUserData("name"), "");
}

}  // namespace
