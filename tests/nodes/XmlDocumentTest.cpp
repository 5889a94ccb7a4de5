// XmlDocument's file lookup: the file system only, never the engine's file source (the pack list);
// missing and damaged documents fail.
#include <gtest/gtest.h>

#include <tinyxml2.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestFileSource.h"
#include "nodes/XmlDocument.h"
#include "platform/FileUtils.h"

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

// Builds a small well-formed document whose root version names where the copy was put, so the
// version read back after a load tells which copy was used.
std::string table(const char* version) {
    return std::string("<?xml version=\"1.0\"?>\n<items version=\"") + version + "\"><item id=\"1\"/></items>\n";
}

class XmlDocumentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/xmldoc_XXXXXX";
        // mkdtemp rewrites the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);  // relative names on disk are the process's working folder's
        fu->purgeCachedEntries();
        fu->setFileSource(&source);
    }
    void TearDown() override {
        // The FileUtils instance outlives this fixture while source is a member of it, so the
        // pointer must be taken back before source is destroyed.
        fu->setFileSource(nullptr);
        fu->purgeCachedEntries();
        // The process has to leave the temporary folder before that folder is removed, or later
        // relative names would have no working folder.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // The root's version attribute after a load, "" when the load failed.
    std::string load(const std::string& path, int* error = nullptr) {
        XmlDocument* d = XmlDocument::create();
        std::string version;
        if (d->loadFile(path)) {
            XmlElement* root = d->firstChildElement("items");
            // The text is copied into version before root is released, and the null check matters
            // because a std::string cannot be assigned from a null pointer.
            if (root && root->attribute("version")) version = root->attribute("version");
            if (root) root->release();
        }
        if (error) *error = d->errorId();
        return version;
    }

    FileUtils* fu = FileUtils::getInstance();
    testsupport::MemoryFileSource source;  // the pack list
    fs::path dir, old;
};

TEST_F(XmlDocumentFiles, APackElementIsNotReadOnlyTheFileOnDisk) {
    source.files["data/items.xml"] = table("pack");
    int error = 0;
    EXPECT_EQ("", load("data/items.xml", &error));
    EXPECT_EQ(tinyxml2::XML_ERROR_FILE_NOT_FOUND, error);
}

TEST_F(XmlDocumentFiles, TheFileOnDiskIsReadByRelativeOrAbsoluteName) {
    // Both places hold the same name with different versions, so "disk" can only come from the
    // file in the working folder.
    source.files["data/items.xml"] = table("pack");
    write("data/items.xml", table("disk"));
    EXPECT_EQ("disk", load("data/items.xml"));
    EXPECT_EQ("disk", load((dir / "data/items.xml").string()));
}

TEST_F(XmlDocumentFiles, MissingOrDamagedDocumentsFail) {
    // The second item tag is still open when the closing items tag arrives, which the parser
    // reports as a mismatched element.
    write("data/broken.xml", "<items version=\"1\"><item></items>");
    // A file of zero bytes does exist, so it must give the empty-document error and not the one
    // for a missing file.
    write("data/empty.xml", "");
    struct Case {
        const char* path;
        int error;
    } cases[] = {
        {"data/none.xml", tinyxml2::XML_ERROR_FILE_NOT_FOUND},
        {"data/broken.xml", tinyxml2::XML_ERROR_MISMATCHED_ELEMENT},
        {"data/empty.xml", tinyxml2::XML_ERROR_EMPTY_DOCUMENT},
    };
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_EQ("", load(c.path, &error)) << c.path;
        EXPECT_EQ(c.error, error) << c.path;
    }
}

}  // namespace
