// DesCrypt: single and triple DES (FIPS 46-3) with PKCS#7 padding, and the hexadecimal string
// helpers the scripts and the Java host use to exchange short encrypted texts.
//
//   std::string hex;
//   if (StrDesEncrypt("8bytekey", "hello", hex) == kDesSuccess) { ... }   // 16 upper-case digits
//   std::string plain;
//   StrDesDecrypt("8bytekey", hex, plain);                                  // "hello"
//
// Keys are used as given (no parity check): 8 bytes for DES, 24 for triple DES (EDE). The
// helpers always use DES in electronic-codebook mode with PKCS#7 padding; an initialisation
// vector is accepted but has no effect in that mode. Any other output of the helpers is a
// status code; on failure the out string is left as it was. No state: any thread.
//
// Depends on nothing but the C++ library.
//
// [SECTION] status codes
// [SECTION] hexadecimal text
// [SECTION] the string helpers (DES, ECB, PKCS#7)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// [SECTION] status codes
enum DesStatus : int {
    kDesSuccess = 0,
    kDesParamError = -4300,      // bad key length, unknown algorithm, misaligned input, ...
    kDesBufferTooSmall = -4301,  // *moved receives the needed size
    kDesMemoryFailure = -4302,
    kDesDecodeError = -4304,  // bad padding after decryption
};

enum DesOperation : int { kDesEncrypt = 0, kDesDecrypt = 1 };
enum DesAlgorithm : int { kDesAlgorithmDES = 1, kDesAlgorithm3DES = 2 };
enum DesOption : unsigned { kDesOptionPKCS7Padding = 1, kDesOptionECBMode = 2 };

// The cipher routine. Without kDesOptionECBMode the mode is CBC and iv must be 8 bytes. Without
// padding the input length must be a multiple of 8. Encrypting with padding needs room for
// inLength rounded up to the next multiple of 8 (a whole extra block when already a multiple);
// decrypting needs inLength. *moved (when given) receives the bytes produced, or the needed size
// with kDesBufferTooSmall.
int DesCrypt(int op, int algorithm, unsigned options, const void* key, size_t keyLength, const void* iv, const void* in,
             size_t inLength, void* out, size_t outCapacity, size_t* moved);

// ---------------------------------------------------------------------------------------------
// [SECTION] hexadecimal text
void Byte2Hex(const void* data, size_t length, std::string& out);  // "%02X" per byte
// Two digits per byte, first digit high nibble, either case. False (out unchanged) when the text
// has odd length or a character that is not a hexadecimal digit.
bool Hex2Byte(const std::string& hex, std::string& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] the string helpers (DES, ECB, PKCS#7)
int DesEncrypt(const std::string& plain, std::string& outHex, const std::string& key, const std::string& iv);
int DesDecrypt(const void* cipher, size_t length, std::string& outPlain, const std::string& key, const std::string& iv);
int StrDesEncrypt(const std::string& key, const std::string& plain, std::string& outHex);
// The hex text must be non-empty, of even length and all hexadecimal digits (else kDesParamError).
int StrDesDecrypt(const std::string& key, const std::string& hex, std::string& outPlain);
