// Label: FreeType text (the face cache, layout, raster, compose), bitmap fonts and char maps.
//
// [SECTION] helpers: UTF-8, font files
// [SECTION] creation
// [SECTION] settings
// [SECTION] FreeType text
// [SECTION] bitmap fonts and char maps
// [SECTION] colour and drawing
// [SECTION] .fnt files
#include "2d/Label.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "2d/Plist.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

// A FreeType face and the file bytes it reads from for its whole life.
struct FontFace {
    FT_Face face = nullptr;
    Data data;
    unsigned long lastUse = 0;
    // The body runs before the members are destroyed, so the face is closed while data, which
    // FreeType reads in place, still exists. A face that failed to open is null and is skipped.
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers: UTF-8, font files
// ---------------------------------------------------------------------------------------------
std::u32string utf8ToUtf32(const std::string& s) {
    std::u32string out;
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        int k = 1;
        for (; k <= extra; ++k) {
            // A byte belongs to the sequence when its top bits are 10, and gives six bits. C3 A9
            // is cp = 3, then (3 << 6) | 0x29 = 0xE9. A sequence cut short by the end of the
            // string or by another byte leaves k at the first byte that does not fit, where
            // decoding starts again.
            if (i + k >= n || ((unsigned char)s[i + k] & 0xC0) != 0x80) break;
            cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
        }
        if (k <= extra) {  // cut short: one replacement for the whole broken sequence
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

namespace {
constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int kMaxFontPixels = 512;

float csf() { return Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f; }

std::string dirOf(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? "" : p.substr(0, s + 1);
}

FT_Library library() {
    static FT_Library lib = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&lib) != 0) {
            log("Label: FreeType init failed");
            lib = nullptr;
        }
    }
    return lib;
}

// Faces by path. A label holds its face while it uses the font; of the faces no label holds, the
// cache keeps the kIdleFaces used last open (reopening means reading the file again) and closes
// the rest, so a process that shows many fonts over time does not keep them all.
constexpr size_t kIdleFaces = 8;
std::map<std::string, std::shared_ptr<FontFace>>& faceCache() {
    static std::map<std::string, std::shared_ptr<FontFace>> faces;
    return faces;
}

void closeIdleFaces() {
    auto& faces = faceCache();
    std::vector<std::map<std::string, std::shared_ptr<FontFace>>::iterator> idle;
    // A use count of 1 means that only the cache holds the face, since each label using it has a
    // share of its own.
    for (auto it = faces.begin(); it != faces.end(); ++it)
        if (it->second.use_count() == 1) idle.push_back(it);
    if (idle.size() <= kIdleFaces) return;
    std::sort(idle.begin(), idle.end(),
              [](const auto& a, const auto& b) { return a->second->lastUse < b->second->lastUse; });
    // Oldest use first, so the loop closes the front of the list: with 10 idle faces it erases
    // entries 0 and 1. Erasing from a std::map leaves the other stored iterators valid.
    for (size_t i = 0; i + kIdleFaces < idle.size(); ++i) faces.erase(idle[i]);
}

std::shared_ptr<FontFace> faceFor(const std::string& path) {
    static unsigned long uses = 0;
    auto& faces = faceCache();
    auto it = faces.find(path);
    if (it != faces.end()) {
        it->second->lastUse = ++uses;
        return it->second;
    }
    FT_Library lib = library();
    if (!lib) return nullptr;
    auto f = std::make_shared<FontFace>();
    f->data = FileUtils::getInstance()->getDataFromFile(path);
    // Index 0 takes the first face of a collection file. After a failure the face is set back to
    // null so that ~FontFace() does not close it. Failures are not cached, so the next call reads
    // the file again.
    if (f->data.empty() || FT_New_Memory_Face(lib, f->data.data(), (FT_Long)f->data.size(), 0, &f->face) != 0) {
        f->face = nullptr;
        log("Label: cannot open font %s", path.c_str());
        return nullptr;
    }
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    f->lastUse = ++uses;
    faces[path] = f;
    // f still holds a share here, so the new face does not count as idle and cannot be closed
    // before the caller gets it.
    closeIdleFaces();
    return f;
}

bool isFontFile(const std::string& n) {
    std::string l = n;
    for (auto& c : l) c = (char)std::tolower((unsigned char)c);
    auto ends = [&](const char* e) {
        size_t k = std::strlen(e);
        return l.size() > k && l.compare(l.size() - k, k, e) == 0;
    };
    return ends(".ttf") || ends(".ttc") || ends(".otf");
}

// A system font name: a font file when it names one, else the CJK-capable default.
std::string systemFontPath(const std::string& name) {
    if (isFontFile(name) && FileUtils::getInstance()->isFileExist(name))
        return FileUtils::getInstance()->fullPathForFilename(name);
    // Family names ("Arial", "HKYuanMini") map to the default: it has the Chinese glyphs.
    return kDefaultFont;
}

bool isCJK(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F);
}

