// Record files: ReplayFile on arbitrary contents, then delivery of what it loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/Log.h"
#include "net/NetClient.h"

namespace {
struct Owner : INetClientScript {
    size_t packets = 0;
    void OnServerProtocol(const uint8_t*, size_t, EZeroUnpack) override { ++packets; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    static const std::string tmpl = [] {
        const char* t = getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp") + "/net_fuzz_replay_XXXXXX";
    }();
    // mkstemp overwrites the six X's in place, so each run takes its own copy and the static
    // template keeps them.
    std::string name = tmpl;
    char* path = name.data();
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    FILE* f = fdopen(fd, "wb");
    if (size) fwrite(data, 1, size, f);
    // Closing flushes the stdio buffer; without it, ReplayFile could read a short or empty file
    // through the path.
    fclose(f);
    Owner owner;
    CNetClient client(&owner);
    int tag = client.ReplayFile(path);
    // Removed before the checks below, so an abort there leaves no file behind.
    unlink(path);
    (void)tag;
    // Both checks run whatever ReplayFile returned, so they must also hold for contents it
    // refuses.
    if (client.ProcessServerPacket() != 1) abort();  // idle socket: only the replay is delivered
    if (client.IsReplayPending()) abort();
    return 0;
}
