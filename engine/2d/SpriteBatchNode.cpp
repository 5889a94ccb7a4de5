// SpriteBatchNode: draws all its descendant sprites (which must share its texture) with one draw call from a
// texture atlas; the interface and its contracts: SpriteBatchNode.h.
#include "2d/SpriteBatchNode.h"

#include "2d/Sprite.h"
#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"

namespace engine {

// Gathers the quads of a whole sprite subtree into one atlas and queues a single command for them.
// Adding a sprite marks it and its descendants with this batch, which stops them from drawing
// themselves; removing it clears the mark. Each visit of a visible batch empties the atlas, walks
// the tree to refill it with quads in the batch's space, and then draws, so the order of the quads
// decides which sprite lies on top.
SpriteBatchNode* SpriteBatchNode::create(const std::string& file, size_t capacity) {
    auto* b = new SpriteBatchNode();
    if (!b->initWithFile(file, capacity)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* tex, size_t capacity) {
    auto* b = new SpriteBatchNode();
    if (!b->initWithTexture(tex, capacity)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

SpriteBatchNode::SpriteBatchNode() = default;

SpriteBatchNode::~SpriteBatchNode() {
    for (Node* c : getChildren())
        if (auto* s = dynamic_cast<Sprite*>(c)) s->setBatchNode(nullptr);
    safeRelease(m_atlas);
}

bool SpriteBatchNode::initWithTexture(Texture2D* tex, size_t capacity) {
    // A null texture fails the init, which makes the create functions return null.
    if (!tex) return false;
    m_atlas = new TextureAtlas();
    m_atlas->initWithTexture(tex, capacity ? capacity : DEFAULT_CAPACITY);
    m_blendFunc = tex->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // The quads stay in the batch's space and the transform travels with the command, so this is
    // not the NO_MVP shader that single sprites use.
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
    return true;
}

bool SpriteBatchNode::initWithFile(const std::string& file, size_t capacity) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) {
        log("SpriteBatchNode: cannot load %s", file.c_str());
        return false;
    }
    return initWithTexture(t, capacity);
}

Texture2D* SpriteBatchNode::getTexture() const { return m_atlas ? m_atlas->getTexture() : nullptr; }

void SpriteBatchNode::setTexture(Texture2D* t) {
    if (m_atlas) m_atlas->setTexture(t);
}

// Covers the whole subtree because collect() also descends into grandchildren. Passing null lets
// the sprites draw themselves again.
static void markBatch(Node* n, SpriteBatchNode* b) {
    if (auto* s = dynamic_cast<Sprite*>(n)) s->setBatchNode(b);
    for (Node* c : n->getChildren()) markBatch(c, b);
}

void SpriteBatchNode::addChild(Node* child, int z, int tag) {
    auto* s = dynamic_cast<Sprite*>(child);
    if (!s) {
        log("SpriteBatchNode: only sprites can be added");
        return;
    }
    // Compares GL names, so two texture objects sharing one name pass. A mismatch is only logged:
    // the sprite is still added and is drawn with the atlas's texture.
    if (s->getTexture() && getTexture() && s->getTexture()->getName() != getTexture()->getName())
        log("SpriteBatchNode: sprite texture differs from the batch texture");
    Node::addChild(child, z, tag);
    markBatch(child, this);
}

void SpriteBatchNode::addChild(Node* child, int z, const std::string& name) {
    auto* s = dynamic_cast<Sprite*>(child);
    if (!s) {
        log("SpriteBatchNode: only sprites can be added");
        return;
    }
    Node::addChild(child, z, name);
    markBatch(child, this);
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    // The parent check keeps a sprite that belongs to another batch from losing its mark.
    if (child && child->getParent() == this) markBatch(child, nullptr);
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // The marks are cleared first, while the child list is still there to walk.
    for (Node* c : getChildren()) markBatch(c, nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
}

// Appends quads in drawing order: children with negative z, then the node itself, then the rest. A
// sprite P with children A at z -1 and B at z 0 gives A, P, B. The sort must come first, as the
// first loop stops at the first child that is not negative. An invisible child drops out with its
// whole subtree.
void SpriteBatchNode::collect(Node* n, const Mat4& toBatch) {
    n->sortAllChildren();
    const auto& kids = n->getChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i)
        if (kids[i]->isVisible()) collect(kids[i], toBatch * kids[i]->getNodeToParentTransform());
    if (n != this)
        if (auto* s = dynamic_cast<Sprite*>(n))
            m_atlas->updateQuad(s->quadInBatchSpace(toBatch), m_atlas->getTotalQuads());
    for (; i < kids.size(); ++i)
        if (kids[i]->isVisible()) collect(kids[i], toBatch * kids[i]->getNodeToParentTransform());
}

void SpriteBatchNode::updateAtlas() {
    if (!m_atlas) return;
    // Refilling from scratch picks up moved, hidden or recoloured sprites without any change
    // tracking.
    m_atlas->removeAllQuads();
    collect(this, Mat4::IDENTITY);
}

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // Children are not visited from here; their quads reach the screen only through the atlas, so
    // it must be refilled before draw() checks its count.
    updateAtlas();
    draw(renderer, m_modelViewTransform, flags);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || !m_atlas || m_atlas->getTotalQuads() == 0) return;
    GLProgram* p = m_glProgram
                       ? m_glProgram
                       : GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    if (renderer->isCapturing()) {
        auto* cmd = new BatchCommand();
        cmd->init(m_globalZOrder, p, m_blendFunc, m_atlas, transform, flags);
        renderer->addExtraRenderCommand(cmd, this);
        renderer->addCommand(cmd);
        return;
    }
    m_batchCommand.init(m_globalZOrder, p, m_blendFunc, m_atlas, transform, flags);
    renderer->addCommand(&m_batchCommand);
}

}  // namespace engine
