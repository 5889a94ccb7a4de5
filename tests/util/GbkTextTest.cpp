// GBK text: the code page 936 table against glibc's GBK converter (the same 21,791 codes as
// Python's gbk codec) plus code page 936's private-use codes, the conversions with their escapes,
// the normalisation flags and the Chinese-character test.
//
// [SECTION] normalisation
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "util/GbkText.h"

namespace {

// glibc's answer for one GBK code (0 when it has none) and for one UTF-16 code.
class Glibc {
public:
    Glibc() : m_dec(iconv_open("UTF-32LE", "GBK")), m_enc(iconv_open("GBK", "UTF-32LE")) {}
    ~Glibc() {
        iconv_close(m_dec);
        iconv_close(m_enc);
    }
    uint32_t decode(uint16_t code) {
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
        uint32_t u[2] = {0, 0};
        if (run(m_dec, in, 2, reinterpret_cast<char*>(u), sizeof u) != 4) return 0;
        return u[0];
    }
    uint16_t encode(uint32_t u) {
        unsigned char out[8];
        if (run(m_enc, reinterpret_cast<char*>(&u), 4, reinterpret_cast<char*>(out), sizeof out) != 2) return 0;
        return static_cast<uint16_t>((out[0] << 8) | out[1]);
    }

private:
    static size_t run(iconv_t cd, char* in, size_t inLeft, char* out, size_t cap) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t outLeft = cap;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft) return 0;
        return cap - outLeft;
    }
    iconv_t m_dec, m_enc;
};

// Code page 936's private-use mappings that glibc (and Python) lack.
uint16_t privateUseValue(uint16_t code) {
    if (code == 0xA8BC) return 0xE7C7;
    if (code == 0xA8BF) return 0xE7C8;
    if (code >= 0xFE50 && code <= 0xFEA0 && code != 0xFE7F) return 0xE815 + (code - 0xFE50) - (code > 0xFE7F);
    return 0;
}

std::string utf8Of(uint32_t u) {
    std::string s;
    if (u < 0x80) s += static_cast<char>(u);
    else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(GbkTable, EveryCodeMatchesTheSourcesBothWays) {
    Glibc glibc;
    int mapped = 0, privateUse = 0;
    std::string allUtf8, allGbk;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
            uint16_t code = static_cast<uint16_t>((lead << 8) | trail);
            uint32_t expect = glibc.decode(code);
            if (expect == 0 && (expect = privateUseValue(code)) != 0) ++privateUse;
            ASSERT_EQ(GbkToUtf16(code), expect) << std::hex << code;
            if (!expect) continue;
            ++mapped;
            ASSERT_EQ(Utf16ToGbk(static_cast<uint16_t>(expect)), code) << std::hex << code;
            allUtf8 += utf8Of(expect);
            allGbk += static_cast<char>(lead);
            allGbk += static_cast<char>(trail);
        }
    }
    EXPECT_EQ(mapped, 21873);
    EXPECT_EQ(privateUse, 82);
    // Reverse direction over all of the BMP: nothing maps that glibc or the private-use list lacks.
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        uint16_t g = Utf16ToGbk(static_cast<uint16_t>(u));
        uint16_t expect = glibc.encode(u);
        if (expect == 0 && g != 0 && privateUseValue(g) == u) expect = g;
        ASSERT_EQ(g, expect) << std::hex << u;
    }
    // And through the conversions themselves, all codes at once.
    EXPECT_EQ(Utf8ToGbk(allUtf8), allGbk);
    EXPECT_EQ(GbkToUtf8(allGbk), allUtf8);
}

