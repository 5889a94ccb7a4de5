// UpdateSignature: the detached signature that travels beside an update patch ("PATCH.sig"),
// and the public-key check of it. The archive and patch formats are untouched.
//
//   UpdateSignatureFile sig;  std::string why;
//   ParseUpdateSignature(text, size, sig, why);             // the file beside the patch
//   UpdatePatchDigest(patchPath, digest);                   // SHA-512 of the patch's bytes
//   UpdatePatchDigest(patchPath + ".txt", list);            // and of its list, if sig.listSigned
//   VerifyUpdateSignature(publicPem, sig, digest, list, why);   // true: signed by that key
//
// The file, five lines ending in LF, nothing else (at most kMaxUpdateSignatureFile bytes):
//
//   libgame update signature 1
//   version=1.0.1                the patch's target version: three decimal numbers, 1-9 digits
//                                each, no leading zeros
//   purpose=pack:map             what it is for: "scripts", or "pack:NAME" (NAME the pack's file
//                                name without ".pkg": letters, digits, '_', '-', '.', at most 64)
//   list=signed                  "signed": the element list beside the patch ("PATCH.txt", the
//                                names, times and CRCs the merge records) is covered too; "none":
//                                it is not, and the merge must do without it
//   ed25519=<128 hex digits>     the signature
//
// The signed message is the first four lines followed by "sha512=<128 lower-case hex>\n", the
// digest of the patch's bytes, and for a signed list "list-sha512=<128 lower-case hex>\n", the
// digest of the list's bytes: the signature covers the patch, its list and its header together,
// and the files are hashed as streams instead of being held in memory.
//
// Signatures are Ed25519 through OpenSSL's EVP interface (libcrypto, Debian's OpenSSL 3): it was
// already in the tree, keys are the PEM files the `openssl` tool reads and writes (a release
// server can sign or check with `openssl pkeyutl`), and one library gives both the signature and
// the digest. Only the public key is ever handled here: signing is pkgtool's (`pkgtool sign`),
// and the private key never enters the library or the package.
//
// Every field is checked before it is used; a file that breaks any rule fails to parse with a
// short reason. Thread-safe (no state).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kMaxUpdateSignatureFile = 1024;
constexpr const char* kUpdateSignatureMagic = "libgame update signature 1";

struct UpdateVersion {
    uint32_t major = 0, minor = 0, patch = 0;
};
// Strict dotted version "A.B.C" (1-9 decimal digits each, no leading zeros, nothing else).
bool ParseUpdateVersion(const std::string& text, UpdateVersion& out);
std::string FormatUpdateVersion(const UpdateVersion& v);
int CompareUpdateVersion(const UpdateVersion& a, const UpdateVersion& b);  // <0, 0, >0

// "scripts" or "pack:NAME" as described above.
bool IsValidUpdatePurpose(const std::string& purpose);
// The purpose of a patch merged into the pack at `path`: "pack:" + its file name without ".pkg".
std::string UpdatePurposeForPack(const std::string& path);

struct UpdateSignatureFile {
    UpdateVersion version;
    std::string purpose;
    bool listSigned = false;  // the element list PATCH.txt is covered
    unsigned char signature[64] = {};
};

bool ParseUpdateSignature(const char* data, size_t size, UpdateSignatureFile& out, std::string& why);
std::string FormatUpdateSignature(const UpdateSignatureFile& sig);  // the file's text

// The bytes the signature covers (see above): `sig`'s header, the patch's SHA-512 and, when
// `sig.listSigned`, the element list's (`listDigest`, ignored otherwise).
std::string UpdateSignedMessage(const UpdateSignatureFile& sig, const unsigned char digest[64],
                                const unsigned char* listDigest);

// SHA-512 of a file's bytes, read in blocks; false when it cannot be read.
bool UpdatePatchDigest(const std::string& path, unsigned char digest[64]);

// True when `sig` is a valid Ed25519 signature, by the key in `publicPem` (a PEM "PUBLIC KEY"),
// of the message for `sig`'s header, `digest` and `listDigest`. `why` says what failed otherwise.
bool VerifyUpdateSignature(const std::string& publicPem, const UpdateSignatureFile& sig, const unsigned char digest[64],
                           const unsigned char* listDigest, std::string& why);
// True when `publicPem` holds an Ed25519 public key.
bool IsUpdatePublicKey(const std::string& publicPem);
