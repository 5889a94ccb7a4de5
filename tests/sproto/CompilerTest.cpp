// The schema compiler's bundles byte for byte, the bundle loader's model and its checks, and the
// schema text that Dump writes (compiled again, it gives the same bundle).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SprotoCompiler.h"
#include "net/SprotoSchema.h"

namespace {

// Writes bytes as two lowercase hex digits with single spaces between them and none at the ends,
// so a string of two zero bytes gives "00 00". The loop variable is unsigned because a plain char
// of 0x80 or more could be negative and index before the digit table.
std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The inverse of hex(). Splitting on whitespace lets the byte strings below be joined with or
// without extra spaces, but the digits of one byte must stay together. Text that is not hex makes
// std::stoi throw.
std::string unhex(const std::string& h) {
    std::string out;
    std::istringstream in(h);
    std::string b;
    while (in >> b) out.push_back(static_cast<char>(std::stoi(b, nullptr, 16)));
    return out;
}

// Compiles one source under the name t.sproto. With an error pointer, a failure is handed to the
// caller; without one it fails the running test on the spot. Both ways return "", which cannot be
// mistaken for a bundle, since even an empty schema takes two bytes.
std::string compile(const std::string& text, std::string* error = nullptr) {
    std::string bundle, err;
    if (!SprotoCompile({{"t.sproto", text}}, &bundle, &err)) {
        if (error) *error = err;
        else ADD_FAILURE() << err;
        return "";
    }
    return bundle;
}

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readSource(const char* name) {
    std::ifstream in(std::string(LIBGAME_SOURCE_DIR) + "/tests/sproto/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The two bytes are the little-endian count of header words: with neither types nor protocols
// there are none, and no data follows.
TEST(SprotoCompiler, EmptySchemaIsTwoZeroBytes) { EXPECT_EQ(hex(compile("# nothing\n")), "00 00"); }

// Worked out by hand from the meta-schema: type order by name, the skip words of absent fields,
// the inline request's name, and `response nil` without a request (two skip words, as the
// servers' tools write it).
TEST(SprotoCompiler, BundleBytes) {
    // The declarations are deliberately out of order: B before A, x (tag 1) before y (tag 0), q
    // before p. The expected bytes have them sorted. In the header words, an even value other than
    // 0 holds (n + 1) * 2, so 06 00 is 2; 00 00 means the value is in the data part; 01 00 skips
    // one absent tag.
    std::string bundle = compile(
        ".B { x 1 : integer  y 0 : *A(k) }\n"
        ".A { k 0 : string  .In { } }\n"
        "q 9 { request { v 0 : integer(2) } }\n"
        "p 3 { response nil }\n");
    // field A.k: name, buildin 2, (skip type), tag 0
    std::string fieldAk = "04 00 00 00 06 00 01 00 02 00 01 00 00 00 6b";
    // field B.y: name, (skip buildin), type 0 (A), tag 0, array, key 0
    std::string fieldBy = "06 00 00 00 01 00 02 00 02 00 04 00 02 00 01 00 00 00 79";
    // field B.x: name, buildin 0, (skip type), tag 1
    std::string fieldBx = "04 00 00 00 02 00 01 00 04 00 01 00 00 00 78";
    // field q.request.v: name, buildin 0, extra 2, tag 0
    std::string fieldQv = "04 00 00 00 02 00 06 00 02 00 01 00 00 00 76";
    // Fields are listed by tag, so B's are y (0) then x (1).
    std::string typeB =
        "02 00 00 00 00 00 01 00 00 00 42 2a 00 00 00 13 00 00 00 " + fieldBy + " 0f 00 00 00 " + fieldBx;
    // Two header words, both pointing to data: the name, then the field array. The array's length
    // 0x13 is 19, which is the 4 bytes of the field's own length plus its 0x0f = 15 bytes.
    std::string typeA = "02 00 00 00 00 00 01 00 00 00 41 13 00 00 00 0f 00 00 00 " + fieldAk;
    // A type without fields leaves the field array out altogether, so its header counts one word,
    // not two. The name is stored in full, "A.In", 4 bytes.
    std::string typeIn = "01 00 00 00 04 00 00 00 41 2e 49 6e";
    std::string typeQ = "02 00 00 00 00 00 09 00 00 00 71 2e 72 65 71 75 65 73 74 13 00 00 00 0f 00 00 00 " + fieldQv;
    // p: name, tag 3, skip, skip, confirm; q: name, tag 9, request 3
    std::string protoP = "05 00 00 00 08 00 01 00 01 00 04 00 01 00 00 00 70";
    // 14 00 is 20, so 20 / 2 - 1 gives tag 9, and 08 00 gives type index 3: q.request comes after
    // A (0), A.In (1) and B (2). The absent response and confirm are at the end, so they need no
    // skip words.
    std::string protoQ = "03 00 00 00 14 00 08 00 01 00 00 00 71";
    // Puts a 4-byte little-endian length before the bytes. Shifting the number out makes the
    // result independent of the host's byte order.
    auto chunk = [](const std::string& h) {
        std::string b = unhex(h);
        std::string out;
        uint32_t n = static_cast<uint32_t>(b.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
        return out + b;
    };
    std::string types = chunk(typeA) + chunk(typeIn) + chunk(typeB) + chunk(typeQ);
    std::string protos = chunk(protoP) + chunk(protoQ);
    // chunk() takes hex text, so the joined binary arrays pass through hex() once more. The types
    // are tag 0 of the group and the protocols tag 1.
    std::string group = unhex("02 00 00 00 00 00") + chunk(hex(types)) + chunk(hex(protos));
    EXPECT_EQ(hex(bundle), hex(group));
}

// `request nil` is a protocol without a request: the same bundle as leaving the request out.
TEST(SprotoCompiler, RequestNilIsNoRequest) {
    const char* types = ".A { x 0 : integer }\n";
    struct {
        const char* with;
        const char* without;
    } cases[] = {
        {"p 1 { request nil }", "p 1 { }"},
        {"p 1 { request nil  response nil }", "p 1 { response nil }"},
        {"p 1 { response A  request nil }", "p 1 { response A }"},
    };
    // Passing err keeps compile() from failing the test itself, so the message can name the case.
    // The second compile() passes none and reports its own failure.
    for (auto& c : cases) {
        std::string err;
        std::string with = compile(std::string(types) + c.with + "\n", &err);
        EXPECT_TRUE(err.empty()) << c.with << ": " << err;
        EXPECT_EQ(hex(with), hex(compile(std::string(types) + c.without + "\n"))) << c.with;
    }
    // `request nil` still counts as giving the request, so a second one is refused in either
    // order, even though nil adds nothing to the bundle.
    for (const char* twice : {"p 1 { request nil  request A }", "p 1 { request A  request nil }"}) {
        std::string err;
        EXPECT_EQ(compile(std::string(types) + twice + "\n", &err), "") << twice;
        EXPECT_NE(err.find("request given twice"), std::string::npos) << twice << ": " << err;
    }
}

TEST(SprotoCompiler, LoadedModel) {
    std::string bundle = compile(readSource("alltypes.sproto"));
    SprotoSchema s;
    std::string err;
    ASSERT_TRUE(s.Load(bundle.data(), bundle.size(), &err)) << err;
    std::vector<std::string> names;
    for (const SprotoType& t : s.types) names.push_back(t.name);
    // The types are sorted by full name, and their positions are the indices that the checks below
    // expect: All 0, Item 1, Item.Attr 2, login.request 3.
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Item", "Item.Attr", "login.request"}));
    const SprotoType& all = s.types[0];
    const SprotoField* byid = all.FieldByTag(14);
    ASSERT_TRUE(byid);
    EXPECT_EQ(byid->name, "byid");
    EXPECT_TRUE(byid->array);
    EXPECT_EQ(byid->subtype, 1);
    // Key 0 is the tag of the element's key field, not a flag that is off; an array with a key is
    // not yet a map, which has its own flag, set on the field with tag 16.
    EXPECT_EQ(byid->key, 0);
    EXPECT_FALSE(byid->map);
    const SprotoField* pairs = all.FieldByTag(16);
    EXPECT_EQ(pairs->subtype, 2);
    EXPECT_TRUE(pairs->map);
    EXPECT_EQ(all.FieldByTag(1)->extra, 3);
    EXPECT_TRUE(all.FieldByTag(5)->IsBinary());
    // Fields ascend by tag, so the last one has the highest, here the largest tag the loader
    // takes.
    EXPECT_EQ(all.fields.back().tag, 32766);
    ASSERT_EQ(s.protocols.size(), 4u);
    // A protocol is found by name or by tag. Its request and response are indices into the types:
    // 3 is login.request, 0 is All.
    EXPECT_EQ(s.FindProtocol("login")->request, 3);
    EXPECT_EQ(s.FindProtocol("login")->response, 0);
    EXPECT_TRUE(s.FindProtocol(2)->confirm);
    // A request together with a confirmed empty response, unlike protocol p above, which has
    // confirm but no request.
    EXPECT_EQ(s.FindProtocol(100)->request, 0);
    EXPECT_TRUE(s.FindProtocol(100)->confirm);
    EXPECT_EQ(s.FindType("Item.Attr"), 2);
    // FindType matches full names only; the scope search happens while compiling.
    EXPECT_EQ(s.FindType("Attr"), -1);
}

// Dump writes schema text; compiled again it gives the very same bundle.
TEST(SprotoCompiler, DumpCompilesToTheSameBundle) {
    for (const char* file : {"alltypes.sproto", "book.sproto", "new.sproto"}) {
        std::string bundle = compile(readSource(file));
        SprotoSchema s;
        ASSERT_TRUE(s.Load(bundle.data(), bundle.size(), nullptr)) << file;
        std::string text;
        s.Dump([&](const std::string& line) { text += line + "\n"; });
        // The bundles are compared and not the texts, since a bundle keeps no comments or layout
        // from its source.
        EXPECT_EQ(hex(compile(text)), hex(bundle)) << file << "\n" << text;
    }
}

TEST(SprotoCompiler, SeveralSourcesFormOneSchema) {
    std::string bundle, err;
    // A uses B before the source that declares it, so type names must be resolved after the
    // sources have been read.
    ASSERT_TRUE(SprotoCompile({{"a.sproto", ".A { b 0 : B }"}, {"b.sproto", ".B { }"}}, &bundle, &err)) << err;
    EXPECT_FALSE(SprotoCompile({{"a.sproto", ".A { }"}, {"b.sproto", "\n.A { }"}}, &bundle, &err));
    EXPECT_EQ(err.substr(0, 12), "b.sproto:2: ");
}

TEST(SprotoCompiler, TypeLookupFromTheInnermostScope) {
    // Inside Outer.Inner, "T" is Outer.T (not the top-level T); "Outer.T" by its full name too.
    std::string bundle;
    std::string err;
    bundle = compile(".T { }\n.Outer { .T { a 0 : integer }\n .Inner { t 0 : T  u 1 : Outer.T }\n}\n");
    SprotoSchema s;
    ASSERT_TRUE(s.Load(bundle.data(), bundle.size(), &err)) << err;
    const SprotoType& inner = s.types[static_cast<size_t>(s.FindType("Outer.Inner"))];
    EXPECT_EQ(s.types[static_cast<size_t>(inner.fields[0].subtype)].name, "Outer.T");
    EXPECT_EQ(s.types[static_cast<size_t>(inner.fields[1].subtype)].name, "Outer.T");
    // Without Outer.T the search goes outwards to the top-level T. Loading into s again replaces
    // its types, so the reference inner must not be used from here on and the type is looked up
    // afresh.
    bundle = compile(".T { }\n.Outer { .Inner { t 0 : T } }\n");
    ASSERT_TRUE(s.Load(bundle.data(), bundle.size(), &err)) << err;
    EXPECT_EQ(
        s.types[static_cast<size_t>(s.types[static_cast<size_t>(s.FindType("Outer.Inner"))].fields[0].subtype)].name,
        "T");
}

// Bundles the loader must refuse, built field by field.
TEST(SprotoSchemaLoad, RejectsInconsistentBundles) {
    // Builds one encoded field description. A negative number or a false flag leaves that member
    // out, so a case can omit what it needs to. Members are written in ascending tag order because
    // the header words encode the gaps between tags. The type member also carries the digits of a
    // fixed-point integer.
    auto field = [](const char* name, int buildin, int type, int tag, bool array, int key, bool map) {
        SprotoStructWriter w;
        w.Bytes(0, name, std::strlen(name));
        if (buildin >= 0) w.Integer(1, buildin);
        if (type >= 0) w.Integer(2, type);
        if (tag >= 0) w.Integer(3, tag);
        if (array) w.Bool(4, true);
        if (key >= 0) w.Integer(5, key);
        if (map) w.Bool(6, true);
        return w.Finish();
    };
    auto type = [](const std::string& name, const std::vector<std::string>& fields) {
        SprotoStructWriter w;
        w.Bytes(0, name.data(), name.size());
        std::string arr;
        for (const std::string& f : fields) SprotoAppendChunk(arr, f);
        if (!fields.empty()) w.Bytes(1, arr.data(), arr.size());
        return w.Finish();
    };
    auto group = [](const std::vector<std::string>& types) {
        std::string arr;
        for (const std::string& t : types) SprotoAppendChunk(arr, t);
        SprotoStructWriter w;
        w.Bytes(0, arr.data(), arr.size());
        return w.Finish();
    };
    // Headers that count a third field word after the two the meta-schema has.
    auto typeOf3 = [](const std::string& name) {
        SprotoStructWriter w;
        w.Bytes(0, name.data(), name.size());
        // Tag 1 is absent and takes a skip word, so name, skip and this value make three header
        // words.
        w.Integer(2, 1);
        return w.Finish();
    };
    auto groupOf3 = [](const std::vector<std::string>& types) {
        std::string arr;
        for (const std::string& t : types) SprotoAppendChunk(arr, t);
        SprotoStructWriter w;
        w.Bytes(0, arr.data(), arr.size());
        w.Integer(2, 1);
        return w.Finish();
    };
    // A valid two-field element type: integer a with tag 0 and string b with tag 1. In the groups
    // below it follows A, so its type index is 1.
    std::string two = type("P", {field("a", 0, -1, 0, false, -1, false), field("b", 2, -1, 1, false, -1, false)});
    struct Case {
        const char* what;
        std::string bundle;
        // Part of the expected error text, so a bundle refused for some other reason still fails
        // the test.
        const char* needle;
    };
    // The inputs sit just past one rule: key 9 where P has only tags 0 and 1, or a map whose
    // element has a third field. In "key of a struct field", x is an array of A itself, so its
    // key, tag 0, is x again and neither an integer nor a string.
    std::vector<Case> cases = {
        {"type id out of range", group({type("A", {field("x", -1, 5, 0, false, -1, false)})}), "type id out of range"},
        {"no type at all", group({type("A", {field("x", -1, -1, 0, false, -1, false)})}), "no type"},
        {"unknown built-in", group({type("A", {field("x", 7, -1, 0, false, -1, false)})}), "built-in"},
        {"tags not ascending",
         group({type("A", {field("x", 0, -1, 2, false, -1, false), field("y", 0, -1, 1, false, -1, false)})}),
         "ascending"},
        {"repeated field name",
         group({type("A", {field("x", 0, -1, 0, false, -1, false), field("x", 0, -1, 1, false, -1, false)})}),
         "repeated"},
        {"tag past 32766", group({type("A", {field("x", 0, -1, 40000, false, -1, false)})}), "tag"},
        {"key on a plain field", group({type("A", {field("x", 0, -1, 0, false, 0, false)})}), "map key"},
        {"key not a field", group({type("A", {field("x", -1, 1, 0, true, 9, false)}), two}), "not a field"},
        {"key of a struct field", group({type("A", {field("x", -1, 0, 0, true, 0, false)})}), "integer or string"},
        {"map over three fields",
         group({type("A", {field("m", -1, 1, 0, true, 0, true)}),
                type("P", {field("a", 0, -1, 0, false, -1, false), field("b", 0, -1, 1, false, -1, false),
                           field("c", 0, -1, 2, false, -1, false)})}),
         "exactly two"},
        {"types out of order", group({type("B", {}), type("A", {})}), "order"},
        {"repeated type", group({type("A", {}), type("A", {})}), "repeated"},
        {"nameless type", group({type("", {})}), "name"},
        {"fixed-point digits", group({type("A", {field("x", 0, 40, 0, false, -1, false)})}), "digits"},
        {"boolean naming a type", group({type("A", {field("x", 1, 0, 0, false, -1, false)})}), "also names a type"},
        {"double naming a type", group({type("A", {field("x", 3, 0, 0, false, -1, false)})}), "also names a type"},
        {"type header of three fields", group({typeOf3("A")}), "type header"},
        {"group header of three fields", groupOf3({type("A", {})}), "group header"},
    };
    for (const Case& c : cases) {
        SprotoSchema s;
        std::string err;
        EXPECT_FALSE(s.Load(c.bundle.data(), c.bundle.size(), &err)) << c.what;
        EXPECT_NE(err.find(c.needle), std::string::npos) << c.what << ": " << err;
        // A refused bundle must leave no types behind, so a caller never sees a half-loaded model.
        EXPECT_TRUE(s.types.empty()) << c.what;
    }
    // The same parts put together consistently load.
    SprotoSchema s;
    // Field m is a map keyed by the integer a and n a plain array keyed by the string b, which
    // covers both permitted key types.
    std::string ok =
        group({type("A", {field("m", -1, 1, 0, true, 0, true), field("n", -1, 1, 1, true, 1, false)}), two});
    std::string err;
    EXPECT_TRUE(s.Load(ok.data(), ok.size(), &err)) << err;
}