// Greedy wrapping: a line breaks at its last space, or between CJK characters, or (a single word
// longer than the line) before the glyph that overflows; with anyChar, always before the glyph
// that overflows.
std::vector<std::u32string> wrapLines(const std::u32string& text, float maxWidth,
                                      const std::function<float(char32_t)>& advance, bool anyChar = false) {
    std::vector<std::u32string> lines;
    std::u32string cur;
    float w = 0;
    // Index in cur of the last character a line may break at, npos when there is none; it has to
    // be reset or recomputed whenever cur changes other than by appending.
    size_t lastBreak = std::u32string::npos;
    for (char32_t c : text) {
        if (c == U'\n') {
            lines.push_back(cur);
            cur.clear();
            w = 0;
            lastBreak = std::u32string::npos;
            continue;
        }
        float a = advance(c);
        // A width of 0 or less turns wrapping off. The check for an empty line lets a glyph wider
        // than the whole line stand alone on its line instead of producing empty lines.
        if (maxWidth > 0 && w + a > maxWidth && !cur.empty()) {
            // A space that overflows ends the line and is dropped, so the next line does not start
            // with it.
            if (c == U' ') {
                lines.push_back(cur);
                cur.clear();
                w = 0;
                lastBreak = std::u32string::npos;
                continue;
            }
            if (!anyChar && lastBreak != std::u32string::npos && !isCJK(c)) {
                std::u32string rest = cur.substr(lastBreak + 1);
                cur.erase(lastBreak);
                while (!cur.empty() && cur.back() == U' ') cur.pop_back();
                lines.push_back(cur);
                cur = rest;
            } else {
                lines.push_back(cur);
                cur.clear();
            }
            // cur may now hold text carried over from the line just ended, so its width and break
            // position are taken afresh before c is added.
            w = 0;
            for (char32_t r : cur) w += advance(r);
            lastBreak = std::u32string::npos;
            for (size_t i = 0; i < cur.size(); ++i)
                if (cur[i] == U' ' || isCJK(cur[i])) lastBreak = i;
        }
        cur.push_back(c);
        w += a;
        if (c == U' ' || isCJK(c)) lastBreak = cur.size() - 1;
    }
    // The last line is added even when empty, so the result has at least one line, and a text
    // ending in a newline gets an empty final one.
    lines.push_back(cur);
    return lines;
}

// left is the distance from the pen to the first column and top the distance from the baseline up
// to the first row; alpha holds w * h bytes, top row first.
struct GlyphBitmap {
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> alpha;
};

// Coverage 0-255 of every pixel, whatever mode FreeType returned: 1, 2, 4 or 8 bits of grey (an
// embedded strike may hold any of them), LCD subpixels (three a pixel, across or down: averaged)
// or BGRA (its alpha). Rows run top to bottom whatever the sign of the pitch. Only the part that
// lands on a cw x ch canvas with the pen at (penX, baseline) is copied: a damaged font's glyphs
// can be many times the canvas.
void copyBitmap(const FT_Bitmap& b, int left, int top, GlyphBitmap& out, int penX, int baseline, int cw, int ch) {
    int w = (int)b.width, h = (int)b.rows;
    if (b.pixel_mode == FT_PIXEL_MODE_LCD) w /= 3;
    if (b.pixel_mode == FT_PIXEL_MODE_LCD_V) h /= 3;
    if (!b.buffer) w = h = 0;
    // Glyph pixel (x, y) lands on canvas pixel (penX + left + x, baseline - top + y).
    const int x0 = std::max(0, -(penX + left)), x1 = std::min(w, cw - (penX + left));
    const int y0 = std::max(0, top - baseline), y1 = std::min(h, ch - baseline + top);
    // The offsets move with the cut, so blit() puts the kept part where the whole glyph would have
    // had it.
    out.left = left + x0;
    out.top = top - y0;
    out.w = std::max(0, x1 - x0);
    out.h = std::max(0, y1 - y0);
    out.alpha.assign((size_t)out.w * out.h, 0);
    const int stride = b.pitch < 0 ? -b.pitch : b.pitch;
    // With a negative pitch the top row is last in memory: of 4 rows, y = 0 reads memory row 3.
    // b.rows is used instead of h because for vertical LCD y counts subpixel rows, three to a
    // pixel.
    auto row = [&](int y) { return b.buffer + (size_t)(b.pitch < 0 ? (int)b.rows - 1 - y : y) * stride; };
    auto packed = [](const uint8_t* r, int x, int bits) {
        // The first pixel of a byte sits in its highest bits. For 2-bit pixels and x = 1 the shift
        // is 8 - 2 * 2 = 4, which picks bits 5 and 4. The callers scale the result to 0-255 with
        // 255, 85 (255 / 3) or 17 (255 / 15).
        int perByte = 8 / bits, shift = 8 - bits * (x % perByte + 1);
        return (r[x / perByte] >> shift) & ((1 << bits) - 1);
    };
    for (int oy = 0; oy < out.h; ++oy)
        for (int ox = 0; ox < out.w; ++ox) {
            const int x = x0 + ox, y = y0 + oy;
            int v = 0;
            switch (b.pixel_mode) {
                case FT_PIXEL_MODE_MONO:
                    v = packed(row(y), x, 1) * 255;
                    break;
                case FT_PIXEL_MODE_GRAY2:
                    v = packed(row(y), x, 2) * 85;
                    break;
                case FT_PIXEL_MODE_GRAY4:
                    v = packed(row(y), x, 4) * 17;
                    break;
                case FT_PIXEL_MODE_GRAY:
                    // Grey with fewer than 256 levels is stretched: value 8 with num_grays 17
                    // gives 8 * 255 / 16 = 127. With any other level count the byte is taken as it
                    // is.
                    v = b.num_grays > 1 && b.num_grays < 256 ? std::min(255, row(y)[x] * 255 / (b.num_grays - 1))
                                                             : row(y)[x];
                    break;
                case FT_PIXEL_MODE_LCD:
                    v = (row(y)[3 * x] + row(y)[3 * x + 1] + row(y)[3 * x + 2]) / 3;
                    break;
                case FT_PIXEL_MODE_LCD_V:
                    v = (row(3 * y)[x] + row(3 * y + 1)[x] + row(3 * y + 2)[x]) / 3;
                    break;
                case FT_PIXEL_MODE_BGRA:
                    v = row(y)[4 * x + 3];
                    break;
                default:  // a mode this code does not know draws nothing
                    break;
            }
            out.alpha[(size_t)oy * out.w + ox] = (uint8_t)v;
        }
}

