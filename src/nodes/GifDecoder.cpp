// GifDecoder, GifFrame: see GifDecoder.h.
#include "nodes/GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"

using namespace engine;

GifFrame::GifFrame(Image* image, int delay, int disposal) : m_image(image), m_delay(delay), m_disposal(disposal) {}
GifFrame::~GifFrame() { safeRelease(m_image); }

bool IsGifImage(const unsigned char* data, size_t len) {
    if (!data || len < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
    return std::memcmp(data + 3, "87a", 3) == 0 || std::memcmp(data + 3, "89a", 3) == 0;
}

namespace {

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
    std::vector<uint32_t> canvas, beforePrevious;  // W x H pixels
    bool havePrevious = false, haveBeforePrevious = false;
    int prevDisposal = 0, prevLeft = 0, prevTop = 0, prevWidth = 0, prevHeight = 0;
    Rgba prevBackground{0, 0, 0, 0};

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
            else if (prevDisposal == 3 && haveBeforePrevious) canvas = beforePrevious;
        }
        if (disposal == 3) {
            beforePrevious = canvas;
            haveBeforePrevious = true;
        }
    }
};

}  // namespace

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
    auto fail = [&](const char* what) {
        const char* why = gif->Error ? GifErrorString(gif->Error) : nullptr;
        log("GifDecoder: %s%s%s", what, why ? ": " : "", why ? why : "");
        DGifCloseFile(gif, &err);
        return false;
    };
    m_width = gif->SWidth;
    m_height = gif->SHeight;
    if (m_width <= 0 || m_height <= 0) return fail("the logical screen is empty");
    if ((size_t)m_width * m_height > kMaxScreenPixels) return fail("the logical screen is too large");
    const size_t frameBytes = (size_t)m_width * m_height * 4;

    Composer comp;
    comp.W = m_width;
    comp.H = m_height;
    comp.canvas.assign((size_t)m_width * m_height, 0);
    Rgba background{0, 0, 0, 0};
    const ColorMapObject* global = gif->SColorMap;
    if (global && gif->SBackGroundColor < global->ColorCount) {
        const GifColorType& c = global->Colors[gif->SBackGroundColor];
        background = Rgba{c.Red, c.Green, c.Blue, 255};
    }
    GraphicsControlBlock gcb{};
    bool haveGcb = false;
    std::vector<GifPixelType> line;
    size_t totalBytes = 0;

    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            if (gif->Error == D_GIF_ERR_WRONG_RECORD && reader.last == 0) continue;  // padding
            return fail(reader.pos >= reader.len ? "the data ends before the trailer" : "unknown block");
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("damaged extension");
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) haveGcb = true;
            }
            while (ext) {  // sub-blocks (application extensions included) are skipped
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("damaged extension");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR) return fail("damaged image descriptor");
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return fail("an image is empty");
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : global;
        if (!map) return fail("an image has no colour table");
        if (totalBytes + frameBytes > kMaxTotalBytes) return fail("the frames pass the memory limit");

        // The palette of this image: transparency replaces one entry; indices past the table
        // are black.
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) {
            if (i < map->ColorCount)
                palette[i] = packed(Rgba{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255});
            else palette[i] = packed(Rgba{0, 0, 0, 255});
        }
        int disposal = haveGcb ? gcb.DisposalMode : 0;
        int transparent = haveGcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        bool hasTransparency = transparent >= 0 && transparent < 256;
        Rgba frameBackground = background;
        if (!d.ColorMap && hasTransparency && gif->SBackGroundColor == transparent) frameBackground = Rgba{0, 0, 0, 0};

        comp.begin(hasTransparency, disposal);

        line.resize((size_t)d.Width);
        static const int kOffset[4] = {0, 4, 2, 1}, kJump[4] = {8, 8, 4, 2};
        const int x0 = std::max(0, d.Left), x1 = std::min(m_width, d.Left + d.Width);
        auto drawRow = [&](int row) {
            int y = d.Top + row;
            if (y < 0 || y >= m_height || x0 >= x1) return;
            uint32_t* out = &comp.canvas[(size_t)y * m_width + x0];
            const GifPixelType* in = line.data() + (x0 - d.Left);
            const int n = x1 - x0;
            if (!hasTransparency) {
                for (int i = 0; i < n; ++i) out[i] = palette[in[i]];
                return;
            }
            const GifPixelType skip = (GifPixelType)transparent;
            for (int i = 0; i < n; ++i)
                if (in[i] != skip) out[i] = palette[in[i]];
        };
        bool lineError = false;
        if (d.Interlace) {
            for (int pass = 0; pass < 4 && !lineError; ++pass)
                for (int row = kOffset[pass]; row < d.Height; row += kJump[pass]) {
                    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                        lineError = true;
                        break;
                    }
                    drawRow(row);
                }
        } else {
            for (int row = 0; row < d.Height; ++row) {
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                    lineError = true;
                    break;
                }
                drawRow(row);
            }
        }
        if (lineError) return fail("damaged image data");

        auto* img = new Image();
        if (!img->initWithRawData(reinterpret_cast<const unsigned char*>(comp.canvas.data()), frameBytes, m_width,
                                  m_height, 32, false)) {
            img->release();
            return fail("cannot make the frame's image");
        }
        m_frames.push_back(new GifFrame(img, haveGcb ? gcb.DelayTime : 0, disposal));
        totalBytes += frameBytes;

        comp.havePrevious = true;
        comp.prevDisposal = disposal;
        comp.prevLeft = d.Left;
        comp.prevTop = d.Top;
        comp.prevWidth = d.Width;
        comp.prevHeight = d.Height;
        comp.prevBackground = frameBackground;
        haveGcb = false;
        gcb = GraphicsControlBlock{};
    }
    DGifCloseFile(gif, &err);
    return true;
}
