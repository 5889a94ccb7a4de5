// UTF8String: a character-indexed view of a UTF-8 text, for the scripts' text boxes and chat; the interface and its
// contracts: UTF8String.h.
#include "nodes/UTF8String.h"

#include <algorithm>

#include "util/GbkText.h"

// Holds a UTF-8 text together with a list of its characters, so that positions count characters
// and not bytes. The list is made by split on first use and kept until setString marks it stale.
// The editing methods bring the list up to date, change it and then write the text back from it.
UTF8String* UTF8String::create(const std::string& text) {
    auto* s = new UTF8String(text);
    s->autorelease();
    return s;
}

void UTF8String::setString(const std::string& text) {
    m_text = text;
    m_split = false;
}

std::vector<std::string> UTF8String::split(const std::string& text) {
    std::vector<std::string> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char lead = p[i];
        size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : lead >= 0xF0 ? 4 : 0;
        // The bytes E4 BD A0 41 give two entries, of three bytes and one. Splitting ends at the
        // first malformed or cut sequence and keeps what came before.
        if (len == 0 || i + len > n) break;  // a continuation byte as lead, or cut short
        bool ok = true;
        for (size_t k = 1; k < len; ++k) ok = ok && (p[i + k] & 0xC0) == 0x80;
        if (!ok) break;
        out.emplace_back(text, i, len);
        i += len;
    }
    return out;
}

const std::vector<std::string>& UTF8String::chars() const {
    if (!m_split) {
        m_chars = split(m_text);
        m_split = true;
    }
    return m_chars;
}

// The text becomes exactly the list, so bytes that split did not take in are gone after an edit.
void UTF8String::rebuild() {
    std::string t;
    for (const std::string& c : m_chars) t += c;
    m_text = t;
}

std::string UTF8String::getCharAt(unsigned int i) const {
    const auto& c = chars();
    if (c.empty()) return "";
    // An index past the end gives the last character.
    return c[std::min<size_t>(i, c.size() - 1)];
}

std::string UTF8String::getSubString(int start, int end) const {
    const auto& c = chars();
    long n = static_cast<long>(c.size());
    long s = start, e = end;
    // Negative positions count from the end, and end is exclusive: with five characters, (-3, -1)
    // becomes 2 to 4 and returns characters 2 and 3.
    if (s < 0) s += n;
    if (e < 0) e += n;
    if (s < 0) s = 0;
    if (e < s) e = s;
    if (e > n) e = n;
    std::string out;
    for (long i = s; i < e; ++i) out += c[i];
    return out;
}

void UTF8String::deleteCharactersInRange(unsigned int start, unsigned int count) {
    chars();
    size_t n = m_chars.size();
    if (start >= n) return;
    // The check above keeps n - start from wrapping, and the minimum lets a huge count mean "to
    // the end".
    size_t k = std::min<size_t>(count, n - start);
    m_chars.erase(m_chars.begin() + start, m_chars.begin() + start + k);
    rebuild();
}

void UTF8String::insertString(const std::string& text, unsigned int position) {
    chars();
    std::vector<std::string> add = split(text);
    size_t at = std::min<size_t>(position, m_chars.size());
    m_chars.insert(m_chars.begin() + at, add.begin(), add.end());
    rebuild();
}

void UTF8String::appendString(const std::string& text) {
    chars();
    std::vector<std::string> add = split(text);
    m_chars.insert(m_chars.end(), add.begin(), add.end());
    rebuild();
}

std::string UTF8String::toGBK() const { return Utf8ToGbk(m_text); }

bool UTF8String::hasChineseChar(bool flag) const { return HasChineseChar(toGBK(), flag); }