void blit(std::vector<float>& canvas, int cw, int ch, const GlyphBitmap& g, int penX, int baseline) {
    for (int y = 0; y < g.h; ++y) {
        int cy = baseline - g.top + y;
        if (cy < 0 || cy >= ch) continue;
        for (int x = 0; x < g.w; ++x) {
            int cx = penX + g.left + x;
            if (cx < 0 || cx >= cw) continue;
            float a = g.alpha[(size_t)y * g.w + x] / 255.f;
            float& d = canvas[(size_t)cy * cw + cx];
            // The larger coverage wins; adding would push overlapping glyphs above 1.
            d = std::max(d, a);
        }
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] creation
// ---------------------------------------------------------------------------------------------
size_t Label::getOpenFontFaceCount() { return faceCache().size(); }

Label* Label::create() {
    auto* l = new Label();
    l->init();
    l->autorelease();
    return l;
}

// The FreeType creators: layout settings first, so that the font's first rendering uses them.
Label* Label::createWithFont(const std::string& text, const std::string& font, float fontSize, const Size& dim,
                             TextHAlignment h, TextVAlignment v, FontSetter setFont) {
    auto* l = new Label();
    l->m_hAlign = h;
    l->m_vAlign = v;
    l->m_width = dim.width;
    l->m_height = dim.height;
    l->m_text = text;
    if (!(l->*setFont)(font, fontSize)) {
        // The label is deleted directly: nobody else holds it, and it is not in the autorelease
        // pool yet.
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize, const Size& dim,
                                   TextHAlignment h, TextVAlignment v) {
    return createWithFont(text, font, fontSize, dim, h, v, &Label::setSystemFont);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize, const Size& dim,
                            TextHAlignment h, TextVAlignment v) {
    return createWithFont(text, fontFile, fontSize, dim, h, v, &Label::setTTFConfig);
}

Label* Label::createWithBMFont(const std::string& fnt, const std::string& text, TextHAlignment h, int maxLineWidth) {
    auto* l = new Label();
    l->m_hAlign = h;
    l->m_width = (float)maxLineWidth;
    l->m_text = text;
    if (!l->setBMFontFilePath(fnt)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

Label* Label::createWithCharMap(const std::string& file, int w, int h, int start) {
    auto* l = new Label();
    if (!l->setCharMap(file, w, h, start)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool Label::readCharMapConfig(const PlistValue& root, float contentScale, CharMapConfig& out) {
    out = CharMapConfig();
    // Anything but a dictionary with a texture name is refused. Missing numbers read as 0, so a
    // file without item sizes passes here and is turned down by setCharMap().
    const PlistValue* tex = root.isDict() ? root.find("textureFilename") : nullptr;
    if (!tex) return false;
    out.texture = tex->asString();
    auto num = [&](const char* k) {
        const PlistValue* v = root.find(k);
        return v ? v->asInt() : 0;
    };
    // Pixels to points; a file's sizes are outside input, so the quotient is clamped to an int.
    auto points = [&](int px) {
        // A scale of 0 or less leaves the pixel value as it is. 64 px at scale 2 gives 32 points;
        // fractions are cut, so 33 px gives 16. A tiny scale can push the quotient past the int
        // range, where the cast would be undefined.
        double p = contentScale > 0 ? px / static_cast<double>(contentScale) : px;
        return p >= 2147483647.0 ? 2147483647 : p <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(p);
    };
    out.itemWidth = points(num("itemWidth"));
    out.itemHeight = points(num("itemHeight"));
    out.firstChar = num("firstChar");
    return true;
}

Label* Label::createWithCharMap(const std::string& plistFile) {
    PlistValue root;
    CharMapConfig cfg;
    if (!Plist::parseFile(plistFile, root) || !readCharMapConfig(root, csf(), cfg)) {
        log("Label: cannot load char map %s", plistFile.c_str());
        return nullptr;
    }
    std::string full = FileUtils::getInstance()->fullPathForFilename(plistFile);
    return createWithCharMap(dirOf(full.empty() ? plistFile : full) + cfg.texture, cfg.itemWidth, cfg.itemHeight,
                             cfg.firstChar);
}

Label::Label() {
    m_anchorPoint = Vec2(0.5f, 0.5f);
    m_anchorPointInPoints = Vec2();
}

Label::~Label() {
    safeRelease(m_texture);
    if (m_face) {
        // The share has to be given up first: closeIdleFaces() counts owners, and would still see
        // this face as in use.
        m_face.reset();
        closeIdleFaces();  // this face may be one idle face too many now
    }
}

void Label::setTexture(Texture2D* t) {
    if (t == m_texture) return;
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

bool Label::setTTFConfig(const std::string& fontFile, float fontSize) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(fontFile);
    std::shared_ptr<FontFace> face = full.empty() ? nullptr : faceFor(full);
    // Nothing in the label has changed up to here, so a font that cannot be loaded leaves the old
    // text and font in place. True means that the font was found, not that a texture was made: the
    // result of the rendering is not returned.
    if (!face) {
        log("Label: cannot load font %s", fontFile.c_str());
        return false;
    }
    m_type = LabelType::TTF;
    m_face = std::move(face);
    m_fontName = fontFile;
    m_fontFile = full;
    m_fontSize = fontSize > 0 ? fontSize : 12;
    m_dirty = true;
    updateContent();
    return true;
}

bool Label::setSystemFont(const std::string& font, float fontSize) {
    // The path falls back to the default font, so an unknown name is no error here; the call fails
    // only when the chosen file cannot be opened.
    std::string path = systemFontPath(font);
    std::shared_ptr<FontFace> face = faceFor(path);
    if (!face) return false;
    m_type = LabelType::SYSTEM_FONT;
    m_face = std::move(face);
    m_fontName = font;
    m_fontFile = path;
    m_fontSize = fontSize > 0 ? fontSize : 12;
    m_dirty = true;
    updateContent();
    return true;
}

bool Label::setBMFontFilePath(const std::string& fnt) {
    BMFontConfig* cfg = BMFontConfig::get(fnt);
    if (!cfg) return false;
    Texture2D* t = TextureCache::getInstance()->addImage(cfg->atlasName);
    if (!t) {
        log("Label: cannot load the page of %s", fnt.c_str());
        return false;
    }
    if (t->getTextureKind() == 0) t->setTextureKind(4);
    m_type = LabelType::BMFONT;
    m_bmConfig = cfg;
    m_fontName = fnt;
    setTexture(t);
    // The blend function and the tinting in updateColor() have to agree with how the page stores
    // its colours: with premultiplied texels, opacity must scale the colour channels too.
    m_blendFunc = t->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    m_opacityModifyRGB = t->hasPremultipliedAlpha();
    m_dirty = true;
    updateContent();
    return true;
}

bool Label::setCharMap(const std::string& file, int w, int h, int start) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) {
        log("Label: cannot load char map %s", file.c_str());
        return false;
    }
    return setCharMap(t, w, h, start);
}

bool Label::setCharMap(Texture2D* t, int w, int h, int start) {
    // Sizes above zero are a precondition of layoutCharMap(), which divides by the item width; a
    // refused call changes nothing.
    if (!t || w <= 0 || h <= 0) return false;
    m_type = LabelType::CHARMAP;
    setTexture(t);
    m_itemWidth = w;
    m_itemHeight = h;
    m_startChar = start;
    m_blendFunc = t->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    m_opacityModifyRGB = t->hasPremultipliedAlpha();
    m_dirty = true;
    updateContent();
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] settings
// ---------------------------------------------------------------------------------------------
void Label::setString(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    m_dirty = true;
    updateContent();
}

int Label::getStringLength() const { return (int)utf8ToUtf32(m_text).size(); }

void Label::setFontSize(float s) {
    if (s <= 0) return;
    m_fontSize = s;
    m_dirty = true;
    updateContent();
}

void Label::setDimensions(float w, float h) {
    m_width = std::max(0.f, w);
    m_height = std::max(0.f, h);
    m_dirty = true;
    updateContent();
}

void Label::enableOutline(const Color4B& color, int size) {
    m_outlineColor = color;
    m_outlineSize = size > 0 ? size : 0;
    m_dirty = true;
    updateContent();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int blur) {
    m_shadow = true;
    m_shadowColor = color;
    m_shadowOffset = offset;
    // shadowOf() makes one pass per step of blur, and each pass spreads the shape by one pixel, so
    // the limit of 8 bounds both the work and the padding.
    m_shadowBlur = std::min(8, std::max(0, blur));
    m_dirty = true;
    updateContent();
}

void Label::disableEffect() {
    m_shadow = false;
    m_outlineSize = 0;
    m_dirty = true;
    updateContent();
}

void Label::updateContent() {
    if (!m_dirty) return;
    // Cleared before the work, so a layout that fails is not tried again on every frame, only
    // after the next change.
    m_dirty = false;
    switch (m_type) {
        case LabelType::TTF:
        case LabelType::SYSTEM_FONT:
            renderTTF();
            break;
        case LabelType::BMFONT:
            layoutBMFont();
            break;
        case LabelType::CHARMAP:
            layoutCharMap();
            break;
        default:
            break;
    }
    // The layouts fill their quads with white; this puts the node's colour and opacity into them.
    updateColor();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] FreeType text
// ---------------------------------------------------------------------------------------------
// The text is laid out (lines, widths, the canvas and where each line sits), rastered into
// coverage planes (fill and outline ring) and composed into one premultiplied texture.
struct TextLayout {
    FT_Face face = nullptr;
    float scale = 1;
    int outline = 0, ascender = 0, lineH = 0;
    int cw = 0, ch = 0, top = 0, padL = 0, padR = 0, shadowX = 0, shadowY = 0;
    std::vector<std::u32string> lines;
    std::vector<float> widths;
    std::map<char32_t, float> advances;
    // Whole pixels from the 26.6 value, so 640 becomes 10. A character that fails to load gets 0.
    // Results are kept for one layout only, since they hold for a single pixel size; wrapping,
    // measuring and drawing thus use equal widths.
    float advance(char32_t c) {
        auto it = advances.find(c);
        if (it != advances.end()) return it->second;
        float a = 0;
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) a = (float)(face->glyph->advance.x >> 6);
        advances[c] = a;
        return a;
    }
};

struct TextRaster {
    std::vector<float> fill, ring;  // coverage 0-1 a canvas pixel, rows from the top
};

namespace {
// The shape moved by (dx, dy) and softened by a few box-blur passes.
std::vector<float> shadowOf(const std::vector<float>& shape, int cw, int ch, int dx, int dy, int blur) {
    std::vector<float> shadow(shape.size(), 0.f);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sx < cw && sy >= 0 && sy < ch) shadow[(size_t)y * cw + x] = shape[(size_t)sy * cw + sx];
        }
    for (int pass = 0; pass < blur && pass < 8; ++pass) {  // small box blur
        // Each pass reads from a copy, or pixels already averaged would feed into their
        // neighbours. A single pixel of 1 becomes a 3 x 3 block of 1/9. The outermost rows and
        // columns are left as they are, because some of their neighbours would lie outside the
        // canvas.
        std::vector<float> t = shadow;
        for (int y = 1; y < ch - 1; ++y)
            for (int x = 1; x < cw - 1; ++x) {
                float s = 0;
                for (int ky = -1; ky <= 1; ++ky)
                    for (int kx = -1; kx <= 1; ++kx) s += t[(size_t)(y + ky) * cw + x + kx];
                shadow[(size_t)y * cw + x] = s / 9;
            }
    }
    return shadow;
}

// acc = c * a over acc (premultiplied).
void layer(float* acc, const Color4B& c, float a) {
    // The old content keeps the share 1 - ca. Opaque white at a = 0.5 over opaque black gives 0.5
    // in each colour and 0.5 + 1 * 0.5 = 1 in alpha.
    float ca = a * c.a / 255.f;
    acc[0] = c.r / 255.f * ca + acc[0] * (1 - ca);
    acc[1] = c.g / 255.f * ca + acc[1] * (1 - ca);
    acc[2] = c.b / 255.f * ca + acc[2] * (1 - ca);
    acc[3] = ca + acc[3] * (1 - ca);
}

// One glyph's bitmap into a plane (the outline ring when a stroker is given).
void rasterGlyph(FT_Glyph glyph, FT_Stroker stroker, std::vector<float>& plane, int cw, int ch, int x, int baseline) {
    FT_Glyph g = glyph;
    // The work is done on a copy, because rasterTTF() may use the same glyph twice and stroking
    // replaces and frees the glyph passed in. The 0 selects the outer border. If copying or
    // stroking fails, the glyph is left out and the caller's own is not freed.
    if (stroker && (FT_Glyph_Copy(glyph, &g) != 0 || FT_Glyph_StrokeBorder(&g, stroker, 0, 1) != 0)) {
        if (g != glyph) FT_Done_Glyph(g);
        return;
    }
    if (!stroker && FT_Glyph_Copy(glyph, &g) != 0) return;
    // On success g is replaced by the bitmap glyph and the outline is freed; on failure g is
    // unchanged. Either way one glyph is left to free below.
    if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
        GlyphBitmap gb;
        copyBitmap(bg->bitmap, bg->left, bg->top, gb, x, baseline, cw, ch);
        blit(plane, cw, ch, gb, x, baseline);
    }
    FT_Done_Glyph(g);
}
}  // namespace

