// MyScale9Sprite and MyScale3Sprite: images cut into nine slices (corners, edges, centre) or
// three (left-middle-right, or top-middle-bottom), shown at any size with corners and ends at
// their pixel size.
//
//   MyScale9Sprite* p = MyScale9Sprite::createWithPlist("ui/frame.plist");   // frames frameC.png .. frameBR.png
//   p->setContentSize(Size(200, 80));                                         // laid out at the next visit
//   MyScale9Sprite* t = MyScale9Sprite::createWithRepeatFile("ui/btn.png");  // files ui/btnC.png .. ui/btnBR.png
//   MyScale3Sprite* bar = MyScale3Sprite::createWithPlist("ui/bar.plist", true);
//   p->setGrey(true); p->setLight(12); p->setCapInsets(Rect(4, 4, 8, 8));
//
// Two layouts:
//   stretched (sheet and rectangle builds): the slices are ScaleSpriteUnits in one
//     ScaleSpriteBatchNode (one draw call); the middle slices are scaled; positions are whole
//     numbers so edges meet on pixel boundaries.
//   tiled (repeat-file build): the slices are direct children; the middle ones are power-of-two
//     textures with repeat wrapping whose texture rectangle grows with the free space.
// Layout is lazy: content-size changes mark it dirty, the next visit lays it out once.
// Cap insets that do not fit inside the image are refused with a log line (the pieces stay as
// they were). Grey and light live on the batch node (stretched) or on each piece (tiled).
//
// Limits: main thread only; a build runs once on a fresh sprite. Dependencies: ShaderSprite.h,
// engine sprite-frame cache and texture cache.
#pragma once
#include <string>
#include <vector>

#include "2d/Node.h"
#include "nodes/ShaderSprite.h"

// What both scale sprites share: the build state, the rectangle build and the forwarding.
class ScaleSpriteBase : public engine::Node {
public:
    ~ScaleSpriteBase() override;

    virtual void setGrey(bool on);
    virtual bool isGrey() const;
    virtual void setLight(int level);
    virtual const engine::Size& getOriginalSize() const { return m_originalSize; }
    virtual const engine::Size& getPreferredSize() const { return m_preferredSize; }
    virtual void setPreferredSize(const engine::Size& s);
    virtual const engine::Rect& getCapInsets() const { return m_capInsets; }
    virtual void setCapInsets(const engine::Rect& r);
    virtual float getInsetLeft() const { return m_insetLeft; }
    virtual void setInsetLeft(float v) {
        m_insetLeft = v;
        updateCapInset();
    }
    virtual float getInsetTop() const { return m_insetTop; }
    virtual void setInsetTop(float v) {
        m_insetTop = v;
        updateCapInset();
    }
    virtual float getInsetRight() const { return m_insetRight; }
    virtual void setInsetRight(float v) {
        m_insetRight = v;
        updateCapInset();
    }
    virtual float getInsetBottom() const { return m_insetBottom; }
    virtual void setInsetBottom(float v) {
        m_insetBottom = v;
        updateCapInset();
    }

    // Rectangle build: slices of rect (zero: the whole texture) of the batch node's texture.
    // False (pieces unchanged) for a null batch or a centre rectangle outside rect.
    bool updateWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                             const engine::Rect& capInsets);

    void setContentSize(const engine::Size& s) override;
    void visit(engine::Renderer* r, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void setGlobalZOrder(float z) override;
    void setColor(const engine::Color3B& c) override;
    void updateDisplayedColor(const engine::Color3B& parentColor) override;
    void setOpacity(uint8_t o) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setOpacityModifyRGB(bool on) override;
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }

    bool isTiled() const { return m_tiled; }
    bool isLayoutDirty() const { return m_layoutDirty; }
    ScaleSpriteBatchNode* getPieceBatch() const { return m_pieceBatch; }
    const engine::Rect& getCentreRect() const { return m_centreRect; }
    const engine::Rect& getSourceRect() const { return m_sourceRect; }
    // The sprite's own part nodes (the batch node, or the tiled pieces): not the script's children.
    bool isOwnPart(const engine::Node* n) const;
    // Children other than the own parts.
    std::vector<engine::Node*> getOtherChildren() const;
    // The pieces in field order (null where not built).
    virtual std::vector<ScaleSpriteUnit*> pieces() const = 0;
    void updatePositions();

