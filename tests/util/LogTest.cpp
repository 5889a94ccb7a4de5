// The program log and named logs: files in the app work folder, the exact line formats with a
// fixed clock, reopening rules, the failed-name list and the hex dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "util/Log.h"

using Common::Detail::CLog;
using Common::Detail::CLogFile;

namespace {

// A file that cannot be opened gives "<missing>", so a test expecting an empty log fails if the
// log was never created.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<missing>";
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// tm_year counts from 1900 and tm_mon from 0, so 2 means March. The one-digit day makes the
// padding of the timed format visible: "03- 5".
std::tm fixedTime(int sec) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = sec;
    return tm;
}

// Each test gets its own app work folder and a clock fixed at 2024-03-05 09:05:07.
class LogTest : public ::testing::Test {
protected:
    // CLog is one object for the whole process and still holds the file of the test before.
    // SetStdOut with an unchanged name does nothing, so only Clear moves the log to the new
    // folder; the work path and the clock must be set before it.
    void SetUp() override {
        char tmpl[] = "/tmp/util_log_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        engine::FileUtils::getInstance()->setAppWorkPath(m_dir);
        m_seconds = 7;
        // The lambda reads m_seconds at the time of the call, so a test moves the clock by
        // assigning the member.
        Common::Detail::SetLogClock([this] { return fixedTime(m_seconds); });
        CLog::Instance()->SetStdOut("Engine.log");
        CLog::Instance()->Clear();  // reopen in this test's folder
    }
    // The clock lambda holds a pointer to this fixture, so it is dropped before the fixture goes
    // away. The mirror is switched off here as well, in case a test ended early with it on.
    void TearDown() override {
        Common::Detail::SetLogClock(nullptr);
        CLog::Instance()->SetMirrorEngineLog(false);
        std::string cmd = "rm -rf '" + m_dir + "'";
        std::system(cmd.c_str());
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
    int m_seconds = 7;
};

// The log is opened by the first Printf in a child process, and the parent then reads what the
// child left on disk. The folder name travels to the child in an environment variable.
TEST(LogFirstUse, FirstPrintfCreatesEngineLogInTheWorkFolder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, so CLog is really new
    // The child runs this body again: it must find the parent's folder, not make its own.
    std::string dir;
    if (const char* inherited = std::getenv("UTIL_LOG_FIRST_DIR")) {
        dir = inherited;
    } else {
        char tmpl[] = "/tmp/util_log_first_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("UTIL_LOG_FIRST_DIR", tmpl, 1);
        // An old log is laid down first, so the final comparison also proves that the first
        // opening empties the file.
        std::ofstream old(dir + "/Engine.log");
        old << "last run\n";
    }
    EXPECT_EXIT(
        {
            engine::FileUtils::getInstance()->setAppWorkPath(dir);
            Common::Detail::SetLogClock([] { return fixedTime(7); });
            int n = CLog::Instance()->Printf("hello");
            std::exit(n > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Removed once the child has finished, so a repeated run in this process makes a new folder.
    unsetenv("UTIL_LOG_FIRST_DIR");
    EXPECT_EQ(readFile(dir + "/Engine.log"), "[09:05.07] hello\n");
    std::string cmd = "rm -rf '" + dir + "'";
    std::system(cmd.c_str());
}

TEST_F(LogTest, PrintfLineFormat) {
    // The result counts the whole line with its time prefix and line feed: 11 + 6 + 1 = 18.
    EXPECT_EQ(CLog::Instance()->Printf("%s %d", "maps", 3), static_cast<int>(std::strlen("[09:05.07] maps 3\n")));
    m_seconds = 8;
    CLog::Instance()->Printf("second");
    EXPECT_EQ(readFile(path("Engine.log")), "[09:05.07] maps 3\n[09:05.08] second\n");
}

TEST_F(LogTest, LongMessageIsNotCut) {
    // 5000 characters, to go well past the size of a typical fixed formatting buffer.
    std::string big(5000, 'x');
    CLog::Instance()->Printf("%s", big.c_str());
    EXPECT_EQ(readFile(path("Engine.log")), "[09:05.07] " + big + "\n");
}

TEST_F(LogTest, SetStdOutRules) {
    CLog* log = CLog::Instance();
    log->Printf("one");
    log->SetStdOut("Engine.log");  // same name: nothing happens
    log->Printf("two");
    EXPECT_EQ(readFile(path("Engine.log")), "[09:05.07] one\n[09:05.07] two\n");

    {
        // Stale text in the target makes the empty result below a proof of truncation, not just of
        // creation.
        std::ofstream stale(path("other.log"));
        stale << "stale\n";
    }
    log->SetStdOut("other.log");  // new name: created empty, later lines there
    EXPECT_EQ(readFile(path("other.log")), "");
    log->Printf("three");
    EXPECT_EQ(readFile(path("other.log")), "[09:05.07] three\n");
    EXPECT_EQ(readFile(path("Engine.log")), "[09:05.07] one\n[09:05.07] two\n");

    const std::string absolute = path("abs.log");  // absolute names are used as they are
    log->SetStdOut(absolute.c_str());
    log->Printf("four");
    EXPECT_EQ(readFile(absolute), "[09:05.07] four\n");

    log->SetStdOut("");  // empty: no program log
    EXPECT_FALSE(log->IsOpen());
    EXPECT_EQ(log->Printf("lost"), -1);
    log->SetStdOut("Engine.log");  // back again: truncated
    EXPECT_EQ(readFile(path("Engine.log")), "");
}

// A name of 300 characters is kept as its first 259, without an error.
TEST_F(LogTest, SetStdOutCutsLongNames) {
    std::string name(300, 'n');
    CLog::Instance()->SetStdOut(name.c_str());
    EXPECT_EQ(std::string(CLog::Instance()->GetStdOutName()), name.substr(0, 259));
}

TEST_F(LogTest, UnopenableProgramLogStaysSilent) {
    CLog::Instance()->SetStdOut("no/such/folder/Engine.log");
    EXPECT_EQ(CLog::Instance()->Printf("x"), -1);
    CLog::Instance()->Dump("abc", 3);  // nothing to write to, nothing breaks
}

TEST_F(LogTest, TimedEntriesHaveNoLineFeed) {
    // The same text is written once through a format and once as the format itself; both entries
    // join on one line because nothing ends them.
    CLogFile::Instance()->OutputWithTime("timed.log", "%s", "x");
    m_seconds = 8;
    CLogFile::Instance()->OutputWithTime("timed.log", "x");
    EXPECT_EQ(readFile(path("timed.log")), "[2024-03- 5 09:05.07] x[2024-03- 5 09:05.08] x");
}

TEST_F(LogTest, OutputLinesAndAppending) {
    {
        // The first Output to a name replaces what an earlier run left there, and the second
        // appends to the file.
        std::ofstream stale(path("plain.log"));
        stale << "from an earlier run\n";
    }
    CLogFile::Instance()->Output("plain.log", "a=%d", 1);
    CLogFile::Instance()->Output("plain.log", "b");
    EXPECT_EQ(readFile(path("plain.log")), "a=1\nb\n");
}

TEST_F(LogTest, RelativeAndAbsoluteNamesOfOneLogShareItsFile) {
    // The folder "sub" is never created, so the dotted name can only reach the file if it is
    // reduced as text before opening. If the spellings were taken as separate logs, a later first
    // use would empty the file again.
    CLogFile::Instance()->Output("same.log", "relative");
    CLogFile::Instance()->Output(path("same.log").c_str(), "absolute");
    CLogFile::Instance()->Output((m_dir + "/./sub/../same.log").c_str(), "dotted");
    EXPECT_EQ(readFile(path("same.log")), "relative\nabsolute\ndotted\n");
}

TEST_F(LogTest, MissingFolderFailsOnceAndIsNotRetried) {
    CLogFile::Instance()->Output("later/x.log", "first");
    // The folder now exists and a new attempt could succeed, so the absent file shows that the
    // first failure is remembered for that name.
    ASSERT_EQ(::mkdir(path("later").c_str(), 0755), 0);
    CLogFile::Instance()->Output("later/x.log", "second");
    EXPECT_FALSE(exists(path("later/x.log")));
}

TEST_F(LogTest, DumpRowsFollowAddresses) {
    // The alignment makes buf + 14 end in 0xE; without it the row split would change with the
    // stack layout.
    alignas(16) unsigned char buf[48];
    for (int i = 0; i < 48; ++i) buf[i] = static_cast<unsigned char>(i < 16 ? 'A' + i : i);
    // 4 bytes from an address ending in 0xE: two rows.
    buf[14] = 'a';
    buf[15] = 0x01;
    buf[16] = 'b';
    buf[17] = 0xFF;
    CLog::Instance()->Dump(buf + 14, 4);
    // Each absent byte takes three blanks in the hex part and one in the text part, so 14 of them
    // give 42 and 14. In the text 0x01 becomes a dot while 0xFF is written unchanged. An empty
    // line closes the dump.
    const std::string expect = std::string(42, ' ') + "61 01 " + " [" + std::string(14, ' ') + "a.]\n" + "62 ff " +
                               std::string(42, ' ') + " [" + "b\xFF" + std::string(14, ' ') + "]\n" + "\n";
    EXPECT_EQ(readFile(path("Engine.log")), expect);
}

TEST_F(LogTest, DumpFullRow) {
    alignas(16) unsigned char buf[16];
    // The bytes run from 0x1E to 0x2D, across the edge of the printable range: two dots, then the
    // space and what follows it as themselves.
    for (int i = 0; i < 16; ++i) buf[i] = static_cast<unsigned char>(0x1E + i);
    CLog::Instance()->Dump(buf, 16);
    EXPECT_EQ(readFile(path("Engine.log")), "1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d  [.. !\"#$%&'()*+,-]\n\n");
}

TEST_F(LogTest, EngineLogMirror) {
    // Three messages go out and only the one sent while the mirror is on may reach the program
    // log. Output to stderr is turned back on for later tests.
    engine::setLogToStderr(false);
    engine::log("before %d", 1);
    CLog::Instance()->SetMirrorEngineLog(true);
    engine::log("engine says %d", 2);
    CLog::Instance()->SetMirrorEngineLog(false);
    engine::log("after");
    engine::setLogToStderr(true);
    EXPECT_EQ(readFile(path("Engine.log")), "[09:05.07] engine says 2\n");
}

}  // namespace
