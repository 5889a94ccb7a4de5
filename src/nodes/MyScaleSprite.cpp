// MyScale9Sprite, MyScale3Sprite: see MyScaleSprite.h.
//
// [SECTION] shared: forwarding, sizes, insets
// [SECTION] shared: the rectangle, sheet and file builds
// [SECTION] nine slices
// [SECTION] three slices
#include "nodes/MyScaleSprite.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "2d/SpriteFrameCache.h"
#include "base/Log.h"
#include "renderer/GLCommon.h"
#include "renderer/Texture2D.h"

using namespace engine;

namespace {

// Rounds toward zero, so the stretched layouts put the seams between pieces on whole units even
// when a scaled length has a fraction.
float trunc0(float v) { return std::trunc(v); }

// A tiled middle piece: power-of-two texture, linear filtering, repeat wrapping.
ScaleSpriteUnit* repeatPiece(const std::string& file) {
    // The texture has to be power-of-two because OpenGL ES 2 allows repeat wrapping on such
    // textures only. A failed load comes back as null, which buildFromFiles turns into a failed
    // build.
    ScaleSpriteUnit* u = ScaleSpriteUnit::createPOT(file);
    if (u && u->getTexture())
        u->getTexture()->setTexParameters(Texture2D::TexParams{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
    return u;
}

// The pointer is not checked, so callers test the piece first. The size read is the unscaled one,
// which is why the layouts can divide by it on each pass without scales piling up.
const Size& sizeOf(const ScaleSpriteUnit* p) { return p->getContentSize(); }

// A repeat-file build's base name: path up to the first piece suffix it holds, else up to ".png"
// (empty without one).
std::string nameBefore(const std::string& path, std::initializer_list<const char*> suffixes) {
    // The order of the list decides, not the position in the path. A suffix that ends another one
    // has to come after it: with "L.png" ahead of "TL.png", "ui/boxTL.png" would give "ui/boxT"
    // instead of "ui/box".
    for (const char* s : suffixes) {
        size_t at = path.find(s);
        if (at != std::string::npos) return path.substr(0, at);
    }
    // A path that names no piece still works as a base: "ui/box.png" gives "ui/box", from which
    // buildFromFiles makes "ui/boxC.png" and the others.
    size_t png = path.find(".png");
    return png == std::string::npos ? std::string() : path.substr(0, png);
}

// Bounding-box origin of a piece rectangle under the rotated sheet transform: translate by
// (rect height + rect x, rect y), then a quarter turn.
Vec2 rotatedOrigin(const Rect& piece, const Rect& region) {
    AffineTransform t =
        AffineTransform::rotation(1.5707964f)
            .concat(AffineTransform::translation(region.size.height + region.origin.x, region.origin.y));
    return t.apply(piece).origin;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] shared: forwarding, sizes, insets

ScaleSpriteBase::~ScaleSpriteBase() { safeRelease(m_pieceBatch); }

void ScaleSpriteBase::releasePieces() {
    for (ScaleSpriteUnit* p : pieces()) safeRelease(p);
}

// The new piece is retained before the old one is released, so storing the piece that is already
// in the slot cannot destroy it on the way.
void ScaleSpriteBase::retainPiece(ScaleSpriteUnit** slot, ScaleSpriteUnit* p) {
    safeRetain(p);
    safeRelease(*slot);
    *slot = p;
}

bool ScaleSpriteBase::isOwnPart(const Node* n) const {
    // Needed because a slot in pieces() may be null: without this test a null node would match an
    // empty slot and count as a part.
    if (!n) return false;
    if (n == m_pieceBatch) return true;
    for (ScaleSpriteUnit* p : pieces())
        if (p == n) return true;
    return false;
}

// A stretched sprite has only the batch node as its own direct child, while a tiled one has the
// pieces themselves; isOwnPart knows both, so what remains is what callers added. The pointers
// returned are not retained.
std::vector<Node*> ScaleSpriteBase::getOtherChildren() const {
    std::vector<Node*> out;
    for (Node* c : getChildren())
        if (!isOwnPart(c)) out.push_back(c);
    return out;
}

// Stretched: every current child of the batch node; tiled: each existing piece in field order.
template <class F>
void ScaleSpriteBase::forward(F f) const {
    if (!m_tiled) {
        if (!m_pieceBatch) return;
        // The list is copied, so the loop does not depend on the batch node's own container while
        // f runs on the children.
        std::vector<Node*> kids = m_pieceBatch->getChildren();
        for (Node* c : kids) f(c);
        return;
    }
    for (ScaleSpriteUnit* p : pieces())
        if (p) f(p);
}

// Like the colour and opacity setters below, this updates the node itself first and then hands the
// value to the pieces through forward, since in a stretched sprite they sit one level deeper,
// under the batch node.
void ScaleSpriteBase::setGlobalZOrder(float z) {
    Node::setGlobalZOrder(z);
    forward([z](Node* n) { n->setGlobalZOrder(z); });
}
void ScaleSpriteBase::setColor(const Color3B& c) {
    Node::setColor(c);
    forward([&c](Node* n) { n->setColor(c); });
}
void ScaleSpriteBase::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    forward([&parentColor](Node* n) { n->updateDisplayedColor(parentColor); });
}
void ScaleSpriteBase::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    forward([o](Node* n) { n->setOpacity(o); });
}
void ScaleSpriteBase::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    forward([parentOpacity](Node* n) { n->updateDisplayedOpacity(parentOpacity); });
}
void ScaleSpriteBase::setOpacityModifyRGB(bool on) {
    m_opacityModifyRGB = on;
    forward([on](Node* n) { n->setOpacityModifyRGB(on); });
}

