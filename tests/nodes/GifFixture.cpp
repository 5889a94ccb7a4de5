// GIF files for the tests, written with giflib's encoder: screens, global and local palettes, graphic control
// extensions (delay, disposal, transparency), interlaced images; the interface and its contracts: GifFixture.h.
#include "GifFixture.h"

#include <gif_lib.h>

namespace giftest {

namespace {
// giflib's output callback: UserData is the string given to EGifOpen. Returning n reports the
// whole block as written; a smaller count would count as a write error.
int writeBytes(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
    return n;
}
// Colour tables hold a power of two of entries, so the palette is padded with black: 3 colours
// give n = 4, a single one gives 2. The caller frees the result; an empty palette gives null,
// meaning no table.
ColorMapObject* mapOf(const std::vector<Rgb>& p) {
    if (p.empty()) return nullptr;
    int n = 2;
    while (n < (int)p.size()) n *= 2;
    std::vector<GifColorType> c(n, GifColorType{0, 0, 0});
    for (size_t i = 0; i < p.size(); ++i) c[i] = GifColorType{p[i].r, p[i].g, p[i].b};
    return GifMakeMapObject(n, c.data());
}
}  // namespace

std::vector<Rgb> basicPalette() { return {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}; }

Img solid(int left, int top, int w, int h, uint8_t index, int disposal, int transparent) {
    Img i;
    i.left = left;
    i.top = top;
    i.w = w;
    i.h = h;
    i.idx.assign((size_t)w * h, index);
    i.disposal = disposal;
    i.transparent = transparent;
    return i;
}

std::string encode(const Gif& g) {
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, writeBytes, &err);
    if (!gif) return "";
    // Graphic control extensions belong to GIF89a, so the version is set before the screen
    // descriptor writes the header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = mapOf(g.global);
    bool ok = EGifPutScreenDesc(gif, g.w, g.h, 8, g.background, global) == GIF_OK;
    for (const Img& im : g.images) {
        if (!ok) break;
        // With disposal -1 the whole extension is left out, so the image's delay and transparent
        // index are not written either.
        if (im.disposal >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = im.disposal;
            gcb.DelayTime = im.delay;
            gcb.TransparentColor = im.transparent;
            GifByteType ext[4];
            size_t n = EGifGCBToExtension(&gcb, ext);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)n, ext) == GIF_OK;
        }
        ColorMapObject* local = mapOf(im.local);
        ok = ok && EGifPutImageDesc(gif, im.left, im.top, im.w, im.h, im.interlace, local) == GIF_OK;
        if (local) GifFreeMapObject(local);
        // First row and step of the four interlace passes. With 11 rows the order is 0 8, 4, 2 6
        // 10, 1 3 5 7 9.
        static const int kOffset[4] = {0, 4, 2, 1}, kJump[4] = {8, 8, 4, 2};
        std::vector<GifPixelType> row((size_t)im.w);
        auto put = [&](int y) {
            for (int x = 0; x < im.w; ++x) row[x] = im.idx[(size_t)y * im.w + x];
            ok = ok && EGifPutLine(gif, row.data(), im.w) == GIF_OK;
        };
        if (im.interlace) {
            for (int p = 0; p < 4; ++p)
                for (int y = kOffset[p]; y < im.h; y += kJump[p]) put(y);
        } else {
            for (int y = 0; y < im.h; ++y) put(y);
        }
    }
    // Closing writes the trailer byte ';', so the trailer can only be taken off after this.
    EGifCloseFile(gif, &err);
    if (global) GifFreeMapObject(global);
    if (!ok) return "";
    if (!g.trailer && !out.empty() && out.back() == ';') out.pop_back();
    return out;
}

}  // namespace giftest
