// Installer: the host's side of the installer. Copies the package's assets into the work path on
// a thread of its own, counting bytes, and reports the end the way the Java host does
// (nativeCopyAssetsComplete); with --copy-after-frames the report waits for that frame.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runner.h"
#include "app/CopyResLayer.h"
#include "app/GameApplication.h"

namespace runner {

namespace {
std::atomic<int32_t> s_copiedBytes{0};
std::atomic<bool> s_copyDone{false};  // a held-back copy has finished
bool s_copyStarted = false;
bool s_copyReported = false;

std::string hostProjectString(int) { return ""; }

// The host's own judgement: nothing of the package is installed yet.
bool hostCheckNeedCopy() {
    namespace fs = std::filesystem;
    if (options().assets.empty()) return false;
    std::error_code ec;
    return fs::is_empty(options().work, ec) && !ec;
}

int32_t hostCopyAssets(const std::string& workPath) {
    namespace fs = std::filesystem;
    const Options& opt = options();
    if (opt.copyFail || opt.assets.empty() || workPath.empty()) return -1;
    std::vector<std::pair<fs::path, fs::path>> files;
    int64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(opt.assets, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::path rel = fs::relative(it->path(), opt.assets, ec);
        files.emplace_back(it->path(), fs::path(workPath) / rel);
        total += static_cast<int64_t>(it->file_size(ec));
    }
    if (ec) return -1;
    s_copiedBytes = 0;
    s_copyStarted = true;
    bool holdBack = opt.copyAfterFrames > 0;
    std::thread([files, holdBack] {
        std::vector<char> buf(1 << 16);
        for (const auto& f : files) {
            std::error_code e;
            fs::create_directories(f.second.parent_path(), e);
            FILE* in = std::fopen(f.first.c_str(), "rb");
            FILE* out = in ? std::fopen(f.second.c_str(), "wb") : nullptr;
            size_t n;
            while (in && out && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
                std::fwrite(buf.data(), 1, n, out);
                s_copiedBytes += static_cast<int32_t>(n);
            }
            if (out) std::fclose(out);
            if (in) std::fclose(in);
        }
        // Held back on purpose: the main loop reports it once the frame is reached.
        if (holdBack) s_copyDone = true;
        else GameApp_CopyAssetsComplete();
    }).detach();
    return static_cast<int32_t>(total);
}

int32_t hostCopyProgress() { return s_copiedBytes.load(); }

const InstallerHost kRunnerHost = {hostProjectString, hostCheckNeedCopy, hostCopyAssets, hostCopyProgress};
}  // namespace

const InstallerHost* installerHost() { return &kRunnerHost; }
bool copyStarted() { return s_copyStarted; }
bool copyDone() { return s_copyDone; }

void reportHeldCopy() {
    if (s_copyReported) return;
    while (!s_copyDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s_copyReported = true;
    GameApp_CopyAssetsComplete();
}

}  // namespace runner
