// Ring buffers, the field codec, zero-packing and the record scramble.
//
// [SECTION] ring buffers
// [SECTION] field codec
// [SECTION] zero-packing
// [SECTION] record scramble
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "net/NetBuffer.h"
#include "net/NetClient.h"
#include "net/Packet.h"
#include "net/ZeroPack.h"

using Bytes = std::vector<uint8_t>;

using testsupport::hex;

// The buffer starts at sproto_pack_bound of the input size, so one call is enough and the vector
// only has to shrink to the length sproto_pack returns.
static Bytes pack(const Bytes& in) {
    Bytes out(sproto_pack_bound(in.size()));
    int n = sproto_pack(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Works in two passes. The first has no buffer and only measures, or returns false on malformed
// input; the second writes into exactly that many bytes and must report the same length. The 0xEE
// fill makes a byte the decoder forgot to write differ from a decoded zero.
static bool unpack(const Bytes& in, Bytes* out) {
    int n = sproto_unpack(in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n < 0) return false;
    out->assign(static_cast<size_t>(n), 0xEE);
    return sproto_unpack(in.data(), static_cast<int>(in.size()), out->data(), n) == n;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ring buffers
TEST(NetBuffer, WritesNeverWrapAndReadsDo) {
    CNetBuffer b;
    const uint32_t cap = CNetBuffer::kCapacity;
    ASSERT_EQ(b.WriteCapability(), cap);
    // Write reserves room and returns a pointer for the caller to fill. This leaves 10 free bytes
    // at the end of the array, so the request for 11 below has to fail as a whole.
    uint8_t* p = b.Write(cap - 10);
    ASSERT_NE(p, nullptr);
    std::memset(p, 'a', cap - 10);
    EXPECT_EQ(b.WriteCapability(), 10u);
    EXPECT_EQ(b.Write(11), nullptr);  // no contiguous room for 11 at the tail

    std::vector<uint8_t> out(cap);
    ASSERT_NE(b.Read(cap - 20, out.data()), nullptr);  // head moves to cap - 20, 10 bytes left
    EXPECT_EQ(b.Size(), 10u);
    EXPECT_EQ(b.WriteCapability(), 10u);  // tail below the end: only up to the end
    uint8_t* q = b.Write(10);             // fills the array to its end
    std::memcpy(q, "0123456789", 10);
    // The 20 stored bytes sit from index cap - 20 to the end, so the cap - 20 bytes before them
    // are free and contiguous.
    EXPECT_EQ(b.WriteCapability(), cap - 20);  // wrapped: the free room before the head
    uint8_t* r = b.Write(5);
    std::memcpy(r, "ABCDE", 5);
    // The 25 bytes are the 10 'a' left over, the 10 digits and the 5 letters: 20 come from the end
    // of the array and 5 from its start.
    ASSERT_NE(b.Read(25, out.data()), nullptr);  // the read wraps at the end of the array
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 25), "aaaaaaaaaa0123456789ABCDE");
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.WriteCapability(), cap);  // empty: head back at 0
    EXPECT_EQ(b.Read(1, out.data()), nullptr);
}

