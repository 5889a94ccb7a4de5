// AmrClip: clip container, AMR-NB encoding and decoding, WAV files.
//
// [SECTION] building blocks
// [SECTION] the clip conversions
// [SECTION] WAV reading
#include "voice/AmrClip.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Log.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace {

// Bit rates of the AMR-NB modes 0-7; modes 8-15 (comfort noise, no data) have no entry.
const int amrEncodeMode[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

// Replace a zero mask byte, one per position in a group of four.
const unsigned char kNonZeroMask[4] = {0x5A, 0xA5, 0x3C, 0xC3};

// The largest frame is mode 7: (12200 + 200) / 400 + 1 = 32 bytes, header included.
constexpr int kMaxFrameBytes = 32;

// The upper limit matches the 32-byte mask buffer used when saving, so a count read from a file
// must pass here before masks are copied or the count is used as a divisor.
bool validMaskCount(int n) { return n >= 4 && n <= 32 && n % 4 == 0; }

// Little-endian whatever the machine's own order: 8000 (0x1F40) is stored as 40 1F.
void put16(unsigned char* p, unsigned v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
// The top byte is widened to unsigned before the shift, because shifting it as an int could run
// into the sign bit.
uint32_t get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
unsigned get16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// One scrambled or unscrambled byte: XOR is its own inverse.
inline unsigned char mask(const unsigned char* masks, int n, uint64_t j, unsigned char b) {
    // The mask is chosen by the stream position alone, so writer and reader must count j from the
    // same starting byte.
    return b ^ masks[getAudioHashValue(j, n)];
}

// Closes the file on every way out of the scope, so early returns need no fclose of their own.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) fclose(f);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] building blocks

int calcAMRFrameSize(unsigned char frameHeader) {
    // The mode sits in bits 3 to 6. Header 0x3C gives 7 and a 32-byte frame; header 0x04 gives 0
    // and (4750 + 200) / 400 + 1 = 13 bytes.
    int mode = (frameHeader >> 3) & 0x0F;
    if (mode > 7) return -1;
    // round(rate / 400) with halves up, plus the header byte
    return (amrEncodeMode[mode] + 200) / 400 + 1;
}

// Computes (j * (j - 1) + 1) mod n, which needs n above zero. With n = 8, position 3 gives 3 * 2 +
// 1 = 7. Adding n before subtracting 1 keeps j = 0 from wrapping around. Saved clips depend on
// this sequence, so changing it makes them unreadable.
int getAudioHashValue(uint64_t j, int n) {
    uint64_t a = j % n, b = (j + n - 1) % n;  // j and j - 1 reduced, so the product stays small
    return static_cast<int>((a * b + 1) % n);
}

void createMasks(unsigned char* masks, int n) {
    for (int i = 0; i < n; ++i) {
        unsigned char m = static_cast<unsigned char>(lrand48() & 0xFF);
        // XOR with zero would leave a byte unscrambled, and the save function refuses to append to
        // a clip that holds a zero mask.
        masks[i] = m ? m : kNonZeroMask[i % 4];
    }
}

// Reads from the current position to the end into a buffer the caller releases with free(). An
// empty input gives null and length 0, just as a failure does.
unsigned char* readFromFILE(FILE* f, size_t& length) {
    length = 0;
    if (!f) return nullptr;
    size_t cap = 0, len = 0;
    unsigned char* buf = nullptr;
    for (;;) {
        if (len == cap) {
            size_t next = cap ? cap * 2 : 4096;
            // Kept in a separate pointer because a failed realloc leaves the old block allocated,
            // and it still has to be freed.
            auto* grown = static_cast<unsigned char*>(realloc(buf, next));
            if (!grown) {
                free(buf);
                return nullptr;
            }
            buf = grown;
            cap = next;
        }
        size_t got = fread(buf + len, 1, cap - len, f);
        len += got;
        if (got == 0) break;
    }
    if (len == 0) {
        free(buf);
        return nullptr;
    }
    length = len;
    return buf;
}

unsigned char* readFromFile(const char* path, size_t& length) {
    length = 0;
    if (!path || !*path) return nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    unsigned char* buf = readFromFILE(f, length);
    fclose(f);
    return buf;
}

// The printf lines of WriteWAVEFileHeader and ReadAMRFrameFirst are part of their behaviour (the
// clip functions' required log lines, exact texts on stdout): keep them, and keep them printf.
bool WriteWAVEFileHeader(FILE* f, int frames) {
    printf("WriteWAVEFileHeader start\n");  // a required log line (see above)
    uint32_t dataSize = static_cast<uint32_t>(frames) * kAmrPcmBlockBytes;
    unsigned char riff[12], fmt[28], chunk[8];
    memcpy(riff, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 28 for the format chunk and 8
    // for the data chunk's header make 40.
    put32(riff + 4, 40 + dataSize);
    memcpy(riff + 8, "WAVE", 4);
    memcpy(fmt, "fmt ", 4);
    put32(fmt + 4, 20);
    put16(fmt + 8, 1);   // PCM
    put16(fmt + 10, 1);  // mono
    put32(fmt + 12, 8000);
    // Bytes per second: 8000 samples of 2 bytes.
    put32(fmt + 16, 16000);
    put16(fmt + 20, 2);
    put16(fmt + 22, 16);
    put32(fmt + 24, 0);  // two zero words complete the 20-byte block
    memcpy(chunk, "data", 4);
    put32(chunk + 4, dataSize);
    if (fwrite(riff, sizeof riff, 1, f) != 1) {
        printf("WriteWAVEFileHeader RIFFHEADER\n");
        return false;
    }
    if (fwrite(fmt, sizeof fmt, 1, f) != 1) {
        printf("WriteWAVEFileHeader WAVEFORMATX\n");
        return false;
    }
    if (fwrite(chunk, sizeof chunk, 1, f) != 1) {
        printf("WriteWAVEFileHeader XCHUNKHEADER\n");
        return false;
    }
    return true;
}

// Fixes frameSize and frameHeader for the whole file; ReadAMRFrame looks for later frames by these
// values. The frame buffer must hold at least 32 bytes.
bool ReadAMRFrameFirst(FILE* f, unsigned char* frame, int& frameSize, unsigned char& frameHeader) {
    int c = fgetc(f);
    if (c == EOF) {
        printf("ReadAMRFrameFirst feof\n");
        return false;
    }
    frameHeader = static_cast<unsigned char>(c);
    frameSize = calcAMRFrameSize(frameHeader);
    if (frameSize < 1) return false;  // a comfort-noise or reserved mode has no size to read by
    frame[0] = frameHeader;
    if (fread(frame + 1, 1, frameSize - 1, f) != static_cast<size_t>(frameSize - 1)) {
        printf("ReadAMRFrameFirst feof2\n");
        return false;
    }
    return true;
}

bool ReadAMRFrame(FILE* f, unsigned char* frame, int frameSize, unsigned char frameHeader) {
    int c;
    // Skips forward to the next byte equal to the first frame's header. This also steps over the
    // AMR signature that each appended recording brings into the middle of a clip's stream.
    while ((c = fgetc(f)) != EOF && c != frameHeader) {}
    if (c == EOF) return false;
    frame[0] = frameHeader;
    // A frame cut short at the end answers false, which ends decoding but keeps the frames before
    // it.
    return fread(frame + 1, 1, frameSize - 1, f) == static_cast<size_t>(frameSize - 1);
}

int EncodeWAVEDataToAMRFile(const unsigned char* pcm, int byteCount, const char* amrPath) {
    FILE* f = fopen(amrPath, "wb");
    if (!f) return -12;
    FileCloser closer{f};
    if (fwrite(kAmrMagic, 1, 6, f) != 6) return -12;
    // The 0 turns off discontinuous transmission, so pauses are coded as ordinary speech frames.
    // The reader relies on this, since it expects one header byte throughout.
    void* enc = Encoder_Interface_init(0);
    if (!enc) return -12;
    short block[kAmrPcmBlockBytes / 2];
    unsigned char frame[64];
    int rc = 0;
    for (int off = 0; off < byteCount; off += kAmrPcmBlockBytes) {
        int take = byteCount - off < kAmrPcmBlockBytes ? byteCount - off : kAmrPcmBlockBytes;
        memset(block, 0, sizeof block);  // the tail of a partial last block is silence
        // An odd last byte is dropped: with take = 5, bytes 0 to 3 make two samples and the fifth
        // is ignored.
        for (int i = 0; i + 1 < take; i += 2) block[i / 2] = static_cast<short>(get16(pcm + off + i));
        int bytes = Encoder_Interface_Encode(enc, MR122, block, frame, 0);
        if (bytes > 0 && fwrite(frame, 1, bytes, f) != static_cast<size_t>(bytes)) {
            rc = -12;
            break;
        }
        fflush(f);
    }
    Encoder_Interface_exit(enc);
    return rc;
}

int DecodeAMRFileToWAVEFile(const char* amrPath, const char* wavPath) {
    FILE* in = fopen(amrPath, "rb");
    if (!in) return -11;
    FileCloser inCloser{in};
    char magic[6];
    // Checked before the output is opened, so a wrong input does not truncate a WAV already at
    // wavPath.
    if (fread(magic, 1, 6, in) != 6 || memcmp(magic, kAmrMagic, 6) != 0) return -12;

    FILE* out = fopen(wavPath, "wb");
    if (!out) return -15;
    // A file that did not become a complete WAV is not left behind as if it were playable.
    auto fail = [&](int code) {
        if (out) fclose(out);
        out = nullptr;
        remove(wavPath);
        return code;
    };
    // The frame count is not known yet. This header reserves the space in front of the samples and
    // is overwritten after the loop.
    if (!WriteWAVEFileHeader(out, 0)) return fail(-13);

    void* dec = Decoder_Interface_init();
    if (!dec) return fail(-14);
    unsigned char frame[kMaxFrameBytes + 1];
    int frameSize = 0;
    unsigned char header = 0;
    if (!ReadAMRFrameFirst(in, frame, frameSize, header)) {
        Decoder_Interface_exit(dec);
        return fail(-14);
    }
    int frames = 0;
    short pcm[kAmrPcmBlockBytes / 2];
    unsigned char bytes[kAmrPcmBlockBytes];
    bool writeFailed = false;
    do {
        Decoder_Interface_Decode(dec, frame, pcm, 0);
        // The samples are stored byte by byte to give the little-endian order WAV needs.
        for (int i = 0; i < kAmrPcmBlockBytes / 2; ++i) put16(bytes + 2 * i, static_cast<uint16_t>(pcm[i]));
        if (fwrite(bytes, 1, sizeof bytes, out) != sizeof bytes) {
            writeFailed = true;
            break;
        }
        ++frames;
    } while (ReadAMRFrame(in, frame, frameSize, header));
    Decoder_Interface_exit(dec);
    if (writeFailed) return fail(-15);
    // Buffered samples may reach the disk only here, so a failed close counts as a failed write.
    // The stream is gone even then; out is cleared so that fail does not close it twice.
    if (fclose(out) != 0) {
        out = nullptr;
        return fail(-15);
    }
    // Mode r+ keeps the samples and starts at offset 0, where the final header replaces the first
    // one; w would empty the file.
    out = fopen(wavPath, "r+b");
    if (!out) return fail(-15);
    if (!WriteWAVEFileHeader(out, frames)) return fail(-13);
    if (fclose(out) != 0) {
        out = nullptr;
        return fail(-13);
    }
    return 0;
}

// Expects the clip without its 6-byte signature: the mask count, the masks, then the scrambled
// stream. With 100 bytes and 8 masks, 91 stream bytes remain. An empty stream succeeds with an
// empty result.
bool UnscrambleClipData(const unsigned char* data, size_t length, std::vector<unsigned char>& plain) {
    plain.clear();
    if (!data || length < 1) return false;
    int n = data[0];
    if (!validMaskCount(n) || length < 1 + static_cast<size_t>(n)) return false;
    const unsigned char* masks = data + 1;
    const unsigned char* stream = data + 1 + n;
    size_t count = length - 1 - n;
    plain.resize(count);
    for (size_t j = 0; j < count; ++j) plain[j] = mask(masks, n, j, stream[j]);
    return true;
}

int DecodeAMRDataToWAVEFile(const unsigned char* data, size_t length, const char* wavPath) {
    if (!data || length <= 17 || !wavPath || !*wavPath) return -5;
    std::vector<unsigned char> plain;
    if (!UnscrambleClipData(data, length, plain)) return -5;
    // The decoder works on file paths, so the unscrambled stream goes through a temporary file
    // beside the WAV. It is removed whether decoding succeeds or not.
    std::string temp = std::string(wavPath) + ".dec";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return -1;
    bool ok = plain.empty() || fwrite(plain.data(), 1, plain.size(), f) == plain.size();
    // fclose comes first in the expression so that the file is closed even when the write has
    // failed.
    ok = (fclose(f) == 0) && ok;
    if (!ok) {
        remove(temp.c_str());
        return -1;
    }
    int rc = DecodeAMRFileToWAVEFile(temp.c_str(), wavPath);
    remove(temp.c_str());
    return rc;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the clip conversions

int platform_changePcmDataToEncAmrAndSave(const void* pcm, int byteCount, const char* clipPath) {
    // The length must be above the minimum; a recording of exactly that size is refused too.
    if (!pcm || byteCount <= kMinSavePcmBytes) return -11;
    if (!clipPath || !*clipPath) return -12;
    std::string temp = std::string(clipPath) + ".enc";
    if (EncodeWAVEDataToAMRFile(static_cast<const unsigned char*>(pcm), byteCount, temp.c_str()) != 0) {
        remove(temp.c_str());
        return -12;
    }
    size_t encLen = 0;
    unsigned char* enc = readFromFile(temp.c_str(), encLen);
    if (!enc) {
        remove(temp.c_str());
        return -21;
    }

    // Append mode creates a missing clip, allows the old content to be read, and puts writes at
    // the end.
    FILE* clip = fopen(clipPath, "a+b");
    if (!clip) {
        free(enc);
        remove(temp.c_str());
        return -22;
    }
    size_t oldLen = 0;
    // Where an append stream first reads from depends on the C library, so the position is set
    // explicitly.
    fseek(clip, 0, SEEK_SET);
    // Null for a new or empty file, which then gets a fresh signature and masks below.
    unsigned char* old = readFromFILE(clip, oldLen);

    unsigned char masks[32];
    int n = 0;
    uint64_t j0 = 0;
    if (old) {
        // Appending continues the clip's own masks and stream position; a file that is not a
        // clip is left as it is rather than extended with bytes nobody can read back.
        n = oldLen > 6 ? old[6] : 0;
        bool isClip =
            oldLen >= 7 && memcmp(old, kClipMagic, 6) == 0 && validMaskCount(n) && oldLen >= 7 + static_cast<size_t>(n);
        // createMasks never produces a zero mask, so finding one shows that the file is not a clip
        // written here.
        for (int i = 0; isClip && i < n; ++i) isClip = old[7 + i] != 0;
        if (!isClip) {
            free(old);
            free(enc);
            fclose(clip);
            remove(temp.c_str());
            return -22;
        }
        memcpy(masks, old + 7, n);
        // The next stream position: a 115-byte clip with 8 masks holds 115 - 7 - 8 = 100 stream
        // bytes, so the new data starts at j = 100. Starting from 0 again would not match the
        // reader, which counts through the whole stream.
        j0 = oldLen - 7 - n;
        free(old);
    } else {
        // Gives a multiple of 4 from 4 to 32, as validMaskCount demands; a draw of 10 leaves 2 and
        // makes 12 masks.
        n = 4 * (1 + static_cast<int>(lrand48() % 8));
        createMasks(masks, n);
        unsigned char head[7];
        memcpy(head, kClipMagic, 6);
        head[6] = static_cast<unsigned char>(n);
        fwrite(head, 1, 7, clip);
        fwrite(masks, 1, n, clip);
    }
    fseek(clip, 0, SEEK_END);
    bool ok = true;
    for (size_t i = 0; i < encLen && ok; ++i) {
        ok = fputc(mask(masks, n, j0 + i, enc[i]), clip) != EOF;
        if ((i + 1) % 1024 == 0) fflush(clip);
    }
    // The last buffered bytes may fail only at the close, so its result counts towards success.
    ok = (fclose(clip) == 0) && ok;
    free(enc);
    remove(temp.c_str());
    return ok ? 0 : -22;
}

int platform_changeEncAmrToPcmAndSave(const char* clipPath, const char* wavPath) {
    size_t len = 0;
    unsigned char* data = readFromFile(clipPath, len);
    if (!data) return -21;
    int rc = -21;
    // The first six bytes decide the route: a plain AMR file is decoded directly from its path, a
    // scrambled clip from the bytes after its signature. Other content answers -21.
    if (len >= 6 && memcmp(data, kAmrMagic, 6) == 0) {
        rc = wavPath && *wavPath ? DecodeAMRFileToWAVEFile(clipPath, wavPath) : -15;
    } else if (len >= 6 && memcmp(data, kClipMagic, 6) == 0) {
        rc = DecodeAMRDataToWAVEFile(data + 6, len - 6, wavPath);
    }
    free(data);
    return rc;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] WAV reading

bool ReadWAVEFile(const unsigned char* data, size_t length, WaveInfo& info) {
    // The result is cleared first but may be partly filled when a later check fails, so use info
    // only after a true answer.
    info = WaveInfo{};
    if (!data || length < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return false;
    bool haveFmt = false;
    size_t pos = 12;
    while (pos + 8 <= length) {
        const unsigned char* c = data + pos;
        uint32_t size = get32(c + 4);
        size_t body = pos + 8;
        // The loop condition guarantees body is not past length, so this subtraction cannot wrap.
        size_t avail = length - body;
        if (memcmp(c, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) return false;
            unsigned format = get16(c + 8);
            info.channels = static_cast<int>(get16(c + 10));
            info.sampleRate = static_cast<int>(get32(c + 12));
            info.bitsPerSample = static_cast<int>(get16(c + 22));
            // WAVE_FORMAT_EXTENSIBLE carries PCM too; its sub-format is not looked at further.
            if (format != 1 && format != 0xFFFE) return false;
            if (info.channels < 1 || info.channels > 8) return false;
            if (info.sampleRate < 1 || info.sampleRate > 384000) return false;
            if (info.bitsPerSample != 8 && info.bitsPerSample != 16) return false;
            haveFmt = true;
        } else if (memcmp(c, "data", 4) == 0) {
            // The frame size below comes from the format chunk, so that chunk has to come first.
            if (!haveFmt) return false;
            // A size larger than what is left is cut down, so a recording with a truncated data
            // chunk can still be read.
            size_t bytes = size < avail ? size : avail;
            size_t frame = static_cast<size_t>(info.channels) * (info.bitsPerSample / 8);
            info.dataOffset = body;
            // Keeps whole frames: 1003 bytes of 16-bit stereo, at 4 bytes a frame, become 1000.
            info.dataBytes = bytes - bytes % frame;
            return true;
        }
        if (size > avail) return false;
        // The size was checked against avail just above, so pos moves at most one byte past the
        // end. A 5-byte chunk advances it by 8 + 5 + 1 = 14.
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return false;
}

// Expects the same data pointer and the info that ReadWAVEFile filled in, which ensures 8 or 16
// bits per sample and a data range inside the buffer.
std::vector<int16_t> WaveTo8kMono(const unsigned char* data, const WaveInfo& info) {
    std::vector<int16_t> out;
    if (!data || info.channels < 1 || info.sampleRate < 1) return out;
    const int bytes = info.bitsPerSample / 8;
    const size_t frameBytes = static_cast<size_t>(info.channels) * bytes;
    const size_t frames = info.dataBytes / frameBytes;
    const unsigned char* p = data + info.dataOffset;
    auto sample = [&](size_t i) -> double {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c) {
            const unsigned char* s = p + i * frameBytes + c * bytes;
            // 8-bit WAV samples are unsigned around 128, so they are centred and scaled to the
            // 16-bit range: 0 becomes -32768 and 255 becomes 32512.
            sum += bytes == 1 ? (static_cast<int>(s[0]) - 128) * 256.0 : static_cast<int16_t>(get16(s));
        }
        return sum / info.channels;
    };
    // Must come before the count, because frames - 1 would wrap around at zero.
    if (frames == 0) return out;
    const double step = static_cast<double>(info.sampleRate) / 8000.0;
    // The last output sample may not lie beyond the last input frame. For 100 frames at 16000 Hz,
    // step is 2 and floor(99 / 2) + 1 = 50.
    const size_t count = static_cast<size_t>(std::floor((frames - 1) / step)) + 1;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        // Computed from k each time rather than summed up, so rounding errors do not build up over
        // a long recording.
        double at = k * step;
        size_t i = static_cast<size_t>(at);
        double v;
        if (step > 1.0) {
            // Going down in rate, the mean over the output sample's span keeps most of what
            // lies above the new Nyquist limit from folding back into speech.
            size_t last = static_cast<size_t>(at + step);
            // The last span can reach past the input. At 44100 Hz step is 5.5125, so output sample
            // 1 covers input frames 5 to 10 when that many exist.
            if (last > frames) last = frames;
            double sum = 0;
            for (size_t m = i; m < last; ++m) sum += sample(m);
            v = last > i ? sum / (last - i) : sample(i);
        } else {
            double frac = at - i;
            v = sample(i);
            // Interpolates linearly: at 4000 Hz step is 0.5, so output sample 3 lies halfway
            // between input frames 1 and 2. The last frame has no successor and is used unchanged.
            if (frac > 0 && i + 1 < frames) v += (sample(i + 1) - v) * frac;
        }
        long r = std::lround(v);
        out.push_back(static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r));
    }
    return out;
}