bool Label::renderTTF() {
    m_quads.clear();
    TextLayout layout;
    bool ok = false;
    // false means there is nothing to raster, which for an empty text is a success; ok carries
    // that difference. The quads are already cleared, so nothing old is drawn.
    if (!layoutTTF(layout, ok)) return ok;
    TextRaster raster;
    rasterTTF(layout, raster);
    return composeTTF(layout, raster);
}

bool Label::layoutTTF(TextLayout& l, bool& ok) {
    ok = false;
    if (!m_face) return false;
    l.face = m_face->face;
    l.scale = csf();
    // Script-given sizes are bounded: a glyph of 10,000 pixels would need 100 MB.
    const int px = std::min(kMaxFontPixels, std::max(1, (int)std::lround(m_fontSize * l.scale)));
    // The face is shared by all labels using the file, and each sets its own size on it, so the
    // size must be set again for every layout before a glyph is measured or loaded.
    if (FT_Set_Pixel_Sizes(l.face, 0, (FT_UInt)px) != 0) return false;
    l.outline = std::min(64, (int)std::lround(m_outlineSize * l.scale));
    l.lineH = (int)((l.face->size->metrics.height >> 6) + m_lineSpacing * l.scale);
    l.ascender = (int)(l.face->size->metrics.ascender >> 6);
    std::u32string text = utf8ToUtf32(m_text);
    // The outline sticks out on both sides of a line, so its width is taken off twice; 0 tells
    // wrapLines() not to wrap.
    float maxW = m_width > 0 && m_wrapEnabled ? m_width * l.scale - 2 * l.outline : 0;
    l.lines = wrapLines(
        text, maxW, [&](char32_t c) { return l.advance(c); }, m_lineBreakWithoutSpace);
    float widest = 0;
    for (auto& line : l.lines) {
        float w = 0;
        for (char32_t c : line) w += l.advance(c);
        l.widths.push_back(w);
        widest = std::max(widest, w);
    }
    l.shadowX = m_shadow ? (int)std::lround(clampf(m_shadowOffset.width, -256, 256) * l.scale) : 0;
    l.shadowY = m_shadow ? (int)std::lround(clampf(-m_shadowOffset.height, -256, 256) * l.scale) : 0;  // y down
    // The padding makes room for what extends past the glyphs on each side. With outline 2,
    // shadowX 3 and blur 1, padL is 2 + 0 + 1 = 3 and padR is 2 + 3 + 1 = 6.
    l.padL = l.outline + std::max(0, -l.shadowX) + m_shadowBlur;
    l.padR = l.outline + std::max(0, l.shadowX) + m_shadowBlur;
    int padT = l.outline + std::max(0, -l.shadowY) + m_shadowBlur;
    int padB = l.outline + std::max(0, l.shadowY) + m_shadowBlur;
    int textH = l.lineH * (int)l.lines.size();
    // A fixed width is the canvas width, padding included; otherwise the canvas grows around the
    // widest line.
    l.cw = m_width > 0 ? (int)std::ceil(m_width * l.scale) : (int)std::ceil(widest) + l.padL + l.padR;
    l.ch = m_height > 0 ? (int)std::ceil(m_height * l.scale) : textH + padT + padB;
    // An empty text, or a canvas side outside 1 to 8192 pixels, drops the texture and keeps only
    // the set dimensions as content size. Only the empty text counts as success.
    if (text.empty() || l.cw <= 0 || l.ch <= 0 || l.cw > 8192 || l.ch > 8192) {
        setTexture(nullptr);
        Node::setContentSize(Size(m_width, m_height));
        ok = text.empty();
        return false;
    }
    l.top = padT;
    // Only a fixed height leaves room to align in. With ch = 100 and textH = 40, centred text
    // starts at row 30, and bottom text with padB = 6 at row 54.
    if (m_height > 0) {
        if (m_vAlign == TextVAlignment::CENTER) l.top = (l.ch - textH) / 2;
        else if (m_vAlign == TextVAlignment::BOTTOM) l.top = l.ch - textH - padB;
    }
    return true;
}

