// StatsDisplay: the director's statistics overlay (frame rate, draw calls, vertices) in the bottom-left corner,
// drawn with a small built-in 5x7 pixel font so that it needs no font file; the interface and its contracts:
// StatsDisplay.h.
#include "renderer/StatsDisplay.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/RenderCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace engine {

namespace {
// 5x7 glyphs, one byte per row (low 5 bits, bit 4 = left column).
const char kChars[] = "0123456789.:FPSDRAWVET /";
// Row order matches kChars: a character's position there is its first index here and also its cell
// number in the font texture. A new character therefore needs an entry at the same place in both
// arrays.
const uint8_t kGlyphs[][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10},
};
// The subtraction drops the string's terminating zero, leaving 24 characters.
constexpr int kCount = sizeof(kChars) - 1;
// A cell is one pixel wider and taller than its 5x7 glyph, so a blank column and row separate
// neighbours.
constexpr int kCellW = 6, kCellH = 8;

Texture2D* s_font = nullptr;
// The quads and the command are static because draw() hands the renderer a pointer to s_cmd, which
// is set up with a pointer into s_quads; locals would be gone once draw() returned.
std::vector<V3F_C4B_T2F_Quad> s_quads;
QuadCommand s_cmd;

// Returns the shared font texture, filling it when its GL name is 0, which is the case on first
// use and after reset(). If the upload fails the name stays 0 and the next call tries again.
Texture2D* font() {
    if (s_font && s_font->getName()) return s_font;
    if (!s_font) {
        s_font = new Texture2D();
        // Texture2D::rebuild() tries this function first, so the font skips its kept pixels there
        // and waits for font() to refill it.
        s_font->setRebuildFunction([](Texture2D*) { return false; });  // made again on use
    }
    int w = kCount * kCellW, h = kCellH;
    std::vector<unsigned char> px((size_t)w * h * 4, 0);
    for (int c = 0; c < kCount; ++c)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (kGlyphs[c][row] & (0x10 >> col)) {
                    // The atlas is one row of cells, 144 pixels wide. For '1' (c = 1), row 2, col
                    // 3, the pixel is 2 * 144 + 6 + 3 = 297, at byte 1188.
                    unsigned char* p = &px[((size_t)row * w + c * kCellW + col) * 4];
                    // Equal colour and alpha make this valid premultiplied white, as the blend
                    // function in draw() expects.
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
    s_font->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, w, h, Size((float)w, (float)h),
                         Texture2D::PixelFormat::RGBA8888);
    // Nearest sampling keeps the pixels sharp when draw() doubles their size.
    s_font->setAliasTexParameters();
    return s_font;
}
}  // namespace

void StatsDisplay::reset() {
    if (s_font) s_font->releaseGLTexture();
}

void StatsDisplay::draw(float fps, int drawCalls, int vertices) {
    char lines[3][48];
    std::snprintf(lines[0], sizeof lines[0], "FPS: %.1f", fps);
    std::snprintf(lines[1], sizeof lines[1], "DRAWS: %d", drawCalls);
    std::snprintf(lines[2], sizeof lines[2], "VERTS: %d", vertices);
    Texture2D* t = font();
    if (!t->getName()) return;
    s_quads.clear();
    const float scale = 2;
    Vec2 origin = Director::getInstance()->getVisibleOrigin();
    float tw = (float)t->getPixelsWide(), th = (float)t->getPixelsHigh();
    for (int l = 0; l < 3; ++l) {
        float y = origin.y + (2 - l) * (kCellH + 1) * scale + 2;
        float x = origin.x + 2;
        // The pen moves in the loop header, so a skipped character still leaves a gap of one cell.
        for (const char* c = lines[l]; *c; ++c, x += kCellW * scale) {
            const char* at = std::strchr(kChars, *c);
            // A character outside kChars, such as a minus sign, is left blank.
            if (!at || *c == ' ') continue;
            int idx = (int)(at - kChars);
            // Only the 5x7 part of the cell is sampled: '1' spans u 6/144 to 11/144 and v 0 to
            // 7/8. The top vertices take v0 because the glyph's top row was uploaded first.
            float u0 = idx * kCellW / tw, u1 = (idx * kCellW + 5) / tw, v0 = 0, v1 = 7 / th;
            V3F_C4B_T2F_Quad q;
            Color4B col(255, 255, 255, 255);
            q.tl = {Vec3(x, y + 7 * scale, 0), col, Tex2F(u0, v0)};
            q.tr = {Vec3(x + 5 * scale, y + 7 * scale, 0), col, Tex2F(u1, v0)};
            q.bl = {Vec3(x, y, 0), col, Tex2F(u0, v1)};
            q.br = {Vec3(x + 5 * scale, y, 0), col, Tex2F(u1, v1)};
            s_quads.push_back(q);
        }
    }
    if (s_quads.empty()) return;
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    // The data pointer is taken after the last push_back, since growth may move the quads.
    s_cmd.init(0, t->getName(), p, BlendFunc::ALPHA_PREMULTIPLIED, s_quads.data(), (int)s_quads.size(), Mat4::IDENTITY,
               0);
    Renderer::getInstance()->addCommand(&s_cmd);
}

}  // namespace engine
