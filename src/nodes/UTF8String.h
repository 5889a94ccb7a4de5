// UTF8String: a character-indexed view of a UTF-8 text, for the scripts' text boxes and chat.
//
//   UTF8String* s = UTF8String::create("a中b");   // autoreleased
//   s->length();               // 3
//   s->getCharAt(1);           // "中"; past the end: the last character; "" for an empty text
//   s->getSubString(-2, -1);   // "中" (negative indexes count from the end)
//
// A character is one to four bytes by its lead byte; splitting stops silently at the first byte
// that breaks the pattern (a stray continuation byte, a missing one), and every character
// operation ignores what follows. Editing operations rebuild the text from the characters.
// Main thread (as every engine object).
#pragma once
#include <string>
#include <vector>

#include "base/Ref.h"

class UTF8String : public engine::Ref {
public:
    static UTF8String* create(const std::string& text);
    explicit UTF8String(const std::string& text = "") : m_text(text) {}

    const std::string& getString() const { return m_text; }
    void setString(const std::string& text);

    unsigned int length() const { return static_cast<unsigned int>(chars().size()); }
    std::string getCharAt(unsigned int i) const;
    const std::vector<std::string>& getCharTuple() const { return chars(); }
    std::string getSubString(int start, int end) const;
    void deleteCharactersInRange(unsigned int start, unsigned int count);
    void insertString(const std::string& text, unsigned int position);
    void appendString(const std::string& text);

    std::string toGBK() const;  // GBK bytes of the text
    bool hasChineseChar(bool flag = false) const;

    // The characters of any text, by the rules above.
    static std::vector<std::string> split(const std::string& text);

private:
    const std::vector<std::string>& chars() const;
    void rebuild();

    std::string m_text;
    mutable std::vector<std::string> m_chars;
    mutable bool m_split = false;
};
