// GifDecoder, GifFrame: see GifDecoder.h.
//
// [SECTION] reading through giflib
// [SECTION] composing the frames
// [SECTION] one decoding: blocks, extensions, images
// [SECTION] GifDecoder
#include "nodes/GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"

using namespace engine;

// Turns a GIF into a list of full-screen RGBA frames. initWithPath loads the bytes and
// initWithData lets giflib walk the records through readBytes: a graphics control extension is
// held until the next image, whose rows are drawn onto one canvas shared by all frames, and a copy
// of that canvas becomes a GifFrame. Composer first undoes the previous frame as its disposal
// asks, so frames must be decoded in file order. Each GifFrame owns one reference to its image,
// and the decoder owns one to each frame.
GifFrame::GifFrame(Image* image, int delay, int disposal) : m_image(image), m_delay(delay), m_disposal(disposal) {}
GifFrame::~GifFrame() { safeRelease(m_image); }

// Checks only the six signature bytes, "GIF87a" or "GIF89a"; null or shorter data is refused
// before it is read.
bool IsGifImage(const unsigned char* data, size_t len) {
    if (!data || len < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
    return std::memcmp(data + 3, "87a", 3) == 0 || std::memcmp(data + 3, "89a", 3) == 0;
}

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] reading through giflib

// giflib reads through this: bounded by the buffer, remembering the last byte it handed out
// (a stray zero between blocks is skipped, as other readers do).
struct Reader {
    const unsigned char* data;
    // pos never passes len, so the subtraction in readBytes cannot wrap.
    size_t len, pos = 0;
    // -1 stands for "nothing read yet" and cannot be mistaken for a byte.
    int last = -1;
};

int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    if (n <= 0) return 0;
    // Near the end fewer than n bytes are delivered; giflib takes the short count as a read error,
    // which is how truncated data comes to light.
    size_t take = std::min((size_t)n, r->len - r->pos);
    std::memcpy(out, r->data + r->pos, take);
    r->pos += take;
    if (take) r->last = out[take - 1];
    return (int)take;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] composing the frames

struct Rgba {
    uint8_t r, g, b, a;
};

// One RGBA pixel as the frames store it (bytes R, G, B, A in memory order).
uint32_t packed(Rgba c) {
    uint32_t v;
    // Copying the bytes instead of shifting them keeps the R, G, B, A order on little- and
    // big-endian machines alike.
    std::memcpy(&v, &c, 4);
    return v;
}

// What the next frame is composed over, per the previous frame's disposal method. Each frame is
// written once, straight into its own image: the picture it starts from (the previous frame's,
// or the one saved for disposal 3, with the rectangle that disposal 2 clears) is read where the
// frame leaves pixels alone, and never built as a picture of its own.
struct Composer {
    int W = 0, H = 0;
    const uint32_t* previous = nullptr;  // the last frame's pixels (its image's), null before the first
    // The picture from before the previous frame was drawn (disposal 3), in blocks of the image
    // pixel cache: decode after decode reuses them.
    std::vector<uint32_t, engine::PixelAllocator<uint32_t>> beforePrevious;
    bool havePrevious = false, haveBeforePrevious = false;
    int prevDisposal = 0, prevLeft = 0, prevTop = 0, prevWidth = 0, prevHeight = 0;
    Rgba prevBackground{0, 0, 0, 0};

    // The current frame's start: `under` rows (null: transparent black) with, when `cleared`,
    // the rectangle cx0..cx1 x cy0..cy1 set to `clearValue`.
    const uint32_t* under = nullptr;
    bool cleared = false;
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    uint32_t clearValue = 0;

    // Sets up the start of a frame with (or without) transparency from the previous frame's
    // disposal; a frame that will be disposed of by restoring saves its start first.
    void begin(bool transparency, int disposal) {
        under = havePrevious ? previous : nullptr;
        cleared = false;
        if (havePrevious) {
            if (prevDisposal == 2) {
                cx0 = std::max(0, prevLeft);
                cy0 = std::max(0, prevTop);
                cx1 = std::min(W, prevLeft + prevWidth);
                cy1 = std::min(H, prevTop + prevHeight);
                cleared = cx0 < cx1 && cy0 < cy1;  // else the rectangle lies off the screen
                clearValue = packed(transparency ? Rgba{0, 0, 0, 0} : prevBackground);
            } else if (prevDisposal == 3 && haveBeforePrevious) {
                under = beforePrevious.data();
            }
        }
        if (disposal == 3 && !(under && under == beforePrevious.data())) {
            beforePrevious.resize((size_t)W * H);
            for (int y = 0; y < H; ++y) start(y, beforePrevious.data() + (size_t)y * W, 0, W);
            under = beforePrevious.data();
            cleared = false;
        }
        if (disposal == 3) haveBeforePrevious = true;
    }

