// Label: text nodes.
//   TTF / system font: FreeType renders the whole text into one texture (outline, shadow and text
//     colour baked in); dimensions, alignment and wrapping (at spaces, or between any two CJK
//     characters). A system font name that is not a font file falls back to WenQuanYi Micro Hei
//     so that Chinese text always renders. Glyphs come from outlines or embedded bitmap strikes
//     (1, 2, 4 or 8 bits a pixel). Labels share faces through a cache: a face stays open while a
//     label uses it, and of the faces none uses the eight used last stay open.
//   BMFont (.fnt, text format): one quad per glyph from the font's page texture.
//   Char map / atlas: fixed-size cells of an image, starting at a given character.
//
//   Label* l = Label::createWithSystemFont("你好 world", "Arial", 24);
//   Label* t = Label::createWithTTF("Score", "fonts/game.ttf", 18, Size(200, 0), TextHAlignment::CENTER);
//   t->enableOutline(Color4B(0, 0, 180, 255), 3); t->enableShadow(Color4B::BLACK, Size(2, -2));
//   Label* b = Label::createWithBMFont("fonts/num.fnt", "1234");
//   Label* c = Label::createWithCharMap("fonts/digits.png", 16, 24, '0');
// Creation fails (null + log line) when the font or image cannot be loaded or parsed.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;
struct BMFontConfig;
struct FontFace;
struct TextLayout;
struct TextRaster;
struct PlistValue;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
public:
    enum class LabelType { TTF, SYSTEM_FONT, BMFONT, CHARMAP, STRING_TEXTURE };

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO, TextHAlignment h = TextHAlignment::LEFT,
                                       TextVAlignment v = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment h = TextHAlignment::LEFT,
                                TextVAlignment v = TextVAlignment::TOP);
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment h = TextHAlignment::LEFT, int maxLineWidth = 0);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    static Label* createWithCharMap(const std::string& plistFile);  // "textureFilename", "itemWidth", ...
    // What a char-map plist says: the texture's name (relative to the plist's folder) and the item
    // size in points at the given content scale. False without a "textureFilename".
    struct CharMapConfig {
        std::string texture;
        int itemWidth = 0, itemHeight = 0, firstChar = 0;
    };
    static bool readCharMapConfig(const PlistValue& root, float contentScale, CharMapConfig& out);
    Label();
    ~Label() override;

    bool setTTFConfig(const std::string& fontFile, float fontSize);
    bool setSystemFont(const std::string& font, float fontSize);
    bool setBMFontFilePath(const std::string& fntFile);
    bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return m_text; }
    int getStringLength() const;
    LabelType getLabelType() const { return m_type; }
    const std::string& getFontName() const { return m_fontName; }
    float getFontSize() const { return m_fontSize; }
    void setFontSize(float s);

    void setDimensions(float w, float h);
    Size getDimensions() const { return Size(m_width, m_height); }
    void setWidth(float w) { setDimensions(w, m_height); }
    void setMaxLineWidth(float w) { setDimensions(w, m_height); }
    void setAlignment(TextHAlignment h) {
        m_hAlign = h;
        m_dirty = true;
        updateContent();
    }
    void setAlignment(TextHAlignment h, TextVAlignment v) {
        m_hAlign = h;
        m_vAlign = v;
        m_dirty = true;
        updateContent();
    }
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h); }
    void setVerticalAlignment(TextVAlignment v) {
        m_vAlign = v;
        m_dirty = true;
        updateContent();
    }
    TextHAlignment getHorizontalAlignment() const { return m_hAlign; }
    TextVAlignment getVerticalAlignment() const { return m_vAlign; }
    void setLineSpacing(float s) {
        m_lineSpacing = s;
        m_dirty = true;
        updateContent();
    }
    // Off: lines break only at line feeds, whatever the width. On by default.
    void enableWrap(bool on) {
        m_wrapEnabled = on;
        m_dirty = true;
        updateContent();
    }
    bool isWrapEnabled() const { return m_wrapEnabled; }
    // On: a long line breaks before the glyph that overflows, not at its last space.
    void setLineBreakWithoutSpace(bool on) {
        m_lineBreakWithoutSpace = on;
        m_dirty = true;
        updateContent();
    }
    bool isLineBreakWithoutSpace() const { return m_lineBreakWithoutSpace; }

    void setTextColor(const Color4B& c) {
        m_textColor = c;
        m_dirty = true;
        updateContent();
    }
    const Color4B& getTextColor() const { return m_textColor; }
    void enableOutline(const Color4B& color, int size = -1);
    void enableShadow(const Color4B& color = Color4B(0, 0, 0, 255), const Size& offset = Size(2, -2), int blur = 0);
    void disableEffect();
    void disableShadow() {
        m_shadow = false;
        m_dirty = true;
        updateContent();
    }
    bool isOutlineEnabled() const { return m_outlineSize > 0; }
    int getOutlineSize() const { return m_outlineSize; }

    void setBlendFunc(const BlendFunc& b) { m_blendFunc = b; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }
    Texture2D* getTexture() const { return m_texture; }
    void setOpacityModifyRGB(bool on) override {
        m_opacityModifyRGB = on;
        updateColor();
    }
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const Color3B& c) override;
    void setOpacity(uint8_t o) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateContent();  // lays the text out now (done before drawing when dirty)
    Rect getBoundingBox() const override;

    // Glyph quads (BMFont / char map) or the one text quad.
    size_t getQuadCount() const { return m_quads.size(); }
    // FreeType faces open now: the ones labels use, and at most eight that none uses (used last).
    static size_t getOpenFontFaceCount();

