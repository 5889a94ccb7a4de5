// The video widget on arbitrary movie bytes, the two ways it opens a movie: by path (FFmpeg reads
// the file itself) and from a pack (the file layer reads it whole, FFmpeg decodes from memory).
// The first byte picks the way (even: path, odd: pack), the rest is the movie. Each input is
// played to its end, an error or a bound of frames, then stopped. No GL context: demuxing,
// decoding and conversion run, the texture upload is refused.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../pack/FuzzFile.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "ui/VideoPlayer.h"

namespace {

constexpr const char* kPackName = "fuzz/movie.mp4";

// The pack layer's stand-in: one element holding the current input.
struct OneElement : engine::FileUtils::FileSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool exists(const std::string& name) override { return name == kPackName; }
    engine::FileUtils::Status readAll(const std::string& name, engine::Data& out) override {
        if (name != kPackName) return engine::FileUtils::Status::NotExists;
        out.assign(data, data + size);
        return engine::FileUtils::Status::OK;
    }
};

OneElement& source() {
    static OneElement* s = [] {
        engine::setLogToStderr(false);
        auto* e = new OneElement();
        engine::FileUtils::getInstance()->setFileSource(e);
        return e;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OneElement& pack = source();
    if (size < 1) return 0;
    const bool fromPack = data[0] & 1;
    pack.data = data + 1;
    pack.size = size - 1;
    const std::string name = fromPack ? std::string(kPackName) : fuzzMemFile(0, data + 1, size - 1);
    if (name.empty()) std::abort();
    {
        engine::AutoreleasePool pool;
        engine::VideoPlayer* p = engine::VideoPlayer::create();
        if (!p) std::abort();
        p->retain();
        p->setContentSize(engine::Size(64, 64));
        p->setFileName(name);
        p->play();
        for (int i = 0; i < 300 && p->isPlaying(); ++i) p->update(0.1f);
        p->stop();
        p->release();
    }
    engine::DeletionQueue::instance().drain();
    pack.data = nullptr;
    pack.size = 0;
    return 0;
}