// Grey and light live on the batch node when stretched, on each existing piece when tiled.
template <class F>
void ScaleSpriteBase::forShaders(F f) {
    if (!m_tiled) {
        if (m_pieceBatch) f(m_pieceBatch);
        return;
    }
    for (ScaleSpriteUnit* p : pieces())
        if (p) f(p);
}

// The lambda takes auto* because forShaders calls it with a batch node in one mode and with pieces
// in the other, which are different types.
void ScaleSpriteBase::setGrey(bool on) {
    forShaders([on](auto* s) { s->setGrey(on); });
}

void ScaleSpriteBase::setLight(int level) {
    forShaders([level](auto* s) { s->setLight(level); });
}

// The state is read back from a node, not kept in a field, so a sprite with nothing built answers
// false. The length of the piece list tells a nine-slice sprite from a three-slice one.
bool ScaleSpriteBase::isGrey() const {
    if (!m_tiled) return m_pieceBatch && m_pieceBatch->isGrey();
    std::vector<ScaleSpriteUnit*> ps = pieces();
    ScaleSpriteUnit* centre = ps.size() == 9 ? ps[4] : ps[1];
    return centre && centre->isGrey();
}

// Only marks the layout as stale; the pieces move at the next visit. Several size changes between
// two visits therefore cost one layout, and until then the pieces keep their old positions.
void ScaleSpriteBase::setContentSize(const Size& s) {
    Node::setContentSize(s);
    m_layoutDirty = true;
}

void ScaleSpriteBase::setPreferredSize(const Size& s) {
    setContentSize(s);
    m_preferredSize = s;
}

void ScaleSpriteBase::setCapInsets(const Rect& r) {
    // The rebuild sets the content size to that of the source region, so the current size is saved
    // here and put back afterwards.
    Size kept = m_contentSize;
    updateWithBatchNode(m_pieceBatch, m_sourceRect, m_sourceRotated, r);
    setContentSize(kept);
}

// Turns the four margins into a centre rectangle. For a 100 x 60 region with left 10, top 20,
// right 30 and bottom 5 the centre is (10, 20, 60, 35). Four zero margins are passed on as
// Rect::ZERO, which selects the default centre; the formula would instead make the whole region
// the centre and leave the borders empty.
void ScaleSpriteBase::updateCapInset() {
    if (m_insetLeft == 0 && m_insetTop == 0 && m_insetRight == 0 && m_insetBottom == 0) {
        setCapInsets(Rect::ZERO);
        return;
    }
    setCapInsets(Rect(m_insetLeft, m_insetTop, m_sourceRect.size.width - m_insetLeft - m_insetRight,
                      m_sourceRect.size.height - m_insetTop - m_insetBottom));
}

void ScaleSpriteBase::visit(Renderer* r, const Mat4& parentTransform, uint32_t parentFlags) {
    // The layout has to run before Node::visit, so that the children are drawn in this pass with
    // the positions and scales of the current size.
    if (m_layoutDirty) {
        updatePositions();
        m_layoutDirty = false;
    }
    Node::visit(r, parentTransform, parentFlags);
}