TEST(NetBuffer, UnWriteAndSave) {
    CNetBuffer r;
    r.Write(100);
    // Hands back the last 60 of the 100 reserved bytes, as a caller does that asked for more room
    // than it then filled.
    r.UnWrite(60);
    EXPECT_EQ(r.Size(), 40u);
    CSendBuffer s;
    std::memcpy(s.Write(6), "abcdef", 6);
    // Save replaces what was queued instead of appending to it: the 2-byte read gives "xy" and
    // leaves nothing, so "abcdef" is gone.
    s.Save(reinterpret_cast<const uint8_t*>("xy"), 2);
    uint8_t out[8];
    ASSERT_NE(s.Read(2, out), nullptr);
    EXPECT_EQ(std::memcmp(out, "xy", 2), 0);
    EXPECT_EQ(s.Size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] field codec
TEST(PacketCodec, RoundTripEveryKindInBothByteOrders) {
    for (bool big : {true, false}) {
        uint8_t buf[64];
        CPacketPush w(buf, sizeof buf);
        w.SetBigEndian(big);
        EXPECT_EQ(w.PushUChar(0xFE), 1);
        EXPECT_EQ(w.PushShort(-2), 2);
        EXPECT_EQ(w.PushInt(-123456), 4);
        EXPECT_EQ(w.PushInt64(0x0102030405060708ull), 8);
        EXPECT_EQ(w.PushFloat(1.5f), 4);
        EXPECT_EQ(w.PushDouble(-0.25), 8);
        // PushStr returns the text length, 2, but the string takes 6 bytes in the buffer: a
        // four-byte length word and the two characters. GetLength below counts all 6.
        EXPECT_EQ(w.PushStr("hi"), 2);
        EXPECT_EQ(w.GetLength(), 1 + 2 + 4 + 8 + 4 + 8 + 6);
        if (big) {
            // Field offsets follow from the push order: the byte is at 0, the short at 1, the int
            // at 3, the 64-bit value at 7, the float at 15, the double at 19 and the string at 27.
            // The short -2 is 0xFFFE, so its two bytes swap with the order.
            EXPECT_EQ(Bytes(buf + 1, buf + 3), hex("FF FE"));
            EXPECT_EQ(Bytes(buf + 7, buf + 15), hex("01 02 03 04 05 06 07 08"));
        } else {
            EXPECT_EQ(Bytes(buf + 1, buf + 3), hex("FE FF"));
        }
        // 1.5f has the bit pattern 0x3FC00000, so these bytes are expected in both passes of the
        // loop.
        EXPECT_EQ(Bytes(buf + 15, buf + 19), hex("00 00 C0 3F"));  // floats: little-endian always

        // The reader is limited to the 33 bytes written, not to the 64 of the array, so the extra
        // PopUChar at the end runs out of data instead of reading unset bytes.
        CPacketPop r(buf, w.GetLength());
        r.SetBigEndian(big);
        uint8_t u8;
        int16_t s16;
        int32_t s32;
        uint64_t u64;
        float f;
        double d;
        char str[8];
        EXPECT_EQ(r.PopUChar(u8), 1);
        EXPECT_EQ(u8, 0xFE);
        EXPECT_EQ(r.PopShort(s16), 2);
        EXPECT_EQ(s16, -2);
        EXPECT_EQ(r.PopInt(s32), 4);
        EXPECT_EQ(s32, -123456);
        EXPECT_EQ(r.PopInt64(u64), 8);
        EXPECT_EQ(u64, 0x0102030405060708ull);
        EXPECT_EQ(r.PopFloat(f), 4);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(r.PopDouble(d), 8);
        EXPECT_EQ(d, -0.25);
        EXPECT_EQ(r.PopStr(str, sizeof str), 2);
        EXPECT_STREQ(str, "hi");
        EXPECT_EQ(r.PopUChar(u8), -1);
        EXPECT_EQ(r.GetOffset(), r.GetLength());
    }
}

TEST(PacketCodec, ShortInputFailsWithoutMoving) {
    // Three bytes cannot hold a four-byte int. The offset has to stay at 0 so that a failed read
    // does not swallow the bytes that were there.
    Bytes b = hex("00 00 01");
    CPacketPop r(b.data(), 3);
    int32_t v;
    EXPECT_EQ(r.PopInt(v), -1);
    EXPECT_EQ(r.GetOffset(), 0);
    // A null source counts as empty even with a length of 4 claimed for it.
    CPacketPop empty(nullptr, 4);
    uint8_t u;
    EXPECT_EQ(empty.PopUChar(u), -1);
    CPacketPop zero(b.data(), 0);
    EXPECT_EQ(zero.PopUChar(u), -1);
}

TEST(PacketCodec, StringCapacityRules) {
    // The length word 3 followed by "abc", shared by the capacity cases and by the pointer check
    // at the end.
    Bytes b = hex("00 00 00 03 61 62 63");
    char out[8];
    // Each case gives the room in out and the results expected from PopStr and PopBuff. PopStr
    // also needs a byte for the terminator, so with 3 characters a capacity of 3 fails for the
    // string but suffices for the raw buffer, and 4 suffices for both.
    struct Case {
        int capacity;
        int str;
        int buff;
    } cases[] = {{3, -1, 3}, {4, 3, 3}, {2, -1, -1}, {0, -1, -1}};
    for (const Case& c : cases) {
        CPacketPop r(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(r.PopStr(out, c.capacity), c.str) << c.capacity;
        CPacketPop r2(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(r2.PopBuff(out, c.capacity), c.buff) << c.capacity;
    }
    // The length word reads as -1 and is refused. Both pops run on the same reader, which ends up
    // with one byte, 61, unread.
    Bytes neg = hex("FF FF FF FF 61");
    CPacketPop r(neg.data(), static_cast<int>(neg.size()));
    EXPECT_EQ(r.PopStr(out, 8), -1);
    int len = 0;
    EXPECT_EQ(r.PopBuff(len), nullptr);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(r.GetOffset(), 4);  // the length word stays consumed

    // An empty buffer also gives a null pointer, so a caller has to look at len to tell it from a
    // failure: 0 here, -1 above.
    Bytes zero = hex("00 00 00 00");
    CPacketPop z(zero.data(), 4);
    EXPECT_EQ(z.PopBuff(len), nullptr);
    EXPECT_EQ(len, 0);
    CPacketPop p(b.data(), static_cast<int>(b.size()));
    // The pointer leads into the source bytes right after the length word, so it is valid only as
    // long as b is.
    const uint8_t* at = p.PopBuff(len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(at, b.data() + 4);  // no copy
}

TEST(PacketCodec, PushLimits) {
    uint8_t buf[8];
    CPacketPush w(buf, sizeof buf);
    // Eight bytes fill the buffer exactly, so even one more byte has to be refused.
    EXPECT_EQ(w.PushInt64(1), 8);
    EXPECT_EQ(w.PushUChar(1), -1);
    CPacketPush s(buf, sizeof buf);
    EXPECT_EQ(s.PushStr("abcde"), -1);  // 4 + 5 > 8
    // This fits only because the refused push before it wrote nothing: 4 bytes of length and 4 of
    // text use up all 8.
    EXPECT_EQ(s.PushStr("abcd"), 4);
    EXPECT_EQ(s.PushStr(nullptr), -1);
    CPacketPush none(nullptr, 100);
    EXPECT_EQ(none.PushUChar(1), -1);
    uint8_t big[4];
    // GetData copies everything or nothing: 8 written bytes do not go into 4, and the result is 0
    // instead of a partial count. An empty packet gives 0 as well.
    EXPECT_EQ(s.GetData(big, sizeof big), 0);  // too small
    uint8_t ok[8];
    EXPECT_EQ(s.GetData(ok, sizeof ok), 8);
    CPacketPush fresh(buf, 8);
    EXPECT_EQ(fresh.GetData(ok, 8), 0);  // nothing written
    EXPECT_EQ(fresh.PushStr("x", CPacketPush::kMaxString + 1), -1);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] zero-packing
TEST(ZeroPack, UnpackTable) {
    // A header byte covers eight output bytes, lowest bit first: a set bit takes the next input
    // byte, a clear one gives zero. 0x51 has bits 0, 4 and 6 set, so 08 03 02 lands at positions
    // 0, 4 and 6. A header of FF is followed by the number of groups minus one, then by those
    // groups unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"03 11 22", "11 22 00 00 00 00 00 00"},
        {"FF 00 01 02 03 04 05 06 07 08", "01 02 03 04 05 06 07 08"},
        {"00", "00 00 00 00 00 00 00 00"},
        {"51 08 03 02 31 19 AA 01", "08 00 00 00 03 00 02 00 19 00 00 00 AA 01 00 00"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Bytes out;
        ASSERT_TRUE(unpack(hex(c.in), &out)) << c.in;
        EXPECT_EQ(out, hex(c.out)) << c.in;
    }
    // Each input promises more than it holds: 03 wants two bytes and has one, FF lacks its count,
    // FF 00 wants 8 bytes and has 3, FF 01 wants 16 and has 8, and 80 wants one and has none.
    // Measuring without a buffer must already find this.
    for (const char* bad : {"03 11", "FF", "FF 00 01 02 03", "FF 01 01 02 03 04 05 06 07 08", "80"}) {
        Bytes b = hex(bad);
        EXPECT_EQ(sproto_unpack(b.data(), static_cast<int>(b.size()), nullptr, 0), -1) << bad;
    }
}

TEST(ZeroPack, UnpackReportsTheLengthItNeeds) {
    // Three zero headers stand for 24 zero bytes. The buffer holds only 8, yet the full length is
    // returned, so a caller can allocate that much and call again.
    Bytes in = hex("00 00 00");
    uint8_t small[8];
    EXPECT_EQ(sproto_unpack(in.data(), 3, small, sizeof small), 24);
}

TEST(ZeroPack, PackMatchesSprotoRules) {
    // 30 bytes make four groups once the last is filled up with two zeros, so the count byte is 3.
    Bytes thirty(30, 0x8A);
    Bytes thirtyPacked = {0xFF, 0x03};
    thirtyPacked.insert(thirtyPacked.end(), 30, 0x8A);
    thirtyPacked.insert(thirtyPacked.end(), {0, 0});
    // Seven non-zero bytes and a zero: on its own such a group gets the ordinary header 7F. As the
    // second group in run below it is copied whole, zero included, because the full group before
    // it has opened a run.
    Bytes dense7 = hex("01 02 03 04 05 06 07 00");
    Bytes run = hex("01 02 03 04 05 06 07 08 01 02 03 04 05 06 07 00");
    Bytes runPacked = hex("FF 01 01 02 03 04 05 06 07 08 01 02 03 04 05 06 07 00");
    struct Case {
        Bytes in;
        Bytes out;
        const char* what;
    } cases[] = {
        {hex("08 00 00 00 03 00 02 00 19 00 00 00 AA 01 00 00"), hex("51 08 03 02 31 19 AA 01"), "sparse groups"},
        {thirty, thirtyPacked, "dense run, short last group padded"},
        {dense7, hex("7F 01 02 03 04 05 06 07"), "7 non-zero never opens a run"},
        {run, runPacked, "7 non-zero joins an open run"},
        {hex("01 02 03 04 05 06 07 08 01 00 00 00 00 00 00 00"), hex("FF 00 01 02 03 04 05 06 07 08 01 01"),
         "sparse group closes the run"},
        {hex("01 02"), hex("03 01 02"), "short input padded"},
        {Bytes(), Bytes(), "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(pack(c.in), c.out) << c.what;

    // A run holds at most 256 groups; the 257th dense group opens the next run.
    Bytes long_(257 * 8, 0x11);
    Bytes p = pack(long_);
    // The first run takes 2 bytes of header and count plus 256 groups of 8. The last group needs a
    // run of its own, 2 + 8 = 10 bytes.
    ASSERT_EQ(p.size(), 2u + 256 * 8 + 10);
    EXPECT_EQ(p[0], 0xFF);
    // The count byte stores groups minus one, so FF means 256 groups, the most it can express, and
    // 00 in the second run means one.
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2 + 256 * 8], 0xFF);
    EXPECT_EQ(p[3 + 256 * 8], 0x00);
}

TEST(ZeroPack, RandomRoundTrip) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Bytes in(rng() % 3000);
        // The share of non-zero bytes differs per round, from 0 to 99 percent, so sparse groups,
        // runs and changes between them all come up. The fixed seed repeats the same inputs on
        // each run.
        int density = static_cast<int>(rng() % 100);
        // The | 1 keeps a chosen byte from being zero, which would lower the density.
        for (auto& b : in) b = static_cast<int>(rng() % 100) < density ? static_cast<uint8_t>(rng() | 1) : 0;
        Bytes packed = pack(in), out;
        ASSERT_TRUE(unpack(packed, &out));
        // Packing loses the exact length: the output is rounded up to whole groups, so 13 bytes
        // come back as 16. The loop below checks that the added bytes are zero.
        ASSERT_EQ(out.size(), (in.size() + 7) / 8 * 8);
        ASSERT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
        for (size_t i = in.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0);
        // measuring with a small buffer gives the same length without writing past it
        uint8_t tiny[4];
        ASSERT_EQ(sproto_pack(in.data(), static_cast<int>(in.size()), tiny, sizeof tiny),
                  static_cast<int>(packed.size()));
    }
}

// The unpacking reads groups through a table (and a byte shuffle where the processor has one):
// on any input, damaged included, and any buffer size it answers exactly as the plain reading of
// the format, byte for byte and in the length it reports.
namespace {
// Decodes one bit at a time and serves as the yardstick for sproto_unpack. It returns the full
// decoded length, or -1 when the input ends inside a group or run, whatever the size of the
// buffer.
int plainUnpack(const uint8_t* src, int srcsz, uint8_t* out, int bufsz) {
    long size = 0;
    int i = 0;
    while (i < srcsz) {
        uint8_t header = src[i++];
        if (header == 0xFF) {
            if (i >= srcsz) return -1;
            // The count byte gives 8 bytes for 00 and up to 2048 for FF.
            int n = (src[i++] + 1) * 8;
            if (srcsz - i < n) return -1;
            // A run that does not fit is skipped whole, but still counted. As size only grows,
            // nothing after it can fit either, so the output stops at a group or run boundary.
            if (size + n <= bufsz) std::memcpy(out + size, src + i, static_cast<size_t>(n));
            i += n;
            size += n;
            continue;
        }
        int need = 0;
        // The set bits are counted before any byte is read, so a group that is cut short writes
        // nothing at all.
        for (int b = 0; b < 8; ++b) need += (header >> b) & 1;
        if (srcsz - i < need) return -1;
        for (int b = 0; b < 8; ++b) {
            bool set = (header >> b) & 1;
            if (size + 8 <= bufsz) out[size + b] = set ? src[i] : 0;
            // The input position advances even when the output is full. Otherwise the next header
            // would be read from the wrong place, and the length and later errors would come out
            // wrong.
            if (set) ++i;
        }
        size += 8;
    }
    return static_cast<int>(size);
}
}  // namespace

TEST(ZeroPack, UnpackAnswersAsThePlainReadingOnAnyInput) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        Bytes in(rng() % 200);
        int density = static_cast<int>(rng() % 100);
        for (auto& b : in) b = static_cast<int>(rng() % 100) < density ? static_cast<uint8_t>(rng()) : 0;
        // Even rounds feed raw random bytes, odd ones a valid packing with up to a quarter of its
        // end removed, so damage late in the data is covered too.
        if (round % 2) {  // a real packing, then perhaps cut short
            Bytes p = pack(in);
            p.resize(p.size() - (p.empty() ? 0 : rng() % (p.size() / 4 + 1)));
            in = p;
        }
        // Half the rounds give room for only 0 to 63 bytes. 4096 holds any result here: the input
        // has at most 200 bytes, and no input byte yields more than 8 output bytes.
        int bufsz = static_cast<int>(rng() % 2 ? rng() % 64 : 4096);
        // Both buffers extend 16 bytes past the largest bufsz and start with the same fill.
        // Comparing them whole also shows a write beyond bufsz, or a difference in what was
        // written before an error.
        Bytes want(4096 + 16, 0xEE), got(4096 + 16, 0xEE);
        int w = plainUnpack(in.data(), static_cast<int>(in.size()), want.data(), bufsz);
        int g = sproto_unpack(in.data(), static_cast<int>(in.size()), got.data(), bufsz);
        ASSERT_EQ(g, w) << "round " << round;
        ASSERT_EQ(got, want) << "round " << round;
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] record scramble
TEST(RecordScramble, RoundTripsAndChains) {
    Bytes in = {0x00, 0xFF, 0x10, 0x10, 0x7A};
    Bytes enc(in.size()), dec(in.size());
    CNetClient::SimpleEncode(in.data(), enc.data(), in.size());
    EXPECT_EQ(enc[0], in[0] ^ CNetClient::kScramble);
    // From the second byte on, the key is the complement of the plain byte before it. The repeated
    // 0x10 becomes 0x10 ^ 0xEF = 0xFF. The cast drops the high bits that ~ sets when it widens the
    // byte to int.
    for (size_t i = 1; i < in.size(); ++i) EXPECT_EQ(enc[i], static_cast<uint8_t>(in[i] ^ ~in[i - 1]));
    // Each decoded byte is the key for the next, so the result is right only if the whole chain
    // is.
    CNetClient::SimpleDecode(enc.data(), dec.data(), enc.size());
    EXPECT_EQ(dec, in);
}
