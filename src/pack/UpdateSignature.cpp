// UpdateSignature: reading, writing and checking the detached signature of an update patch.
#include "pack/UpdateSignature.h"

#include <cstdio>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <strings.h>

namespace {

// 1-9 decimal digits, no leading zero: one spelling per number, so the header read back is the
// header that was signed.
bool parseNumber(const std::string& s, size_t& pos, uint32_t& out) {
    size_t start = pos;
    // Refuses "01" but lets a lone "0" through.
    if (pos + 1 < s.size() && s[pos] == '0' && s[pos + 1] >= '0' && s[pos + 1] <= '9') return false;
    uint32_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9) v = v * 10 + (s[pos++] - '0');
    out = v;
    // Needs at least one digit, and the next character must not be another one: with ten digits
    // the loop stops before the tenth, and this check refuses the number.
    return pos > start && (pos == s.size() || s[pos] < '0' || s[pos] > '9');
}

// Accepts both cases when reading, although hex() writes lower case only; -1 marks any other
// character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// The header lines as they are signed and written.
std::string headerText(const UpdateSignatureFile& sig) {
    // Built from the parsed fields, not from the file's bytes. The two agree because the parser
    // accepts a single spelling of each of these four lines.
    return std::string(kUpdateSignatureMagic) + "\nversion=" + FormatUpdateVersion(sig.version) +
           "\npurpose=" + sig.purpose + "\nlist=" + (sig.listSigned ? "signed" : "none") + "\n";
}

// Returns a key that the caller must free, or null for text that is empty, too long, not a PEM
// public key or of another key type. The size limit also keeps the cast to int in range. The BIO
// reads straight from `pem` without copying it.
EVP_PKEY* readPublicKey(const std::string& pem) {
    if (pem.empty() || pem.size() > 4096) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

}  // namespace

// parseNumber leaves `pos` on the first character after the number, and each text[pos++] checks
// and steps over a dot. "1.0.1" ends with pos 5, the size of the text; "1.0" fails where the
// second dot is missing. `out` is written only on success.
bool ParseUpdateVersion(const std::string& text, UpdateVersion& out) {
    size_t pos = 0;
    UpdateVersion v;
    if (!parseNumber(text, pos, v.major) || pos >= text.size() || text[pos++] != '.') return false;
    if (!parseNumber(text, pos, v.minor) || pos >= text.size() || text[pos++] != '.') return false;
    if (!parseNumber(text, pos, v.patch) || pos != text.size()) return false;
    out = v;
    return true;
}

std::string FormatUpdateVersion(const UpdateVersion& v) {
    // Three numbers of up to 10 digits, two dots and the terminator need 33 bytes at most.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%u.%u.%u", v.major, v.minor, v.patch);
    return buf;
}

// Compares as numbers, part by part, so 1.10.0 is newer than 1.9.9.
int CompareUpdateVersion(const UpdateVersion& a, const UpdateVersion& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    return 0;
}