// The two layouts are not interchangeable: the stretched one places pieces by their lower left
// corner and scales them, the tiled one places them by their middle and enlarges the texture
// rectangle.
void ScaleSpriteBase::updatePositions() {
    if (m_tiled) layoutTiled();
    else layoutStretched();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] shared: the rectangle, sheet and file builds

bool ScaleSpriteBase::updateWithBatchNode(ScaleSpriteBatchNode* batch, const Rect& rectIn, bool rotated,
                                          const Rect& capInsets) {
    // Without a batch node nothing is built, and the pieces there are stay (a tiled sprite keeps
    // its own pieces when insets are set on it).
    if (!batch || !batch->getTexture()) return false;
    // A copy, because a zero rectangle is replaced by the whole texture, and because setCapInsets
    // passes m_sourceRect itself, which is assigned further down.
    Rect rect = rectIn;
    if (rect.equals(Rect::ZERO)) rect = Rect(Vec2::ZERO, batch->getTexture()->getContentSize());
    Rect centre = capInsets.equals(Rect::ZERO) ? defaultCentre(rect.size) : capInsets;
    // A centre that does not fit inside the region would give slices of negative size or reach
    // into the neighbouring frames of the sheet.
    if (centre.origin.x < 0 || centre.origin.y < 0 || centre.size.width < 0 || centre.size.height < 0 ||
        centre.getMaxX() > rect.size.width || centre.getMaxY() > rect.size.height) {
        // For example, a centre of (10, 10, 25, 10) in a 30 x 30 region ends at x = 35 and is
        // refused. Nothing has been changed at this point, so the sprite keeps its previous build.
        log("%s: cap insets (%g,%g,%g,%g) do not fit the image (%g x %g)", kindName(), centre.origin.x, centre.origin.y,
            centre.size.width, centre.size.height, rect.size.width, rect.size.height);
        return false;
    }

    // From here on the old build is taken down. Colour and opacity are saved first because the new
    // pieces do not carry the values set on the old ones.
    Color3B color = m_realColor;
    uint8_t opacity = m_realOpacity;
    // This takes off every child, those added by callers included. When the batch node is reused
    // it is detached as well; the reference in m_pieceBatch keeps it alive until it is added again
    // below.
    removeAllChildrenWithCleanup(true);
    releasePieces();
    if (batch != m_pieceBatch) {
        safeRetain(batch);
        safeRelease(m_pieceBatch);
        m_pieceBatch = batch;
    }
    m_pieceBatch->removeAllChildrenWithCleanup(true);
    // m_capInsets keeps what the caller passed, which may be zero, while m_centreRect holds the
    // centre actually used.
    m_capInsets = capInsets;
    m_sourceRotated = rotated;
    m_sourceRect = rect;
    m_originalSize = m_preferredSize = rect.size;
    m_centreRect = centre;

    Texture2D* tex = m_pieceBatch->getTexture();
    for (PieceSpec& ps : rectanglePieces(centre, rect.size)) {
        Rect r = ps.rect;
        // Piece rectangles are relative to the region, the texture needs sheet positions: in a
        // region at (200, 100) the piece at (10, 0) is cut from (210, 100). For a rotated region
        // only the origin is converted; the width and height stay unrotated, and the rotated flag
        // goes to the piece with them.
        if (!rotated) r.origin = r.origin + rect.origin;
        else r.origin = rotatedOrigin(ps.rect, rect);
        ScaleSpriteUnit* u = ScaleSpriteUnit::createWithTexture(tex, r, rotated);
        if (!u) continue;
        // layoutStretched gives lower left corners, so the anchor has to be there too.
        u->setAnchorPoint(Vec2::ZERO);
        retainPiece(ps.slot, u);
        m_pieceBatch->addChild(u, ps.z);
    }
    Node::setContentSize(rect.size);
    m_layoutDirty = true;
    addChild(m_pieceBatch);
    // Only a rebuild has earlier values to restore. This has to come after the pieces were added
    // to the batch node, since setOpacity and setColor reach them through its children.
    if (m_piecesBuilt) {
        setOpacity(opacity);
        setColor(color);
    }
    // Set only by a build that got this far. The batch node factories read it to tell a real build
    // from an init that succeeded without pieces.
    m_piecesBuilt = true;
    return true;
}