void Label::rasterTTF(TextLayout& l, TextRaster& r) const {
    r.fill.assign((size_t)l.cw * l.ch, 0.f);
    // The size of ring depends on the outline alone, so composeTTF() can read it even when no
    // stroker could be made; it then holds zeros.
    r.ring.assign(l.outline > 0 ? (size_t)l.cw * l.ch : 0, 0.f);
    FT_Stroker stroker = nullptr;
    if (l.outline > 0 && FT_Stroker_New(library(), &stroker) == 0)
        FT_Stroker_Set(stroker, l.outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    for (size_t li = 0; li < l.lines.size(); ++li) {
        float x;
        int inner = l.cw - l.padL - l.padR;
        if (m_hAlign == TextHAlignment::CENTER) x = l.padL + (inner - l.widths[li]) / 2;
        else if (m_hAlign == TextHAlignment::RIGHT) x = l.padL + inner - l.widths[li];
        else x = (float)l.padL;
        // Canvas rows run downwards: with top 4, ascender 20 and lineH 24 the baselines are at
        // rows 24, 48, 72.
        int baseline = l.top + l.ascender + (int)li * l.lineH;
        for (char32_t c : l.lines[li]) {
            FT_Glyph glyph;
            // FT_Get_Glyph() takes the glyph out of the face's slot, which the next load
            // overwrites, so it has to be freed here.
            if (FT_Load_Char(l.face, c, FT_LOAD_DEFAULT) == 0 && FT_Get_Glyph(l.face->glyph, &glyph) == 0) {
                if (stroker) rasterGlyph(glyph, stroker, r.ring, l.cw, l.ch, (int)x, baseline);
                rasterGlyph(glyph, nullptr, r.fill, l.cw, l.ch, (int)x, baseline);
                FT_Done_Glyph(glyph);
            }
            x += l.advance(c);
        }
    }
    if (stroker) FT_Stroker_Done(stroker);
}

bool Label::composeTTF(const TextLayout& l, const TextRaster& r) {
    const int cw = l.cw, ch = l.ch;
    // Shadow under outline under fill.
    std::vector<float> shadow;
    if (m_shadow) {
        // The shadow is cast by fill and outline together, so an outlined text throws the wider
        // shape.
        std::vector<float> shape = r.fill;
        if (l.outline > 0)
            for (size_t i = 0; i < shape.size(); ++i) shape[i] = std::max(shape[i], r.ring[i]);
        shadow = shadowOf(shape, cw, ch, l.shadowX, l.shadowY, m_shadowBlur);
    }
    std::vector<unsigned char> rgba((size_t)cw * ch * 4);
    for (size_t i = 0; i < (size_t)cw * ch; ++i) {
        float acc[4] = {0, 0, 0, 0};
        if (m_shadow) layer(acc, m_shadowColor, shadow[i]);
        if (l.outline > 0) layer(acc, m_outlineColor, r.ring[i]);
        layer(acc, m_textColor, r.fill[i]);
        for (int k = 0; k < 4; ++k) rgba[i * 4 + k] = (unsigned char)std::lround(clampf(acc[k], 0, 1) * 255);
    }
    auto* t = new Texture2D();
    t->setTextureKind(m_type == LabelType::TTF ? 3 : 2);
    if (!t->initWithData(rgba.data(), rgba.size(), Texture2D::PixelFormat::RGBA8888, cw, ch, Size((float)cw, (float)ch),
                         Texture2D::PixelFormat::RGBA8888)) {
        delete t;
        setTexture(nullptr);
        return false;
    }
    t->setPremultipliedAlpha(true);
    setTexture(t);
    // setTexture() has taken its own reference, so the one from new is dropped and the label is
    // left as the owner.
    t->release();
    m_blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Size cs((float)cw / l.scale, (float)ch / l.scale);
    Node::setContentSize(cs);
    V3F_C4B_T2F_Quad q;
    // Row 0 of the canvas is the top of the text and has v = 0, while y grows upwards in the node,
    // so the bottom corners get v = 1.
    q.bl = {Vec3(0, 0, 0), Color4B::WHITE, Tex2F(0, 1)};
    q.br = {Vec3(cs.width, 0, 0), Color4B::WHITE, Tex2F(1, 1)};
    q.tl = {Vec3(0, cs.height, 0), Color4B::WHITE, Tex2F(0, 0)};
    q.tr = {Vec3(cs.width, cs.height, 0), Color4B::WHITE, Tex2F(1, 0)};
    m_quads.push_back(q);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] bitmap fonts and char maps
// ---------------------------------------------------------------------------------------------
bool Label::layoutBMFont() {
    m_quads.clear();
    if (!m_bmConfig || !m_texture) return false;
    const BMFontConfig& cfg = *m_bmConfig;
    // The layout works in font pixels; positions and the content size are divided by s to give
    // points.
    const float s = csf();
    std::u32string text = utf8ToUtf32(m_text);
    auto adv = [&](char32_t c) -> float {
        auto it = cfg.glyphs.find((uint32_t)c);
        return it == cfg.glyphs.end() ? 0.f : (float)it->second.xadvance;
    };
    std::vector<std::u32string> lines = wrapLines(text, m_wrapEnabled ? m_width * s : 0, adv, m_lineBreakWithoutSpace);
    float widest = 0;
    std::vector<float> widths;
    for (auto& l : lines) {
        float w = 0;
        char32_t prev = 0;
        for (char32_t c : l) {
            // The pair's key holds the previous character in the high 32 bits and this one in the
            // low 32, as BMFontConfig::parse() stores it; A then V is (65 << 32) | 86. prev is 0
            // at the start of a line.
            auto k = cfg.kerning.find(((uint64_t)prev << 32) | (uint32_t)c);
            if (k != cfg.kerning.end()) w += k->second;
            w += adv(c);
            prev = c;
        }
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    float totalW = m_width > 0 ? m_width * s : widest;
    float totalH = (float)cfg.lineHeight * lines.size();
    float tw = (float)m_texture->getPixelsWide(), th = (float)m_texture->getPixelsHigh();
    Color4B white = Color4B::WHITE;
    for (size_t li = 0; li < lines.size(); ++li) {
        float x = 0;
        if (m_hAlign == TextHAlignment::CENTER) x = (totalW - widths[li]) / 2;
        else if (m_hAlign == TextHAlignment::RIGHT) x = totalW - widths[li];
        // y grows upwards, so the first line hangs from the full height: with lineHeight 30 and
        // two lines the tops are 60 and 30.
        float lineTop = totalH - (float)li * cfg.lineHeight;
        char32_t prev = 0;
        for (char32_t c : lines[li]) {
            auto it = cfg.glyphs.find((uint32_t)c);
            if (it == cfg.glyphs.end()) continue;
            const auto& g = it->second;
            auto k = cfg.kerning.find(((uint64_t)prev << 32) | (uint32_t)c);
            if (k != cfg.kerning.end()) x += k->second;
            // Only page 0 is loaded as the texture, so glyphs of other pages are not drawn. They
            // and glyphs without an area, such as a space, still move x on.
            if (g.w > 0 && g.h > 0 && g.page == 0) {
                float x0 = (x + g.xoffset) / s, y1 = (lineTop - g.yoffset) / s;
                float x1 = x0 + g.w / s, y0 = y1 - g.h / s;
                float u0 = g.x / tw, u1 = (g.x + g.w) / tw, v0 = g.y / th, v1 = (g.y + g.h) / th;
                V3F_C4B_T2F_Quad q;
                q.bl = {Vec3(x0, y0, 0), white, Tex2F(u0, v1)};
                q.br = {Vec3(x1, y0, 0), white, Tex2F(u1, v1)};
                q.tl = {Vec3(x0, y1, 0), white, Tex2F(u0, v0)};
                q.tr = {Vec3(x1, y1, 0), white, Tex2F(u1, v0)};
                m_quads.push_back(q);
            }
            x += g.xadvance;
            prev = c;
        }
    }
    Node::setContentSize(Size(totalW / s, totalH / s));
    return true;
}

bool Label::layoutCharMap() {
    m_quads.clear();
    if (!m_texture) return false;
    std::u32string text = utf8ToUtf32(m_text);
    const float s = csf();
    // Item sizes are in points, the texture in pixels. A 256-pixel texture with 32-pixel cells has
    // 8 columns; with m_startChar 48, the character 9 (code 57) has idx 9 and lies in column 1,
    // row 1.
    float iw = m_itemWidth * s, ih = m_itemHeight * s;
    float tw = (float)m_texture->getPixelsWide(), th = (float)m_texture->getPixelsHigh();
    int cols = std::max(1, (int)(tw / iw));
    Color4B white = Color4B::WHITE;
    for (size_t i = 0; i < text.size(); ++i) {
        long idx = (long)text[i] - m_startChar;
        // A character without a cell leaves its place blank: x0 comes from i, and the content size
        // counts it too.
        if (idx < 0) continue;
        float col = (float)(idx % cols), row = (float)(idx / cols);
        if ((row + 1) * ih > th + 0.5f) continue;  // outside the map
        float u0 = col * iw / tw, u1 = (col + 1) * iw / tw, v0 = row * ih / th, v1 = (row + 1) * ih / th;
        float x0 = (float)i * m_itemWidth, x1 = x0 + m_itemWidth;
        V3F_C4B_T2F_Quad q;
        q.bl = {Vec3(x0, 0, 0), white, Tex2F(u0, v1)};
        q.br = {Vec3(x1, 0, 0), white, Tex2F(u1, v1)};
        q.tl = {Vec3(x0, (float)m_itemHeight, 0), white, Tex2F(u0, v0)};
        q.tr = {Vec3(x1, (float)m_itemHeight, 0), white, Tex2F(u1, v0)};
        m_quads.push_back(q);
    }
    Node::setContentSize(Size((float)text.size() * m_itemWidth, (float)m_itemHeight));
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] colour and drawing
// ---------------------------------------------------------------------------------------------
void Label::updateColor() {
    Color4B c(m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity);
    if (m_opacityModifyRGB) {
        // With a displayed colour of 200 and opacity 128 this gives 200 * 128 / 255 = 100, cut to
        // a whole number.
        c.r = (uint8_t)(c.r * m_displayedOpacity / 255);
        c.g = (uint8_t)(c.g * m_displayedOpacity / 255);
        c.b = (uint8_t)(c.b * m_displayedOpacity / 255);
    }
    for (auto& q : m_quads) q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = c;
}

void Label::updateDisplayedColor(const Color3B& p) {
    Node::updateDisplayedColor(p);
    updateColor();
}
void Label::updateDisplayedOpacity(uint8_t p) {
    Node::updateDisplayedOpacity(p);
    updateColor();
}
void Label::setColor(const Color3B& c) {
    Node::setColor(c);
    updateColor();
}
void Label::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    updateColor();
}

Rect Label::getBoundingBox() const {
    // The box depends on the content size, which a pending layout may still change.
    const_cast<Label*>(this)->updateContent();
    return Node::getBoundingBox();
}

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    updateContent();
    Node::visit(renderer, parentTransform, parentFlags);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || m_quads.empty() || !m_texture || !m_texture->getName()) return;
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    QuadCommand* cmd = renderer->commandFor(&m_quadCommand, this);
    cmd->init(m_globalZOrder, m_texture->getName(), p, m_blendFunc, m_quads.data(), (int)m_quads.size(), transform,
              flags);
    renderer->addCommand(cmd);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] .fnt files
