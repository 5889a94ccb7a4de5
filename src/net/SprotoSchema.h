// SprotoSchema: a loaded sproto schema (types, fields, protocols) and the compiled-bundle format.
//
// Use:
//     SprotoSchema schema;
//     std::string err;
//     if (!schema.Load(bundle, size, &err)) ...     // err says what is wrong with the bundle
//     int t = schema.FindType("Person");           // index into schema.types, -1 when unknown
//     schema.Dump([](const std::string& line) { engine::logLine(line); });
//
// A bundle is itself a sproto message of the meta-schema
//     .type     { name 0 : string   fields 1 : *field }
//     .field    { name 0 : string   buildin 1 : integer   type 2 : integer   tag 3 : integer
//                 array 4 : boolean   key 5 : integer   map 6 : boolean }
//     .protocol { name 0 : string   tag 1 : integer   request 2 : integer   response 3 : integer
//                 confirm 4 : boolean }
//     .group    { type 0 : *type   protocol 1 : *protocol }
// Types are listed in byte order of their full names (a type's id is its index), fields by tag,
// protocols by tag. Load checks every length, reference and ordering, so that the codecs built on
// a loaded schema can trust it; SprotoBundleWriter writes bundles the same way the servers' tools do.
//
// [SECTION] model        SprotoField, SprotoType, SprotoProtocol, SprotoSchema
// [SECTION] wire helpers SprotoStructReader, SprotoStructWriter (one struct's field words and data)
//
// No Python here: the script module (PySproto.cpp) and the schema compiler (tools/sprotoc) build
// on it. Not synchronised; a loaded schema is read-only and may be shared.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// [SECTION] model

enum ESprotoType : uint8_t {
    SPROTO_INTEGER = 0,  // built-in codes as the bundle stores them
    SPROTO_BOOLEAN = 1,
    SPROTO_STRING = 2,  // binary too (extra 1)
    SPROTO_DOUBLE = 3,
    SPROTO_STRUCT = 4,  // a user type (SprotoField::subtype)
};

struct SprotoField {
    std::string name;
    int tag = 0;
    ESprotoType type = SPROTO_INTEGER;
    int subtype = -1;  // user type index for SPROTO_STRUCT
    int extra = 0;     // integer: fixed-point digits; string: 1 = binary
    bool array = false;
    int key = -1;        // array of structs: the key field's tag (map key), else -1
    bool map = false;    // `*T()`: a map from the first field to the second
    double scale = 1.0;  // 10^extra for fixed-point integers

    bool IsBinary() const { return type == SPROTO_STRING && extra == 1; }
    bool IsDecimal() const { return type == SPROTO_INTEGER && extra > 0; }
};

struct SprotoType {
    std::string name;                 // full name ("Outer.Inner", "login.request")
    std::vector<SprotoField> fields;  // ascending tags
    int maxn = 0;                     // most field words an encoding can need (fields + skips)

    const SprotoField* FieldByTag(int tag) const;
    int FieldIndexByTag(int tag) const;  // -1 when unknown
};

struct SprotoProtocol {
    std::string name;
    int tag = 0;
    int request = -1;      // type index or -1
    int response = -1;     // type index or -1
    bool confirm = false;  // `response nil`: confirmed without a body
};

class SprotoSchema {
public:
    std::vector<SprotoType> types;          // bundle order: byte order of the names
    std::vector<SprotoProtocol> protocols;  // ascending tags

    // Replaces the content with the bundle's; false (and the content empty) on a malformed one.
    bool Load(const void* data, size_t size, std::string* error);

    int FindType(const std::string& name) const;  // binary search; -1 when unknown
    const SprotoProtocol* FindProtocol(const std::string& name) const;
    const SprotoProtocol* FindProtocol(int tag) const;

    // The schema as schema text, one line per call (nested and inline types where they belong).
    void Dump(const std::function<void(const std::string&)>& out) const;

    // The name of a field's type as schema text writes it ("integer(2)", "*Item(id)", "binary").
    std::string FieldTypeText(const SprotoField& f) const;
};

// Fixed-point digits accepted in `integer(N)`: 10^N stays exact in a double.
enum { SPROTO_MAX_DECIMAL = 15 };

// ---------------------------------------------------------------------------------------------
// [SECTION] wire helpers

// Reads one struct: Next() yields each present field's tag and either its inline value or its
// data chunk. A malformed struct makes Next() return false with Error() set.
class SprotoStructReader {
public:
    SprotoStructReader(const uint8_t* data, size_t size);
    bool Next();  // false at the end or on error (then Error() is non-null)
    const char* Error() const { return m_pError; }
    size_t Used() const { return m_nData; }      // bytes used after the last field
    unsigned Count() const { return m_nCount; }  // field words in the header

    int tag = -1;
    bool inlined = false;  // the value is `value`, else `chunk`/`chunkSize`
    uint32_t value = 0;
    const uint8_t* chunk = nullptr;
    uint32_t chunkSize = 0;

private:
    const uint8_t* m_pBase;
    size_t m_nSize;
    unsigned m_nCount = 0;
    unsigned m_nIndex = 0;
    size_t m_nData = 0;  // offset of the next data chunk
    const char* m_pError = nullptr;
};

// Writes one struct field by field in ascending tags; gaps become one skip word each.
class SprotoStructWriter {
public:
    void Inline(int tag, uint32_t value);  // 0..0x7FFE
    void Integer(int tag, int64_t value);  // the smallest form
    void Bool(int tag, bool value) { Inline(tag, value ? 1 : 0); }
    void Bytes(int tag, const void* data, size_t size);  // a data chunk
    void Skip(int tags);                                 // an explicit skip word
    std::string Finish() const;                          // count, words, data

private:
    void Advance(int tag);
    std::vector<uint16_t> m_vWords;
    std::string m_sData;
    int m_nLast = -1;
};

// Appends `s` as one chunk of an array of strings or structs (32-bit length and bytes).
void SprotoAppendChunk(std::string& out, const std::string& s);