// Prepares a build from a frame list and the image of the same name beside it. path is changed in
// place: "ui\box.plist" becomes "ui/box.plist", the texture is "ui/box.png" and baseName is "box",
// so the frames looked up are "boxC.png" and so on.
bool ScaleSpriteBase::beginSheetBuild(std::string& path, size_t capacity, std::string& baseName) {
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        log("%s: sheet list %s has no extension", kindName(), path.c_str());
        return false;
    }
    ScaleSpriteBatchNode* b = ScaleSpriteBatchNode::create(path.substr(0, dot) + ".png", capacity);
    if (!b) return false;
    b->setAnchorPoint(Vec2::ZERO);
    safeRetain(b);
    safeRelease(m_pieceBatch);
    m_pieceBatch = b;
    b->getTexture()->setAliasTexParameters();
    // The frames must be in the cache before buildFromSheet asks for them by name.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path);
    size_t slash = path.rfind('/');
    baseName = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t bdot = baseName.rfind('.');
    if (bdot != std::string::npos) baseName = baseName.substr(0, bdot);
    return true;
}

// m_tiled must already be set when this is called. computeSizes runs first because the content
// size is taken from its result. Tiled pieces are children already, so only a stretched sprite
// still has to attach its batch node.
void ScaleSpriteBase::finishBuild() {
    computeSizes();
    Node::setContentSize(m_originalSize);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    m_layoutDirty = true;
    if (!m_tiled && m_pieceBatch) addChild(m_pieceBatch);
}

// Returns true even when there is no batch node or the build was refused, which lets init() make
// an empty sprite. Callers that need pieces check m_piecesBuilt as well.
bool ScaleSpriteBase::initPieces(ScaleSpriteBatchNode* batch, const Rect& rect, bool rotated, const Rect& capInsets) {
    m_tiled = false;
    if (batch) updateWithBatchNode(batch, rect, rotated, capInsets);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    m_layoutDirty = true;
    return true;
}

bool ScaleSpriteBase::buildFromSheet(const std::string& listPath) {
    std::vector<PieceFile> pieces = pieceFiles();
    std::string path = listPath, base;
    if (!beginSheetBuild(path, pieces.size(), base)) return false;
    for (const PieceFile& o : pieces) {
        ScaleSpriteUnit* u = ScaleSpriteUnit::createWithSpriteFrameName(base + o.suffix);
        // Each frame in the list is required; one that is missing fails the whole build.
        if (!u) {
            log("%s: %s lacks the frame %s%s", kindName(), path.c_str(), base.c_str(), o.suffix);
            return false;
        }
        u->setAnchorPoint(Vec2::ZERO);
        retainPiece(o.slot, u);
        m_pieceBatch->addChild(u, o.z);
    }
    m_tiled = false;
    finishBuild();
    return true;
}

bool ScaleSpriteBase::buildFromFiles(const std::string& base) {
    m_tiled = true;
    for (const PieceFile& o : pieceFiles()) {
        std::string file = base + o.suffix;
        // Repeated pieces need a file of their own: repeat wrapping works on a whole texture, so a
        // part of a sheet could not be tiled this way. No anchor is set here, unlike in the sheet
        // build, as layoutTiled works with the middle of each piece.
        ScaleSpriteUnit* u = o.repeat ? repeatPiece(file) : ScaleSpriteUnit::create(file);
        if (!u) {
            log("%s: cannot load the piece %s", kindName(), file.c_str());
            return false;
        }
        retainPiece(o.slot, u);
        addChild(u, o.z);
    }
    finishBuild();
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] nine slices

MyScale9Sprite* MyScale9Sprite::create() {
    return engine::makeAutoreleased<MyScale9Sprite>([](MyScale9Sprite* s) { return s->init(); });
}
MyScale9Sprite* MyScale9Sprite::createWithPlist(const std::string& p) {
    return engine::makeAutoreleased<MyScale9Sprite>([&](MyScale9Sprite* s) { return s->initWithPlist(p); });
}
MyScale9Sprite* MyScale9Sprite::createWithRepeatFile(const std::string& p) {
    return engine::makeAutoreleased<MyScale9Sprite>([&](MyScale9Sprite* s) { return s->initWithRepeatFile(p); });
}
// The extra test on m_piecesBuilt makes creation fail for a missing batch node or insets that do
// not fit, which initWithBatchNode alone reports as success.
MyScale9Sprite* MyScale9Sprite::createWithBatchNode(ScaleSpriteBatchNode* b, const Rect& r, bool rot, const Rect& c) {
    return engine::makeAutoreleased<MyScale9Sprite>(
        [&](MyScale9Sprite* s) { return s->initWithBatchNode(b, r, rot, c) && s->m_piecesBuilt; });
}

