// SprotoSchema: loading a bundle (with every check the codecs rely on), lookups, the schema as
// text, and the one-struct reader and writer the loader and the compiler share.
//
// [SECTION] bundle loader
// [SECTION] struct reader and writer
// [SECTION] lookups and text
#include "net/SprotoSchema.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] bundle loader

uint16_t word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian, built byte by byte so the pointer needs no alignment. The casts come before the
// shifts because a top byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t word32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Appends the low 16 bits, low byte first, and ignores the rest of v. put32 relies on this byte
// order when it writes its low half first.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An integer field of the meta-schema: inline, or a 4- or 8-byte chunk.
bool readInteger(const SprotoStructReader& r, int64_t* out) {
    if (r.inlined) {
        *out = r.value;
        return true;
    }
    // The cast through int32_t extends the sign, so the bytes FF FF FF FF read as -1 and not
    // 4294967295. Callers that need a non-negative value test the range themselves.
    if (r.chunkSize == 4) {
        *out = static_cast<int32_t>(word32(r.chunk));
        return true;
    }
    // The low word comes first. The parts are joined as unsigned 64-bit values so that shifting
    // the high word by 32 loses nothing.
    if (r.chunkSize == 8) {
        uint64_t lo = word32(r.chunk), hi = word32(r.chunk + 4);
        *out = static_cast<int64_t>(lo | (hi << 32));
        return true;
    }
    return false;
}

// Calls `each` with every element of an array of structs (32-bit length, bytes); false when an
// element runs past the chunk or `each` fails.
template <class F>
bool forEachElement(const uint8_t* p, uint32_t size, F each) {
    // i never passes size, so the subtractions below cannot wrap. An empty array returns true
    // without calling `each`.
    uint32_t i = 0;
    while (i < size) {
        if (size - i < 4) return false;
        uint32_t n = word32(p + i);
        i += 4;
        // Compared with the bytes left rather than as i + n > size, because a huge n could wrap
        // the 32-bit sum and pass.
        if (n > size - i) return false;
        if (!each(p + i, n)) return false;
        i += n;
    }
    return true;
}

// Fills s from the bundle's chunks. Each check returns false through fail, which leaves the reason
// in err. Load calls the methods in a fixed order: type for each element (which calls field), then
// protocol, then keys. s.types must already have its final size, because type ids are checked
// against it.
struct Loader {
    SprotoSchema& s;
    std::string& err;

    bool fail(const std::string& what) {
        err = what;
        return false;
    }