protected:
    using FontSetter = bool (Label::*)(const std::string& font, float fontSize);
    static Label* createWithFont(const std::string& text, const std::string& font, float fontSize, const Size& dim,
                                 TextHAlignment h, TextVAlignment v, FontSetter setFont);
    bool renderTTF();                           // layout, raster, compose:
    bool layoutTTF(TextLayout& out, bool& ok);  // false: nothing to raster (ok: that is success)
    void rasterTTF(TextLayout& layout, TextRaster& out) const;
    bool composeTTF(const TextLayout& layout, const TextRaster& raster);
    bool layoutBMFont();
    bool layoutCharMap();
    void updateColor();
    void setTexture(Texture2D* t);

    LabelType m_type = LabelType::SYSTEM_FONT;
    std::string m_text, m_fontName, m_fontFile;
    float m_fontSize = 12;
    float m_width = 0, m_height = 0, m_lineSpacing = 0;
    TextHAlignment m_hAlign = TextHAlignment::LEFT;
    TextVAlignment m_vAlign = TextVAlignment::TOP;
    Color4B m_textColor = Color4B::WHITE;
    Color4B m_outlineColor = Color4B::BLACK, m_shadowColor = Color4B::BLACK;
    int m_outlineSize = 0, m_shadowBlur = 0;
    bool m_shadow = false;
    Size m_shadowOffset;
    bool m_dirty = true;
    bool m_opacityModifyRGB = true;
    bool m_wrapEnabled = true, m_lineBreakWithoutSpace = false;

    Texture2D* m_texture = nullptr;  // retained
    BlendFunc m_blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    std::vector<V3F_C4B_T2F_Quad> m_quads;
    QuadCommand m_quadCommand;

    std::shared_ptr<FontFace> m_face;    // TTF / system font: held while in use, so the face cache keeps it
    BMFontConfig* m_bmConfig = nullptr;  // shared, owned by the config cache
    int m_itemWidth = 0, m_itemHeight = 0, m_startChar = 0;
};

// The parsed form of a .fnt file (text format).
struct BMFontConfig {
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0, xoffset = 0, yoffset = 0, xadvance = 0, page = 0;
    };
    int lineHeight = 0, base = 0, scaleW = 0, scaleH = 0;
    std::string atlasName;
    std::map<uint32_t, Glyph> glyphs;
    std::map<uint64_t, int> kerning;
    static BMFontConfig* get(const std::string& fntFile);  // cached; null + log line on failure
    static bool parse(const std::string& text, BMFontConfig& out);
    static void purgeCache();
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string utf8ToUtf32(const std::string& s);

}  // namespace engine
