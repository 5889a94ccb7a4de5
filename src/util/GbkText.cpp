// GbkText: see GbkText.h.
//
// [SECTION] tables
// [SECTION] conversions
// [SECTION] dictionaries
// [SECTION] normalisation
// [SECTION] Chinese-character test
#include "util/GbkText.h"

#include <cstring>
#include <mutex>

namespace {

#include "util/Cp936Data.inc"

// ---------------------------------------------------------------------------------------------
// [SECTION] tables
// ---------------------------------------------------------------------------------------------
// About 500 KB in all, filled once.

uint16_t s_gbkToUtf16[0x8000];   // GBK code & 0x7FFF -> UTF-16, 0 when unmapped
// Has a slot for every 16-bit value, so the code points decoded from two-byte and three-byte UTF-8
// index it without a range check.
uint16_t s_utf16ToGbk[0x10000];  // UTF-16 -> GBK code (lead in the high half), 0 when unmapped
uint32_t s_gbkToUtf8[0x8000];    // GBK code & 0x7FFF -> UTF-8 bytes (lowest first), length in the top byte
uint32_t s_trad2Simpl[0x8000];   // bytes 0/1 lead/trail to write, bit 16 set by the scripts
uint16_t s_simpl2Trad[0x8000];   // bytes 0/1 lead/trail to write
uint8_t s_asciiSame[128], s_asciiLower[128], s_asciiUpper[128];
std::once_flag s_tablesOnce;

// Lies above the two character bytes, so reading lead and trail from an entry is not disturbed by
// it. str_normalize_gbk does not report a pair that carries it as outside GB2312.
constexpr uint32_t kScriptMark = 0x10000;

void buildTables() {
    for (const auto& p : kCp936Pairs) {
        s_gbkToUtf16[p[0] & 0x7FFF] = p[1];
        s_utf16ToGbk[p[1]] = p[0];
    }
    // A range holds the first code, the last code and the UTF-16 value of the first. Ranges are
    // applied after the pairs and win where both name the same code.
    for (const auto& r : kCp936Ranges) {
        // The counters are wider than 16 bits, so the loop also ends for a range whose last code
        // is 0xFFFF.
        for (unsigned code = r[0], u = r[2]; code <= r[1]; ++code, ++u) {
            s_gbkToUtf16[code & 0x7FFF] = static_cast<uint16_t>(u);
            s_utf16ToGbk[u] = static_cast<uint16_t>(code);
        }
    }
    // Packs the finished UTF-8 form so that gbk_to_utf8 needs a single lookup. U+4E2D is E4 B8 AD
    // and is stored as 0x03ADB8E4: shifting right yields the bytes in writing order, and the top
    // byte says how many count.
    for (unsigned k = 0; k < 0x8000; ++k) {
        unsigned u = s_gbkToUtf16[k];
        if (u == 0) s_gbkToUtf8[k] = 0;
        else if (u < 0x80) s_gbkToUtf8[k] = u | (1u << 24);
        else if (u < 0x800) s_gbkToUtf8[k] = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8) | (2u << 24);
        else
            s_gbkToUtf8[k] =
                (0xE0 | (u >> 12)) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | ((0x80 | (u & 0x3F)) << 16) | (3u << 24);
    }
    for (unsigned k = 0; k < 0x8000; ++k) {
        // Each code starts out mapped to itself, so text without a dictionary entry passes through
        // unchanged. The index lacks the top bit, which is put back into the lead: 0x5650 stands
        // for D6 50 and is stored as 0x50D6.
        unsigned lead = (k >> 8) | 0x80, trail = k & 0xFF;
        s_trad2Simpl[k] = lead | (trail << 8);
        s_simpl2Trad[k] = static_cast<uint16_t>(lead | (trail << 8));
    }
    for (unsigned c = 0; c < 128; ++c) {
        s_asciiSame[c] = static_cast<uint8_t>(c);
        s_asciiLower[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        s_asciiUpper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
}

// Has to come before any table read, because an unfilled table looks like one where nothing is
// mapped. It guards the filling alone, not the entries that AddTrad2SimplEntry writes later.
inline void ensureTables() { std::call_once(s_tablesOnce, buildTables); }

}  // namespace

void str_normalize_init() { ensureTables(); }

// Hands out the live table, not a copy: entries added later show through the pointer. Index it
// with the GBK code & 0x7FFF.
const uint32_t* getTrad2SimplDict() {
    ensureTables();
    return s_trad2Simpl;
}
const uint16_t* getSimpl2TradDict() {
    ensureTables();
    return s_simpl2Trad;
}

uint16_t GbkToUtf16(uint16_t gbkCode) {
    ensureTables();
    // The mask drops the top bit, so a code below 0x8000 would hit the slot of another one: 0x5650
    // would answer for 0xD650.
    return gbkCode >= 0x8000 ? s_gbkToUtf16[gbkCode & 0x7FFF] : 0;
}

uint16_t Utf16ToGbk(uint16_t utf16) {
    ensureTables();
    return s_utf16ToGbk[utf16];
}

// ---------------------------------------------------------------------------------------------
// [SECTION] conversions
// ---------------------------------------------------------------------------------------------

int utf8_to_gbk(const char* src, size_t length, char* out, size_t* outLength) {
    // On this path neither out nor outLength is touched, so not even a terminating NUL is written.
    if (!src || length == 0 || !out) return -1;
    ensureTables();
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    const uint8_t* end = s + length;
    // No character grows on its way to GBK: one byte stays one, two give at most two, three at
    // most three and four give four. An area of length + 1 bytes, with the NUL, is therefore
    // enough.
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    // The common cases first and without bounds checks while eight bytes remain: runs of ASCII
    // eight at a time, then the three-byte characters of Chinese text; the same rules as below.
    while (end - s >= 8) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        // One test of the eight top bits finds a run of pure ASCII, whatever the byte order. A
        // mixed word falls through to the single-character cases, which read no further than s[3]
        // and so stay within the eight bytes.
        if (!(w & 0x8080808080808080ull)) {
            std::memcpy(o, s, 8);
            o += 8;
            s += 8;
            continue;
        }
        unsigned c = *s;
        if (c < 0x80) {
            *o++ = static_cast<uint8_t>(c);
            ++s;
            continue;
        }
        if ((c & 0xF0) == 0xE0) {
            // Rebuilds the code point from 4 + 6 + 6 bits: E4 B8 AD gives 0x4E2D. The continuation
            // bytes are masked but not checked.
            unsigned g = s_utf16ToGbk[((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)];
            // An unmapped character survives only with lead E2 or E3, as an escape that keeps its
            // last two bytes: E2 9C 93 would become 7F 9C 93. With any other three-byte lead it is
            // left out of the output.
            if (g) {
                o[0] = static_cast<uint8_t>(g >> 8);
                o[1] = static_cast<uint8_t>(g);
                o += 2;
            } else if (c == 0xE2 || c == 0xE3) {
                *o++ = c == 0xE2 ? 0x7F : 0x80;
                *o++ = s[1];
                *o++ = s[2];
            }
            s += 3;
            continue;
        }
        // Bytes 80 to C1 cannot start a valid character. Skipping just one of them lets the loop
        // pick up again at the next proper lead.
        if (c < 0xC2) {
            ++s;
            continue;
        }
        if (c < 0xE0) {
            unsigned g = s_utf16ToGbk[((c & 0x1F) << 6) | (s[1] & 0x3F)];
            if (g) {
                *o++ = static_cast<uint8_t>(g >> 8);
                *o++ = static_cast<uint8_t>(g);
            }
            s += 2;
            continue;
        }
        *o++ = 0xFF;
        *o++ = s[1];
        *o++ = s[2];
        *o++ = s[3];
        s += 4;
    }
    // Handles the last bytes, fewer than eight, with the same decisions plus a length check for
    // each character. A change to a conversion rule has to be made in both loops.
    while (s < end) {
        unsigned c = *s;
        if (c < 0x80) {
            *o++ = static_cast<uint8_t>(c);
            ++s;
            continue;
        }
        if (c < 0xC2) {
            ++s;
            continue;
        }  // continuation byte or bad lead
        if (c < 0xE0) {
            // A character cut off by the end of the input is dropped and ends the conversion,
            // which still counts as a success.
            if (end - s < 2) break;
            unsigned g = s_utf16ToGbk[((c & 0x1F) << 6) | (s[1] & 0x3F)];
            if (g) {
                *o++ = static_cast<uint8_t>(g >> 8);
                *o++ = static_cast<uint8_t>(g);
            }
            s += 2;
            continue;
        }
        if (c < 0xF0) {
            if (end - s < 3) break;
            unsigned g = s_utf16ToGbk[((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)];
            if (g) {
                *o++ = static_cast<uint8_t>(g >> 8);
                *o++ = static_cast<uint8_t>(g);
            } else if (c == 0xE2 || c == 0xE3) {
                *o++ = c == 0xE2 ? 0x7F : 0x80;
                *o++ = s[1];
                *o++ = s[2];
            }
            s += 3;
            continue;
        }
        // Four-byte characters have no place in the 16-bit table. They travel as FF and their last
        // three bytes, and gbk_to_utf8 puts F0 back in front.
        if (end - s < 4) break;
        *o++ = 0xFF;
        *o++ = s[1];
        *o++ = s[2];
        *o++ = s[3];
        s += 4;
    }
    *o = 0;
    if (outLength) *outLength = static_cast<size_t>(o - reinterpret_cast<uint8_t*>(out));
    return 0;
}

int gbk_to_utf8(const char* src, size_t length, char* out, size_t* outLength) {
    if (!src || length == 0 || !out) return -1;
    ensureTables();
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    const uint8_t* end = s + length;
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    while (s < end) {
        unsigned c = *s;
        // Stops short of 7F because that byte is an escape head here, not a character.
        if (c < 0x7F) {
            *o++ = static_cast<uint8_t>(c);
            ++s;
            continue;
        }
        if (c == 0x7F || c == 0x80) {  // escaped 3-byte character
            if (end - s < 3) break;
            *o++ = c == 0x7F ? 0xE2 : 0xE3;
            *o++ = s[1];
            *o++ = s[2];
            s += 3;
            continue;
        }
        if (c == 0xFF) {  // escaped 4-byte character
            if (end - s < 4) break;
            *o++ = 0xF0;
            *o++ = s[1];
            *o++ = s[2];
            *o++ = s[3];
            s += 4;
            continue;
        }
        if (end - s < 2) break;
        // An unmapped pair has the entry 0 and thus length 0: o stays where it is, the next
        // character overwrites the spare bytes and the pair disappears from the output.
        uint32_t e = s_gbkToUtf8[((c << 8) | s[1]) & 0x7FFF];
        s += 2;
        // Always three bytes stored, the length kept: the output never exceeds 1.5 times the
        // input, so the 3n + 1 area has room for the spare bytes.
        o[0] = static_cast<uint8_t>(e);
        o[1] = static_cast<uint8_t>(e >> 8);
        o[2] = static_cast<uint8_t>(e >> 16);
        o += e >> 24;
    }
    *o = 0;
    if (outLength) *outLength = static_cast<size_t>(o - reinterpret_cast<uint8_t*>(out));
    return 0;
}

namespace {

template <int (*Convert)(const char*, size_t, char*, size_t*)>
std::string convertString(const std::string& in, size_t factor) {
    if (in.empty()) return std::string();
    // The factor is the room given per input byte, and the extra byte is for the NUL that the
    // converters write after the text.
    std::string buf(factor * in.size() + 1, '\0');
    size_t n = 0;
    // The status can be ignored: the input is not empty and neither pointer is null, so the
    // converter has no reason to refuse, and n tells whether anything came out.
    Convert(in.data(), in.size(), &buf[0], &n);
    if (n == 0) return in;            // nothing convertible: hand the text back as it was
    return std::string(buf.c_str());  // up to the first NUL, as C callers see it
}

}  // namespace

std::string Utf8ToGbk(const std::string& utf8) { return convertString<utf8_to_gbk>(utf8, 2); }
std::string GbkToUtf8(const std::string& gbk) { return convertString<gbk_to_utf8>(gbk, 3); }

// ---------------------------------------------------------------------------------------------
// [SECTION] dictionaries
// ---------------------------------------------------------------------------------------------

void AddTrad2SimplEntry(uint32_t v) {
    ensureTables();
    // The traditional code is in the high half, the simplified one in the low half. 0x87F8B9FA
    // stores 0x1FAB9 at index 0x07F8 of the first table and 0xF887 at 0x39FA of the second, with
    // the lead byte lowest in both.
    unsigned trad = v >> 16, simpl = v & 0xFFFF;
    s_trad2Simpl[trad & 0x7FFF] = (simpl >> 8) | ((simpl & 0xFF) << 8) | kScriptMark;
    s_simpl2Trad[simpl & 0x7FFF] = static_cast<uint16_t>((trad >> 8) | ((trad & 0xFF) << 8));
}

void AddTrad2SimplDict(const std::vector<uint32_t>& pairs) {
    // The order matters when several traditional codes share one simplified code: each keeps its
    // own forward entry, but the way back leads to the last one added.
    for (uint32_t v : pairs) AddTrad2SimplEntry(v);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] normalisation
// ---------------------------------------------------------------------------------------------

namespace {

// Copies up to n bytes from s[r] to s[w] without passing the end; the copy never runs ahead of
// the reader, so an in-place copy is safe.
inline void copyRun(uint8_t* s, size_t& r, size_t& w, size_t n, size_t length) {
    while (n-- && r < length) s[w++] = s[r++];
}

// What both in-place conversions do alike with the byte at s[r]: an ASCII byte goes through
// `ascii`; the escapes (7F: 3 bytes, FF: 4, 80: 3) and a lone last byte are copied as they are.
// Pair: s[r] starts a two-byte character (s[r + 1] exists), which the caller converts.
enum class GbkStep { Plain, Escape, Pair };
inline GbkStep copyUnconverted(uint8_t* s, size_t& r, size_t& w, size_t length, const uint8_t* ascii) {
    unsigned c = s[r];
    if (c < 0x80) {
        if (c == 0x7F) {
            copyRun(s, r, w, 3, length);  // escape: kept whole
        } else {
            s[w++] = ascii[c];
            ++r;
        }
        return GbkStep::Plain;
    }
    // Tested before the escapes, so a lone FF or 80 at the very end counts as Plain and is not
    // reported as outside GB2312.
    if (r + 1 >= length) {
        s[w++] = static_cast<uint8_t>(c);
        ++r;
        return GbkStep::Plain;
    }
    if (c == 0xFF || c == 0x80) {
        copyRun(s, r, w, c == 0xFF ? 4 : 3, length);
        return GbkStep::Escape;
    }
    return GbkStep::Pair;
}

}  // namespace

int str_normalize_gbk(char* text, size_t length, unsigned flags, size_t* outLength) {
    if (!text) {
        if (outLength) *outLength = 0;
        return -1;
    }
    ensureTables();
    // Lower case wins when both case flags are set.
    const uint8_t* ascii = (flags & kGbkLowerCase)   ? s_asciiLower
                           : (flags & kGbkUpperCase) ? s_asciiUpper
                                                     : s_asciiSame;
    const bool halfWidth = (flags & kGbkHalfWidth) != 0;
    const bool toSimpl = (flags & kGbkTrad2Simpl) != 0;
    uint8_t* s = reinterpret_cast<uint8_t*>(text);
    size_t r = 0, w = 0;
    int result = -1;
    while (r < length) {
        // Remembers the place in the original text. Half-width conversion shortens the output, so
        // w may lag behind and would give a different offset.
        const size_t at = r;
        GbkStep step = copyUnconverted(s, r, w, length, ascii);
        if (step == GbkStep::Escape && result == -1) result = static_cast<int>(at);  // outside GB2312
        if (step != GbkStep::Pair) continue;
        unsigned c = s[r], t = s[r + 1];
        // The full-width space becomes a single ASCII space.
        if (halfWidth && c == 0xA1 && t == 0xA1) {
            s[w++] = ' ';
            r += 2;
            continue;
        }
        if (halfWidth && c == 0xA3 && t > 0xA0) {
            // Full-width forms carry the ASCII code in the trail byte: A3 C1 gives 41, the letter
            // A, which then follows the case flag like any other ASCII letter.
            s[w++] = ascii[t & 0x7F];
            r += 2;
            if ((t & 0x7F) == 0x7F) copyRun(s, r, w, 2, length);  // A3 FF turned into an escape
            continue;
        }
        unsigned lead = c, trail = t;
        bool scripted = false;
        if (toSimpl) {
            // The entry holds the lead in its low byte and the trail above it. Codes without a
            // dictionary entry come back as they were.
            uint32_t e = s_trad2Simpl[((c << 8) | t) & 0x7FFF];
            lead = e & 0xFF;
            trail = (e >> 8) & 0xFF;
            scripted = (e & kScriptMark) != 0;
        }
        s[w++] = static_cast<uint8_t>(lead);
        s[w++] = static_cast<uint8_t>(trail);
        r += 2;
        // Tests the converted code, so a traditional character whose simplified form is in GB2312
        // is not reported. Only the first hit is kept; -1 means there was none.
        if (result == -1 && !scripted && !IsGb2312Code(lead, trail)) result = static_cast<int>(at);
    }
    // w never exceeds length, but it may equal it, so the caller's buffer needs one byte beyond
    // the text.
    s[w] = 0;
    if (outLength) *outLength = w;
    return result;
}

int str_normalize_gbk(char* text, unsigned flags) {
    return text ? str_normalize_gbk(text, std::strlen(text), flags) : -1;
}

size_t simpl_to_trad(char* text, size_t length) {
    if (!text) return 0;
    ensureTables();
    uint8_t* s = reinterpret_cast<uint8_t*>(text);
    size_t r = 0, w = 0;
    while (r < length) {
        // Returns without a pair have already moved r on by at least one byte, so the loop always
        // ends. Pairs are replaced by pairs, which means the length stays the same.
        if (copyUnconverted(s, r, w, length, s_asciiSame) != GbkStep::Pair) continue;
        uint16_t e = s_simpl2Trad[((s[r] << 8) | s[r + 1]) & 0x7FFF];
        s[w++] = static_cast<uint8_t>(e & 0xFF);
        s[w++] = static_cast<uint8_t>(e >> 8);
        r += 2;
    }
    s[w] = 0;
    return w;
}

char* simpl_to_trad(char* text) {
    if (text) simpl_to_trad(text, std::strlen(text));
    return text;
}

std::string Trad2Simpl(const std::string& gbk, unsigned flags, int* result) {
    std::string buf(gbk);
    size_t n = 0;
    // Works for an empty string too: the NUL is then written over the string's own terminator,
    // which the language allows.
    int r = str_normalize_gbk(&buf[0], buf.size(), flags, &n);
    if (result) *result = r;
    buf.resize(n);
    return buf;
}

std::string Simpl2Trad(const std::string& gbk) {
    std::string buf(gbk);
    buf.resize(simpl_to_trad(&buf[0], buf.size()));
    return buf;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Chinese-character test
// ---------------------------------------------------------------------------------------------

bool HasChineseChar(const char* gbk, size_t length) {
    if (!gbk) return false;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(gbk);
    for (size_t i = 0; i < length;) {
        // A high byte with nothing after it cannot form a pair and is passed over.
        if ((s[i] & 0x80) && i + 1 < length) {
            unsigned code = (s[i] << 8) | s[i + 1];
            // Leaves out the leads A1 to A9, where GBK keeps punctuation, full-width forms and
            // other symbols: A1 A1, the full-width space, does not count, while D6 D0 does.
            if ((code >= 0x8140 && code <= 0xA0FE) || (code >= 0xAA40 && code <= 0xFEA0)) return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

bool HasChineseChar(const std::string& gbk, bool) { return HasChineseChar(gbk.data(), gbk.size()); }