    // Decodes one field description and appends it to t.fields. Values are first collected with
    // has-flags and judged only after the loop, because the meaning of `type` depends on whether
    // `buildin` was present: a type index without it, an extra number with it.
    bool field(const uint8_t* p, uint32_t n, SprotoType& t) {
        SprotoStructReader r(p, n);
        SprotoField f;
        bool hasBuildin = false, hasType = false, hasTag = false, hasKey = false;
        int64_t buildin = 0, type = 0, tag = 0, key = 0;
        while (r.Next()) {
            switch (r.tag) {
                case 0:
                    if (r.inlined) return fail("type " + t.name + ": a field name is not a string");
                    f.name.assign(reinterpret_cast<const char*>(r.chunk), r.chunkSize);
                    break;
                case 1:
                    hasBuildin = readInteger(r, &buildin);
                    if (!hasBuildin) return fail("type " + t.name + ": bad buildin");
                    break;
                case 2:
                    hasType = readInteger(r, &type);
                    if (!hasType) return fail("type " + t.name + ": bad field type");
                    break;
                case 3:
                    hasTag = readInteger(r, &tag);
                    if (!hasTag) return fail("type " + t.name + ": bad field tag");
                    break;
                case 4:
                    if (!r.inlined) return fail("type " + t.name + ": bad array flag");
                    f.array = r.value != 0;
                    break;
                case 5:
                    hasKey = readInteger(r, &key);
                    if (!hasKey) return fail("type " + t.name + ": bad map key");
                    break;
                case 6:
                    if (!r.inlined) return fail("type " + t.name + ": bad map flag");
                    f.map = r.value != 0;
                    break;
                default:
                    break;  // a newer meta-schema's field
            }
        }
        // Next returns false both at the end and on a malformed struct, so the error has to be
        // tested before any collected value is believed.
        if (r.Error()) return fail("type " + t.name + ": " + r.Error());
        if (r.Used() != n) return fail("type " + t.name + ": a field does not fill its chunk");
        if (f.name.empty()) return fail("type " + t.name + ": a field without a name");
        const std::string where = "field " + t.name + "." + f.name;
        // The tag is range-checked as 64 bits before it is narrowed to int, so a large 8-byte
        // value cannot wrap into the accepted range.
        if (!hasTag || tag < 0 || tag > 32766) return fail(where + ": tag missing or out of range");
        f.tag = static_cast<int>(tag);
        if (hasBuildin) {
            if (buildin < 0 || buildin > 3) return fail(where + ": unknown built-in type");
            f.type = static_cast<ESprotoType>(buildin);
            // Only integers (digits) and strings (binary) carry an extra; a type id besides a
            // boolean or double makes the field two things at once.
            if (hasType && f.type != SPROTO_INTEGER && f.type != SPROTO_STRING)
                return fail(where + ": a built-in field that also names a type");
            // For a built-in type the field type slot holds an extra number instead of a type
            // index; when it is absent, the extra is 0.
            int64_t extra = hasType ? type : 0;
            if (f.type == SPROTO_INTEGER) {
                if (extra < 0 || extra > SPROTO_MAX_DECIMAL) return fail(where + ": bad fixed-point digits");
                f.extra = static_cast<int>(extra);
                // Multiplies the scale by ten per decimal digit, so two digits contribute a factor
                // of 100.
                for (int i = 0; i < f.extra; ++i) f.scale *= 10.0;
            } else if (f.type == SPROTO_STRING) {
                if (extra != 0 && extra != 1) return fail(where + ": bad string kind");
                f.extra = static_cast<int>(extra);
            }
        } else {
            if (!hasType) return fail(where + ": no type");
            // The id may name a type that has not been read yet, since s.types is sized before its
            // elements are filled. Only the index is checked here; anything about the target's own
            // fields has to wait for keys.
            if (type < 0 || type >= static_cast<int64_t>(s.types.size())) return fail(where + ": type id out of range");
            f.type = SPROTO_STRUCT;
            f.subtype = static_cast<int>(type);
        }
        // Accepting a key only on an array of structs guarantees a valid subtype, which keys and
        // FieldTypeText use as an index without a further test.
        if (hasKey) {
            if (!f.array || f.type != SPROTO_STRUCT)
                return fail(where + ": a map key on a field that is not an array of structs");
            if (key < 0 || key > 32766) return fail(where + ": map key out of range");
            f.key = static_cast<int>(key);
        } else if (f.map) {
            return fail(where + ": a map without its key");
        }
        // Strictly ascending tags rule out duplicates and let FieldIndexByTag use a binary search.
        // keys also counts tag gaps on this order.
        if (!t.fields.empty() && f.tag <= t.fields.back().tag) return fail(where + ": tags not ascending");
        for (const SprotoField& g : t.fields)
            if (g.name == f.name) return fail(where + ": field name repeated");
        t.fields.push_back(std::move(f));
        return true;
    }

    // Reads one type into t, an element Load has already allocated. The field list is only
    // remembered during the loop and parsed after it, once the struct has proved well formed and
    // the name is available for error messages. A type without a field list is accepted.
    bool type(const uint8_t* p, uint32_t n, SprotoType& t) {
        SprotoStructReader r(p, n);
        if (r.Count() > 2) return fail("a type header counts more than its two fields");
        const uint8_t* fields = nullptr;
        uint32_t fieldsSize = 0;
        bool named = false;
        while (r.Next()) {
            if (r.tag == 0) {
                if (r.inlined) return fail("a type name is not a string");
                t.name.assign(reinterpret_cast<const char*>(r.chunk), r.chunkSize);
                named = true;
            } else if (r.tag == 1) {
                if (r.inlined) return fail("type fields are not an array");
                fields = r.chunk;
                fieldsSize = r.chunkSize;
            }
        }
        if (r.Error()) return fail(std::string("type: ") + r.Error());
        if (r.Used() != n) return fail("a type does not fill its chunk");
        if (!named || t.name.empty()) return fail("a type without a name");
        // forEachElement returns false for a truncated list as well as for a rejected field. An
        // empty err means field did not complain, so the list itself was cut short; otherwise the
        // more exact message is kept.
        if (fields && !forEachElement(fields, fieldsSize, [&](const uint8_t* q, uint32_t m) { return field(q, m, t); }))
            return err.empty() ? fail("type " + t.name + ": truncated field list") : false;
        return true;
    }

