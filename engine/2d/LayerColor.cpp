// LayerColor: a layer filled with one colour; LayerGradient: a two-colour gradient along a vector; the interface
// and its contracts: LayerColor.h.
//
// [SECTION] gradient
#include "2d/LayerColor.h"

#include <cmath>

#include "base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"

namespace engine {

// Draws a quad filled with one colour, or with a blend between two. Initialisation stores the
// colour and opacity, sizes the four corners and fills their colours through the virtual
// updateColor; later changes of size, colour or opacity rewrite the same two corner arrays. draw
// just queues a command, and onDraw hands the arrays to GL when the renderer runs it. The gradient
// replaces the corner colours alone, so size handling and drawing are shared.
LayerColor* LayerColor::create() {
    auto* l = new LayerColor();
    l->init();
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& c) {
    auto* l = new LayerColor();
    l->initWithColor(c);
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& c, float w, float h) {
    auto* l = new LayerColor();
    l->initWithColor(c, w, h);
    l->autorelease();
    return l;
}

bool LayerColor::init() {
    Size s = Director::getInstance()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& c) {
    Size s = Director::getInstance()->getWinSize();
    return initWithColor(c, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& c, float w, float h) {
    if (!Layer::init()) return false;
    // Both pairs are written directly, without a parent's tint; insertChild applies that when the
    // layer joins a cascading parent.
    m_displayedColor = m_realColor = Color3B(c.r, c.g, c.b);
    m_displayedOpacity = m_realOpacity = c.a;
    for (auto& v : m_squareVertices) v = Vec3();
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR));
    setContentSize(Size(w, h));
    updateColor();
    return true;
}

// The corners run bottom left, bottom right, top left, top right, and corner 0 stays at the
// origin. They are written before the base call because Node::setContentSize returns early for an
// unchanged size.
void LayerColor::setContentSize(const Size& s) {
    m_squareVertices[1].x = s.width;
    m_squareVertices[2].y = s.height;
    m_squareVertices[3].x = s.width;
    m_squareVertices[3].y = s.height;
    Layer::setContentSize(s);
}

void LayerColor::changeWidthAndHeight(float w, float h) { setContentSize(Size(w, h)); }
void LayerColor::changeWidth(float w) { setContentSize(Size(w, m_contentSize.height)); }
void LayerColor::changeHeight(float h) { setContentSize(Size(m_contentSize.width, h)); }

// Takes the displayed values, so a parent's tint is included: a byte of 51 becomes 0.2.
void LayerColor::updateColor() {
    Color4F c(m_displayedColor.r / 255.f, m_displayedColor.g / 255.f, m_displayedColor.b / 255.f,
              m_displayedOpacity / 255.f);
    for (auto& sc : m_squareColors) sc = c;
}

void LayerColor::setColor(const Color3B& c) {
    Layer::setColor(c);
    updateColor();
}
void LayerColor::setOpacity(uint8_t o) {
    Layer::setOpacity(o);
    updateColor();
}
void LayerColor::updateDisplayedColor(const Color3B& p) {
    Layer::updateDisplayedColor(p);
    updateColor();
}
void LayerColor::updateDisplayedOpacity(uint8_t p) {
    Layer::updateDisplayedOpacity(p);
    updateColor();
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer) return;
    queueCustomDraw(renderer, &m_customCommand, transform, flags, [this](const Mat4& mv) { onDraw(mv); });
}

void LayerColor::onDraw(const Mat4& transform) {
    // Without a program nothing is drawn. On success buffer 0 is bound, so the pointers below are
    // read as plain memory.
    if (!useColorVertexProgram(transform, m_blendFunc)) return;
    glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, m_squareVertices);
    glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, m_squareColors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Renderer::getInstance()->countDraw(4);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] gradient
// ---------------------------------------------------------------------------------------------
LayerGradient* LayerGradient::create() {
    auto* l = new LayerGradient();
    l->init();
    l->autorelease();
    return l;
}

LayerGradient* LayerGradient::create(const Color4B& s, const Color4B& e) { return create(s, e, Vec2(0, -1)); }

LayerGradient* LayerGradient::create(const Color4B& s, const Color4B& e, const Vec2& v) {
    auto* l = new LayerGradient();
    l->initWithColor(s, e, v);
    l->autorelease();
    return l;
}

bool LayerGradient::init() { return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255)); }

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& v) {
    // The gradient fields are set before the base call, because that call reaches the overridden
    // updateColor, which reads them.
    m_endColor = Color3B(end.r, end.g, end.b);
    m_endOpacity = end.a;
    m_startOpacity = start.a;
    m_startColor = Color3B(start.r, start.g, start.b);
    m_alongVector = v;
    m_compressed = true;
    // Alpha 255 keeps the layer's own opacity neutral; the start alpha lives in m_startOpacity and
    // would otherwise count twice.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::updateColor() {
    LayerColor::updateColor();
    float h = m_alongVector.length();
    // A zero vector has no direction; the corners keep the plain colour the base call has just
    // written.
    if (h == 0) return;
    float c = std::sqrt(2.0f);
    Vec2 u(m_alongVector.x / h, m_alongVector.y / h);
    // Scales u so that |x| + |y| equals c and the outermost corners reach t = 0 and t = 1. With
    // (0, -1), u becomes (0, -1.414): bottom t = 0, top t = 1. Uncompressed, the same vector gives
    // about 0.146 and 0.854.
    if (m_compressed) {
        float h2 = 1 / (std::fabs(u.x) + std::fabs(u.y));
        u = u * (h2 * c);
    }
    float opacityf = m_displayedOpacity / 255.0f;
    Color4F S(m_startColor.r / 255.f, m_startColor.g / 255.f, m_startColor.b / 255.f,
              m_startOpacity * opacityf / 255.f);
    Color4F E(m_endColor.r / 255.f, m_endColor.g / 255.f, m_endColor.b / 255.f, m_endOpacity * opacityf / 255.f);
    auto mix = [&](float t) {
        return Color4F(E.r + (S.r - E.r) * t, E.g + (S.g - E.g) * t, E.b + (S.b - E.b) * t, E.a + (S.a - E.a) * t);
    };
    // Corners: bl, br, tl, tr; t = 1 at the start side.
    m_squareColors[0] = mix((c + u.x + u.y) / (2.0f * c));
    m_squareColors[1] = mix((c - u.x + u.y) / (2.0f * c));
    m_squareColors[2] = mix((c + u.x - u.y) / (2.0f * c));
    m_squareColors[3] = mix((c - u.x - u.y) / (2.0f * c));
}

}  // namespace engine