protected:
    // Piece rectangles of the rectangle build, in image space, in piece-creation order with z.
    struct PieceSpec {
        ScaleSpriteUnit** slot;
        engine::Rect rect;
        int z;
    };
    virtual std::vector<PieceSpec> rectanglePieces(const engine::Rect& centre, const engine::Size& image) = 0;
    virtual engine::Rect defaultCentre(const engine::Size& image) const = 0;
    virtual void layoutStretched() = 0;
    virtual void layoutTiled() = 0;
    virtual void computeSizes() = 0;  // originalSize and centreRect from the pieces
    virtual const char* kindName() const = 0;
    void updateCapInset();
    void releasePieces();
    void retainPiece(ScaleSpriteUnit** slot, ScaleSpriteUnit* p);
    // The sheet build's batch node (texture of the list file's name, nearest sampling, retained).
    bool beginSheetBuild(std::string& path, size_t capacity, std::string& baseName);
    void finishBuild();
    // One piece of a build from named images: the name's suffix, the slot, the z order, and for
    // the file build whether it is a tiled middle piece. In piece-creation order.
    struct PieceFile {
        const char* suffix;
        ScaleSpriteUnit** slot;
        int z;
        bool repeat;
    };
    virtual std::vector<PieceFile> pieceFiles() = 0;
    // What both kinds' builds share. initPieces: the rectangle build (or none, for a null batch)
    // and the node's settings; buildFromSheet: the frames <list name><suffix> of the list file's
    // sheet in one batch node; buildFromFiles: the files <base><suffix> as direct children, tiled.
    // The two builds log the piece they lack and return false.
    bool initPieces(ScaleSpriteBatchNode* batch, const engine::Rect& rect, bool rotated, const engine::Rect& capInsets);
    bool buildFromSheet(const std::string& listPath);
    bool buildFromFiles(const std::string& base);
    template <class F>
    void forward(F f) const;
    template <class F>
    void forShaders(F f);

    bool m_piecesBuilt = false;
    engine::Rect m_sourceRect;
    bool m_sourceRotated = false;
    engine::Rect m_centreRect;  // x = left column width, y = top row height
    bool m_layoutDirty = false;
    ScaleSpriteBatchNode* m_pieceBatch = nullptr;  // retained
    bool m_tiled = false;
    bool m_opacityModifyRGB = false;
    engine::Size m_originalSize, m_preferredSize;
    engine::Rect m_capInsets;
    float m_insetLeft = 0, m_insetTop = 0, m_insetRight = 0, m_insetBottom = 0;
};

class MyScale9Sprite : public ScaleSpriteBase {
public:
    static MyScale9Sprite* create();
    static MyScale9Sprite* createWithPlist(const std::string& path);
    static MyScale9Sprite* createWithRepeatFile(const std::string& path);
    static MyScale9Sprite* createWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                               const engine::Rect& capInsets);
    ~MyScale9Sprite() override;

    bool init() override;
    virtual bool initWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                   const engine::Rect& capInsets);
    virtual bool initWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect,
                                   const engine::Rect& capInsets) {
        return initWithBatchNode(batch, rect, false, capInsets);
    }
    bool initWithPlist(const std::string& path);
    bool initWithRepeatFile(const std::string& path);
    MyScale9Sprite* resizableSpriteWithCapInsets(const engine::Rect& capInsets) const;

    std::vector<ScaleSpriteUnit*> pieces() const override {
        return {m_topLeft, m_top, m_topRight, m_left, m_centre, m_right, m_bottomLeft, m_bottom, m_bottomRight};
    }
    // The base name the repeat-file build uses for path ("ui/btn" for "ui/btnTL.png").
    static std::string repeatBaseName(const std::string& path);

protected:
    std::vector<PieceSpec> rectanglePieces(const engine::Rect& c, const engine::Size& image) override;
    std::vector<PieceFile> pieceFiles() override;
    engine::Rect defaultCentre(const engine::Size& s) const override {
        return {s.width / 3, s.height / 3, s.width / 3, s.height / 3};
    }
    void layoutStretched() override;
    void layoutTiled() override;
    void computeSizes() override;
    const char* kindName() const override { return "MyScale9Sprite"; }

    ScaleSpriteUnit *m_topLeft = nullptr, *m_top = nullptr, *m_topRight = nullptr;
    ScaleSpriteUnit *m_left = nullptr, *m_centre = nullptr, *m_right = nullptr;
    ScaleSpriteUnit *m_bottomLeft = nullptr, *m_bottom = nullptr, *m_bottomRight = nullptr;
};

class MyScale3Sprite : public ScaleSpriteBase {
public:
    static MyScale3Sprite* create();
    static MyScale3Sprite* createWithPlist(const std::string& path, bool horizontal);
    static MyScale3Sprite* createWithRepeatFile(const std::string& path, bool horizontal);
    static MyScale3Sprite* createWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                               const engine::Rect& capInsets, bool horizontal);
    ~MyScale3Sprite() override;

    bool init() override;
    virtual bool initWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                   const engine::Rect& capInsets, bool horizontal);
    virtual bool initWithBatchNode(ScaleSpriteBatchNode* batch, const engine::Rect& rect, const engine::Rect& capInsets,
                                   bool horizontal) {
        return initWithBatchNode(batch, rect, false, capInsets, horizontal);
    }
    virtual bool initWithPlist(const std::string& path, bool horizontal);
    bool initWithRepeatFile(const std::string& path, bool horizontal);
    MyScale3Sprite* resizableSpriteWithCapInsets(const engine::Rect& capInsets) const;
    bool isHorizontal() const { return m_horizontal; }

    std::vector<ScaleSpriteUnit*> pieces() const override { return {m_first, m_middle, m_last}; }
    static std::string repeatBaseName(const std::string& path, bool horizontal);

protected:
    std::vector<PieceSpec> rectanglePieces(const engine::Rect& c, const engine::Size& image) override;
    std::vector<PieceFile> pieceFiles() override;
    engine::Rect defaultCentre(const engine::Size& s) const override {
        return m_horizontal ? engine::Rect(s.width / 3, 0, s.width / 3, s.height)
                            : engine::Rect(0, s.height / 3, s.width, s.height / 3);
    }
    void layoutStretched() override;
    void layoutTiled() override;
    void computeSizes() override;
    const char* kindName() const override { return "MyScale3Sprite"; }

    bool m_horizontal = true;
    ScaleSpriteUnit *m_first = nullptr, *m_middle = nullptr, *m_last = nullptr;
};