    // Appends one protocol to s.protocols. Repeated names and tags are not looked for here; Load
    // finds them after sorting.
    bool protocol(const uint8_t* p, uint32_t n) {
        SprotoStructReader r(p, n);
        SprotoProtocol pr;
        bool hasTag = false;
        int64_t v = 0;
        while (r.Next()) {
            switch (r.tag) {
                case 0:
                    if (r.inlined) return fail("a protocol name is not a string");
                    pr.name.assign(reinterpret_cast<const char*>(r.chunk), r.chunkSize);
                    break;
                case 1:
                    // The upper limit is the largest int, so the cast below keeps the value. The
                    // test of v depends on readInteger having succeeded first, since v is reused
                    // from case to case.
                    if (!readInteger(r, &v) || v < 0 || v > 0x7FFFFFFF)
                        return fail("protocol " + pr.name + ": bad tag");
                    pr.tag = static_cast<int>(v);
                    hasTag = true;
                    break;
                case 2:
                case 3:
                    // Requires s.types to be sized already, which is why Load reads the protocols
                    // after the types.
                    if (!readInteger(r, &v) || v < 0 || v >= static_cast<int64_t>(s.types.size()))
                        return fail("protocol " + pr.name + ": type id out of range");
                    (r.tag == 2 ? pr.request : pr.response) = static_cast<int>(v);
                    break;
                case 4:
                    if (!r.inlined) return fail("protocol " + pr.name + ": bad confirm flag");
                    pr.confirm = r.value != 0;
                    break;
                default:
                    break;
            }
        }
        if (r.Error()) return fail(std::string("protocol: ") + r.Error());
        if (r.Used() != n) return fail("a protocol does not fill its chunk");
        if (pr.name.empty() || !hasTag) return fail("a protocol without a name or tag");
        s.protocols.push_back(std::move(pr));
        return true;
    }

