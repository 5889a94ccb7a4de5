// Plist: reads XML property lists (sprite sheets, particle files) into a small value tree.
//
//   PlistValue root;
//   if (!Plist::parse(data, len, root)) ...   // false + log line "Plist: ..." on malformed input
//   const PlistValue* frames = root.find("frames");
//
// Integers and reals keep their text too, so "{{0,0},{32,32}}" style strings stay strings; the
// geometry helpers parse those ("{x,y}" points and sizes, "{{x,y},{w,h}}" rectangles).
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/Geometry.h"

namespace engine {

struct PlistValue {
    enum class Type { NONE, DICT, ARRAY, STRING, INTEGER, REAL, BOOLEAN };
    Type type = Type::NONE;
    std::string str;  // string, integer, real and data/date as text
    bool boolean = false;
    std::vector<PlistValue> array;
    std::vector<std::pair<std::string, PlistValue>> dict;  // in file order

    const PlistValue* find(const std::string& key) const;  // dict member or null
    std::string asString(const std::string& def = "") const;
    int asInt(int def = 0) const;
    float asFloat(float def = 0) const;
    bool asBool(bool def = false) const;
    bool isDict() const { return type == Type::DICT; }
    bool isArray() const { return type == Type::ARRAY; }
};

namespace Plist {
bool parse(const unsigned char* data, size_t len, PlistValue& out);
bool parseFile(const std::string& path, PlistValue& out);
Vec2 pointFromString(const std::string& s);  // "{x,y}"; zero when malformed
Size sizeFromString(const std::string& s);
Rect rectFromString(const std::string& s);  // "{{x,y},{w,h}}"
}  // namespace Plist

}  // namespace engine