// Done here and not in the base destructor, because the piece fields belong to this class and no
// longer exist when the base destructor runs.
MyScale9Sprite::~MyScale9Sprite() { releasePieces(); }

bool MyScale9Sprite::init() { return initWithBatchNode(nullptr, Rect::ZERO, Rect::ZERO); }

bool MyScale9Sprite::initWithBatchNode(ScaleSpriteBatchNode* batch, const Rect& rect, bool rotated,
                                       const Rect& capInsets) {
    return initPieces(batch, rect, rotated, capInsets);
}

MyScale9Sprite* MyScale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const {
    return createWithBatchNode(m_pieceBatch, m_sourceRect, false, capInsets);
}

// Each entry holds the name suffix, the slot, the z order and whether the piece is tiled. Corners
// lie above edges and edges above the centre, so overlaps at the seams are covered by the corners.
// The sheet build ignores the tiling flag.
std::vector<ScaleSpriteBase::PieceFile> MyScale9Sprite::pieceFiles() {
    return {
        {"C.png", &m_centre, 0, true},     {"T.png", &m_top, 1, true},          {"B.png", &m_bottom, 1, true},
        {"L.png", &m_left, 1, true},       {"R.png", &m_right, 1, true},        {"TL.png", &m_topLeft, 2, false},
        {"TR.png", &m_topRight, 2, false}, {"BL.png", &m_bottomLeft, 2, false}, {"BR.png", &m_bottomRight, 2, false}};
}

bool MyScale9Sprite::initWithPlist(const std::string& path) { return buildFromSheet(path); }

// The corner suffixes stand first because "TL.png" also contains "L.png" and "BR.png" also
// contains "R.png"; see nameBefore.
std::string MyScale9Sprite::repeatBaseName(const std::string& path) {
    return nameBefore(path, {"TL.png", "TR.png", "BL.png", "BR.png", "C.png", "L.png", "R.png", "T.png", "B.png"});
}

bool MyScale9Sprite::initWithRepeatFile(const std::string& path) { return buildFromFiles(repeatBaseName(path)); }

// The natural size is the sum across the middle column and the middle row: a left edge 8 wide, a
// centre of 16 and a right edge of 8 give a width of 32. If one of the pieces tested here is
// absent, the sizes stay as they were.
void MyScale9Sprite::computeSizes() {
    if (!m_left || !m_centre || !m_right || !m_top || !m_bottom || !m_topLeft) return;
    m_originalSize = Size(sizeOf(m_left).width + sizeOf(m_centre).width + sizeOf(m_right).width,
                          sizeOf(m_top).height + sizeOf(m_centre).height + sizeOf(m_bottom).height);
    m_centreRect =
        Rect(sizeOf(m_topLeft).width, sizeOf(m_topLeft).height, sizeOf(m_centre).width, sizeOf(m_centre).height);
}

// Cuts the image along the four lines of the centre, with y counted down from the top. For a 30 x
// 40 image and the centre (10, 12, 8, 16), R and B are both 12, the top edge is (10, 0, 8, 12) and
// the bottom right corner is (18, 28, 12, 12). updateWithBatchNode has checked the centre by then,
// so no width or height is negative.
std::vector<ScaleSpriteBase::PieceSpec> MyScale9Sprite::rectanglePieces(const Rect& c, const Size& image) {
    float x = c.origin.x, y = c.origin.y, cw = c.size.width, ch = c.size.height;
    float R = image.width - (x + cw), B = image.height - (y + ch);
    return {
        {&m_centre, Rect(x, y, cw, ch), 0},
        {&m_top, Rect(x, 0, cw, y), 1},
        {&m_bottom, Rect(x, y + ch, cw, B), 1},
        {&m_left, Rect(0, y, x, ch), 1},
        {&m_right, Rect(x + cw, y, R, ch), 1},
        {&m_topLeft, Rect(0, 0, x, y), 2},
        {&m_topRight, Rect(x + cw, 0, R, y), 2},
        {&m_bottomLeft, Rect(0, y + ch, x, B), 2},
        {&m_bottomRight, Rect(x + cw, y + ch, R, B), 2},
    };
}

