// DES: the published known-answer tests (NIST SP 800-17 variable plaintext and variable key,
// the FIPS 81 ECB example), OpenSSL's DES on random inputs, javax.crypto's DES, and the
// helpers' edge cases.
//
// [SECTION] OpenSSL's DES (legacy provider) on random inputs
// [SECTION] javax.crypto's DES (the Java host's side of the hexadecimal text)
// [SECTION] the helpers
// [SECTION] the cipher routine's checks
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "util/DesCrypt.h"

namespace {

// The check is non-fatal because gtest's ASSERT macros need a function returning void. A bad
// string is reported with its text and the test goes on with an empty result.
std::string unhex(const std::string& hex) {
    std::string out;
    EXPECT_TRUE(Hex2Byte(hex, out)) << hex;
    return out;
}

// Byte2Hex writes upper-case digits, so the expected values in the tables below must be upper case
// to compare equal.
std::string hexOf(const std::string& bytes) {
    std::string out;
    Byte2Hex(bytes.data(), bytes.size(), out);
    return out;
}

// One raw block with no padding.
std::string desBlock(int op, const std::string& key, const std::string& block) {
    // Without padding the output is as long as the input, so the input must be a multiple of 8
    // bytes. Several blocks may be passed at once, as the 24-byte FIPS 81 text is.
    std::string out(block.size(), '\0');
    size_t moved = 0;
    int st = DesCrypt(op, kDesAlgorithmDES, kDesOptionECBMode, key.data(), key.size(), nullptr, block.data(),
                      block.size(), &out[0], out.size(), &moved);
    EXPECT_EQ(st, kDesSuccess);
    out.resize(moved);
    return out;
}

// Variable plaintext: key 0101010101010101, plaintext with only bit i set (i = 1..64).
const char* const kVariablePlaintext[64] = {
    "95F8A5E5DD31D900", "DD7F121CA5015619", "2E8653104F3834EA", "4BD388FF6CD81D4F", "20B9E767B2FB1456",
    "55579380D77138EF", "6CC5DEFAAF04512F", "0D9F279BA5D87260", "D9031B0271BD5A0A", "424250B37C3DD951",
    "B8061B7ECD9A21E5", "F15D0F286B65BD28", "ADD0CC8D6E5DEBA1", "E6D5F82752AD63D1", "ECBFE3BD3F591A5E",
    "F356834379D165CD", "2B9F982F20037FA9", "889DE068A16F0BE6", "E19E275D846A1298", "329A8ED523D71AEC",
    "E7FCE22557D23C97", "12A9F5817FF2D65D", "A484C3AD38DC9C19", "FBE00A8A1EF8AD72", "750D079407521363",
    "64FEED9C724C2FAF", "F02B263B328E2B60", "9D64555A9A10B852", "D106FF0BED5255D7", "E1652C6B138C64A5",
    "E428581186EC8F46", "AEB5F5EDE22D1A36", "E943D7568AEC0C5C", "DF98C8276F54B04B", "B160E4680F6C696F",
    "FA0752B07D9C4AB8", "CA3A2B036DBC8502", "5E0905517BB59BCF", "814EEB3B91D90726", "4D49DB1532919C9F",
    "25EB5FC3F8CF0621", "AB6A20C0620D1C6F", "79E90DBC98F92CCA", "866ECEDD8072BB0E", "8B54536F2F3E64A8",
    "EA51D3975595B86B", "CAFFC6AC4542DE31", "8DD45A2DDF90796C", "1029D55E880EC2D0", "5D86CB23639DBEA9",
    "1D1CA853AE7C0C5F", "CE332329248F3228", "8405D1ABE24FB942", "E643D78090CA4207", "48221B9937748A23",
    "DD7C0BBD61FAFD54", "2FBC291A570DB5C4", "E07C30D7E4E26E12", "0953E2258E8E90A1", "5B711BC4CEEBF2EE",
    "CC083F1E6D9E85F6", "D2FD8867D50D2DFE", "06E7EA22CE92708F", "166B40B44ABA4BD6",
};

// Variable key: key with only bit i set besides the parity bits (56 keys), plaintext 0.
const char* const kVariableKey[56][2] = {
    {"8001010101010101", "95A8D72813DAA94D"}, {"4001010101010101", "0EEC1487DD8C26D5"},
    {"2001010101010101", "7AD16FFB79C45926"}, {"1001010101010101", "D3746294CA6A6CF3"},
    {"0801010101010101", "809F5F873C1FD761"}, {"0401010101010101", "C02FAFFEC989D1FC"},
    {"0201010101010101", "4615AA1D33E72F10"}, {"0180010101010101", "2055123350C00858"},
    {"0140010101010101", "DF3B99D6577397C8"}, {"0120010101010101", "31FE17369B5288C9"},
    {"0110010101010101", "DFDD3CC64DAE1642"}, {"0108010101010101", "178C83CE2B399D94"},
    {"0104010101010101", "50F636324A9B7F80"}, {"0102010101010101", "A8468EE3BC18F06D"},
    {"0101800101010101", "A2DC9E92FD3CDE92"}, {"0101400101010101", "CAC09F797D031287"},
    {"0101200101010101", "90BA680B22AEB525"}, {"0101100101010101", "CE7A24F350E280B6"},
    {"0101080101010101", "882BFF0AA01A0B87"}, {"0101040101010101", "25610288924511C2"},
    {"0101020101010101", "C71516C29C75D170"}, {"0101018001010101", "5199C29A52C9F059"},
    {"0101014001010101", "C22F0A294A71F29F"}, {"0101012001010101", "EE371483714C02EA"},
    {"0101011001010101", "A81FBD448F9E522F"}, {"0101010801010101", "4F644C92E192DFED"},
    {"0101010401010101", "1AFA9A66A6DF92AE"}, {"0101010201010101", "B3C1CC715CB879D8"},
    {"0101010180010101", "19D032E64AB0BD8B"}, {"0101010140010101", "3CFAA7A7DC8720DC"},
    {"0101010120010101", "B7265F7F447AC6F3"}, {"0101010110010101", "9DB73B3C0D163F54"},
    {"0101010108010101", "8181B65BABF4A975"}, {"0101010104010101", "93C9B64042EAA240"},
    {"0101010102010101", "5570530829705592"}, {"0101010101800101", "8638809E878787A0"},
    {"0101010101400101", "41B9A79AF79AC208"}, {"0101010101200101", "7A9BE42F2009A892"},
    {"0101010101100101", "29038D56BA6D2745"}, {"0101010101080101", "5495C6ABF1E5DF51"},
    {"0101010101040101", "AE13DBD561488933"}, {"0101010101020101", "024D1FFA8904E389"},
    {"0101010101018001", "D1399712F99BF02E"}, {"0101010101014001", "14C1D7C1CFFEC79E"},
    {"0101010101012001", "1DE5279DAE3BED6F"}, {"0101010101011001", "E941A33F85501303"},
    {"0101010101010801", "DA99DBBC9A03F379"}, {"0101010101010401", "B7FC92F91D8E92E9"},
    {"0101010101010201", "AE8E5CAA3CA04E85"}, {"0101010101010180", "9CC62DF43B6EED74"},
    {"0101010101010140", "D863DBB5C59A91A0"}, {"0101010101010120", "A1AB2190545B91D7"},
    {"0101010101010110", "0875041E64C570F7"}, {"0101010101010108", "5A594528BEBEF1CC"},
    {"0101010101010104", "FCDB3291DE21F0C0"}, {"0101010101010102", "869EFD7F9F265A09"},
};

TEST(DesKnownAnswer, VariablePlaintext) {
    // These eight bytes set just the parity bits, so the 56 bits that DES uses are all zero and
    // the results depend on the plaintext alone.
    const std::string key = unhex("0101010101010101");
    for (int i = 0; i < 64; ++i) {
        char pt[17];
        // Bit 1 is the most significant bit of the first byte: i = 0 prints 8000000000000000 and i
        // = 63 prints 0000000000000001. The buffer holds 16 digits and the terminating NUL.
        std::snprintf(pt, sizeof pt, "%016llX", 1ULL << (63 - i));
        EXPECT_EQ(hexOf(desBlock(kDesEncrypt, key, unhex(pt))), kVariablePlaintext[i]) << "bit " << i + 1;
        EXPECT_EQ(hexOf(desBlock(kDesDecrypt, key, unhex(kVariablePlaintext[i]))), pt) << "bit " << i + 1;
    }
}

TEST(DesKnownAnswer, VariableKey) {
    const std::string zero(8, '\0');
    // v[0] is the key and v[1] the cipher text of eight zero bytes. Both directions are checked,
    // so a key schedule that is wrong in the decrypting order alone is caught too.
    for (const auto& v : kVariableKey) {
        EXPECT_EQ(hexOf(desBlock(kDesEncrypt, unhex(v[0]), zero)), v[1]) << v[0];
        EXPECT_EQ(desBlock(kDesDecrypt, unhex(v[0]), unhex(v[1])), zero) << v[0];
    }
}

TEST(DesKnownAnswer, Fips81EcbExample) {
    const std::string key = unhex("0123456789ABCDEF");
    // The trailing space counts: it makes the text 24 bytes, three whole blocks, which the call
    // without padding needs.
    const std::string plain = "Now is the time for all ";
    EXPECT_EQ(hexOf(desBlock(kDesEncrypt, key, plain)), "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    // The helper pads with a whole block after the three of the example.
    std::string hex;
    ASSERT_EQ(StrDesEncrypt(key, plain, hex), kDesSuccess);
    // In ECB mode a block's cipher text does not depend on its neighbours, so the added padding
    // block leaves the first 24 bytes (48 digits) as they were.
    EXPECT_EQ(hex.substr(0, 48), "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    // 24 bytes of text and 8 of padding make 32 bytes, two digits for each.
    EXPECT_EQ(hex.size(), 64u);
}

TEST(DesKnownAnswer, ParityBitsAreIgnored) {
    // 0000000000000000 and 0101010101010101 differ only in the parity bits.
    EXPECT_EQ(desBlock(kDesEncrypt, std::string(8, '\0'), std::string(8, '\0')),
              desBlock(kDesEncrypt, unhex("0101010101010101"), std::string(8, '\0')));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] OpenSSL's DES (legacy provider) on random inputs

class OpenSslDes : public ::testing::Test {
protected:
    // gtest calls this once before the first test of the suite. Single DES lives in OpenSSL's
    // legacy provider. Loading any provider explicitly stops OpenSSL from loading the default one
    // by itself, so the default provider, which has triple DES, is loaded here as well. A failed
    // load leaves a null pointer, which the tests look at.
    static void SetUpTestSuite() {
        s_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        s_default = OSSL_PROVIDER_load(nullptr, "default");
    }
    static void TearDownTestSuite() {
        if (s_legacy) OSSL_PROVIDER_unload(s_legacy);
        if (s_default) OSSL_PROVIDER_unload(s_default);
    }
    // OpenSSL's result, or "<failed>" when OpenSSL refuses.
    static std::string run(const char* name, bool encrypt, bool pad, const std::string& key, const std::string& iv,
                           const std::string& in) {
        // A fetched cipher is owned by the caller and is freed below. The text for a missing
        // cipher differs from the "<failed>" of ours(), so a missing cipher cannot pass as two
        // matching failures.
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!cipher) return "<no cipher>";
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // Padding adds at most 8 bytes, so 16 spare bytes are enough. They also keep &out[0] and
        // &out[n1] inside the string when the input is empty.
        std::string out(in.size() + 16, '\0');
        int n1 = 0, n2 = 0;
        // No key length is passed: OpenSSL reads as many bytes as the cipher needs, so the caller
        // must supply 8 for DES and 24 for DES-EDE3. An empty iv becomes a null pointer, which
        // suits ECB.
        bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()),
                                    encrypt ? 1 : 0) == 1;
        // Padding is set after the init call because it is a setting of the initialised context.
        // From here a failed step makes the later ones be skipped, while the two free calls still
        // run.
        ok = ok && EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0) == 1;
        ok =
            ok && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n1,
                                   reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1;
        // The last block goes right behind what the update wrote. Encrypting 10 bytes with padding
        // gives n1 = 8 from the update and n2 = 8 from here, 16 in total. When decrypting with
        // padding, this is the step that rejects a bad ending.
        ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n1]), &n2) == 1;
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
        if (!ok) return "<failed>";
        out.resize(static_cast<size_t>(n1 + n2));
        return out;
    }
    // Takes the same kind of arguments as run() and returns the same kind of string, so the two
    // results can be compared directly. Unlike OpenSSL's call, DesCrypt is told the key size.
    static std::string ours(int op, int alg, unsigned options, const std::string& key, const std::string& iv,
                            const std::string& in) {
        std::string out(in.size() + 16, '\0');
        size_t moved = 0;
        int st = DesCrypt(op, alg, options, key.data(), key.size(), iv.empty() ? nullptr : iv.data(), in.data(),
                          in.size(), &out[0], out.size(), &moved);
        if (st != kDesSuccess) return "<failed>";
        out.resize(moved);
        return out;
    }
    // The generator is taken by reference so that successive calls continue one sequence. With the
    // fixed seeds used below, a failing round repeats with the same data on the next run.
    static std::string randomBytes(std::mt19937& rng, size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
        return s;
    }
    // The pointers are static because the suite-wide set-up and tear-down functions are static and
    // have no fixture object to keep them in.
    static OSSL_PROVIDER* s_legacy;
    static OSSL_PROVIDER* s_default;
};
OSSL_PROVIDER* OpenSslDes::s_legacy = nullptr;
OSSL_PROVIDER* OpenSslDes::s_default = nullptr;

