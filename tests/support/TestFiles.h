// Whole files written and read back, and a scratch folder removed at the end, for tests that
// lay out folders of scripts, packages and data.
#pragma once
#include <gtest/gtest.h>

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
