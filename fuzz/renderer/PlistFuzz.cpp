// Property lists as sprite sheets and as particle files: parsing and the frame/emitter readers.
#include <cstdint>

#include "2d/ParticleSystemQuad.h"
#include "2d/Plist.h"
#include "2d/SpriteFrameCache.h"
#include "base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    engine::PlistValue root;
    if (!engine::Plist::parse(data, size, root)) return 0;
    auto* cache = engine::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithDictionary(root, nullptr, "fuzz.png", "fuzz.plist");
    cache->removeSpriteFrames();
    engine::ParticleConfig cfg;
    engine::ParticleConfig::fromDictionary(root, "", cfg);
    return 0;
}
