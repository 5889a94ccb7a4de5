// GifDecoder, GifFrame: see GifDecoder.h.
//
// [SECTION] reading through giflib
// [SECTION] composing the canvas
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

GifFrame::GifFrame(Image* image, int delay, int disposal) : m_image(image), m_delay(delay), m_disposal(disposal) {}
GifFrame::~GifFrame() { safeRelease(m_image); }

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
    size_t len, pos = 0;
    int last = -1;
};

int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    if (n <= 0) return 0;
    size_t take = std::min((size_t)n, r->len - r->pos);
    std::memcpy(out, r->data + r->pos, take);
    r->pos += take;
    if (take) r->last = out[take - 1];
    return (int)take;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] composing the canvas

struct Rgba {
    uint8_t r, g, b, a;
};

// One RGBA pixel as the canvas stores it (bytes R, G, B, A in memory order).
uint32_t packed(Rgba c) {
    uint32_t v;
    std::memcpy(&v, &c, 4);
    return v;
}

// What the next frame is composed over, per the previous frame's disposal method.
struct Composer {
    int W, H;
    // W x H pixels, in blocks of the image pixel cache: decode after decode reuses them.
    std::vector<uint32_t, engine::PixelAllocator<uint32_t>> canvas, beforePrevious;
    bool havePrevious = false, haveBeforePrevious = false;
    int prevDisposal = 0, prevLeft = 0, prevTop = 0, prevWidth = 0, prevHeight = 0;
    Rgba prevBackground{0, 0, 0, 0};

    // Whole-buffer copies and clears as memcpy and memset (the pooled vector's own assignments
    // would construct pixel by pixel).
    static void copyPixels(std::vector<uint32_t, engine::PixelAllocator<uint32_t>>& to,
                           const std::vector<uint32_t, engine::PixelAllocator<uint32_t>>& from) {
        to.resize(from.size());
        if (!from.empty()) std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    }
    void clear(size_t pixels) {
        canvas.resize(pixels);
        if (pixels) std::memset(canvas.data(), 0, pixels * sizeof(uint32_t));
    }
    void fillRect(int left, int top, int w, int h, Rgba c) {
        int x0 = std::max(0, left), y0 = std::max(0, top);
        int x1 = std::min(W, left + w), y1 = std::min(H, top + h);
        if (x0 >= x1 || y0 >= y1) return;  // the rectangle lies off the screen
        uint32_t v = packed(c);
        for (int y = y0; y < y1; ++y) std::fill(&canvas[(size_t)y * W + x0], &canvas[(size_t)y * W + x1], v);
    }
    // Applies the previous frame's disposal before a frame with (or without) transparency.
    void begin(bool transparency, int disposal) {
        if (havePrevious) {
            if (prevDisposal == 2)
                fillRect(prevLeft, prevTop, prevWidth, prevHeight, transparency ? Rgba{0, 0, 0, 0} : prevBackground);
            else if (prevDisposal == 3 && haveBeforePrevious) copyPixels(canvas, beforePrevious);
        }
        if (disposal == 3) {
            copyPixels(beforePrevious, canvas);
            haveBeforePrevious = true;
        }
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
        m_comp.clear((size_t)m_width * m_height);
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
        if (!decodePixels(d)) return false;
        if (!appendFrame(disposal)) return false;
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
    // the canvas. Data whose end code comes before the last pixel leaves the pixels not reached at
    // index 0; the rest of its sub-blocks is skipped and decoding goes on. Rows after the end are
    // drawn only while they lie on the screen: a few bytes can declare a 65535 x 65535 image.
    bool decodePixels(const GifImageDesc& d) {
        static const int kOffset[4] = {0, 4, 2, 1}, kJump[4] = {8, 8, 4, 2};
        m_line.resize((size_t)d.Width);
        const int passes = d.Interlace ? 4 : 1;
        bool ended = false;
        for (int pass = 0; pass < passes; ++pass) {
            const int first = d.Interlace ? kOffset[pass] : 0, jump = d.Interlace ? kJump[pass] : 1;
            for (int row = first; row < d.Height; row += jump) {
                if (ended) {
                    if (d.Top + row >= m_height) break;  // the rest of this pass lies below the screen
                    drawRow(d, row);                     // the line holds index 0 now
                    continue;
                }
                std::fill(m_line.begin(), m_line.end(), 0);
                if (DGifGetLine(m_gif, m_line.data(), d.Width) == GIF_ERROR) {
                    if (m_gif->Error != D_GIF_ERR_EOF_TOO_SOON) return fail("damaged image data");
                    ended = true;
                    drawRow(d, row);  // the row keeps what was decoded before the end code
                    std::fill(m_line.begin(), m_line.end(), 0);
                    continue;
                }
                drawRow(d, row);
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

    // One row of indices onto the canvas, clipped to the screen; transparent pixels are not drawn.
    void drawRow(const GifImageDesc& d, int row) {
        const int y = d.Top + row;
        const int x0 = std::max(0, d.Left), x1 = std::min(m_width, d.Left + d.Width);
        if (y < 0 || y >= m_height || x0 >= x1) return;
        uint32_t* out = &m_comp.canvas[(size_t)y * m_width + x0];
        const GifPixelType* in = m_line.data() + (x0 - d.Left);
        const int n = x1 - x0;
        if (!m_hasTransparency) {
            for (int i = 0; i < n; ++i) out[i] = m_palette[in[i]];
            return;
        }
        const GifPixelType skip = (GifPixelType)m_transparent;
        for (int i = 0; i < n; ++i)
            if (in[i] != skip) out[i] = m_palette[in[i]];
    }

    bool appendFrame(int disposal) {
        auto* img = new Image();
        if (!img->initWithRawData(reinterpret_cast<const unsigned char*>(m_comp.canvas.data()), m_frameBytes, m_width,
                                  m_height, 32, false)) {
            img->release();
            return fail("cannot make the frame's image");
        }
        m_frames.push_back(new GifFrame(img, m_haveGcb ? m_gcb.DelayTime : 0, disposal));
        m_totalBytes += m_frameBytes;
        return true;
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
    Rgba m_background{0, 0, 0, 0};
    GraphicsControlBlock m_gcb{};
    bool m_haveGcb = false;
    uint32_t m_palette[256] = {};
    int m_transparent = NO_TRANSPARENT_COLOR;
    bool m_hasTransparency = false;
    std::vector<GifPixelType> m_line;  // one row of indices, reused
    size_t m_totalBytes = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] GifDecoder

GifDecoder::~GifDecoder() { clear(); }

void GifDecoder::clear() {
    for (GifFrame* f : m_frames) f->release();
    m_frames.clear();
    m_width = m_height = 0;
}

GifFrame* GifDecoder::getFrameByIndex(int i) const {
    if (i < 0 || i >= (int)m_frames.size()) return nullptr;
    return m_frames[i];
}

bool GifDecoder::initWithPath(const std::string& path) {
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.empty()) {
        log("GifDecoder: cannot read %s", path.c_str());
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
