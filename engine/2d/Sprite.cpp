// Sprite: a textured quad; the interface and its contracts: Sprite.h.
//
// [SECTION] creation
// [SECTION] texture, rectangle, frame
// [SECTION] look
// [SECTION] drawing
#include "2d/Sprite.h"

#include <algorithm>

#include "2d/SpriteBatchNode.h"
#include "2d/SpriteFrame.h"
#include "2d/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

namespace {
// Builds textured quads and hands them to the renderer. The creation paths all end in the
// three-argument initWithTexture, which resets the quad, picks the shader, then sets the texture
// and after it the rectangle. From then on the setters keep m_quad current: rectangle, flip and
// frame changes rebuild vertices and texture coordinates, while colour and opacity changes rewrite
// the four corner colours. Drawing therefore computes no geometry: draw() culls the quad and
// queues it, unless a batch node is set, in which case the batch takes the quad through
// quadInBatchSpace().
float csf() { return Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f; }

// Shared by the create functions: a failed init deletes the sprite and yields null. On success the
// sprite is autoreleased, so a caller that keeps it must retain it or add it to a parent.
template <typename F>
Sprite* make(F init) {
    auto* s = new Sprite();
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] creation
// ---------------------------------------------------------------------------------------------
Sprite* Sprite::create() {
    return make([](Sprite* s) { return s->init(); });
}
Sprite* Sprite::create(const std::string& f) {
    return make([&](Sprite* s) { return s->initWithFile(f); });
}
Sprite* Sprite::create(const std::string& f, const Rect& r) {
    return make([&](Sprite* s) { return s->initWithFile(f, r); });
}
Sprite* Sprite::createPOT(const std::string& f) {
    return make([&](Sprite* s) { return s->initWithFilePOT(f); });
}
Sprite* Sprite::createWithTexture(Texture2D* t) {
    return make([&](Sprite* s) { return s->initWithTexture(t); });
}
Sprite* Sprite::createWithTexture(Texture2D* t, const Rect& r, bool rot) {
    return make([&](Sprite* s) { return s->initWithTexture(t, r, rot); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* f) {
    return make([&](Sprite* s) { return s->initWithSpriteFrame(f); });
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& n) {
    return make([&](Sprite* s) { return s->initWithSpriteFrameName(n); });
}

Sprite::Sprite() { m_anchorPoint = Vec2(0.5f, 0.5f); }

Sprite::~Sprite() { safeRelease(m_texture); }

// Unlike the one-argument initWithTexture, the full one accepts a null texture. The result is a
// valid sprite with an empty rectangle, which draw() skips until it gets a texture.
bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO, false); }

bool Sprite::initWithFile(const std::string& filename) {
    if (filename.empty()) return false;
    Texture2D* t = TextureCache::getInstance()->addImage(filename);
    if (!t) {
        // A sprite-frame name is accepted too, as sheets are used that way.
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(filename))
            return initWithSpriteFrame(f);
        log("Sprite: cannot create from %s", filename.c_str());
        return false;
    }
    // Only kind 0 is replaced, so a texture that already carries another kind keeps it when a
    // sprite loads it.
    if (t->getTextureKind() == 0) t->setTextureKind(1);
    Rect r(Vec2::ZERO, t->getContentSize());
    return initWithTexture(t, r, false);
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    if (filename.empty()) return false;
    Texture2D* t = TextureCache::getInstance()->addImage(filename);
    if (!t) {
        log("Sprite: cannot create from %s", filename.c_str());
        return false;
    }
    if (t->getTextureKind() == 0) t->setTextureKind(1);
    return initWithTexture(t, rect, false);
}

