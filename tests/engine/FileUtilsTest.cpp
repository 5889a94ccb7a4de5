// FileUtils: search-path order, the work folder before the packs, the app package switch, existence tests and
// folder creation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestFileSource.h"
#include "platform/FileUtils.h"

using namespace engine;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time out of each other's folders. The closing
        // slash matters, as paths are made by plain concatenation.
        root = testing::TempDir() + "fu_" + std::to_string(::getpid()) + "/";
        fu = FileUtils::getInstance();
        ASSERT_TRUE(fu->createDirectory(root + "work/Config"));
        ASSERT_TRUE(fu->createDirectory(root + "package/assets/Config"));
        // The same relative name exists in both folders with different text, so the content read
        // back tells which folder answered. Default.png is only in the package and map/a.map only
        // in the memory source, which makes those lookups just as clear.
        fu->writeStringToFile("work copy", root + "work/Config/update.ini");
        fu->writeStringToFile("package copy", root + "package/assets/Config/update.ini");
        fu->writeStringToFile("package only", root + "package/assets/Default.png");
        fu->setAppPackageAssetsPath(root + "package/assets");
        fu->setFileSource(&source);
        source.files["map/a.map"] = "from pack";
    }
    void TearDown() override {
        // The source is a member of this fixture while FileUtils is shared, so the pointer is
        // withdrawn before the fixture is destroyed.
        fu->setFileSource(nullptr);
        // Drops the search paths, the package switch and remembered lookups, so that the next test
        // starts from a new instance.
        FileUtils::destroyInstance();
        std::string cmd = "rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
    }
    std::string root;
    FileUtils* fu = nullptr;
    testsupport::MemoryFileSource source;  // stands in for the pack layer
};

}  // namespace

TEST_F(FileUtilsTest, WorkPathResetOrdersSearchPaths) {
    fu->setAppWorkPath(root + "work");
    EXPECT_EQ(fu->getAppWorkPath(), root + "work/");
    // The work path was given without a closing slash and comes back with one. It also stands
    // first in the list, which is what lets files in the work folder win over the packs.
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{root + "work/", "", "assets/"}));
    EXPECT_EQ(fu->getDefaultResourceRootPath(), root + "work/");
}

TEST_F(FileUtilsTest, LookupPrefersWorkFolderThenPacks) {
    fu->setAppWorkPath(root + "work");
    EXPECT_EQ(fu->fullPathForFilename("Config/update.ini"), root + "work/Config/update.ini");
    EXPECT_EQ(fu->fullPathForFilename("map/a.map"), "map/a.map");  // relative: the packs answer
    EXPECT_EQ(fu->getStringFromFile("map/a.map"), "from pack");
    // A name found nowhere gives an empty path, while getContents() reports the same miss through
    // its status.
    EXPECT_EQ(fu->fullPathForFilename("missing.png"), "");
    Data d;
    EXPECT_EQ(fu->getContents("missing.png", d), FileUtils::Status::NotExists);
}

TEST_F(FileUtilsTest, AppPackageSwitch) {
    fu->setAppWorkPath(root + "work");
    // The file exists only in the package, so the switch alone decides the answer. The last check,
    // after switching off, also shows that the earlier hit is not remembered.
    EXPECT_FALSE(fu->isFileExist("Default.png"));
    fu->setReadFromAppPackage(true);
    EXPECT_TRUE(fu->isFileExist("Default.png"));
    EXPECT_EQ(fu->getStringFromFile("Default.png"), "package only");
    fu->setReadFromAppPackage(false);
    EXPECT_FALSE(fu->isFileExist("Default.png"));
    // the package's assets only, never the work folder
    Data pkg = fu->getDataFromAppPackageOnly("Config/update.ini");
    // The switch is off at this point and the work folder has a file of the same name, yet the
    // package's text must come back. A name missing from the package gives empty data, even if
    // other places could be searched.
    EXPECT_EQ(std::string(pkg.begin(), pkg.end()), "package copy");
    EXPECT_TRUE(fu->getDataFromAppPackageOnly("nothing.txt").empty());
}

TEST_F(FileUtilsTest, ExistenceTestRoutesThroughPacksThenResourceRoot) {
    fu->setAppWorkPath(root + "work");
    // Three kinds of name take three routes: one known to the memory source, one relative to the
    // work folder and one absolute path. Unknown and empty names must both count as absent.
    EXPECT_TRUE(fu->isFileExist("map/a.map"));                      // packs
    EXPECT_TRUE(fu->isFileExist("Config/update.ini"));              // disk under the root
    EXPECT_TRUE(fu->isFileExist(root + "work/Config/update.ini"));  // absolute
    EXPECT_FALSE(fu->isFileExist("nope.bin"));
    EXPECT_FALSE(fu->isFileExist(""));
}

TEST_F(FileUtilsTest, AddAndRemoveSearchPathAndCacheIsForgotten) {
    fu->setAppWorkPath(root + "work");
    // This first miss is part of the test. If it were remembered, the lookup after addSearchPath()
    // would still come back empty; in the same way the hit must be forgotten once the path is
    // removed.
    EXPECT_EQ(fu->fullPathForFilename("Default.png"), "");
    // The true puts the new path at the front of the list, ahead of the work folder.
    fu->addSearchPath(root + "package/assets", true);
    EXPECT_EQ(fu->getSearchPaths().front(), root + "package/assets/");
    EXPECT_EQ(fu->fullPathForFilename("Default.png"), root + "package/assets/Default.png");
    // The path is passed without the closing slash that the list stores, so removal has to bring
    // it to the same form before comparing.
    fu->removeSearchPath(root + "package/assets");
    EXPECT_EQ(fu->fullPathForFilename("Default.png"), "");
}

TEST_F(FileUtilsTest, CreateDirectoryWithParentsAndAbsoluteTest) {
    // Neither a nor a/b exists yet, so a single call has to create all three levels.
    EXPECT_TRUE(fu->createDirectory(root + "a/b/c"));
    EXPECT_TRUE(fu->isDirectoryExist(root + "a/b/c"));
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x/y"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
}
