// The update signature file and its header (version, purpose): what parses writes back as many
// bytes, and checking it against a key never crashes (and never succeeds for made-up bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pack/UpdateSignature.h"

namespace {
// A real Ed25519 public key (the private half was thrown away).
const char kKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAZl/NqrVduLENGOhznaaEF9z9J7wFLBqq0bMAA0sKvMk=\n"
    "-----END PUBLIC KEY-----\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    UpdateSignatureFile sig;
    std::string why;
    if (ParseUpdateSignature(text, size, sig, why)) {
        // The same file up to the case of the signature's hex digits.
        if (FormatUpdateSignature(sig).size() != size) std::abort();
        unsigned char digest[64] = {}, list[64] = {};
        if (VerifyUpdateSignature(kKey, sig, digest, list, why)) std::abort();
    }
    UpdateVersion v;
    std::string line(text, size < 64 ? size : 64);
    if (ParseUpdateVersion(line, v) && FormatUpdateVersion(v).empty()) std::abort();
    IsValidUpdatePurpose(line);
    return 0;
}
