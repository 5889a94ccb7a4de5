// ScissorNode, ScissorClip: see ScissorNode.h.
//
// [SECTION] ScissorClip
// [SECTION] ScissorNode
#include "nodes/ScissorNode.h"

#include <cmath>

#include "base/Director.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"

using namespace engine;

namespace {
// Clips a subtree by working out a world rectangle during the visit and applying it as the GL
// scissor later, when the renderer runs the queued commands. A visit refreshes the rectangle if it
// is stale, opens a render group, lets the node and its children queue their drawing, then closes
// the group. The two global z values bracket that group, so a command inside it must lie between
// them to be clipped. Both phases share the effective rectangle and the saved GL state in the clip
// object.
constexpr float kBeforeZ = -8000000.0f, kAfterZ = 8000000.0f;

// glScissor in design points, as the GL view maps them to the frame buffer.
void scissorInPoints(const Rect& r) {
    GLView* v = Director::getInstance()->getOpenGLView();
    float sx = v ? v->getScaleX() : 1, sy = v ? v->getScaleY() : 1;
    Vec2 o = v ? v->getViewPortRect().origin : Vec2::ZERO;
    // With scale 2 and viewport origin (0, 10), a 200 x 120 box at (40, 40) becomes x 80, y 90,
    // 400 x 240 pixels.
    glScissor((GLint)(r.origin.x * sx + o.x), (GLint)(r.origin.y * sy + o.y), (GLsizei)std::ceil(r.size.width * sx),
              (GLsizei)std::ceil(r.size.height * sy));
}
}  // namespace

Rect NodeBoxInWorld(const Node* node) {
    const Size& s = node->getContentSize();
    return node->getNodeToWorldAffineTransform().apply(Rect(0, 0, s.width, s.height));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ScissorClip

void ScissorClip::update(Node* node, bool hasClip, const Rect& clip) {
    Rect r = NodeBoxInWorld(node);
    if (hasClip) r = r.intersection(clip);
    m_effective = r;
    // A nested ScissorNode marks itself dirty on receiving this; being visited later in the same
    // pass, it already clips to the new rectangle in this frame.
    for (Node* c : node->getChildren()) c->setClippingRect(r);
    dirty = false;
}

void ScissorClip::open(Renderer* r, Node* owner, float globalZ) {
    GroupCommand* g = r->commandFor(&m_group, owner);
    g->init(globalZ);
    r->addCommand(g);
    // The group command goes into the enclosing queue first; everything added after this push,
    // starting with the before command, lands in the group's own queue.
    r->pushGroup(g->getRenderQueueID());
    m_before.init(kBeforeZ);
    m_before.func = [this] { before(); };
    r->addCommand(&m_before);
}

void ScissorClip::close(Renderer* r, std::function<void()> afterExtra) {
    m_afterExtra = std::move(afterExtra);
    m_after.init(kAfterZ);
    m_after.func = [this] { after(); };
    r->addCommand(&m_after);
    r->popGroup();
}

void ScissorClip::before() {
    // Read when the command runs, not during the visit, so a nested clip saves the box its
    // enclosing clip has set and can put it back.
    m_scissorWasOn = glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
    if (!m_scissorWasOn) glEnable(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, m_savedBox);
    scissorInPoints(m_effective);
}

void ScissorClip::after() {
    if (m_afterExtra) m_afterExtra();
    if (!m_scissorWasOn) glDisable(GL_SCISSOR_TEST);
    glScissor(m_savedBox[0], m_savedBox[1], m_savedBox[2], m_savedBox[3]);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ScissorNode

ScissorNode* ScissorNode::create() {
    auto* n = new ScissorNode();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

ScissorNode* ScissorNode::create(const Size& size) {
    ScissorNode* n = create();
    if (n) n->setContentSize(size);
    return n;
}

bool ScissorNode::init() {
    if (!Node::init()) return false;
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void ScissorNode::setClippingRect(const Rect& r) {
    m_clippingRect = r;
    m_hasClippingRect = true;
    m_clip.dirty = true;
}

void ScissorNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (m_enabled && ((flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)) || m_clip.dirty)) {
        m_clip.update(this, m_hasClippingRect, m_clippingRect);
    }
    // Leaves before the matrix push and the group opening, so neither needs undoing.
    if (m_enabled && m_clip.isEmpty()) return;
    Renderer::pushMatrix(m_modelViewTransform);
    bool clip = m_enabled && renderer;
    if (clip) m_clip.open(renderer, this, m_globalZOrder);
    sortAllChildren();
    size_t i = visitChildren(renderer, flags, 0, true);
    draw(renderer, m_modelViewTransform, flags);
    visitChildren(renderer, flags, i, false);
    if (clip) m_clip.close(renderer);
    Renderer::popMatrix();
}