bool Sprite::initWithFilePOT(const std::string& filename) {
    if (filename.empty()) return false;
    Texture2D* t = TextureCache::getInstance()->addImagePOT(filename);
    if (!t) return false;
    if (t->getTextureKind() == 0) t->setTextureKind(1);
    return initWithTexture(t, Rect(Vec2::ZERO, t->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* t) {
    if (!t) return false;
    return initWithTexture(t, Rect(Vec2::ZERO, t->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* t, const Rect& r) { return initWithTexture(t, r, false); }

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!Node::init()) return false;
    // Cleared before the rectangle is set, because setTextureCoords() prefers the batch's texture
    // over the sprite's own.
    m_batchNode = nullptr;
    m_flippedX = m_flippedY = false;
    m_anchorPoint = Vec2(-1, -1);  // forces the set below to recompute
    setAnchorPoint(Vec2(0.5f, 0.5f));
    m_offsetPosition = Vec2::ZERO;
    m_unflippedOffsetPositionFromCenter = Vec2::ZERO;
    m_quad = V3F_C4B_T2F_Quad();
    // White matters when the texture does not change below, as with a null texture on a new
    // sprite: setTexture() then returns early and updateColor() is not reached.
    Color4B white(255, 255, 255, 255);
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = white;
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    // The texture goes before the rectangle, since setTextureCoords() divides by the texture's
    // pixel size and leaves the coordinates untouched when there is no texture.
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    bool ok = initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated());
    // initWithTexture() has just zeroed the centre offset and used the trimmed rectangle as
    // content size; this call puts in the frame's offset, original size and anchor point.
    setSpriteFrame(frame);
    return ok;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite frame named %s", name.c_str());
        return false;
    }
    return initWithSpriteFrame(f);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] texture, rectangle, frame
// ---------------------------------------------------------------------------------------------
void Sprite::setTexture(const std::string& filename) {
    // If loading fails, the sprite gives up its old texture but keeps its rectangle, and draw()
    // then queues nothing.
    Texture2D* t = TextureCache::getInstance()->addImage(filename);
    setTexture(t);
    if (t) setTextureRect(Rect(Vec2::ZERO, t->getContentSize()));
}

// Retains the new texture and releases the old one. The rectangle and texture coordinates stay as
// they were, so a texture of another size also needs setTextureRect(). A real change picks the
// blend function anew and so replaces one set through setBlendFunc(); passing the current texture
// changes nothing.
void Sprite::setTexture(Texture2D* texture) {
    if (m_texture == texture) return;
    safeRetain(texture);
    safeRelease(m_texture);
    m_texture = texture;
    updateBlendFunc();
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    m_rectRotated = rotated;
    // The base version is called on purpose: the override would rebuild the vertices while m_rect
    // still holds the old rectangle.
    Node::setContentSize(untrimmedSize);
    m_rect = rect;
    setTextureCoords(rect);
    updateQuadVertices();
}

// Places the trimmed rectangle inside the untrimmed content size. With content 100x80, a rectangle
// of 60x40 and offset (5, 0), the left edge is 5 + (100 - 60) / 2 = 25 and the bottom edge 20, so
// the quad spans (25, 20) to (85, 60). Flipped in x, the offset becomes -5 and the quad spans 15
// to 75: the margins of 25 and 15 change sides.
void Sprite::updateQuadVertices() {
    Vec2 rel = m_unflippedOffsetPositionFromCenter;
    if (m_flippedX) rel.x = -rel.x;
    if (m_flippedY) rel.y = -rel.y;
    m_offsetPosition.x = rel.x + (m_contentSize.width - m_rect.size.width) / 2;
    m_offsetPosition.y = rel.y + (m_contentSize.height - m_rect.size.height) / 2;
    float x1 = m_offsetPosition.x, y1 = m_offsetPosition.y;
    float x2 = x1 + m_rect.size.width, y2 = y1 + m_rect.size.height;
    m_quad.bl.vertices = Vec3(x1, y1, 0);
    m_quad.br.vertices = Vec3(x2, y1, 0);
    m_quad.tl.vertices = Vec3(x1, y2, 0);
    m_quad.tr.vertices = Vec3(x2, y2, 0);
}

void Sprite::setTextureCoords(const Rect& rect) { setTextureCoords(rect, &m_quad); }