    // Pixels x0 .. x1 of row y of the frame's start, into out[x0 .. x1).
    void start(int y, uint32_t* out, int x0, int x1) const {
        if (x0 >= x1) return;
        if (under) std::memcpy(out + x0, under + (size_t)y * W + x0, (size_t)(x1 - x0) * sizeof(uint32_t));
        else std::memset(out + x0, 0, (size_t)(x1 - x0) * sizeof(uint32_t));
        if (!cleared || y < cy0 || y >= cy1) return;
        const int a = std::max(x0, cx0), b = std::min(x1, cx1);
        if (a < b) std::fill_n(out + a, b - a, clearValue);
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] one decoding: blocks, extensions, images

// One decoding of an opened file: walks its records to the trailer and appends a frame per image.
// Every failure logs what went wrong and answers false; the frames made before it stay.
class Decoding {
public:
    Decoding(GifFileType* gif, const Reader& reader, std::vector<GifFrame*>& frames)
        : m_gif(gif),
          m_reader(reader),
          m_frames(frames),
          m_width(gif->SWidth),
          m_height(gif->SHeight),
          m_frameBytes((size_t)m_width * m_height * 4) {
        m_comp.W = m_width;
        m_comp.H = m_height;
        const ColorMapObject* global = gif->SColorMap;
        if (global && gif->SBackGroundColor < global->ColorCount) {
            const GifColorType& c = global->Colors[gif->SBackGroundColor];
            m_background = Rgba{c.Red, c.Green, c.Blue, 255};
        }
    }

    bool run() {
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(m_gif, &type) == GIF_ERROR) {
                if (m_gif->Error == D_GIF_ERR_WRONG_RECORD && m_reader.last == 0) continue;  // padding
                return fail(m_reader.pos >= m_reader.len ? "the data ends before the trailer" : "unknown block");
            }
            if (type == TERMINATE_RECORD_TYPE) return true;
            if (type == EXTENSION_RECORD_TYPE && !readExtension()) return false;
            if (type == IMAGE_DESC_RECORD_TYPE && !readImage()) return false;
        }
    }

