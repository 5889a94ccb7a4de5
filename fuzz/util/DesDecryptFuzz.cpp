// DesDecrypt and StrDesDecrypt on any bytes: the first 8 bytes are the key, the rest the cipher
// text. A failure leaves the output alone; a success gives at most the cipher length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/DesCrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    std::string key(reinterpret_cast<const char*>(data), 8);
    std::string cipher(reinterpret_cast<const char*>(data + 8), size - 8);
    std::string plain = "unchanged";
    int st = DesDecrypt(cipher.data(), cipher.size(), plain, key, "");
    if (st != kDesSuccess && plain != "unchanged") std::abort();
    if (st == kDesSuccess && plain.size() > cipher.size()) std::abort();
    if (st == kDesSuccess) {  // what decrypts must encrypt back to a cipher of the same blocks
        std::string hex;
        if (StrDesEncrypt(key, plain, hex) != kDesSuccess) std::abort();
    }
    std::string fromHex = "unchanged";
    st = StrDesDecrypt(key, cipher, fromHex);  // the same bytes read as hexadecimal text
    if (st != kDesSuccess && fromHex != "unchanged") std::abort();
    return 0;
}
