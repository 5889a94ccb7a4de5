// PackHash: element ids of file names, name normalisation, string hashes and the index scramble.
#include <gtest/gtest.h>

#include <string>

#include "pack/PackHash.h"
#include "pack/ScriptPack.h"

namespace {

// Checks ids from PF_GetFileNameHash against fixed values, then the rules behind them: which
// spellings of a name share an id and which do not. PF_StringHash is compared with it to show what
// normalisation changes. The last test covers PF_Compress and PF_Decompress, which XOR each byte
// with its position, so running one after the other on the same buffer restores it.
struct HashCase {
    std::string name;
    uint32_t id;
};

TEST(PackHash, FileNameExamples) {
    // The last name is split into two literals because a hex escape takes in every hex digit after
    // it, so the A must start a new literal.
    const HashCase cases[] = {
        {"a/b", 0xEDCDED94u},
        {"A\\B", 0xEDCDED94u},
        {"./a//b", 0xEDCDED94u},
        {"/a/b", 0xEDCDED94u},
        {"\\a\\b", 0xEDCDED94u},
        {"a", 0xEDCB7EEAu},
        {"A", 0xEDCB7EEAu},
        {"data/map.png", 0x38C77E7Bu},
        {"", 0x12348765u},
        {"./", 0x12348765u},
        {"\xFF"
         "A",
         0xEDCB6128u},
    };
    for (const auto& c : cases) EXPECT_EQ(PF_GetFileNameHash(c.name.c_str()), c.id) << "name '" << c.name << "'";
    // A null pointer is accepted and gets the id that "./" has.
    EXPECT_EQ(PF_GetFileNameHash(nullptr), 0x12348765u);
}

TEST(PackHash, NormalisationKeepsTrailingSeparator) {
    uint32_t id = PF_GetFileNameHash("data/map.png");
    EXPECT_EQ(PF_GetFileNameHash("Data\\Map.PNG"), id);
    EXPECT_EQ(PF_GetFileNameHash("./data/map.png"), id);
    EXPECT_EQ(PF_GetFileNameHash("data//map.png"), id);
    // Repeated separators collapse, but one at the end still counts.
    EXPECT_NE(PF_GetFileNameHash("data/map.png/"), id);
    EXPECT_NE(PF_GetFileNameHash("a/"), PF_GetFileNameHash("a"));
}

TEST(PackHash, LongNamesHashDirectly) {
    // The tail takes the name from 259 to 279 characters, and the id must still depend on it.
    std::string base(259, 'x');
    std::string longer = base + "/tail/of/a/long/name";
    // Deterministic, distinct from its prefix, and normalised like any other name.
    EXPECT_EQ(PF_GetFileNameHash(longer.c_str()), PF_GetFileNameHash(longer.c_str()));
    EXPECT_NE(PF_GetFileNameHash(longer.c_str()), PF_GetFileNameHash(base.c_str()));
    std::string upper = longer;
    for (auto& c : upper)
        if (c == 'x') c = 'X';
    EXPECT_EQ(PF_GetFileNameHash(upper.c_str()), PF_GetFileNameHash(longer.c_str()));
}

TEST(PackHash, StringHash) {
    EXPECT_EQ(PF_StringHash("abc"), 0xEDCDFF2Fu);
    EXPECT_EQ(PF_StringHash(""), 0x12348765u);
    // No normalisation: case and separators count.
    EXPECT_NE(PF_StringHash("A"), PF_StringHash("a"));
    EXPECT_EQ(PF_StringHash("a"), PF_GetFileNameHash("a"));
    // The name hash drops the leading separator, the string hash keeps it.
    EXPECT_NE(PF_StringHash("/a"), PF_GetFileNameHash("/a"));
}

TEST(PackHash, ScrambleIsXorWithPositionInPlace) {
    unsigned char buf[300], orig[300];
    for (int i = 0; i < 300; ++i) orig[i] = buf[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned out = 0;
    EXPECT_TRUE(PF_Compress(buf, 300, buf, out, 5));
    EXPECT_EQ(out, 300u);
    // The position wraps at 256: byte 256 is XORed with 0 and byte 299 with 43.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(buf[i], orig[i] ^ (i & 0xFF)) << i;
    EXPECT_TRUE(PF_Decompress(buf, 300, buf, out));
    EXPECT_EQ(0, memcmp(buf, orig, 300));
    // The interpreter's copy returns the length.
    EXPECT_EQ(scriptpack::PF_Compress(buf, 17, buf, out, 0), 17u);
    EXPECT_EQ(scriptpack::PF_Decompress(buf, 17, buf, out), 17u);
}

}  // namespace
