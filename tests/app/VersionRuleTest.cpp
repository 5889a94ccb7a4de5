// The installer's version rule, its two readers of "Config/update.ini", WriteVersionKey, and the
// copy decision from version, identity file and the host's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestFiles.h"
#include "app/CopyResLayer.h"
#include "app/GameApplication.h"
#include "platform/FileUtils.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Gives each test its own empty directory. The process id keeps test processes running at the same
// time apart, and the removal clears leftovers when an id comes round again. The caller deletes
// the directory; a second call with the same name in one process wipes the first one's files.
fs::path tempRoot(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("app_tests_") + name + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace

// Both texts go through ParseVersionText before the comparison, so a row pins the parsing and the
// ordering together. In " 7.x.9" the middle part has no digits and reads as 0, giving 7.0.9, which
// beats 7.0.8 on the patch alone.
TEST(VersionRule, TableOfPackagedAgainstInstalled) {
    struct Case {
        const char* packaged;
        const char* installed;
        bool newer;
    } cases[] = {
        {"1.2.4", "1.2.3", true},
        {"1.9.9", "1.10.0", false},  // numbers, not text
        {"1.0.0", "", true},         // nothing installed reads as 0.0.0
        {"1.2", "1.2.0", true},      // the patch of "1.2" is read from the whole text: 1
        {"3", "3.3.2", true},        // "3" reads as 3.3.3
        {"3", "3.3.3", false},
        {"1.2.3", "2.0.0", false},  // an installed version above the package: no copy by version
        {"", "", false},
        {"2.0.0", "1.99.99", true},
        {" 7.x.9", "7.0.8", true},  // atoi: leading space, digits until the first non-digit
        {"-1.0.0", "0.0.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.newer, IsVersionNewer(ParseVersionText(c.packaged), ParseVersionText(c.installed)))
            << c.packaged << " vs " << c.installed;
    }
    // The table sees only the outcome of a comparison, so the three parts are read directly here.
    VersionNumber v = ParseVersionText("3");
    EXPECT_EQ(3, v.major);
    EXPECT_EQ(3, v.minor);
    EXPECT_EQ(3, v.patch);
    v = ParseVersionText("99999999999.1.1");  // out of range saturates instead of overflowing
    // Only the sign is pinned: a wrapped value could turn negative and make a huge version look
    // old.
    EXPECT_GT(v.major, 0);
}

TEST(VersionRule, PackagedFileSplitsAtCrAndLfAndStopsAtNul) {
    EXPECT_EQ("1.2.3", VersionFromPackageData("Name=x\rVersion=1.2.3\rOther=y"));
    EXPECT_EQ("1.2.3", VersionFromPackageData("\r\n\r\nVersion=1.2.3\r\nVersion=9.9.9\r\n"));  // first wins
    EXPECT_EQ("", VersionFromPackageData("Version=\r\n"));     // nothing after "=": no match
    EXPECT_EQ("", VersionFromPackageData("version=1.0.0\n"));  // case-sensitive
    // The length 19 counts the embedded NUL. Without it the string would be built only up to the
    // NUL, and the reader would never be given the version line it has to ignore.
    EXPECT_EQ("", VersionFromPackageData(std::string("A=1\n\0Version=1.0.0\n", 19)));
    EXPECT_EQ("2", VersionFromPackageData("Version=2"));
}

TEST(VersionRule, InstalledFileReadsLinesAtLfCutAtCr) {
    fs::path root = tempRoot("installed");
    writeFile(root / "a.ini", "Name=x\r\nVersion=1.10.0\r\n");
    EXPECT_EQ("1.10.0", VersionFromInstalledFile((root / "a.ini").string()));
    writeFile(root / "b.ini", "Version=3.1\rjunk\n");
    EXPECT_EQ("3.1", VersionFromInstalledFile((root / "b.ini").string()));
    writeFile(root / "c.ini", "Name=x\n");
    EXPECT_EQ("", VersionFromInstalledFile((root / "c.ini").string()));
    // A missing file gives the same empty text as a file without the key, which the table above
    // reads as 0.0.0.
    EXPECT_EQ("", VersionFromInstalledFile((root / "missing.ini").string()));
    fs::remove_all(root);
}

// The old value plays no part: 1.0, 1 and 0.5 all become 2.0. Kept lines get CR LF whatever ending
// they had, even a last line with none, such as "b=2".
TEST(WriteVersionKey, RewritesEveryVersionLineWithCrLfAndDropsShortLines) {
    fs::path root = tempRoot("writekey");
    fs::path f = root / "update.ini";
    writeFile(f, "a=1\n\nVersion=1.0\n");
    std::string value = "2.0";
    WriteVersionKey(f.string(), value);
    EXPECT_EQ("a=1\r\nVersion=2.0\r\n", readFile(f));

    writeFile(f, "Version=1\r\nx\r\nVersion=0.5\r\nb=2");
    WriteVersionKey(f.string(), value);
    // "Version=1" is longer than 8 characters, so it is a key line too; "x" is too short to keep.
    EXPECT_EQ("Version=2.0\r\nVersion=2.0\r\nb=2\r\n", readFile(f));
    fs::remove_all(root);
}

// Without a key line the file must stay the same byte for byte. The blank line and the bare LF
// endings would show a rewrite, since rewriting drops the one and changes the other.
TEST(WriteVersionKey, LeavesFilesWithoutTheKeyAndMissingFilesAlone) {
    fs::path root = tempRoot("writekey2");
    fs::path f = root / "update.ini";
    writeFile(f, "a=1\n\nb=2\n");
    std::string value = "2.0";
    WriteVersionKey(f.string(), value);
    EXPECT_EQ("a=1\n\nb=2\n", readFile(f));
    writeFile(f, "Version=\n");  // 8 characters: not a key line
    WriteVersionKey(f.string(), value);
    EXPECT_EQ("Version=\n", readFile(f));
    WriteVersionKey((root / "none.ini").string(), value);
    EXPECT_FALSE(fs::exists(root / "none.ini"));
    fs::remove_all(root);
}

namespace {
// The host callbacks are free functions without a fixture to reach, so the answer they give lives
// at namespace scope and SetUp resets it for each test.
bool s_hostWantsCopy = false;
std::string noTitle(int) { return ""; }
bool hostCheck() { return s_hostWantsCopy; }
int32_t hostCopy(const std::string&) { return -1; }
int32_t hostProgress() { return 0; }
// The initialisers are positional and must follow the member order of InstallerHost. The table is
// registered by address, so it has static lifetime and outlasts every test.
const InstallerHost kTestHost = {noTitle, hostCheck, hostCopy, hostProgress};

// CheckNeedCopy takes no arguments: it works from the paths in the FileUtils singleton and the
// registered host. SetUp therefore points both at a fresh directory pair, and TearDown unregisters
// the host and clears the package flag so that later tests in the process don't inherit them.
class CopyDecision : public ::testing::Test {
protected:
    fs::path root, assets, work;
    void SetUp() override {
        root = tempRoot(::testing::UnitTest::GetInstance()->current_test_info()->name());
        assets = root / "assets";
        work = root / "work";
        fs::create_directories(assets);
        fs::create_directories(work);
        engine::FileUtils* fu = engine::FileUtils::getInstance();
        fu->setAppPackageAssetsPath(assets.string());
        fu->setAppWorkPath(work.string());
        fu->setReadFromAppPackage(true);
        s_hostWantsCopy = false;
        SetInstallerHost(&kTestHost);
    }
    void TearDown() override {
        SetInstallerHost(nullptr);
        engine::FileUtils::getInstance()->setReadFromAppPackage(false);
        fs::remove_all(root);
    }
};
}  // namespace

// There are no identity files and the host says no, so the version alone decides. Compared as
// text, 1.9.9 would come after 1.10.0 and the second check would fail.
TEST_F(CopyDecision, NewerPackagedVersionCopies) {
    writeFile(assets / "Config/update.ini", "Version=1.2.4\r\n");
    writeFile(work / "Config/update.ini", "Version=1.2.3\r\n");
    EXPECT_TRUE(CopyResLayer::CheckNeedCopy());
    writeFile(work / "Config/update.ini", "Version=1.10.0\r\n");
    writeFile(assets / "Config/update.ini", "Version=1.9.9\r\n");
    EXPECT_FALSE(CopyResLayer::CheckNeedCopy());
}

TEST_F(CopyDecision, NothingInstalledCopies) {
    writeFile(assets / "Config/update.ini", "Version=1.0.0\n");
    EXPECT_TRUE(CopyResLayer::CheckNeedCopy());
}

// With the version and the host both against a copy, only the identity files can cause one. Making
// them equal turns the answer back to false.
TEST_F(CopyDecision, IdentityFilesThatDifferCopy) {
    writeFile(assets / "Config/update.ini", "Version=1.0.0\n");
    writeFile(work / "Config/update.ini", "Version=2.0.0\n");  // installed is higher: version says no
    writeFile(assets / "Config/id.ad", "build 7");
    writeFile(work / "Config/id.ad", "build 6");
    EXPECT_TRUE(CopyResLayer::CheckNeedCopy());
    writeFile(work / "Config/id.ad", "build 7");
    EXPECT_FALSE(CopyResLayer::CheckNeedCopy());
    fs::remove(work / "Config/id.ad");  // a missing installed copy reads as empty
    EXPECT_TRUE(CopyResLayer::CheckNeedCopy());
}

// Neither side has an update.ini either, so both versions read as empty and neither is newer. The
// host's flag is the only thing that changes between the two calls.
TEST_F(CopyDecision, WithEverythingEqualTheHostDecides) {
    EXPECT_FALSE(CopyResLayer::CheckNeedCopy());  // both identity files missing: equal
    s_hostWantsCopy = true;
    EXPECT_TRUE(CopyResLayer::CheckNeedCopy());
}