// Corners keep their size and the centre takes the rest, with y counted up from the bottom. At 100
// x 60 with 10 x 10 corners and a 20 x 20 centre the scales are 4 and 2, and the top right corner
// goes to (90, 50).
void MyScale9Sprite::layoutStretched() {
    if (!m_topLeft || !m_topRight || !m_bottomRight || !m_bottomLeft || !m_centre) return;
    float W = m_contentSize.width, H = m_contentSize.height;
    float sW = W - sizeOf(m_topLeft).width - sizeOf(m_topRight).width;
    float sH = H - sizeOf(m_topLeft).height - sizeOf(m_bottomRight).height;
    float hs = sW / sizeOf(m_centre).width, vs = sH / sizeOf(m_centre).height;
    m_centre->setScaleX(hs);
    m_centre->setScaleY(vs);
    // Rounding down makes pieces overlap slightly instead of leaving a gap: a centre scaled to
    // 80.5 counts as 80, so the right column starts half a unit before the centre ends and covers
    // it.
    float rw = trunc0(sizeOf(m_centre).width * hs), rh = trunc0(sizeOf(m_centre).height * vs);
    float lw = trunc0(sizeOf(m_bottomLeft).width), bh = trunc0(sizeOf(m_bottomLeft).height);
    m_bottomLeft->setPosition(0, 0);
    m_bottomRight->setPosition(lw + rw, 0);
    m_topLeft->setPosition(0, bh + rh);
    m_topRight->setPosition(lw + rw, bh + rh);
    // Edges are optional, unlike the corners and the centre. Each is scaled along its own length
    // only, so its thickness does not change.
    if (m_left) {
        m_left->setPosition(0, bh);
        m_left->setScaleY(vs);
    }
    if (m_right) {
        m_right->setPosition(lw + rw, bh);
        m_right->setScaleY(vs);
    }
    if (m_bottom) {
        m_bottom->setPosition(lw, 0);
        m_bottom->setScaleX(hs);
    }
    if (m_top) {
        m_top->setPosition(lw, bh + rh);
        m_top->setScaleX(hs);
    }
    m_centre->setPosition(lw, bh);
}

// Tiles by giving the edges and the centre a texture rectangle larger than their texture, which
// repeat wrapping fills: a space 80 wide shows a 16 wide texture five times. Positions are the
// middles of the pieces. At 100 x 60 with 10 x 10 corners the top right corner goes to (95, 55).
void MyScale9Sprite::layoutTiled() {
    if (!m_topLeft || !m_topRight || !m_bottomRight || !m_bottomLeft || !m_centre) return;
    float W = m_contentSize.width, H = m_contentSize.height;
    Size tl = sizeOf(m_topLeft), tr = sizeOf(m_topRight), bl = sizeOf(m_bottomLeft), br = sizeOf(m_bottomRight);
    // Below the combined size of the corners the space between them is held at zero, so a texture
    // rectangle never gets a negative size.
    float sW = std::max(0.0f, W - tl.width - tr.width);
    float sH = std::max(0.0f, H - tl.height - br.height);
    m_centre->setTextureRect(Rect(0, 0, sW, sH));
    // Only the length changes. The thickness is handed back as it was read, so repeated layouts
    // keep it.
    if (m_top) m_top->setTextureRect(Rect(0, 0, sW, sizeOf(m_top).height));
    if (m_bottom) m_bottom->setTextureRect(Rect(0, 0, sW, sizeOf(m_bottom).height));
    if (m_left) m_left->setTextureRect(Rect(0, 0, sizeOf(m_left).width, sH));
    if (m_right) m_right->setTextureRect(Rect(0, 0, sizeOf(m_right).width, sH));
    // A missing edge counts as having no thickness in the positions below.
    float topH = m_top ? sizeOf(m_top).height : 0, bottomH = m_bottom ? sizeOf(m_bottom).height : 0;
    float leftW = m_left ? sizeOf(m_left).width : 0, rightW = m_right ? sizeOf(m_right).width : 0;
    m_topLeft->setPosition(tl.width / 2, sH + tl.height / 2 + bl.height);
    m_topRight->setPosition(sW + tl.width + tr.width / 2, sH + tr.height / 2 + br.height);
    m_bottomLeft->setPosition(bl.width / 2, bl.height / 2);
    m_bottomRight->setPosition(sW + bl.width + br.width / 2, br.height / 2);
    if (m_top) m_top->setPosition(sW / 2 + tl.width, sH + topH / 2 + bottomH);
    if (m_left) m_left->setPosition(leftW / 2, sH / 2 + bottomH);
    if (m_right) m_right->setPosition(sW + leftW + rightW / 2, sH / 2 + bottomH);
    if (m_bottom) m_bottom->setPosition(sW / 2 + leftW, bottomH / 2);
    m_centre->setPosition(sW / 2 + leftW, sH / 2 + bottomH);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] three slices