// ---------------------------------------------------------------------------------------------
namespace {
std::map<std::string, std::unique_ptr<BMFontConfig>>& bmCache() {
    static std::map<std::string, std::unique_ptr<BMFontConfig>> c;
    return c;
}

bool intField(const std::string& line, const char* key, int& out) {
    // The leading space makes only whole keys match: x= is not found inside max=. The line gets
    // one space in front so that a key at its start matches too, and the - 1 below takes that
    // space out of the position. For id=7, p is 0 and the value starts at 0 + 4 - 1 = 3.
    std::string k = std::string(" ") + key + "=";
    size_t p = (" " + line).find(k);
    if (p == std::string::npos) return false;
    const char* s = line.c_str() + p + k.size() - 1;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // No digits, or a value beyond a million either way, counts as missing, and out keeps its
    // default. The limit also catches strtol() overflow, and keeps later sums of two fields within
    // an int.
    if (end == s || v < -1000000 || v > 1000000) return false;
    out = (int)v;
    return true;
}

bool strField(const std::string& line, const char* key, std::string& out) {
    std::string k = std::string(" ") + key + "=";
    size_t p = (" " + line).find(k);
    if (p == std::string::npos) return false;
    size_t s = p + k.size() - 1;
    // A quoted value may contain spaces; a quote that is never closed makes the field missing. An
    // unquoted value ends at the first blank.
    if (s < line.size() && line[s] == '"') {
        size_t e = line.find('"', s + 1);
        if (e == std::string::npos) return false;
        out = line.substr(s + 1, e - s - 1);
    } else {
        size_t e = line.find_first_of(" \t\r", s);
        out = line.substr(s, e == std::string::npos ? std::string::npos : e - s);
    }
    return true;
}
}  // namespace

