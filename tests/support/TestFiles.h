// Whole files written and read back, and scratch folders removed at the end, for tests that lay
// out folders of scripts, packages and data. Header only: every test target can include it.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace testsupport {

// Writes `bytes` to p as they are, making its folders first.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// A fresh folder under the system's temporary folder (<tmp>/<prefix>XXXXXX), removed with all it
// holds when this goes:
//   testsupport::ScratchDir dir("packtest");  writeFile(dir / "a.txt", "x");
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "libgame_test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (mkdtemp(&tmpl[0])) path = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;  // empty when the folder could not be made
};

// Removes the folder `root` names once every test of the program has run; `root` may still be
// empty when this is made (a scratch folder set up by the first test that needs it):
//   const auto* s_cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup(g_root));
class ScratchCleanup : public ::testing::Environment {
public:
    explicit ScratchCleanup(const std::filesystem::path& root) : m_root(root) {}
    void TearDown() override {
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }

private:
    const std::filesystem::path& m_root;
};

}  // namespace testsupport