TEST_F(OpenSslDes, EcbWithPaddingMatchesBothWays) {
    // A missing legacy provider is a failure here, since every round needs DES-ECB from OpenSSL.
    // The next test can still do its triple DES part without it.
    ASSERT_NE(s_legacy, nullptr) << "OpenSSL's legacy provider (DES) is not available";
    std::mt19937 rng(20240305);
    const unsigned opts = kDesOptionPKCS7Padding | kDesOptionECBMode;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 69, which covers empty text, whole blocks and partly filled last
        // blocks.
        std::string key = randomBytes(rng, 8), plain = randomBytes(rng, rng() % 70);
        std::string theirs = run("DES-ECB", true, true, key, "", plain);
        // Both sides are compared as hexadecimal text so that a mismatch prints readably.
        ASSERT_EQ(hexOf(ours(kDesEncrypt, kDesAlgorithmDES, opts, key, "", plain)), hexOf(theirs)) << i;
        ASSERT_EQ(ours(kDesDecrypt, kDesAlgorithmDES, opts, key, "", theirs), plain) << i;
        // The cipher text takes a detour through hexOf and unhex, so this line also shows that the
        // two hexadecimal helpers undo one another on arbitrary bytes.
        ASSERT_EQ(run("DES-ECB", false, true, key, "", unhex(hexOf(theirs))), plain) << i;
    }
}