private:
    bool fail(const char* what) {
        const char* why = m_gif->Error ? GifErrorString(m_gif->Error) : nullptr;
        log("GifDecoder: %s%s%s", what, why ? ": " : "", why ? why : "");
        return false;
    }

    // A graphic control extension sets the next image's delay, disposal and transparency; the
    // sub-blocks of every extension (application extensions included) are skipped.
    bool readExtension() {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(m_gif, &code, &ext) == GIF_ERROR) return fail("damaged extension");
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
            if (DGifExtensionToGCB(ext[0], ext + 1, &m_gcb) == GIF_OK) m_haveGcb = true;
        }
        while (ext) {
            if (DGifGetExtensionNext(m_gif, &ext) == GIF_ERROR) return fail("damaged extension");
        }
        return true;
    }

    bool readImage() {
        if (DGifGetImageDesc(m_gif) == GIF_ERROR) return fail("damaged image descriptor");
        const GifImageDesc& d = m_gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return fail("an image is empty");
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : m_gif->SColorMap;
        if (!map) return fail("an image has no colour table");
        if (m_totalBytes + m_frameBytes > GifDecoder::kMaxTotalBytes) return fail("the frames pass the memory limit");

        makePalette(map);
        const int disposal = m_haveGcb ? m_gcb.DisposalMode : 0;
        m_transparent = m_haveGcb ? m_gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        m_hasTransparency = m_transparent >= 0 && m_transparent < 256;
        Rgba frameBackground = m_background;
        if (!d.ColorMap && m_hasTransparency && m_gif->SBackGroundColor == m_transparent)
            frameBackground = Rgba{0, 0, 0, 0};

        m_comp.begin(m_hasTransparency, disposal);
        auto* img = new Image();
        if (!img->initWithSize(m_width, m_height, 32)) {
            img->release();
            return fail("cannot make the frame's image");
        }
        m_out = reinterpret_cast<uint32_t*>(img->getData());
        // The rows the image does not cover; its own rows are written as they are decoded.
        const int top = std::max(0, d.Top), bottom = std::max(top, std::min(m_height, d.Top + d.Height));
        for (int y = 0; y < m_height; ++y)
            if (y < top || y >= bottom) m_comp.start(y, m_out + (size_t)y * m_width, 0, m_width);
        if (!decodePixels(d)) {
            img->release();
            return false;
        }
        m_frames.push_back(new GifFrame(img, m_haveGcb ? m_gcb.DelayTime : 0, disposal));
        m_totalBytes += m_frameBytes;
        m_comp.previous = m_out;  // the frames keep their images, so the pixels stay
        rememberImage(d, disposal, frameBackground);
        return true;
    }

    // The palette of this image: transparency replaces one entry; indices past the table are black.
    void makePalette(const ColorMapObject* map) {
        for (int i = 0; i < 256; ++i) {
            if (i < map->ColorCount)
                m_palette[i] = packed(Rgba{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255});
            else m_palette[i] = packed(Rgba{0, 0, 0, 255});
        }
    }

    // The image's rows in the order they are stored (the four passes when interlaced), drawn into
    // the frame. They are decoded several rows to a call (each call of giflib's has its own set-up
    // cost), into a block of indices bounded whatever the image's width. Data whose end code comes
    // before the last pixel leaves the pixels not reached at index 0; the rest of its sub-blocks
    // is skipped and decoding goes on. Rows after the end are drawn only while they lie on the
    // screen: a few bytes can declare a 65535 x 65535 image.
    bool decodePixels(const GifImageDesc& d) {
        static const int kOffset[4] = {0, 4, 2, 1}, kJump[4] = {8, 8, 4, 2};
        const size_t width = (size_t)d.Width;
        const int chunkRows = (int)std::max<size_t>(1, std::min<size_t>((size_t)d.Height, kChunkPixels / width));
        m_indices.resize((size_t)chunkRows * width);
        const int passes = d.Interlace ? 4 : 1;
        bool ended = false, zeroed = false;
        int stored = 0, chunkStart = 0, inChunk = 0;  // rows in the order they are stored
        for (int pass = 0; pass < passes; ++pass) {
            const int first = d.Interlace ? kOffset[pass] : 0, jump = d.Interlace ? kJump[pass] : 1;
            for (int row = first; row < d.Height; row += jump) {
                if (ended && d.Top + row >= m_height) {  // the rest of this pass lies below the screen
                    stored += (d.Height - 1 - row) / jump + 1;
                    break;
                }
                if (stored >= chunkStart + inChunk) {
                    chunkStart = stored;
                    inChunk = std::min(chunkRows, d.Height - stored);
                    if (!ended) {
                        const size_t pixels = (size_t)inChunk * width;
                        std::memset(m_indices.data(), 0, pixels);
                        if (DGifGetLine(m_gif, m_indices.data(), (int)pixels) == GIF_ERROR) {
                            if (m_gif->Error != D_GIF_ERR_EOF_TOO_SOON) return fail("damaged image data");
                            ended = true;  // the rows keep what was decoded before the end code
                        }
                    } else if (!zeroed) {  // after the end every row holds index 0
                        std::memset(m_indices.data(), 0, m_indices.size());
                        zeroed = true;
                    }
                }
                drawRow(d, row, m_indices.data() + (size_t)(stored - chunkStart) * width);
                ++stored;
            }
        }
        return !ended || skipImageData();
    }

    bool skipImageData() {
        GifByteType* block = nullptr;
        do {
            if (DGifGetCodeNext(m_gif, &block) == GIF_ERROR) return fail("damaged image data");
        } while (block);
        return true;
    }

    // One row of the image onto its row of the frame, clipped to the screen: the frame's start
    // where the image does not reach and under its transparent pixels.
    void drawRow(const GifImageDesc& d, int row, const GifPixelType* indices) {
        const int y = d.Top + row;
        if (y < 0 || y >= m_height) return;
        uint32_t* out = m_out + (size_t)y * m_width;
        const int x0 = std::min(m_width, std::max(0, d.Left)), x1 = std::max(x0, std::min(m_width, d.Left + d.Width));
        m_comp.start(y, out, 0, x0);
        m_comp.start(y, out, x1, m_width);
        if (x0 == x1) return;  // the image lies off the screen on this row
        const GifPixelType* in = indices + (x0 - d.Left);
        uint32_t* o = out + x0;  // o[i] is in[i]'s pixel
        const int n = x1 - x0;
        const uint32_t* pal = m_palette;
        // Eight indices are copied out before their pixels are written (the writes could alias
        // the indices, which would be read again after each one).
        auto draw8 = [pal](const uint8_t(&idx)[8], uint32_t* to) {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) to[k] = pal[idx[k]];
        };
        // The frame's block is usually cold (it last held a frame decoded long ago): its lines are
        // fetched for writing a little ahead of the pixel stores.
        int i = 0;
        uint8_t idx[8];
        if (!m_hasTransparency) {
            for (; i + 8 <= n; i += 8) {
                std::memcpy(idx, in + i, 8);
                if ((i & 15) == 0) __builtin_prefetch(o + i + 128, 1);
                draw8(idx, o + i);
            }
            for (; i < n; ++i) o[i] = pal[in[i]];
            return;
        }
        // A group without the transparent index is drawn without a test per pixel, a wholly
        // transparent one is the start's pixels, only a mixed group goes pixel by pixel over the
        // start's.
        const GifPixelType skip = (GifPixelType)m_transparent;
        const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull, spread = ones * skip;
        for (; i + 8 <= n; i += 8) {
            uint64_t group;
            std::memcpy(&group, in + i, 8);
            if ((i & 15) == 0) __builtin_prefetch(o + i + 128, 1);
            const uint64_t t = group ^ spread;  // zero bytes: transparent pixels
            std::memcpy(idx, &group, 8);
            if (((t - ones) & ~t & highs) == 0) {
                draw8(idx, o + i);
                continue;
            }
            m_comp.start(y, out, x0 + i, x0 + i + 8);
            if (t == 0) continue;
            for (int k = 0; k < 8; ++k)
                if (idx[k] != skip) o[i + k] = pal[idx[k]];
        }
        m_comp.start(y, out, x0 + i, x1);
        for (; i < n; ++i)
            if (in[i] != skip) o[i] = pal[in[i]];
    }

    // What the next image is composed over; its control extension starts afresh.
    void rememberImage(const GifImageDesc& d, int disposal, Rgba background) {
        m_comp.havePrevious = true;
        m_comp.prevDisposal = disposal;
        m_comp.prevLeft = d.Left;
        m_comp.prevTop = d.Top;
        m_comp.prevWidth = d.Width;
        m_comp.prevHeight = d.Height;
        m_comp.prevBackground = background;
        m_haveGcb = false;
        m_gcb = GraphicsControlBlock{};
    }

    GifFileType* m_gif;
    const Reader& m_reader;
    std::vector<GifFrame*>& m_frames;
    const int m_width, m_height;
    const size_t m_frameBytes;
    Composer m_comp;
    uint32_t* m_out = nullptr;  // the pixels of the frame being decoded
    Rgba m_background{0, 0, 0, 0};
    GraphicsControlBlock m_gcb{};
    bool m_haveGcb = false;
    uint32_t m_palette[256] = {};
    int m_transparent = NO_TRANSPARENT_COLOR;
    bool m_hasTransparency = false;
    static constexpr size_t kChunkPixels = 64 * 1024;
    std::vector<GifPixelType> m_indices;  // rows of indices as giflib decodes them, reused
    size_t m_totalBytes = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] GifDecoder