TEST(GbkConvert, CasesAndEscapes) {
    struct Case {
        const char* what;
        std::string utf8, gbk, back;
    } cases[] = {
        {"U+554A", "\xE5\x95\x8A", bytes({0xB0, 0xA1}), "\xE5\x95\x8A"},
        {"ASCII and Chinese",
         "a\xE5\x95\x8A"
         "b",
         bytes({'a', 0xB0, 0xA1, 'b'}),
         "a\xE5\x95\x8A"
         "b"},
        {"private use A8BC", "\xEE\x9F\x87", bytes({0xA8, 0xBC}), "\xEE\x9F\x87"},
        {"private use FE50", "\xEE\xA0\x95", bytes({0xFE, 0x50}), "\xEE\xA0\x95"},
        {"private use FE80 (FE7F is no code)", "\xEE\xA1\x84", bytes({0xFE, 0x80}), "\xEE\xA1\x84"},
        {"emoji", "\xF0\x9F\x98\x80", bytes({0xFF, 0x9F, 0x98, 0x80}), "\xF0\x9F\x98\x80"},
        {"4-byte above F0", "\xF4\x8F\xBF\xBF", bytes({0xFF, 0x8F, 0xBF, 0xBF}), "\xF0\x8F\xBF\xBF"},
        {"E2 without GBK code (U+2600)", "\xE2\x98\x80", bytes({0x7F, 0x98, 0x80}), "\xE2\x98\x80"},
        {"E3 without GBK code (U+3400)", "x\xE3\x90\x80", bytes({'x', 0x80, 0x90, 0x80}), "x\xE3\x90\x80"},
        {"other 3-byte without GBK code dropped (U+E000)",
         "a\xEE\x80\x80"
         "b",
         "ab", "ab"},
        {"stray continuation and bad leads skipped", "a\x80\xC1z", "az", "az"},
        {"cut-short sequence ends the conversion", "ab\xE5\x95", "ab", "ab"},
        {"cut-short 4-byte sequence", "ab\xF0\x9F\x98", "ab", "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.what;
        EXPECT_EQ(GbkToUtf8(c.gbk), c.back) << c.what;
    }
    EXPECT_EQ(GbkToUtf8(bytes({0xB0, 0xA1})), "\xE5\x95\x8A");
}

// Long text goes through a fast path (eight bytes at a time, Chinese characters first); it must
// convert exactly as the careful path does, which one character at a time always takes.
TEST(GbkConvert, LongTextConvertsAsCharacterByCharacter) {
    const char* pieces[] = {"a",
                            "HP ",
                            "\xE5\x95\x8A",
                            "\xE4\xB8\xAD",
                            "\xC2\xB7",
                            "\xE2\x82\xAC",
                            "\xE3\x80\x80",
                            "\xF0\x9F\x98\x80",
                            "\xE2\x98\x83",
                            "\xEF\xBC\x81",
                            "\x80",
                            "\xC1\x81",
                            "12345678"};
    std::mt19937 rng(936);
    for (int round = 0; round < 200; ++round) {
        std::string text, want;
        std::vector<char> one(16);
        int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            const char* p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            text += p;
            size_t len = 0;
            ASSERT_EQ(utf8_to_gbk(p, std::strlen(p), one.data(), &len), 0);
            want.append(one.data(), len);
        }
        std::vector<char> out(2 * text.size() + 1);
        size_t len = 0;
        ASSERT_EQ(utf8_to_gbk(text.data(), text.size(), out.data(), &len), 0);
        ASSERT_EQ(std::string(out.data(), len), want) << "round " << round;
    }
}

TEST(GbkConvert, StringFormsHandBackUnconvertibleInput) {
    EXPECT_EQ(Utf8ToGbk(""), "");
    EXPECT_EQ(GbkToUtf8(""), "");
    // Only 2-byte sequences without a GBK code (U+00C0, U+00C1): nothing converted, input returned.
    EXPECT_EQ(Utf8ToGbk("\xC3\x80\xC3\x81"), "\xC3\x80\xC3\x81");
    // GBK codes without a value: the same.
    EXPECT_EQ(GbkToUtf8(bytes({0xA2, 0xAB})), bytes({0xA2, 0xAB}));
    // The result stops at the first NUL.
    EXPECT_EQ(Utf8ToGbk(std::string("ab\0cd", 5)), "ab");
}

