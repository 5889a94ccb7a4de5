// Palette files: any bytes give a palette or a refusal, and every colour read is nine numbers.
#include <cstddef>
#include <cstdint>

#include "3d/PaletteManager.h"
#include "base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Refusals are logged; at a million inputs that log is all the run would do.
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    auto* p = new engine::PaletteManager::PaletteVector();
    engine::PaletteManager::parse(reinterpret_cast<const char*>(data), size, p, "fuzz.pal");
    volatile float sink = 0;
    for (auto* t : {&p->region1(), &p->region2(), &p->region3()})
        for (auto& kv : *t) sink = sink + kv.second.v[8];
    (void)sink;
    delete p;
    return 0;
}