TEST_F(OpenSslDes, TripleDesAndCbcMatch) {
    std::mt19937 rng(7);
    for (int i = 0; i < 100; ++i) {
        // The 24 bytes are three separate 8-byte DES keys, used in turn to encrypt, decrypt and
        // encrypt. Independent random keys would reveal parts used in the wrong order.
        std::string key3 = randomBytes(rng, 24), key = randomBytes(rng, 8), iv = randomBytes(rng, 8);
        std::string plain = randomBytes(rng, rng() % 50);
        std::string e3 = run("DES-EDE3-ECB", true, true, key3, "", plain);
        ASSERT_EQ(ours(kDesEncrypt, kDesAlgorithm3DES, kDesOptionPKCS7Padding | kDesOptionECBMode, key3, "", plain),
                  e3);
        ASSERT_EQ(ours(kDesDecrypt, kDesAlgorithm3DES, kDesOptionPKCS7Padding | kDesOptionECBMode, key3, "", e3),
                  plain);
        // DES-CBC comes from the legacy provider, so without it the round ends after the triple
        // DES checks.
        if (!s_legacy) continue;
        std::string cbc = run("DES-CBC", true, true, key, iv, plain);
        // Leaving out kDesOptionECBMode selects CBC, which is why this call passes an iv and the
        // ECB calls pass an empty one.
        ASSERT_EQ(ours(kDesEncrypt, kDesAlgorithmDES, kDesOptionPKCS7Padding, key, iv, plain), cbc);
        ASSERT_EQ(ours(kDesDecrypt, kDesAlgorithmDES, kDesOptionPKCS7Padding, key, iv, cbc), plain);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] javax.crypto's DES (the Java host's side of the hexadecimal text)