void Sprite::setTextureCoords(const Rect& rectInPoints, V3F_C4B_T2F_Quad* quad) {
    Texture2D* tex = m_batchNode ? m_batchNode->getTexture() : m_texture;
    if (!tex) return;
    float s = csf();
    Rect r(rectInPoints.origin * s, rectInPoints.size * s);
    float W = (float)tex->getPixelsWide(), H = (float)tex->getPixelsHigh();
    // A rotated frame keeps its size as displayed but lies on its side in the sheet, so a 30x50
    // rectangle covers 50 texels across and 30 down at scale 1.
    float w = m_rectRotated ? r.size.height : r.size.width;
    float h = m_rectRotated ? r.size.width : r.size.height;
    float left, right, top, bottom;
    // Moves each edge in by half a texel so that filtering does not reach neighbouring images. For
    // x = 0, w = 16 and W = 64, left is 1/128 and right is 1/128 + 30/128 = 31/128, which is texel
    // 0.5 to 15.5 instead of 0 to 16.
    if (m_stretchTexel) {
        left = (2 * r.origin.x + 1) / (2 * W);
        right = left + (w * 2 - 2) / (2 * W);
        top = (2 * r.origin.y + 1) / (2 * H);
        bottom = top + (h * 2 - 2) / (2 * H);
    } else {
        left = r.origin.x / W;
        right = (r.origin.x + w) / W;
        top = r.origin.y / H;
        bottom = (r.origin.y + h) / H;
    }
    // Here the sprite's horizontal axis runs along the texture's vertical one: from bl to br only
    // top changes to bottom. That is why a flip in x swaps top and bottom, and a flip in y swaps
    // left and right.
    if (m_rectRotated) {
        if (m_flippedX) std::swap(top, bottom);
        if (m_flippedY) std::swap(left, right);
        quad->bl.texCoords = Tex2F(left, top);
        quad->br.texCoords = Tex2F(left, bottom);
        quad->tl.texCoords = Tex2F(right, top);
        quad->tr.texCoords = Tex2F(right, bottom);
    } else {
        if (m_flippedX) std::swap(left, right);
        if (m_flippedY) std::swap(top, bottom);
        // Rectangle y grows downwards in the texture while node y grows upwards, so the lower
        // corners take the bottom coordinate.
        quad->bl.texCoords = Tex2F(left, bottom);
        quad->br.texCoords = Tex2F(right, bottom);
        quad->tl.texCoords = Tex2F(left, top);
        quad->tr.texCoords = Tex2F(right, top);
    }
}

void Sprite::setSpriteFrame(const std::string& name) {
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) setSpriteFrame(f);
    else log("Sprite: no sprite frame named %s", name.c_str());
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    // The offset and the texture must be in place before setTextureRect(), which computes the
    // vertices from the first and the coordinates from the second.
    m_unflippedOffsetPositionFromCenter = frame->getOffset();
    Texture2D* t = frame->getTexture();
    if (t != m_texture) setTexture(t);
    m_sourceColorRect = frame->getSourceColorRect();
    m_rectRotated = frame->isRotated();
    setTextureRect(frame->getRect(), m_rectRotated, frame->getOriginalSize());
    // A frame without its own anchor point leaves the sprite's current one alone.
    if (frame->hasAnchorPoint()) setAnchorPoint(frame->getAnchorPoint());
}

SpriteFrame* Sprite::getSpriteFrame() const {
    SpriteFrame* f = SpriteFrame::createWithTexture(m_texture, m_rect, m_rectRotated,
                                                    m_unflippedOffsetPositionFromCenter, m_contentSize);
    f->setSourceColorRect(m_sourceColorRect);
    return f;
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (!frame) return false;
    // Rotation, original size and source colour rectangle are not compared. The hasTexture() test
    // comes first so that getTexture() is called only on a frame that has one.
    return frame->getRect().equals(m_rect) && frame->hasTexture() &&
           const_cast<SpriteFrame*>(frame)->getTexture() == m_texture &&
           frame->getOffset() == m_unflippedOffsetPositionFromCenter;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] look
// ---------------------------------------------------------------------------------------------
void Sprite::setFlippedX(bool f) {
    if (m_flippedX == f) return;
    m_flippedX = f;
    // Goes through the three-argument form because the short one would reset the rotation and
    // shrink the content size to the trimmed rectangle.
    setTextureRect(m_rect, m_rectRotated, m_contentSize);
}

void Sprite::setFlippedY(bool f) {
    if (m_flippedY == f) return;
    m_flippedY = f;
    setTextureRect(m_rect, m_rectRotated, m_contentSize);
}

// Keeps the blend function and the colour mode in step: a premultiplied texture needs its vertex
// colour scaled by opacity as well. A missing texture counts as not premultiplied.
void Sprite::updateBlendFunc() {
    if (!m_texture || !m_texture->hasPremultipliedAlpha()) {
        m_blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        m_opacityModifyRGB = false;
    } else {
        m_blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        m_opacityModifyRGB = true;
    }
    updateColor();
}