TEST(GbkConvert, BufferForms) {
    char out[16];
    size_t n = 99;
    EXPECT_EQ(utf8_to_gbk(nullptr, 3, out, &n), -1);
    EXPECT_EQ(utf8_to_gbk("abc", 0, out, &n), -1);
    EXPECT_EQ(utf8_to_gbk("abc", 3, nullptr, &n), -1);
    EXPECT_EQ(gbk_to_utf8(nullptr, 3, out, &n), -1);
    EXPECT_EQ(gbk_to_utf8("abc", 0, out, &n), -1);
    EXPECT_EQ(gbk_to_utf8("abc", 3, nullptr, &n), -1);
    ASSERT_EQ(utf8_to_gbk("\xE5\x95\x8A!", 4, out, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(out), bytes({0xB0, 0xA1, '!'}));
    // Cut-short GBK: a lone lead byte or escape at the end is dropped.
    ASSERT_EQ(gbk_to_utf8("a\xB0", 2, out, &n), 0);
    EXPECT_EQ(std::string(out, n), "a");
    ASSERT_EQ(gbk_to_utf8("a\xFF\x9F", 3, out, &n), 0);
    EXPECT_EQ(std::string(out, n), "a");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] normalisation

std::string normalize(const std::string& in, unsigned flags, int* result = nullptr) {
    int r = 0;
    std::string out = Trad2Simpl(in, flags, &r);
    if (result) *result = r;
    return out;
}

TEST(GbkNormalize, Flags) {
    struct Case {
        const char* what;
        std::string in;
        unsigned flags;
        std::string out;
    } cases[] = {
        {"ideographic space", bytes({'a', 0xA1, 0xA1, 'b'}), 4, "a b"},
        {"full-width A", bytes({0xA3, 0xC1}), 4, "A"},
        {"full-width A lower-cased", bytes({0xA3, 0xC1}), 5, "a"},
        {"full-width a upper-cased", bytes({0xA3, 0xE1}), 6, "A"},
        {"full-width digits", bytes({0xA3, 0xB1, 0xA3, 0xB2}), 4, "12"},
        {"no half-width without flag 4", bytes({0xA3, 0xC1, 0xA1, 0xA1}), 1, bytes({0xA3, 0xC1, 0xA1, 0xA1})},
        {"lower case keeps Chinese", bytes({'A', 'b', 0xB0, 0xA1, 'C'}), 1, bytes({'a', 'b', 0xB0, 0xA1, 'c'})},
        {"upper case", "aBc", 2, "ABC"},
        {"lower wins over upper", "aBc", 3, "abc"},
        {"escape 7F kept (letters inside untouched)", bytes({'A', 0x7F, 'A', 'B', 'C'}), 1,
         bytes({'a', 0x7F, 'A', 'B', 'c'})},
        {"escape FF kept", bytes({0xFF, 'A', 'B', 'C', 'D'}), 1, bytes({0xFF, 'A', 'B', 'C', 'd'})},
        {"escape 80 kept", bytes({0x80, 'A', 'B', 'C'}), 1, bytes({0x80, 'A', 'B', 'c'})},
        {"A3 FF becomes an escape", bytes({0xA3, 0xFF, 'A', 'B', 'C'}), 5, bytes({0x7F, 'A', 'B', 'c'})},
        {"lead byte at the end copied", bytes({'A', 0xB0}), 1, bytes({'a', 0xB0})},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize(c.in, c.flags), c.out) << c.what;
}

TEST(GbkNormalize, ResultFindsFirstCharacterOutsideGb2312) {
    int r = 0;
    normalize(bytes({0xB0, 0xA1, 'x', 0xD6, 0xD0}), 8, &r);
    EXPECT_EQ(r, -1);
    // 8150 (GBK/3) at byte 3, 8151 later: the first one counts.
    std::string in = bytes({'a', 0xB0, 0xA1, 0x81, 0x50, 0x81, 0x51});
    EXPECT_EQ(normalize(in, 8, &r), in);
    EXPECT_EQ(r, 3);
    // Without flag 8 the check is made on the unchanged pairs.
    normalize(in, 0, &r);
    EXPECT_EQ(r, 3);
    // An escaped character is outside GB2312 as well.
    normalize(bytes({'a', 0xFF, 0x9F, 0x98, 0x80}), 8, &r);
    EXPECT_EQ(r, 1);
    // After the half-width step the position is still the input's.
    normalize(bytes({0xA1, 0xA1, 0xA3, 0xC1, 0x81, 0x52}), 12, &r);
    EXPECT_EQ(r, 4);
}

TEST(GbkNormalize, ScriptDictionaryConvertsAndCovers) {
    // 8145 (traditional, outside GB2312) -> B0A1.
    std::string in = bytes({'x', 0x81, 0x45});
    int r = 0;
    normalize(in, 8, &r);
    ASSERT_EQ(r, 1);
    AddTrad2SimplDict({0x8145B0A1u});
    EXPECT_EQ(normalize(in, 8, &r), bytes({'x', 0xB0, 0xA1}));
    EXPECT_EQ(r, -1);
    EXPECT_EQ(getTrad2SimplDict()[0x0145], 0xB0u | (0xA1u << 8) | 0x10000u);
    EXPECT_EQ(getSimpl2TradDict()[0x30A1], 0x81u | (0x45u << 8));
    // A scripted target outside GB2312 counts as covered.
    AddTrad2SimplEntry(0x81468147u);
    EXPECT_EQ(normalize(bytes({0x81, 0x46}), 8, &r), bytes({0x81, 0x47}));
    EXPECT_EQ(r, -1);
    // Without flag 8 the dictionary is not used.
    EXPECT_EQ(normalize(in, 0, &r), in);
    EXPECT_EQ(r, 1);
    // Simplified to traditional goes the other way, leaving ASCII and escapes alone.
    std::string s = bytes({'A', 0xB0, 0xA1, 0x7F, 0xB0, 0xA1, 0xB0});
    EXPECT_EQ(Simpl2Trad(s), bytes({'A', 0x81, 0x45, 0x7F, 0xB0, 0xA1, 0xB0}));
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    EXPECT_EQ(simpl_to_trad(buf.data()), buf.data());
    EXPECT_EQ(std::string(buf.data()), bytes({'A', 0x81, 0x45, 0x7F, 0xB0, 0xA1, 0xB0}));
}

TEST(GbkNormalize, DictionariesStartAsIdentity) {
    const uint32_t* t2s = getTrad2SimplDict();
    const uint16_t* s2t = getSimpl2TradDict();
    EXPECT_EQ(t2s[0x3021], 0xB0u | (0x21u << 8));
    EXPECT_EQ(s2t[0x5650], 0xD6u | (0x50u << 8));
    EXPECT_EQ(t2s[0x7FFF], 0xFFu | (0xFFu << 8));
}

TEST(GbkNormalize, InPlaceNulTerminated) {
    char text[] = "\xA3\xC1\xA3\xC2 cd";
    EXPECT_EQ(str_normalize_gbk(text, 5), -1);
    EXPECT_STREQ(text, "ab cd");
}

TEST(GbkChinese, HasChineseChar) {
    struct Case {
        std::string text;
        bool chinese;
    } cases[] = {
        {bytes({0xB0, 0xA1}), true},
        {bytes({0x81, 0x40}), true},
        {bytes({0xA0, 0xFE}), true},
        {bytes({0xAA, 0x40}), true},
        {bytes({0xFE, 0xA0}), true},
        {bytes({0xA1, 0xA1}), false},
        {bytes({0xFE, 0xA1}), false},
        {bytes({0xA1, 0x40}), false},
        {"plain ascii", false},
        {bytes({'a', 0xB0}), false},
        {bytes({0xA1, 0xB0, 0xA1}), false},  // pairs go two by two
        {bytes({'a', 0xA1, 0xA1, 0xB0, 0xA1}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasChineseChar(c.text), c.chinese) << testing::PrintToString(c.text);
}

}  // namespace