MyScale3Sprite* MyScale3Sprite::create() {
    return engine::makeAutoreleased<MyScale3Sprite>([](MyScale3Sprite* s) { return s->init(); });
}
MyScale3Sprite* MyScale3Sprite::createWithPlist(const std::string& p, bool h) {
    return engine::makeAutoreleased<MyScale3Sprite>([&](MyScale3Sprite* s) { return s->initWithPlist(p, h); });
}
MyScale3Sprite* MyScale3Sprite::createWithRepeatFile(const std::string& p, bool h) {
    return engine::makeAutoreleased<MyScale3Sprite>([&](MyScale3Sprite* s) { return s->initWithRepeatFile(p, h); });
}
MyScale3Sprite* MyScale3Sprite::createWithBatchNode(ScaleSpriteBatchNode* b, const Rect& r, bool rot, const Rect& c,
                                                    bool h) {
    return engine::makeAutoreleased<MyScale3Sprite>(
        [&](MyScale3Sprite* s) { return s->initWithBatchNode(b, r, rot, c, h) && s->m_piecesBuilt; });
}

MyScale3Sprite::~MyScale3Sprite() { releasePieces(); }

bool MyScale3Sprite::init() { return initWithBatchNode(nullptr, Rect::ZERO, Rect::ZERO, true); }

bool MyScale3Sprite::initWithBatchNode(ScaleSpriteBatchNode* batch, const Rect& rect, bool rotated,
                                       const Rect& capInsets, bool horizontal) {
    // Has to be set before the build, because rectanglePieces reads it to choose the direction of
    // the cut.
    m_horizontal = horizontal;
    return initPieces(batch, rect, rotated, capInsets);
}

MyScale3Sprite* MyScale3Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const {
    return createWithBatchNode(m_pieceBatch, m_sourceRect, false, capInsets, m_horizontal);
}

// m_first is the left or top end and m_last the right or bottom one. Only the middle is tiled; the
// ends are drawn once.
std::vector<ScaleSpriteBase::PieceFile> MyScale3Sprite::pieceFiles() {
    return {{"C.png", &m_middle, 0, true},
            {m_horizontal ? "L.png" : "T.png", &m_first, 1, false},
            {m_horizontal ? "R.png" : "B.png", &m_last, 1, false}};
}

bool MyScale3Sprite::initWithPlist(const std::string& path, bool horizontal) {
    // pieceFiles picks the suffixes by this flag, so it has to be set before the build starts.
    m_horizontal = horizontal;
    return buildFromSheet(path);
}

// The direction must match the file name. "ui/barL.png" gives "ui/bar" when horizontal; when
// vertical, no suffix matches and the base becomes "ui/barL".
std::string MyScale3Sprite::repeatBaseName(const std::string& path, bool horizontal) {
    return nameBefore(path, {"C.png", horizontal ? "L.png" : "T.png", horizontal ? "R.png" : "B.png"});
}

bool MyScale3Sprite::initWithRepeatFile(const std::string& path, bool horizontal) {
    m_horizontal = horizontal;
    return buildFromFiles(repeatBaseName(path, horizontal));
}

// The length is the sum of the three pieces, but the other dimension comes from the middle alone:
// ends 10 wide around a 20 x 16 middle give 40 x 16.
void MyScale3Sprite::computeSizes() {
    if (!m_first || !m_middle || !m_last) return;
    Size f = sizeOf(m_first), m = sizeOf(m_middle), l = sizeOf(m_last);
    if (m_horizontal) {
        m_originalSize = Size(f.width + m.width + l.width, m.height);
        m_centreRect = Rect(f.width, 0, m.width, m.height);
    } else {
        m_originalSize = Size(m.width, f.height + m.height + l.height);
        m_centreRect = Rect(0, f.height, m.width, m.height);
    }
}

