// Frame cutting with decompression and zero-unpacking, fed straight into the receive buffer.
#include <cstddef>
#include <cstdint>

#include "base/Log.h"
#include "net/NetClient.h"

namespace {
struct Owner : INetClientScript {
    size_t bytes = 0;
    bool HasPauseHandler() const override { return true; }
    void OnServerProtocol(const uint8_t* data, size_t size, EZeroUnpack) override {
        for (size_t i = 0; i < size; ++i) bytes += data[i];
    }
    bool OnPauseServerProtocol(const uint8_t*, size_t size, EZeroUnpack) override { return size % 2 == 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    Owner owner;
    CNetClient client(&owner);
    // The first byte picks the length byte order and whether packets are offered as if paused.
    uint8_t mode = size ? data[0] : 0;
    client.SetBigEndian(!(mode & 1));
    client.GetSocket()->FeedReceived(data + (size ? 1 : 0), size ? size - 1 : 0);
    for (;;) {
        unsigned before = client.GetSocket()->Size();
        if (client.ReadCmd()) {
            if (mode & 2) client.OnPauseServerProtocol();
            else client.OnServerProtocol();
        } else if (client.GetSocket()->Size() == before ||
                   client.GetSocket()->GetStatus() == CSocket::STATUS_NET_ERROR) {
            break;
        }
    }
    return 0;
}
