// The clip container, AMR-NB encoding and decoding, the WAV files written and read.
//
// [SECTION] helpers
// [SECTION] frames and masks
// [SECTION] saving clips
// [SECTION] converting clips
// [SECTION] reading WAV files
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "RunProcess.h"
#include "VoiceTestSupport.h"
#include "voice/AmrClip.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;
using namespace voicetest;

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers

namespace {

// The bytes pass through uint8_t because a plain char may be signed and would spread its sign over
// the higher bits. The top byte is widened to uint32_t before the shift, so it never lands in the
// sign bit of an int.
uint32_t le32(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t le16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }

// Skips the 6 characters of the "QKA000" mark and hands over the rest: mask count, masks and
// stream. The clip must have at least 6 bytes, because the subtraction is unsigned and would wrap.
std::string unscramble(const std::string& clip) {
    std::vector<unsigned char> plain;
    EXPECT_TRUE(UnscrambleClipData(reinterpret_cast<const unsigned char*>(clip.data()) + 6, clip.size() - 6, plain));
    return std::string(plain.begin(), plain.end());
}

// The text must be at least as long as the header, since the unsigned difference would otherwise
// wrap to a huge count.
std::vector<int16_t> wavSamples(const std::string& wav) {
    std::vector<int16_t> s((wav.size() - kWaveHeaderBytes) / 2);
    memcpy(s.data(), wav.data() + kWaveHeaderBytes, s.size() * 2);
    return s;
}

// Encoder and decoder called directly, frame by frame, as a reference.
std::vector<int16_t> codecDirect(const std::vector<int16_t>& pcm) {
    // One encoder and one decoder serve all frames, because the codec carries state from frame to
    // frame; making new ones per frame would give other samples than the code under test.
    void* enc = Encoder_Interface_init(0);
    void* dec = Decoder_Interface_init();
    std::vector<int16_t> out;
    unsigned char frame[64];
    short block[160], decoded[160];
    for (size_t off = 0; off < pcm.size(); off += 160) {
        // Clearing the block first pads a short last block with silence, so 2001 samples become 13
        // blocks and 2080 samples out.
        memset(block, 0, sizeof block);
        memcpy(block, pcm.data() + off, std::min<size_t>(160, pcm.size() - off) * 2);
        Encoder_Interface_Encode(enc, MR122, block, frame, 0);
        Decoder_Interface_Decode(dec, frame, decoded, 0);
        out.insert(out.end(), decoded, decoded + 160);
    }
    Encoder_Interface_exit(enc);
    Decoder_Interface_exit(dec);
    return out;
}

// Removes a file left by an earlier run. This matters for clips above all, because saving to an
// existing clip appends to it.
fs::path fresh(const std::string& name) {
    fs::path p = scratch() / name;
    fs::remove(p);
    return p;
}

// The library takes the length in bytes, hence two per sample.
int save(const std::vector<int16_t>& pcm, const fs::path& clip) {
    return platform_changePcmDataToEncAmrAndSave(pcm.data(), static_cast<int>(pcm.size() * 2), clip.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] frames and masks

TEST(AmrFrame, SizesByModeAndNoneForModes8To15) {
    // The sizes include the header byte. The mode sits in bits 3 to 6 of that byte, so mode 7
    // gives 7 << 3 | 4 = 0x3C and a frame of 32 bytes.
    const int sizes[] = {13, 14, 16, 18, 20, 21, 27, 32};
    for (int mode = 0; mode < 16; ++mode)
        EXPECT_EQ(mode < 8 ? sizes[mode] : -1, calcAMRFrameSize(static_cast<unsigned char>(mode << 3 | 4))) << mode;
}

// a * b mod n by doubling and adding, never overflowing (32-bit targets have no 128-bit type).
static uint64_t mulMod(uint64_t a, uint64_t b, uint64_t n) {
    uint64_t r = 0;
    // With n at most 32, a and r stay below n after each round, so neither the doubling nor the
    // sum comes near 64 bits.
    for (a %= n; b; b >>= 1, a = (a * 2) % n)
        if (b & 1) r = (r + a) % n;
    return r;
}

// For n = 12 and j = 7 the index is (7 * 6 + 1) mod 12 = 43 mod 12 = 7. Positions 0 and 1 both
// give index 1. The largest j makes a product of about 88 bits, which a plain 64-bit
// multiplication cannot hold.
TEST(ClipMask, IndexIsJTimesJMinusOnePlusOneModN) {
    for (int n : {4, 12, 32})
        for (uint64_t j : {0ull, 1ull, 2ull, 7ull, 1000ull, 3000000000ull, 0xFFFFFFFFFFFull}) {
            uint64_t want = (mulMod(j, j == 0 ? 0 : j - 1, n) + 1) % n;
            EXPECT_EQ(static_cast<int>(want), getAudioHashValue(j, n)) << n << " " << j;
        }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] saving clips

TEST(ClipSave, RefusesAQuarterSecondOrLess) {
    // 2000 samples are 4000 bytes, exactly a quarter of a second at 8 kHz, and are still refused;
    // the next test shows that 2001 pass. Null data gets the same code whatever length is given,
    // and no file is left in either case.
    std::vector<int16_t> pcm = speechLike(2000);
    fs::path clip = fresh("short.clip");
    EXPECT_EQ(-11, save(pcm, clip));
    EXPECT_EQ(-11, platform_changePcmDataToEncAmrAndSave(nullptr, 8000, clip.c_str()));
    EXPECT_FALSE(fs::exists(clip));
}

TEST(ClipSave, ContainerHoldsMasksAndTheScrambledAmrStream) {
    std::vector<int16_t> pcm = speechLike(2001);  // 4002 bytes: 12 full blocks and one partial
    fs::path clip = fresh("layout.clip");
    ASSERT_EQ(0, save(pcm, clip));
    // The temporary file beside the clip must be gone once saving has succeeded.
    EXPECT_FALSE(fs::exists(clip.string() + ".enc"));
    std::string c = readFile(clip);
    ASSERT_GE(c.size(), 7u);
    EXPECT_EQ("QKA000", c.substr(0, 6));
    // Byte 6 holds the number of masks n, the masks follow from byte 7, and the scrambled stream
    // starts at 7 + n.
    int n = uint8_t(c[6]);
    EXPECT_TRUE(n >= 4 && n <= 32 && n % 4 == 0) << n;
    // Masks are applied by exclusive or, so a zero mask would leave its stream bytes readable.
    for (int i = 0; i < n; ++i) EXPECT_NE(0, c[7 + i]);
    std::string plain = unscramble(c);
    // The 6-byte AMR mark, then 13 frames of 32 bytes; the partial last block still costs a full
    // frame.
    EXPECT_EQ(6u + 13 * 32, plain.size());
    EXPECT_EQ("#!AMR\n", plain.substr(0, 6));
    EXPECT_EQ(0x3C, uint8_t(plain[6]));  // mode 7 frame header
    // The first stream byte is masked with mask[1 mod n].
    EXPECT_EQ(uint8_t('#' ^ c[7 + 1 % n]), uint8_t(c[7 + n]));
}

// Each run of the tool draws its own masks; the clips it writes still play.
TEST(ClipSave, VoicetoolEncodeDrawsFreshMasksEveryRun) {
    std::string pcm = bytes(speechLike(4000));
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    // A WAV file with the usual 44-byte header, whose RIFF size of 36 plus the data leaves out the
    // first 8 bytes. The files this library writes have a header of 48 bytes instead.
    std::string wav = "RIFF" + le(36 + pcm.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                      le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(pcm.size(), 4) + pcm;
    fs::path in = fresh("tool.wav");
    writeFile(in, wav);
    std::set<std::string> heads;
    for (int run = 0; run < 3; ++run) {
        fs::path clip = fresh("tool" + std::to_string(run) + ".clip");
        // A separate process per run, because the masks have to differ between program starts, not
        // just between two saves in one process.
        testsupport::RunResult r = testsupport::runProcess({LIBGAME_BINARY_DIR "/bin/voicetool", "encode", in, clip});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string c = readFile(clip);
        ASSERT_GE(c.size(), 7u + uint8_t(c[6]));
        // Keeps the mask count together with the masks. The set drops duplicates, so three entries
        // at the end mean that no two runs agreed.
        heads.insert(c.substr(6, 1 + uint8_t(c[6])));
        fs::path back = fresh("tool" + std::to_string(run) + ".wav");
        EXPECT_EQ(0, platform_changeEncAmrToPcmAndSave(clip.c_str(), back.c_str()));
    }
    EXPECT_EQ(heads.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] converting clips

TEST(ClipConvert, RoundTripGivesTheWaveHeaderAndSpeechAboveTheSnrFloor) {
    // Two seconds make 16000 samples, which is 100 frames of 160 samples, or 320 bytes of PCM
    // each.
    std::vector<int16_t> pcm = speechLike(8000 * 2);
    fs::path clip = fresh("round.clip"), wav = fresh("round.clip.wav");
    ASSERT_EQ(0, save(pcm, clip));
    ASSERT_EQ(0, platform_changeEncAmrToPcmAndSave(clip.c_str(), wav.c_str()));
    // The unscrambled intermediate file must not stay behind beside the WAV.
    EXPECT_FALSE(fs::exists(wav.string() + ".dec"));
    std::string w = readFile(wav);
    ASSERT_EQ(48u + 100 * 320, w.size());
    EXPECT_EQ("RIFF", w.substr(0, 4));
    // The RIFF size leaves out its own first 8 bytes, so it is the file size less 8: 48 - 8 +
    // 32000.
    EXPECT_EQ(40u + 100 * 320, le32(w, 4));
    EXPECT_EQ("WAVEfmt ", w.substr(8, 8));
    // The format chunk has 20 bytes and not the usual 16. Its four extra bytes are the zeros at
    // offset 36, and they move the data mark to 40 and the data size to 44.
    EXPECT_EQ(20u, le32(w, 16));
    EXPECT_EQ(1, le16(w, 20));
    EXPECT_EQ(1, le16(w, 22));
    EXPECT_EQ(8000u, le32(w, 24));
    EXPECT_EQ(16000u, le32(w, 28));
    EXPECT_EQ(2, le16(w, 32));
    EXPECT_EQ(16, le16(w, 34));
    EXPECT_EQ(0u, le32(w, 36));
    EXPECT_EQ("data", w.substr(40, 4));
    EXPECT_EQ(100u * 320, le32(w, 44));
    // The container and the conversions lose nothing: the samples are exactly what the codec
    // gives when called directly, and that is speech at AMR 12.2's usual waveform SNR.
    std::vector<int16_t> direct = codecDirect(pcm);
    EXPECT_TRUE(direct == wavSamples(w));
    EXPECT_GE(snrDb(pcm, wavSamples(w)), 8.0);
}

TEST(ClipConvert, SavingTwiceAppendsWithTheSameMasksAndPlaysAsOneClip) {
    // 8000 and 4000 samples give 50 and 25 frames, the numbers used in the sizes below.
    std::vector<int16_t> a = speechLike(8000, 0), b = speechLike(4000, 3);
    fs::path clip = fresh("append.clip"), wav = fresh("append.wav");
    ASSERT_EQ(0, save(a, clip));
    std::string first = readFile(clip);
    ASSERT_EQ(0, save(b, clip));
    std::string both = readFile(clip);
    int n = uint8_t(first[6]);
    EXPECT_EQ(first, both.substr(0, first.size()));  // masks and the first chunk untouched
    std::string plain = unscramble(both);
    // The second save writes its own AMR mark into the stream, so the mark occurs twice. It is
    // readable at 6 + 50 * 32 only if the mask position goes on from the end of the first chunk
    // instead of starting again at 0.
    EXPECT_EQ(2u * 6 + 50 * 32 + 25 * 32, plain.size());
    EXPECT_EQ("#!AMR\n", plain.substr(6 + 50 * 32, 6));  // the stream position continued
    (void)n;
    ASSERT_EQ(0, platform_changeEncAmrToPcmAndSave(clip.c_str(), wav.c_str()));
    // The WAV holds 75 frames: the second mark is stepped over and neither decoded as sound nor
    // taken as the end.
    EXPECT_EQ(48u + 75 * 320, readFile(wav).size());
}

TEST(ClipConvert, PlainAmrFilesConvertToo) {
    std::vector<int16_t> pcm = speechLike(3200);
    fs::path amr = fresh("plain.amr"), wav = fresh("plain.wav");
    // Writes a bare AMR stream without container or masks. The converter has to tell the two kinds
    // apart by how the file begins; 3200 samples give 20 frames.
    ASSERT_EQ(0, EncodeWAVEDataToAMRFile(reinterpret_cast<const unsigned char*>(pcm.data()), 6400, amr.c_str()));
    ASSERT_EQ(0, platform_changeEncAmrToPcmAndSave(amr.c_str(), wav.c_str()));
    EXPECT_EQ(48u + 20 * 320, readFile(wav).size());
}

TEST(ClipConvert, BrokenInputsGiveTheirCodesAndLeaveNoWave) {
    std::string amrHeaderOnly = "#!AMR\n";
    // The "<" is 0x3C, the header of a mode 7 frame whose other 31 bytes are absent.
    std::string oneByteFrame = "#!AMR\n<";
    // A well-formed container with four masks, but its content does not unscramble to the AMR
    // mark. So it passes the container checks and fails one step later, with -12 instead of -5.
    std::string noise = std::string("QKA000") + char(4) + "\x01\x02\x03\x04" + std::string(40, 'x');
    // The codes follow the stage that gives up: -21 when the file is absent, empty or of no known
    // kind, -5 for a bad container, -12 when the unscrambled data is not AMR, -14 when no usable
    // first frame follows the mark. The last case uses 0x7C, which is mode 15 and has no frame
    // size.
    struct Case {
        const char* name;
        std::string bytes;  // "" with missing: no file at all
        bool missing;
        int code;
    } cases[] = {
        {"missing", "", true, -21},
        {"empty", "", false, -21},
        {"unknown kind", "RIFF....WAVEfmt ", false, -21},
        {"container too short",
         "QKA000\x04\x01\x02\x03\x04"
         "abcdef",
         false, -5},
        {"mask count not a multiple of 4", std::string("QKA000") + char(5) + std::string(30, '\x11'), false, -5},
        {"mask count zero", std::string("QKA000") + char(0) + std::string(30, '\x11'), false, -5},
        {"masks longer than the file", std::string("QKA000") + char(32) + std::string(16, '\x11'), false, -5},
        {"scrambled but not AMR", noise, false, -12},
        {"AMR without frames", amrHeaderOnly, false, -14},
        {"AMR with a cut first frame", oneByteFrame, false, -14},
        {"AMR first frame of mode 15", std::string("#!AMR\n") + char(0x7C) + std::string(40, '\0'), false, -14},
    };
    for (const Case& c : cases) {
        fs::path in = fresh("broken.clip"), wav = fresh("broken.wav");
        // For the missing case nothing is written, and fresh has already removed what the case
        // before left.
        if (!c.missing) writeFile(in, c.bytes);
        EXPECT_EQ(c.code, platform_changeEncAmrToPcmAndSave(in.c_str(), wav.c_str())) << c.name;
        // A failed conversion must leave neither a WAV nor its intermediate file, whichever stage
        // failed.
        EXPECT_FALSE(fs::exists(wav)) << c.name;
        EXPECT_FALSE(fs::exists(wav.string() + ".dec")) << c.name;
    }
}

TEST(ClipConvert, UnwritableOutputs) {
    std::vector<int16_t> pcm = speechLike(8000);
    fs::path clip = fresh("out.clip");
    ASSERT_EQ(0, save(pcm, clip));
    fs::path noDir = scratch() / "no-such-dir" / "x.wav";
    // the unscrambled temporary beside the WAV cannot be made
    EXPECT_EQ(-1, platform_changeEncAmrToPcmAndSave(clip.c_str(), noDir.c_str()));
    EXPECT_EQ(-12, save(pcm, scratch() / "no-such-dir" / "y.clip"));
    // a file that is not a clip is not extended
    fs::path notClip = fresh("not.clip");
    // Saving normally appends, so a wrong path could damage some other file. The text must be
    // refused with -22 and remain byte for byte the same.
    writeFile(notClip, "hello, this is text");
    EXPECT_EQ(-22, save(pcm, notClip));
    EXPECT_EQ("hello, this is text", readFile(notClip));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reading WAV files

TEST(WaveRead, ParsesPcmAndRefusesTheRest) {
    // Builds a WAV file in memory, with room for a chunk before the format chunk and for a false
    // data size; -1 stands for the true size. The RIFF size is left as underscores, so the
    // accepted cases also show that the reader does not depend on it.
    auto wav = [](uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                  const std::string& extraChunk = "", int64_t dataSizeField = -1) {
        std::string s = "RIFF____WAVE" + extraChunk + "fmt ";
        auto p32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
        };
        auto p16 = [&](uint16_t v) {
            s += char(v);
            s += char(v >> 8);
        };
        p32(16);
        p16(format);
        p16(channels);
        p32(rate);
        p32(rate * channels * bits / 8);
        p16(channels * bits / 8);
        p16(bits);
        s += "data";
        p32(dataSizeField < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(dataSizeField));
        return s + data;
    };
    // dataBytes is what can really be used: 11 bytes of 8-bit stereo give 10, as only whole frames
    // count, and a claimed 1000000 is cut to the 6 bytes present. The LIST chunk has an odd size
    // of 3, so the reader must step over a padding byte to find the next chunk. The cut at 30
    // bytes falls 10 bytes into the 16 of the format chunk.
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        int rate, channels, bits;
        size_t dataBytes;
    } cases[] = {
        {"16-bit mono", wav(1, 1, 8000, 16, std::string(100, 'a')), true, 8000, 1, 16, 100},
        {"8-bit stereo", wav(1, 2, 22050, 8, std::string(11, 'a')), true, 22050, 2, 8, 10},
        {"a LIST chunk first, odd-sized", wav(1, 1, 16000, 16, "abcd", std::string("LIST\x03\0\0\0xyz\0", 12)), true,
         16000, 1, 16, 4},
        {"data size beyond the file", wav(1, 1, 8000, 16, "abcdef", "", 1000000), true, 8000, 1, 16, 6},
        {"float samples", wav(3, 1, 8000, 32, "abcd"), false, 0, 0, 0, 0},
        {"24-bit", wav(1, 1, 8000, 24, "abcdef"), false, 0, 0, 0, 0},
        {"no channels", wav(1, 0, 8000, 16, "abcd"), false, 0, 0, 0, 0},
        {"rate zero", wav(1, 1, 0, 16, "abcd"), false, 0, 0, 0, 0},
        {"a chunk larger than the file", wav(1, 1, 8000, 16, "ab", std::string("junk\xff\xff\xff\x7f", 8)), false, 0, 0,
         0, 0},
        {"not RIFF", "RIFX____WAVEfmt ", false, 0, 0, 0, 0},
        {"cut inside fmt", wav(1, 1, 8000, 16, "").substr(0, 30), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        WaveInfo info;
        bool ok = ReadWAVEFile(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(), info);
        EXPECT_EQ(c.ok, ok) << c.name;
        // The fields are compared only when the file was both expected to be read and was read.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(c.rate, info.sampleRate) << c.name;
        EXPECT_EQ(c.channels, info.channels) << c.name;
        EXPECT_EQ(c.bits, info.bitsPerSample) << c.name;
        EXPECT_EQ(c.dataBytes, info.dataBytes) << c.name;
        // The sample range must lie inside the file even when the size field claims more, because
        // callers index the buffer with it.
        EXPECT_LE(info.dataOffset + info.dataBytes, c.file.size()) << c.name;
    }
}

TEST(WaveRead, ConvertsTo8kMono) {
    // 16 kHz stereo, a 500 Hz tone on the left and silence on the right: half the amplitude and
    // half the sample count at 8 kHz.
    std::string data;
    // 1600 frames at 16 kHz last a tenth of a second, which is 800 samples at 8 kHz.
    const int frames = 1600;
    for (int i = 0; i < frames; ++i) {
        int16_t l = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 500 * i / 16000.0))), r = 0;
        data.append(reinterpret_cast<const char*>(&l), 2);
        data.append(reinterpret_cast<const char*>(&r), 2);
    }
    // Filled in by hand, so this test does not depend on ReadWAVEFile. The data is bare samples
    // without a header, hence offset 0.
    WaveInfo info;
    info.sampleRate = 16000;
    info.channels = 2;
    info.bitsPerSample = 16;
    info.dataOffset = 0;
    info.dataBytes = data.size();
    std::vector<int16_t> out = WaveTo8kMono(reinterpret_cast<const unsigned char*>(data.data()), info);
    ASSERT_EQ(800u, out.size());
    double peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<double>(s)));
    // The mean of a peak of 10000 and silence is 5000; the margin of 300 leaves room for what
    // resampling does to the peak.
    EXPECT_NEAR(5000, peak, 300);
}