// All three pieces share the centre's extent across the sprite, so what lies outside it is not
// shown. In a horizontal 60 x 20 image the centre (20, 2, 20, 16) gives ends at (0, 2, 20, 16) and
// (40, 2, 20, 16); the top and bottom two rows are dropped.
std::vector<ScaleSpriteBase::PieceSpec> MyScale3Sprite::rectanglePieces(const Rect& c, const Size& image) {
    float x = c.origin.x, y = c.origin.y, cw = c.size.width, ch = c.size.height;
    float R = image.width - (x + cw), B = image.height - (y + ch);
    if (m_horizontal)
        return {
            {&m_middle, Rect(x, y, cw, ch), 0}, {&m_first, Rect(0, y, x, ch), 1}, {&m_last, Rect(x + cw, y, R, ch), 1}};
    return {{&m_middle, Rect(x, y, cw, ch), 0}, {&m_first, Rect(x, 0, cw, y), 1}, {&m_last, Rect(x, y + ch, cw, B), 1}};
}

// The middle fills the length left by the ends, and all pieces are scaled to the full size in the
// other direction. At 100 x 32 with ends of 10 x 16 and a 20 x 16 middle the scales are 4 and 2,
// and the last piece starts at x = 90. A missing end takes no room.
void MyScale3Sprite::layoutStretched() {
    if (!m_middle) return;
    float W = m_contentSize.width, H = m_contentSize.height;
    Size m = sizeOf(m_middle);
    Size f = m_first ? sizeOf(m_first) : Size(), l = m_last ? sizeOf(m_last) : Size();
    if (m_horizontal) {
        // When the ends alone are longer than the sprite, the middle shrinks to nothing and the
        // ends keep their length.
        float s = std::max(0.0f, W - f.width - l.width);
        float sx = s / m.width, sy = H / m.height;
        m_middle->setScaleX(sx);
        for (ScaleSpriteUnit* p : pieces())
            if (p) p->setScaleY(sy);
        if (m_first) m_first->setPosition(0, 0);
        m_middle->setPosition(f.width, 0);
        if (m_last) m_last->setPosition(trunc0(sx * m.width) + f.width, 0);
    } else {
        float s = std::max(0.0f, H - f.height - l.height);
        float sx = W / m.width, sy = s / m.height;
        for (ScaleSpriteUnit* p : pieces())
            if (p) p->setScaleX(sx);
        m_middle->setScaleY(sy);
        // With y counted up, the last piece lies at the bottom and the first one on top: at a
        // height of 100 with ends 10 high it starts at 90.
        if (m_first) m_first->setPosition(0, trunc0(sy * m.height) + l.height);
        m_middle->setPosition(0, l.height);
        if (m_last) m_last->setPosition(0, 0);
    }
}

void MyScale3Sprite::layoutTiled() {
    if (!m_middle) return;
    float W = m_contentSize.width, H = m_contentSize.height;
    // Sizes are copied before setTextureRect changes the middle piece; the positions below use the
    // new length s instead.
    Size m = sizeOf(m_middle);
    Size f = m_first ? sizeOf(m_first) : Size(), l = m_last ? sizeOf(m_last) : Size();
    // The middle is lengthened by repetition, while the other direction is still scaled. At 100 x
    // 32 with ends of 10 x 16, s is 80 and the middles of the three pieces lie at x = 5, 50 and
    // 95, all at y = 16.
    if (m_horizontal) {
        float s = std::max(0.0f, W - f.width - l.width);
        m_middle->setTextureRect(Rect(0, 0, s, m.height));
        float sy = H / m.height;
        for (ScaleSpriteUnit* p : pieces())
            if (p) p->setScaleY(sy);
        if (m_first) m_first->setPosition(f.width / 2, H / 2);
        if (m_last) m_last->setPosition(s + f.width + l.width / 2, H / 2);
        m_middle->setPosition(f.width + s / 2, H / 2);
    } else {
        float s = std::max(0.0f, H - f.height - l.height);
        m_middle->setTextureRect(Rect(0, 0, m.width, s));
        float sx = W / m.width;
        for (ScaleSpriteUnit* p : pieces())
            if (p) p->setScaleX(sx);
        if (m_first) m_first->setPosition(W / 2, s + l.height + f.height / 2);
        if (m_last) m_last->setPosition(W / 2, l.height / 2);
        m_middle->setPosition(W / 2, l.height + s / 2);
    }
}
