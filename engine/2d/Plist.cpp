// Plist: reads XML property lists (sprite sheets, particle files) into a small value tree; the interface and its
// contracts: Plist.h.
#include "2d/Plist.h"

#include <cstdlib>
#include <cstring>
#include <rapidxml/rapidxml.hpp>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace engine {

namespace {
// Turns the XML text of a property list into a tree of PlistValue nodes and gives typed access to
// it. parseFile loads the bytes and hands them to parse, which checks the nesting, lets rapidxml
// build its nodes over a private copy, and has convert copy those nodes recursively into
// PlistValue. Numbers keep their text and are worked out only when asInt, asFloat or asBool asks
// for them. Input that parse refuses gives false and an empty tree, while the geometry helpers
// answer bad text with zeros.
constexpr int kMaxDepth = 64;

// rapidxml recurses per nesting level; refuse absurd nesting before it sees the text.
bool nestingOk(const char* s, size_t len) {
    int depth = 0;
    // The loop ends one short of len because each test also reads the character after the bracket.
    for (size_t i = 0; i + 1 < len; ++i) {
        if (s[i] != '<') continue;
        char c = s[i + 1];
        if (c == '/') --depth;
        else if (c != '?' && c != '!') ++depth;
        if (depth > kMaxDepth * 2) return false;
    }
    return true;
}

// Joins the data and CDATA children in document order, so text split around a CDATA section comes
// back whole.
std::string text(rapidxml::xml_node<>* n) {
    std::string out;
    for (auto* c = n->first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata)
            out.append(c->value(), c->value_size());
    if (out.empty() && n->value_size()) out.assign(n->value(), n->value_size());
    return out;
}

// Copies one element into v and recurses for the members of a dict or array. An unknown element
// name at any level fails the whole conversion; v may then hold part of the tree, which parse
// clears.
bool convert(rapidxml::xml_node<>* n, PlistValue& v, int depth) {
    if (depth > kMaxDepth) return false;
    std::string name(n->name(), n->name_size());
    if (name == "dict") {
        v.type = PlistValue::Type::DICT;
        std::string key;
        bool haveKey = false;
        for (auto* c = n->first_node(); c; c = c->next_sibling()) {
            if (c->type() != rapidxml::node_element) continue;
            std::string cn(c->name(), c->name_size());
            if (cn == "key") {
                key = text(c);
                haveKey = true;
                continue;
            }
            // Each value needs its own key: the flag drops after a value, so two values in a row
            // fail.
            if (!haveKey) return false;
            PlistValue child;
            if (!convert(c, child, depth + 1)) return false;
            // Duplicate keys are all kept, and find returns the first in file order.
            v.dict.emplace_back(key, std::move(child));
            haveKey = false;
        }
        return true;
    }
    if (name == "array") {
        v.type = PlistValue::Type::ARRAY;
        for (auto* c = n->first_node(); c; c = c->next_sibling()) {
            if (c->type() != rapidxml::node_element) continue;
            PlistValue child;
            if (!convert(c, child, depth + 1)) return false;
            v.array.push_back(std::move(child));
        }
        return true;
    }
    if (name == "string" || name == "data" || name == "date") {
        v.type = PlistValue::Type::STRING;
        v.str = text(n);
        return true;
    }
    if (name == "integer") {
        v.type = PlistValue::Type::INTEGER;
        v.str = text(n);
        return true;
    }
    if (name == "real") {
        v.type = PlistValue::Type::REAL;
        v.str = text(n);
        return true;
    }
    if (name == "true" || name == "false") {
        v.type = PlistValue::Type::BOOLEAN;
        v.boolean = name == "true";
        return true;
    }
    return false;
}
}  // namespace