bool BMFontConfig::parse(const std::string& text, BMFontConfig& out) {
    out = BMFontConfig();
    bool haveCommon = false, havePage = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        std::string line = text.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? text.size() : e + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The space after the word matters: it keeps chars lines from being taken for char lines.
        // Lines of other kinds are passed over.
        if (line.compare(0, 7, "common ") == 0) {
            if (!intField(line, "lineHeight", out.lineHeight) || out.lineHeight <= 0) return false;
            intField(line, "base", out.base);
            intField(line, "scaleW", out.scaleW);
            intField(line, "scaleH", out.scaleH);
            haveCommon = true;
        } else if (line.compare(0, 5, "page ") == 0) {
            int id = 0;
            intField(line, "id", id);
            std::string file;
            if (!strField(line, "file", file) || file.empty()) return false;
            if (id == 0) out.atlasName = file;
            havePage = true;
        } else if (line.compare(0, 5, "char ") == 0) {
            int id = -1;
            Glyph g;
            if (!intField(line, "id", id) || id < 0) return false;
            // Position and size are required, and a bad one rejects the whole file; the offsets,
            // advance and page keep the Glyph defaults when absent. A repeated id overwrites the
            // earlier glyph.
            if (!intField(line, "x", g.x) || !intField(line, "y", g.y) || !intField(line, "width", g.w) ||
                !intField(line, "height", g.h))
                return false;
            intField(line, "xoffset", g.xoffset);
            intField(line, "yoffset", g.yoffset);
            intField(line, "xadvance", g.xadvance);
            intField(line, "page", g.page);
            if (g.w < 0 || g.h < 0 || g.x < 0 || g.y < 0) return false;
            out.glyphs[(uint32_t)id] = g;
        } else if (line.compare(0, 8, "kerning ") == 0) {
            int a = 0, b = 0, amount = 0;
            if (intField(line, "first", a) && intField(line, "second", b) && intField(line, "amount", amount) &&
                a >= 0 && b >= 0)
                out.kerning[((uint64_t)(uint32_t)a << 32) | (uint32_t)b] = amount;
        }
    }
    // The atlas name comes from page 0 alone, so a file that lists only other pages fails here.
    return haveCommon && havePage && !out.atlasName.empty();
}

BMFontConfig* BMFontConfig::get(const std::string& fntFile) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(fntFile);
    if (full.empty()) full = fntFile;
    auto it = bmCache().find(full);
    if (it != bmCache().end()) return it->second.get();
    std::string text = FileUtils::getInstance()->getStringFromFile(full);
    auto cfg = std::make_unique<BMFontConfig>();
    // Nothing is cached on failure, so the next call reads the file again; the half-filled config
    // is freed on return.
    if (text.empty() || !parse(text, *cfg)) {
        log("Label: cannot parse bitmap font %s", fntFile.c_str());
        return nullptr;
    }
    // The page name is relative to the .fnt file's folder and gets that folder in front before the
    // entry is stored, so it is extended only once.
    cfg->atlasName = dirOf(full) + cfg->atlasName;
    // Taken before the move, which leaves cfg empty. The cache owns the config and callers get a
    // plain pointer.
    BMFontConfig* raw = cfg.get();
    bmCache()[full] = std::move(cfg);
    return raw;
}

void BMFontConfig::purgeCache() { bmCache().clear(); }

}  // namespace engine