TEST(JavaDes, HexTextInteroperates) {
    // The shell returns a non-zero status when java cannot be run, and the test is then skipped
    // instead of failing on machines without it.
    if (std::system("java -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no java on PATH";
    struct Case {
        std::string key, plain;
    };
    // The plaintexts are empty, shorter than a block, exactly one block, 11 bytes with multi-byte
    // characters, and 100 bytes. The keys are 8 characters, the length the helpers demand.
    const std::vector<Case> cases = {
        {"KjuoWbeN", ""},
        {"KjuoWbeN", "hello"},
        {"PtgRyaHc", "exactly8"},
        {"12345678", "\xE4\xB8\xAD\xE6\x96\x87 text"},
        {"abcdefgh", std::string(100, 'x')},
    };
    // LIBGAME_SOURCE_DIR must be a macro that expands to a string literal, because it is joined to
    // its neighbours by literal concatenation.
    std::string cmd = "java " LIBGAME_SOURCE_DIR "/tests/util/DesPeer.java";
    // Hexadecimal arguments keep the shell from touching the bytes. The quotes matter for the
    // empty plaintext: the first case adds '4B6A756F5762654E' '', and without the quotes the
    // second argument would vanish and shift all later pairs. One run of Java handles all the
    // cases.
    for (const auto& c : cases) cmd += " '" + hexOf(c.key) + "' '" + hexOf(c.plain) + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // The pipe has been read to its end before this call, so the child cannot be stuck on a full
    // pipe while pclose waits for it. A non-zero exit status fails the test and shows what was
    // printed.
    ASSERT_EQ(pclose(p), 0) << output;
    // One line per case: Java's cipher text, which must be ours and must decrypt with ours.
    size_t pos = 0;
    for (const auto& c : cases) {
        size_t eol = output.find('\n', pos);
        // A missing line stops the test here, before npos is used to compute a length and the next
        // position.
        ASSERT_NE(eol, std::string::npos) << output;
        std::string line = output.substr(pos, eol - pos);
        pos = eol + 1;
        std::string hex;
        ASSERT_EQ(StrDesEncrypt(c.key, c.plain, hex), kDesSuccess);
        // The comparison is exact, so the peer must print upper-case digits and end its lines with
        // a bare newline.
        EXPECT_EQ(line, hex) << c.plain;
        std::string plain;
        ASSERT_EQ(StrDesDecrypt(c.key, line, plain), kDesSuccess);
        EXPECT_EQ(plain, c.plain);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the helpers

TEST(DesHelpers, CipherTextLengths) {
    // The digit count is (plain / 8 + 1) * 16, as padding adds 1 to 8 bytes. 7 bytes fill up to 8
    // and give 16 digits, while 8 bytes gain a whole block and give 32.
    struct {
        size_t plain;
        size_t hex;
    } cases[] = {{0, 16}, {1, 16}, {7, 16}, {8, 32}, {9, 32}, {16, 48}};
    for (const auto& c : cases) {
        std::string hex;
        ASSERT_EQ(StrDesEncrypt("KjuoWbeN", std::string(c.plain, 'a'), hex), kDesSuccess);
        EXPECT_EQ(hex.size(), c.hex) << c.plain;
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
}

TEST(DesHelpers, BadKeyLengthLeavesOutputAlone) {
    // The lengths are zero and one to either side of the required 8.
    for (const char* key : {"", "1234567", "123456789"}) {
        std::string hex = "untouched";
        EXPECT_EQ(StrDesEncrypt(key, "text", hex), kDesParamError) << key;
        EXPECT_EQ(hex, "untouched");
        std::string plain = "untouched";
        // The cipher text is valid hexadecimal for one whole block, so the key length is the
        // reason for the refusal.
        EXPECT_EQ(StrDesDecrypt(key, "0123456789ABCDEF", plain), kDesParamError) << key;
        EXPECT_EQ(plain, "untouched");
    }
}

TEST(DesHelpers, RoundTripWithEitherHexCase) {
    // The length is given because the text contains a NUL. The literal has 19 characters, so 20
    // takes in its terminator too: one NUL in the middle and one at the end must both survive.
    const std::string text = std::string("any \x01\xFF bytes\0inside", 20);
    std::string hex;
    ASSERT_EQ(StrDesEncrypt("PtgRyaHc", text, hex), kDesSuccess);
    std::string lower = hex;
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& h : {hex, lower}) {
        std::string plain;
        ASSERT_EQ(StrDesDecrypt("PtgRyaHc", h, plain), kDesSuccess);
        EXPECT_EQ(plain, text);
    }
}

TEST(DesHelpers, InvalidHexGivesNothing) {
    std::string hex;
    ASSERT_EQ(StrDesEncrypt("PtgRyaHc", "abc", hex), kDesSuccess);
    // The inputs are, in order: empty text, an odd 15 digits, 16 characters ending in a non-digit,
    // 14 digits (7 bytes, not a whole block), and 16 characters ending in a space.
    for (const std::string& bad :
         {std::string(), hex.substr(1), hex.substr(0, 15) + "G", hex.substr(0, 14), std::string("0123456789ABCDE ")}) {
        std::string plain = "untouched";
        // The status is not pinned to one code, because these inputs are wrong in different ways.
        // What counts is that the call fails and leaves the output as it was.
        EXPECT_NE(StrDesDecrypt("PtgRyaHc", bad, plain), kDesSuccess) << bad;
        EXPECT_EQ(plain, "untouched") << bad;
    }
}

// A wrong key yields bytes that look random, and the padding check notices them only if the ending
// is not valid by chance; a last byte of 01 would pass. The keys and text are fixed, so the
// outcome is the same on every run, but other values may not give kDesDecodeError.
TEST(DesHelpers, WrongKeyFailsThePaddingCheck) {
    std::string hex;
    ASSERT_EQ(StrDesEncrypt("KjuoWbeN", "secret user data", hex), kDesSuccess);
    std::string plain = "untouched";
    EXPECT_EQ(StrDesDecrypt("PtgRyaHc", hex, plain), kDesDecodeError);
    EXPECT_EQ(plain, "untouched");
}

TEST(DesHelpers, Hex2ByteAndByte2Hex) {
    std::string out = "keep";
    // The first string has an odd length, the second an even length but no hexadecimal digits.
    // Both are refused without changing the output.
    EXPECT_FALSE(Hex2Byte("abc", out));
    EXPECT_FALSE(Hex2Byte("zz", out));
    EXPECT_EQ(out, "keep");
    ASSERT_TRUE(Hex2Byte("00fFa5", out));
    // The explicit length is needed because the first byte is NUL, which would otherwise end the
    // string at once.
    EXPECT_EQ(out, std::string("\x00\xFF\xA5", 3));
    std::string hex;
    Byte2Hex(out.data(), out.size(), hex);
    EXPECT_EQ(hex, "00FFA5");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the cipher routine's checks

TEST(DesRoutine, StatusCodes) {
    const std::string key = "01234567";
    char out[64];
    size_t moved = 0;
    // Output area too small: the needed size is reported.
    EXPECT_EQ(DesCrypt(kDesEncrypt, kDesAlgorithmDES, 3, key.data(), 8, nullptr, "12345678", 8, out, 15, &moved),
              kDesBufferTooSmall);
    // The 8 bytes of input and a whole padding block need 16 bytes, one more than the 15 offered.
    // On this status the count is the size required, not the number of bytes written.
    EXPECT_EQ(moved, 16u);
    // Unknown algorithm or operation, wrong key size, misaligned input without padding or to decrypt.
    EXPECT_EQ(DesCrypt(kDesEncrypt, 3, 3, key.data(), 8, nullptr, "x", 1, out, 64, &moved), kDesParamError);
    EXPECT_EQ(DesCrypt(2, kDesAlgorithmDES, 3, key.data(), 8, nullptr, "x", 1, out, 64, &moved), kDesParamError);
    // An 8-byte key suits single DES but not triple DES, so the size is judged against the chosen
    // algorithm.
    EXPECT_EQ(DesCrypt(kDesEncrypt, kDesAlgorithm3DES, 3, key.data(), 8, nullptr, "x", 1, out, 64, &moved),
              kDesParamError);
    EXPECT_EQ(DesCrypt(kDesEncrypt, kDesAlgorithmDES, 2, key.data(), 8, nullptr, "x", 1, out, 64, &moved),
              kDesParamError);
    // 9 bytes are not whole blocks. Padding can fill up a plaintext of that length, but cipher
    // text has to arrive in multiples of 8.
    EXPECT_EQ(DesCrypt(kDesDecrypt, kDesAlgorithmDES, 3, key.data(), 8, nullptr, "123456789", 9, out, 64, &moved),
              kDesParamError);
    std::string plain = "untouched";
    EXPECT_EQ(DesDecrypt("1234567", 7, plain, key, ""), kDesParamError);
    // Zero is a multiple of 8, so empty input is not a length error. It has no last byte to tell
    // the padding, and the status is kDesDecodeError instead.
    EXPECT_EQ(DesDecrypt("", 0, plain, key, ""), kDesDecodeError);
    EXPECT_EQ(plain, "untouched");
}

TEST(DesRoutine, PaddingRules) {
    // Raw blocks that decrypt to chosen last bytes: the last byte names the padding, which must
    // not exceed the data and must repeat; 0 removes nothing.
    const std::string key = "01234567";
    // Encrypts without adding padding, so the endings written in the cases are what the decrypting
    // side finds. The plaintexts must therefore be multiples of 8 bytes.
    auto cipherOf = [&](const std::string& plain) { return desBlock(kDesEncrypt, key, plain); };
    // In the third case the last byte asks for four bytes of 04, but the fourth from the end is
    // 03. In the fourth, 9 exceeds the 8 bytes present. The last case has sixteen bytes of 10 hex:
    // 16 is more than a block but equals the data length, so it is accepted and leaves nothing.
    struct Case {
        std::string plain;
        int status;
        std::string result;
    } cases[] = {
        {std::string("abcdefg\x01", 8), kDesSuccess, "abcdefg"},
        {std::string("abcd\x04\x04\x04\x04", 8), kDesSuccess, "abcd"},
        {std::string("abcd\x03\x04\x04\x04", 8), kDesDecodeError, ""},
        {std::string("abcdefg\x09", 8), kDesDecodeError, ""},
        {std::string("abcdefg\x00", 8), kDesSuccess, std::string("abcdefg\x00", 8)},
        {std::string(16, '\x10'), kDesSuccess, ""},
    };
    for (const auto& c : cases) {
        std::string plain = "untouched";
        std::string cipher = cipherOf(c.plain);
        EXPECT_EQ(DesDecrypt(cipher.data(), cipher.size(), plain, key, ""), c.status) << hexOf(c.plain);
        // The result field counts just for successful cases; after a failure the string must still
        // hold its earlier value.
        EXPECT_EQ(plain, c.status == kDesSuccess ? c.result : "untouched") << hexOf(c.plain);
    }
}

TEST(DesRoutine, InPlaceAndIvIgnoredInEcb) {
    const std::string key = "KjuoWbeN";
    std::string a, b;
    ASSERT_EQ(DesEncrypt("same text", a, key, ""), kDesSuccess);
    // An iv is given here and an empty one above. Equal cipher texts show that it has no influence
    // in the mode DesEncrypt uses by default.
    ASSERT_EQ(DesEncrypt("same text", b, key, "ivivivIV"), kDesSuccess);
    EXPECT_EQ(a, b);
    // Input and output may be the same area.
    std::string buf = std::string("0123456789") + std::string(6, '\x06');
    // The expected value is computed first, from a separate output string, because the call below
    // overwrites buf. The text is 10 + 6 = 16 bytes, so no padding is added and the output fits
    // exactly over the input.
    const std::string expect = desBlock(kDesEncrypt, key, buf);
    size_t moved = 0;
    ASSERT_EQ(DesCrypt(kDesEncrypt, kDesAlgorithmDES, kDesOptionECBMode, key.data(), 8, nullptr, buf.data(), 16,
                       &buf[0], 16, &moved),
              kDesSuccess);
    EXPECT_EQ(buf, expect);
}

}  // namespace