    // Runs when every type is complete, because a key may refer to a field of a type that comes
    // later in the list. It also computes maxn for each type.
    bool keys() {
        for (SprotoType& t : s.types) {
            int maxn = 0, last = -1;
            for (SprotoField& f : t.fields) {
                // Counts the field words of a message that carries every field: one per field,
                // plus a skip word where tags are missing before it. Tags 0, 1 and 5 give 1 + 1 +
                // 2 = 4.
                maxn += f.tag > last + 1 ? 2 : 1;
                last = f.tag;
                if (f.key < 0) continue;
                const SprotoType& sub = s.types[static_cast<size_t>(f.subtype)];
                const std::string where = "field " + t.name + "." + f.name;
                // For the two-field form the key must be the element's lower-tagged field, which
                // is fields[0] because tags ascend. The other field is then the value.
                if (f.map) {
                    if (sub.fields.size() != 2 || sub.fields[0].tag != f.key)
                        return fail(where + ": a two-field map over " + sub.name + " which has not exactly two fields");
                    continue;
                }
                // An ordinary keyed array may use a field at any position in the element, so it is
                // looked up by tag.
                const SprotoField* k = sub.FieldByTag(f.key);
                if (!k)
                    return fail(where + ": map key tag " + std::to_string(f.key) + " is not a field of " + sub.name);
                if (k->array || (k->type != SPROTO_INTEGER && k->type != SPROTO_STRING))
                    return fail(where + ": map key " + sub.name + "." + k->name + " is not an integer or string");
            }
            t.maxn = maxn;
        }
        return true;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] struct reader and writer

// SprotoStructReader

SprotoStructReader::SprotoStructReader(const uint8_t* data, size_t size) : m_pBase(data), m_nSize(size) {
    // The layout is a 16-bit word count, that many 16-bit field words, then the data chunks. A
    // failure here sets m_pError, which makes the first Next return false.
    if (size < 2) {
        m_pError = "truncated header";
        return;
    }
    m_nCount = word16(data);
    if (size - 2 < static_cast<size_t>(m_nCount) * 2) {
        m_pError = "truncated field words";
        return;
    }
    // Chunks start right after the words: with three words, at offset 2 + 3 * 2 = 8.
    m_nData = 2 + static_cast<size_t>(m_nCount) * 2;
}

// Steps to the next field that is present and sets tag, inlined, value and chunk for it. An odd
// word skips tags, a zero word takes the next data chunk, and another even word holds a small
// value. After tag 1, the words 5 and 8 skip three tags to 4, then give tag 5 the value 8 / 2 - 1
// = 3. False means the end or an error; Error tells them apart.
bool SprotoStructReader::Next() {
    while (!m_pError && m_nIndex < m_nCount) {
        uint16_t w = word16(m_pBase + 2 + m_nIndex * 2);
        ++m_nIndex;
        if (w & 1) {
            tag += (w + 1) / 2;
            // Skips add up over many words, so the running tag is bounded at each step instead of
            // being left to grow.
            if (tag > 0xFFFF) {
                m_pError = "tag out of range";
                return false;
            }
            continue;
        }
        ++tag;
        if (tag > 0xFFFF) {
            m_pError = "tag out of range";
            return false;
        }
        if (w > 0) {
            inlined = true;
            value = w / 2u - 1u;
            chunk = nullptr;
            chunkSize = 0;
            return true;
        }
        // m_nData stays at or below m_nSize: the constructor checks the words, and each chunk is
        // checked before it is passed. The unsigned subtraction therefore cannot wrap.
        if (m_nSize - m_nData < 4) {
            m_pError = "truncated data chunk";
            return false;
        }
        uint32_t n = word32(m_pBase + m_nData);
        // The four length bytes are known to be there, so taking 4 off the remainder is also free
        // of wrapping.
        if (n > m_nSize - m_nData - 4) {
            m_pError = "data chunk longer than the message";
            return false;
        }
        inlined = false;
        value = 0;
        // Points into the caller's buffer without copying, so the buffer must outlive any use of
        // the chunk.
        chunk = m_pBase + m_nData + 4;
        chunkSize = n;
        // Chunks lie in the order of their zero words, so moving past this one leaves m_nData at
        // the chunk of the next zero word.
        m_nData += 4 + static_cast<size_t>(n);
        return true;
    }
    return false;
}

// SprotoStructWriter

void SprotoStructWriter::Advance(int tag) {
    // Writes a skip word when tags are left out between the last field and this one. From tag 1 to
    // tag 5 the gap is 3 and the word is (3 - 1) * 2 + 1 = 5, which the reader turns back into 3.
    // Fields must be written in ascending tag order: a smaller tag gets no skip word, and the
    // reader would number it as the next one.
    int gap = tag - m_nLast - 1;
    if (gap > 0) m_vWords.push_back(static_cast<uint16_t>((gap - 1) * 2 + 1));
    m_nLast = tag;
}

// The value must not exceed 0x7FFE. That gives the word 65534, while 0x7FFF would give 65536,
// which is cut to 0 and would be read as a data chunk.
void SprotoStructWriter::Inline(int tag, uint32_t value) {
    Advance(tag);
    m_vWords.push_back(static_cast<uint16_t>((value + 1) * 2));
}

// Picks the smallest form readInteger understands: inline for 0 to 32766, otherwise 4 bytes if the
// value fits int32, else 8. Negative numbers always need a chunk; -1 becomes four FF bytes and is
// sign-extended on reading.
void SprotoStructWriter::Integer(int tag, int64_t value) {
    if (value >= 0 && value <= 0x7FFE) {
        Inline(tag, static_cast<uint32_t>(value));
        return;
    }
    uint8_t b[8];
    uint64_t u = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    // The bytes are low first, so passing just the first four of the eight yields the correct
    // 32-bit value.
    Bytes(tag, b, value >= INT32_MIN && value <= INT32_MAX ? 4 : 8);
}

// The zero word announces a chunk, and the chunk goes to m_sData in the same call. This keeps
// words and chunks in matching order, which the reader depends on.
void SprotoStructWriter::Bytes(int tag, const void* data, size_t size) {
    Advance(tag);
    m_vWords.push_back(0);
    put32(m_sData, static_cast<uint32_t>(size));
    m_sData.append(static_cast<const char*>(data), size);
}

// Emits an explicit skip word and moves the last tag along, so the next field's gap is measured
// from the new position. tags must be at least 1: a zero would produce the word 0xFFFF, a skip of
// 32768.
void SprotoStructWriter::Skip(int tags) {
    m_vWords.push_back(static_cast<uint16_t>((tags - 1) * 2 + 1));
    m_nLast += tags;
}

// Joins the word count, the words and the chunks. Words and data are kept apart until now because
// the count and all words precede the first chunk. The writer is unchanged, so it can be called
// again.
std::string SprotoStructWriter::Finish() const {
    std::string out;
    out.reserve(2 + m_vWords.size() * 2 + m_sData.size());
    put16(out, static_cast<uint32_t>(m_vWords.size()));
    for (uint16_t w : m_vWords) put16(out, w);
    out += m_sData;
    return out;
}

// Appends one array element in the form forEachElement reads: a 32-bit length, then the bytes.
void SprotoAppendChunk(std::string& out, const std::string& s) {
    put32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] lookups and text

// SprotoType

int SprotoType::FieldIndexByTag(int tag) const {
    // The binary search needs the ascending tags that Loader::field enforces. The result is a
    // position in fields, not a tag, and is -1 when the tag is absent.
    auto it =
        std::lower_bound(fields.begin(), fields.end(), tag, [](const SprotoField& f, int t) { return f.tag < t; });
    return it != fields.end() && it->tag == tag ? static_cast<int>(it - fields.begin()) : -1;
}

// The pointer refers into fields, so it stays valid only while that vector is left alone.
const SprotoField* SprotoType::FieldByTag(int tag) const {
    int i = FieldIndexByTag(tag);
    return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
}

// SprotoSchema

bool SprotoSchema::Load(const void* data, size_t size, std::string* error) {
    // The old contents go first, so pointers obtained from earlier lookups are invalid after any
    // Load, including one that fails.
    types.clear();
    protocols.clear();
    std::string err;
    Loader L{*this, err};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bool ok = true;
    if (!p || size < 2) {
        ok = L.fail("truncated bundle");
    } else {
        SprotoStructReader r(p, size);
        if (r.Count() > 2) ok = L.fail("the group header counts more than its two fields");
        const uint8_t *typeChunk = nullptr, *protoChunk = nullptr;
        uint32_t typeSize = 0, protoSize = 0;
        while (ok && r.Next()) {
            if (r.tag == 0 || r.tag == 1) {
                if (r.inlined) ok = L.fail("the group's arrays are not arrays");
                (r.tag == 0 ? typeChunk : protoChunk) = r.chunk;
                (r.tag == 0 ? typeSize : protoSize) = r.chunkSize;
            }
        }
        // Next also stops the loop on malformed input, so this test keeps a broken group from
        // passing as a short one.
        if (ok && r.Error()) ok = L.fail(std::string("group: ") + r.Error());
        if (ok && r.Used() != size) ok = L.fail("bytes after the group");
        // Field types refer to types by index, so count the types before reading any.
        size_t count = 0;
        if (ok && typeChunk && !forEachElement(typeChunk, typeSize, [&](const uint8_t*, uint32_t) {
                ++count;
                return true;
            }))
            ok = L.fail("truncated type list");
        if (ok) {
            // Sized once, before parsing: field can then check references to later types, and the
            // element reference given to L.type is not moved by a growing vector.
            types.resize(count);
            size_t i = 0;
            if (typeChunk)
                ok = forEachElement(typeChunk, typeSize,
                                    [&](const uint8_t* q, uint32_t n) { return L.type(q, n, types[i++]); });
        }
        if (ok) {
            std::set<std::string> names;
            for (const SprotoType& t : types)
                if (!names.insert(t.name).second) {
                    ok = L.fail("type " + t.name + " repeated");
                    break;
                }
        }
        // FindType searches by halves, so an unsorted list would hide types. The list is rejected
        // rather than sorted because field types, requests and responses refer to types by
        // position.
        if (ok && !std::is_sorted(types.begin(), types.end(),
                                  [](const SprotoType& a, const SprotoType& b) { return a.name < b.name; }))
            ok = L.fail("types not in name order");
        if (ok && protoChunk)
            ok =
                forEachElement(protoChunk, protoSize, [&](const uint8_t* q, uint32_t n) { return L.protocol(q, n); }) ||
                (err.empty() ? L.fail("truncated protocol list") : false);
        if (ok) {
            // Nothing refers to a protocol by index, so these can be reordered. Sorting serves the
            // search by tag and puts equal tags side by side, so the loop below compares only
            // neighbours.
            std::stable_sort(protocols.begin(), protocols.end(),
                             [](const SprotoProtocol& a, const SprotoProtocol& b) { return a.tag < b.tag; });
            std::set<std::string> names;
            for (size_t i = 0; ok && i < protocols.size(); ++i) {
                if (i > 0 && protocols[i].tag == protocols[i - 1].tag)
                    ok = L.fail("protocol tag " + std::to_string(protocols[i].tag) + " repeated");
                else if (!names.insert(protocols[i].name).second)
                    ok = L.fail("protocol " + protocols[i].name + " repeated");
            }
        }
        // Last, because it looks into the fields of other types and needs all of them loaded.
        if (ok) ok = L.keys();
    }
    // A failed load leaves an empty schema instead of a partly filled one. *error is written only
    // on failure, so a successful call leaves the caller's string as it was.
    if (!ok) {
        types.clear();
        protocols.clear();
        if (error) *error = err.empty() ? "malformed bundle" : err;
    }
    return ok;
}

int SprotoSchema::FindType(const std::string& name) const {
    auto it = std::lower_bound(types.begin(), types.end(), name,
                               [](const SprotoType& t, const std::string& n) { return t.name < n; });
    return it != types.end() && it->name == name ? static_cast<int>(it - types.begin()) : -1;
}

// A linear scan, because protocols are ordered by tag and not by name.
const SprotoProtocol* SprotoSchema::FindProtocol(const std::string& name) const {
    for (const SprotoProtocol& p : protocols)
        if (p.name == name) return &p;
    return nullptr;
}

// Relies on the tag order set up by Load. The returned pointer refers into protocols and ends with
// the next Load.
const SprotoProtocol* SprotoSchema::FindProtocol(int tag) const {
    auto it = std::lower_bound(protocols.begin(), protocols.end(), tag,
                               [](const SprotoProtocol& p, int t) { return p.tag < t; });
    return it != protocols.end() && it->tag == tag ? &*it : nullptr;
}

// Builds the type as schema text, such as "integer(2)" for two decimal digits, "*Item(id)" for an
// array keyed by the field id, and "*Item()" for the two-field map form.
std::string SprotoSchema::FieldTypeText(const SprotoField& f) const {
    std::string t;
    switch (f.type) {
        case SPROTO_INTEGER:
            t = f.extra ? "integer(" + std::to_string(f.extra) + ")" : "integer";
            break;
        case SPROTO_BOOLEAN:
            t = "boolean";
            break;
        case SPROTO_STRING:
            t = f.IsBinary() ? "binary" : "string";
            break;
        case SPROTO_DOUBLE:
            t = "double";
            break;
        case SPROTO_STRUCT:
            t = types[static_cast<size_t>(f.subtype)].name;
            break;
    }
    if (!f.array) return t;
    t = "*" + t;
    if (f.map) return t + "()";
    if (f.key >= 0) {
        // If the key tag has no matching field, the tag number is printed instead of a name, so
        // the text can still be produced.
        const SprotoField* k = types[static_cast<size_t>(f.subtype)].FieldByTag(f.key);
        t += "(" + (k ? k->name : std::to_string(f.key)) + ")";
    }
    return t;
}

// Works in two steps: first it decides for each type whether it belongs to a protocol, inside
// another type or at the top, then it prints through the recursive body. Lines go to `out` one at
// a time, without a line break.
void SprotoSchema::Dump(const std::function<void(const std::string&)>& out) const {
    // A type is printed inside its enclosing type ("Outer.Inner" in "Outer") or inside its
    // protocol ("login.request" as login's inline request); the rest at the top.
    std::map<std::string, int> byName;
    for (size_t i = 0; i < types.size(); ++i) byName[types[i].name] = static_cast<int>(i);
    std::vector<int> parent(types.size(), -1);
    std::vector<bool> inlineType(types.size(), false);
    for (const SprotoProtocol& p : protocols) {
        // Only a type named exactly after its protocol is printed inline; a request that uses a
        // shared type is printed as a reference by name.
        if (p.request >= 0 && types[static_cast<size_t>(p.request)].name == p.name + ".request")
            inlineType[static_cast<size_t>(p.request)] = true;
        if (p.response >= 0 && types[static_cast<size_t>(p.response)].name == p.name + ".response")
            inlineType[static_cast<size_t>(p.response)] = true;
    }
    for (size_t i = 0; i < types.size(); ++i) {
        const std::string& n = types[i].name;
        // Tries the longest prefix first, so "A.B.C" goes into "A.B" if that type exists,
        // otherwise into "A". The dot > 0 test stops before dot - 1 would wrap around and restart
        // the search from the end.
        for (size_t dot = n.rfind('.'); dot != std::string::npos && dot > 0; dot = n.rfind('.', dot - 1)) {
            auto it = byName.find(n.substr(0, dot));
            if (it != byName.end()) {
                parent[i] = it->second;
                break;
            }
        }
    }
    // A std::function rather than a plain lambda, so that it can call itself for nested types. The
    // recursion ends because a parent's name is always shorter than its child's.
    std::function<void(int, const std::string&, const std::string&)> body = [&](int ti, const std::string& indent,
                                                                                const std::string& head) {
        const SprotoType& t = types[static_cast<size_t>(ti)];
        out(indent + head + " {");
        for (size_t j = 0; j < types.size(); ++j) {
            // Inline types are left out here even if they have a parent, since their protocol
            // prints them; otherwise they would appear twice.
            if (parent[j] != ti || inlineType[j]) continue;
            const std::string& n = types[j].name;
            // Drops the parent's name and the dot: for "Outer.Inner" in "Outer", substr(6) leaves
            // "Inner", printed as ".Inner".
            body(static_cast<int>(j), indent + "\t", "." + n.substr(t.name.size() + 1));
        }
        for (const SprotoField& f : t.fields)
            out(indent + "\t" + f.name + " " + std::to_string(f.tag) + " : " + FieldTypeText(f));
        out(indent + "}");
    };
    for (size_t i = 0; i < types.size(); ++i)
        if (parent[i] < 0 && !inlineType[i]) body(static_cast<int>(i), "", "." + types[i].name);
    for (const SprotoProtocol& p : protocols) {
        out(p.name + " " + std::to_string(p.tag) + " {");
        // Prints one side of a protocol, either as a full body or as a type name. A negative index
        // means that side is absent and prints nothing.
        auto part = [&](const char* what, int ti) {
            if (ti < 0) return;
            if (inlineType[static_cast<size_t>(ti)]) body(ti, "\t", what);
            else out(std::string("\t") + what + " " + types[static_cast<size_t>(ti)].name);
        };
        part("request", p.request);
        part("response", p.response);
        // The confirm flag is shown only when there is no response type, since a response line has
        // already been printed otherwise.
        if (p.confirm && p.response < 0) out("\tresponse nil");
        out("}");
    }
}