bool IsValidUpdatePurpose(const std::string& purpose) {
    if (purpose == "scripts") return true;
    // compare copes with text shorter than five characters, and once the prefix has matched
    // substr(5) is in range, giving an empty name for a bare "pack:".
    if (purpose.compare(0, 5, "pack:") != 0) return false;
    std::string name = purpose.substr(5);
    if (name.empty() || name.size() > 64) return false;
    // The ranges are spelled out so that the locale has no say. Line ends are refused too, which
    // keeps a purpose from adding a line to the signed header.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

std::string UpdatePurposeForPack(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The extension is matched in any case, but the name keeps its own: "data/Map.PKG" gives
    // "pack:Map". A file called just ".pkg" keeps its name. The result is not checked against
    // IsValidUpdatePurpose here.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".pkg") == 0) name.resize(name.size() - 4);
    return "pack:" + name;
}

// Fills a local record and copies it to `out` only once all five lines have passed, so a failed
// parse leaves `out` as it was.
bool ParseUpdateSignature(const char* data, size_t size, UpdateSignatureFile& out, std::string& why) {
    if (!data || size == 0) {
        why = "empty signature file";
        return false;
    }
    if (size > kMaxUpdateSignatureFile) {
        why = "signature file too large";
        return false;
    }
    std::string text(data, size);
    std::string lines[5];
    size_t pos = 0;
    // Each line, the last included, must end in LF. A CR stays part of its line, so a file with
    // CRLF ends fails at the comparison of the first line.
    for (auto& line : lines) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) {
            why = "signature file cut short";
            return false;
        }
        line = text.substr(pos, lf - pos);
        pos = lf + 1;
    }
    if (pos != text.size()) {
        why = "signature file has extra lines";
        return false;
    }
    UpdateSignatureFile sig;
    if (lines[0] != kUpdateSignatureMagic) {
        why = "not an update signature file";
        return false;
    }
    if (lines[1].compare(0, 8, "version=") != 0 || !ParseUpdateVersion(lines[1].substr(8), sig.version)) {
        why = "bad version line";
        return false;
    }
    if (lines[2].compare(0, 8, "purpose=") != 0 || !IsValidUpdatePurpose(lines[2].substr(8))) {
        why = "bad purpose line";
        return false;
    }
    sig.purpose = lines[2].substr(8);
    if (lines[3] != "list=signed" && lines[3] != "list=none") {
        why = "bad list line";
        return false;
    }
    sig.listSigned = lines[3] == "list=signed";
    const std::string& s = lines[4];
    // Eight characters of prefix and two hex digits for each of the 64 bytes. The exact length
    // keeps the indexes below in range: the last byte reads characters 134 and 135.
    if (s.size() != 8 + 128 || s.compare(0, 8, "ed25519=") != 0) {
        why = "bad signature line";
        return false;
    }
    for (size_t i = 0; i < 64; ++i) {
        int hi = hexValue(s[8 + 2 * i]), lo = hexValue(s[9 + 2 * i]);
        if (hi < 0 || lo < 0) {
            why = "bad signature line";
            return false;
        }
        sig.signature[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    out = sig;
    return true;
}

std::string FormatUpdateSignature(const UpdateSignatureFile& sig) {
    return headerText(sig) + "ed25519=" + hex(sig.signature, 64) + "\n";
}

std::string UpdateSignedMessage(const UpdateSignatureFile& sig, const unsigned char digest[64],
                                const unsigned char* listDigest) {
    std::string msg = headerText(sig) + "sha512=" + hex(digest, 64) + "\n";
    // A signed list without a digest puts "missing" into the message. That can't equal 128 hex
    // digits, so a signature made over a real list digest doesn't verify when the list is absent.
    if (sig.listSigned) msg += "list-sha512=" + (listDigest ? hex(listDigest, 64) : std::string("missing")) + "\n";
    return msg;
}

// `digest` is meaningful only when this returns true.
bool UpdatePatchDigest(const std::string& path, unsigned char digest[64]) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) == 1;
    unsigned char buf[65536];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) ok = EVP_DigestUpdate(ctx, buf, n) == 1;
    // A read error ends the loop just as the end of the file does; without this check the digest
    // of a partly read file would be returned.
    ok = ok && !std::ferror(f);
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &len) == 1 && len == 64;
    EVP_MD_CTX_free(ctx);
    std::fclose(f);
    return ok;
}

bool IsUpdatePublicKey(const std::string& publicPem) {
    EVP_PKEY* key = readPublicKey(publicPem);
    // Freeing a null key does nothing, so a failed read needs no branch of its own.
    EVP_PKEY_free(key);
    return key != nullptr;
}

// Shows only that the key signed this header and these digests. Whether the version and purpose
// suit the pack being updated is for the caller to compare.
bool VerifyUpdateSignature(const std::string& publicPem, const UpdateSignatureFile& sig, const unsigned char digest[64],
                           const unsigned char* listDigest, std::string& why) {
    EVP_PKEY* key = readPublicKey(publicPem);
    if (!key) {
        why = "the update key is not an Ed25519 public key";
        return false;
    }
    std::string msg = UpdateSignedMessage(sig, digest, listDigest);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named, and OpenSSL takes the message in a
    // single call. The results are compared with 1 because failures can be 0 or negative.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, sig.signature, sizeof sig.signature,
                               reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) why = "the signature does not match the patch and the update key";
    return ok;
}
