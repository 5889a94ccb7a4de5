// Fuzz target: the animation configuration parser (tinyxml2 and our reading of Animations /
// Plist / Anim / frame elements) on arbitrary bytes. The parsed records are walked in full.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Log.h"
#include "nodes/Sprite2DCache.h"

// The sheet the configurations fall back to exists, so that parsing runs to the end.
static const std::string& configName() {
    static std::string name;
    if (name.empty()) {
        std::string base = "/tmp/fuzz_nodes_animxml_" + std::to_string(getpid());
        std::ofstream(base + ".plist") << "<plist><dict/></plist>";
        name = base + ".xml";
        std::atexit([] { unlink((name.substr(0, name.size() - 4) + ".plist").c_str()); });
    }
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::setLogToStderr(false);
    tagSprite2DConfig* cfg = Sprite2DCache::parseConfig(configName(), data, size);
    size_t n = 0;
    if (cfg) {
        for (const std::string& name : cfg->order) {
            const tagSprite2DAnimation& a = cfg->animations.at(name);
            for (const tagSprite2DFrameRecord& f : a.frames) n += f.name.size() + f.tag.size() + (size_t)f.repeat;
        }
        delete cfg;
    }
    return n == (size_t)-1;
}
