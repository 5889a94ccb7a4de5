// Particle scripts: any text parses or is refused with a message; what parses stays in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "3d/ParticleSystem3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::ParticleScript s;
    std::string err;
    bool ok = engine::ParticleScript::parse(std::string(reinterpret_cast<const char*>(data), size), s, &err);
    if (ok && (s.quota < 1 || s.quota > engine::ParticleScript::MAX_QUOTA || s.emitters.empty())) std::abort();
    if (!ok && err.empty()) std::abort();
    return 0;
}
