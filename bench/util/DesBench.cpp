// DES against OpenSSL's DES-ECB (legacy provider), PKCS#7 padding, on the same data:
//   * DesEncrypt (the string helper, hex output included) vs EVP on 64-byte texts, new key each
//     call (how the scripts use it);
//   * the cipher routine alone vs EVP on 64 KB.
// Prints each ratio (ours / OpenSSL).
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchTimer.h"
#include "util/DesCrypt.h"

using benchtimer::bytesPerSecond;
using benchtimer::printRatio;

namespace {

int evpEncrypt(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const std::string& key, const std::string& in,
               std::vector<unsigned char>& out) {
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_EncryptUpdate(ctx, out.data(), &n1, reinterpret_cast<const unsigned char*>(in.data()),
                      static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
    return n1 + n2;
}

}  // namespace

int main() {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    if (!legacy || !cipher) {
        std::fprintf(stderr, "OpenSSL's DES (legacy provider) is not available\n");
        return 1;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const std::string key = "KjuoWbeN";

    std::string small(64, '\0'), big(64 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + 7);
    small = big.substr(0, 64);
    std::vector<unsigned char> out(big.size() + 16);

    // Same cipher text on both sides.
    std::string hex, ref;
    DesEncrypt(small, hex, key, "");
    Byte2Hex(out.data(), static_cast<size_t>(evpEncrypt(ctx, cipher, key, small, out)), ref);
    if (hex != ref) {
        std::fprintf(stderr, "DesEncrypt and OpenSSL disagree\n");
        return 1;
    }

    double oursSmall = bytesPerSecond(small.size(), [&] { DesEncrypt(small, hex, key, ""); });
    double evpSmall = bytesPerSecond(small.size(), [&] {
        int n = evpEncrypt(ctx, cipher, key, small, out);
        Byte2Hex(out.data(), static_cast<size_t>(n), ref);  // the helper's hex output, for fairness
    });
    printRatio("DesEncrypt 64 B (+hex)", oursSmall, "OpenSSL DES-ECB (+hex)", evpSmall, 0.5);

    size_t moved = 0;
    double oursBig = bytesPerSecond(big.size(), [&] {
        DesCrypt(kDesEncrypt, kDesAlgorithmDES, kDesOptionPKCS7Padding | kDesOptionECBMode, key.data(), 8, nullptr,
                 big.data(), big.size(), out.data(), out.size(), &moved);
    });
    double evpBig = bytesPerSecond(big.size(), [&] { evpEncrypt(ctx, cipher, key, big, out); });
    printRatio("DES-ECB routine 64 KB", oursBig, "OpenSSL DES-ECB", evpBig, 0.5);

    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(def);
    return 0;
}