void Sprite::updateColor() {
    Color4B c(m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity);
    // For example, red 200 at opacity 128 becomes 200 * 128 / 255 = 100, rounded down. The product
    // is computed as int, so it does not overflow the byte.
    if (m_opacityModifyRGB) {
        c.r = (uint8_t)(c.r * m_displayedOpacity / 255);
        c.g = (uint8_t)(c.g * m_displayedOpacity / 255);
        c.b = (uint8_t)(c.b * m_displayedOpacity / 255);
    }
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = c;
}

void Sprite::setOpacityModifyRGB(bool on) {
    m_opacityModifyRGB = on;
    updateColor();
}

// The quad holds copies of the displayed colour and opacity, so this override and the three after
// it refresh those copies once the base class has updated its values.
void Sprite::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    updateColor();
}

void Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void Sprite::setColor(const Color3B& c) {
    Node::setColor(c);
    updateColor();
}

void Sprite::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    updateColor();
}

// Does not stretch the image: the quad keeps the size of m_rect and is centred anew. A 60-wide
// rectangle with no offset in a content width of 200 starts at x = 70.
void Sprite::setContentSize(const Size& s) {
    Node::setContentSize(s);
    updateQuadVertices();
}

void Sprite::setAnchorPoint(const Vec2& p) { Node::setAnchorPoint(p); }

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing
// ---------------------------------------------------------------------------------------------
bool Sprite::isInsideBounds(const Mat4& t) const {
    Size win = Director::getInstance()->getVisibleSize();
    Vec2 org = Director::getInstance()->getVisibleOrigin();
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    const V3F_C4B_T2F* v[4] = {&m_quad.bl, &m_quad.br, &m_quad.tl, &m_quad.tr};
    for (auto* p : v) {
        Vec3 w = t.transformPoint(p->vertices);
        minX = std::min(minX, w.x);
        maxX = std::max(maxX, w.x);
        minY = std::min(minY, w.y);
        maxY = std::max(maxY, w.y);
    }
    return maxX >= org.x && minX <= org.x + win.width && maxY >= org.y && minY <= org.y + win.height;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // A batched sprite stops here, since its quad already goes out with the batch's command.
    if (!renderer || m_batchNode || !m_texture || !m_texture->getName()) return;
    bool is3D = m_force3DQueue || (flags & FLAGS_RENDER_AS_3D);
    // Culling only for plain 2-D drawing to the screen; a render texture has its own projection.
    if (!is3D && !renderer->isCapturing()) {
        m_insideBounds = isInsideBounds(transform);
        if (!m_insideBounds) return;
    }
    GLProgram* prog =
        m_glProgram ? m_glProgram
                    : GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    uint32_t f = flags | (is3D ? (uint32_t)FLAGS_RENDER_AS_3D : 0u);
    if (renderer->isCapturing()) {
        // Drawn into a render texture and perhaps on screen too: a command of its own per draw.
        auto* cmd = new QuadCommand();
        cmd->init(m_globalZOrder, m_texture->getName(), prog, m_blendFunc, &m_quad, 1, transform, f);
        renderer->addExtraRenderCommand(cmd, this);
        renderer->addCommand(cmd);
        return;
    }
    // The member command is overwritten by each init, so it can stand for only one queued draw at
    // a time.
    m_quadCommand.init(m_globalZOrder, m_texture->getName(), prog, m_blendFunc, &m_quad, 1, transform, f);
    renderer->addCommand(&m_quadCommand);
}

void Sprite::setBatchNode(SpriteBatchNode* b) {
    m_batchNode = b;
    // Coordinates are fractions of the texture in use, and that may have just changed between the
    // batch's and the sprite's own.
    setTextureCoords(m_rect);
}

// Works on a copy: only the positions are transformed, and m_quad stays in the sprite's own space
// for the next visit.
V3F_C4B_T2F_Quad Sprite::quadInBatchSpace(const Mat4& toBatch) const {
    V3F_C4B_T2F_Quad q = m_quad;
    q.bl.vertices = toBatch.transformPoint(q.bl.vertices);
    q.br.vertices = toBatch.transformPoint(q.br.vertices);
    q.tl.vertices = toBatch.transformPoint(q.tl.vertices);
    q.tr.vertices = toBatch.transformPoint(q.tr.vertices);
    return q;
}

}  // namespace engine