GifDecoder::~GifDecoder() { clear(); }

void GifDecoder::clear() {
    // Drops only the decoder's own reference, so a frame retained elsewhere lives on.
    for (GifFrame* f : m_frames) f->release();
    m_frames.clear();
    m_width = m_height = 0;
}

// The pointer is borrowed: it stays valid until the next clear or init unless the caller retains
// it. An index out of range gives nullptr.
GifFrame* GifDecoder::getFrameByIndex(int i) const {
    if (i < 0 || i >= (int)m_frames.size()) return nullptr;
    return m_frames[i];
}

bool GifDecoder::initWithPath(const std::string& path) {
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.empty()) {
        log("GifDecoder: cannot read %s", path.c_str());
        // Without this, a failed load would leave the frames of an earlier file; the other path is
        // cleared inside initWithData.
        clear();
        return false;
    }
    bool ok = initWithData(data.data(), data.size());
    if (!ok) log("GifDecoder: %s is not a complete GIF", path.c_str());
    return ok;
}

bool GifDecoder::initWithData(const unsigned char* data, size_t len) {
    clear();
    if (!IsGifImage(data, len)) {
        log("GifDecoder: no GIF signature");
        return false;
    }
    Reader reader{data, len};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &err);
    if (!gif) {
        log("GifDecoder: %s", GifErrorString(err));
        return false;
    }
    m_width = gif->SWidth;
    m_height = gif->SHeight;
    bool ok = false;
    if (m_width <= 0 || m_height <= 0) log("GifDecoder: the logical screen is empty");
    else if ((size_t)m_width * m_height > kMaxScreenPixels) log("GifDecoder: the logical screen is too large");
    else ok = Decoding(gif, reader, m_frames).run();
    DGifCloseFile(gif, &err);
    return ok;
}
