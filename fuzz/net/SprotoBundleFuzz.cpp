// The schema-bundle loader on arbitrary bytes; a bundle it accepts is also written out as text
// (every field's type, key and map lookup of the loaded model).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/SprotoSchema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SprotoSchema schema;
    std::string err;
    if (!schema.Load(data, size, &err)) {
        if (err.empty() || !schema.types.empty() || !schema.protocols.empty()) abort();
        return 0;
    }
    size_t lines = 0;
    schema.Dump([&](const std::string&) { ++lines; });
    for (const SprotoType& t : schema.types)
        if (schema.FindType(t.name) < 0) abort();
    return lines > 0 || schema.types.empty() ? 0 : (abort(), 0);
}