const PlistValue* PlistValue::find(const std::string& key) const {
    if (type != Type::DICT) return nullptr;
    for (auto& kv : dict)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

std::string PlistValue::asString(const std::string& def) const {
    switch (type) {
        case Type::STRING:
        case Type::INTEGER:
        case Type::REAL:
            return str;
        case Type::BOOLEAN:
            return boolean ? "true" : "false";
        default:
            return def;
    }
}

// The text goes through strtod, so "3.9" gives 3 and "12px" gives 12. Text with no leading number
// counts as 0, not as def.
int PlistValue::asInt(int def) const {
    if (type == Type::BOOLEAN) return boolean ? 1 : 0;
    if (type != Type::INTEGER && type != Type::REAL && type != Type::STRING) return def;
    double d = std::strtod(str.c_str(), nullptr);
    // Casting a double that does not fit an int is undefined, so this check has to come before the
    // cast.
    if (!(d > -2147483648.0 && d < 2147483647.0)) return def;  // also refuses NaN
    return (int)d;
}

float PlistValue::asFloat(float def) const {
    if (type == Type::BOOLEAN) return boolean ? 1.f : 0.f;
    if (type != Type::INTEGER && type != Type::REAL && type != Type::STRING) return def;
    return std::strtof(str.c_str(), nullptr);
}

bool PlistValue::asBool(bool def) const {
    if (type == Type::BOOLEAN) return boolean;
    // The match is exact: "True" and "yes" give false, not def.
    if (type == Type::STRING) return str == "true" || str == "1" || str == "YES";
    if (type == Type::INTEGER) return asInt() != 0;
    return def;
}

namespace Plist {

bool parse(const unsigned char* data, size_t len, PlistValue& out) {
    out = PlistValue();
    if (!data || len == 0) {
        log("Plist: empty input");
        return false;
    }
    std::vector<char> buf(data, data + len);
    // rapidxml needs zero-terminated text and writes into it while parsing, hence the copy. Its
    // nodes point into buf, so buf must outlive doc.
    buf.push_back(0);
    if (!nestingOk(buf.data(), len)) {
        log("Plist: nesting too deep");
        return false;
    }
    rapidxml::xml_document<> doc;
    try {
        doc.parse<0>(buf.data());
    } catch (const rapidxml::parse_error& e) {
        log("Plist: malformed XML: %s", e.what());
        return false;
    }
    auto* root = doc.first_node("plist");
    // Without a plist root, the document's own first element is taken as the value.
    auto* top = root ? root->first_node() : doc.first_node();
    while (top && top->type() != rapidxml::node_element) top = top->next_sibling();
    if (!top || !convert(top, out, 0)) {
        log("Plist: not a property list");
        out = PlistValue();
        return false;
    }
    return true;
}

bool parseFile(const std::string& path, PlistValue& out) {
    Data d = FileUtils::getInstance()->getDataFromFile(path);
    if (d.empty()) {
        log("Plist: cannot read %s", path.c_str());
        return false;
    }
    if (!parse(d.data(), d.size(), out)) {
        log("Plist: cannot parse %s", path.c_str());
        return false;
    }
    return true;
}

namespace {
// Pulls up to n numbers out of text like "{{1,2},{3,4}}"; false when fewer are present.
bool numbers(const std::string& s, float* out, int n) {
    const char* p = s.c_str();
    int got = 0;
    while (*p && got < n) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            // strtof leaves end just past the number, so "{{1,2},{3,4}}" yields 1, 2, 3 and 4
            // while braces and commas are stepped over singly.
            out[got++] = std::strtof(p, &end);
            // A sign or dot without digits consumes nothing and would otherwise be stored as 0.
            if (end == p) return false;
            p = end;
        } else {
            ++p;
        }
    }
    return got == n;
}
}  // namespace

// v is read only after numbers has filled both entries, since a failed call can leave it partly
// unset.
Vec2 pointFromString(const std::string& s) {
    float v[2];
    return numbers(s, v, 2) ? Vec2(v[0], v[1]) : Vec2();
}
Size sizeFromString(const std::string& s) {
    float v[2];
    return numbers(s, v, 2) ? Size(v[0], v[1]) : Size();
}
Rect rectFromString(const std::string& s) {
    float v[4];
    return numbers(s, v, 4) ? Rect(v[0], v[1], v[2], v[3]) : Rect();
}

}  // namespace Plist
}  // namespace engine
