// ClippingNode: draws its children only where its stencil node draws (or, inverted, only where it does not); the
// interface and its contracts: ClippingNode.h.
#include "2d/ClippingNode.h"

#include <functional>

#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace engine {

// Clips a node's children with one bit of the GL stencil buffer. visit() queues a group of
// commands: a callback that clears the bit and sets up marking, the stencil node's own drawing, a
// callback that switches to testing, the children, and a callback that puts the old state back.
// The callbacks do their GL work when the renderer runs them, so s_layer, shared by all instances,
// counts the nesting at that moment; it starts at -1 so that the outermost node gets layer 0. Each
// increment in onBeforeVisit() needs its matching decrement in onAfterVisit().
int ClippingNode::s_layer = -1;

ClippingNode* ClippingNode::create() { return create(nullptr); }

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* c = new ClippingNode();
    c->init(stencil);
    c->autorelease();
    return c;
}

ClippingNode::ClippingNode() = default;

ClippingNode::~ClippingNode() {
    if (m_stencil) {
        m_stencil->setParent(nullptr);
        m_stencil->release();
    }
    delete m_groupCommand;
}

bool ClippingNode::init(Node* stencil) {
    setStencil(stencil);
    m_alphaThreshold = 1;
    m_inverted = false;
    return Node::init();
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == m_stencil) return;
    // The new stencil is retained before the old one is released, because the old one may hold the
    // last reference to it, for example as its parent. The node owns one reference to its stencil,
    // dropped here or in the destructor.
    safeRetain(stencil);
    if (m_stencil) {
        // The stencil is outside the child list, so Node does not start or stop it; onEnter(),
        // onExit() and this method pass those calls on by hand.
        if (m_running) m_stencil->onExit();
        m_stencil->setParent(nullptr);
        m_stencil->release();
    }
    m_stencil = stencil;
    if (m_stencil) {
        m_stencil->setParent(this);  // for transforms; not a child
        if (m_running) m_stencil->onEnter();
    }
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (m_stencil) m_stencil->onEnter();
}

void ClippingNode::onExit() {
    if (m_stencil) m_stencil->onExit();
    Node::onExit();
}

namespace {
void setProgramRecursive(Node* n, GLProgram* p) {
    n->setGLProgram(p);
    for (Node* c : n->getChildren()) setProgramRecursive(c, p);
}
}  // namespace

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible || !hasContent()) return;
    // Without a stencil the children draw unclipped, even when inverted; without children the line
    // above has already returned, and the stencil is not visited either.
    if (!m_stencil || !renderer) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!m_groupCommand) m_groupCommand = new GroupCommand();
    GroupCommand* g = renderer->commandFor(m_groupCommand, this);
    g->init(m_globalZOrder);
    renderer->addCommand(g);
    renderer->pushGroup(g->getRenderQueueID());

    CustomCommand* before = renderer->commandFor(&m_beforeVisitCmd, this);
    before->init(m_globalZOrder);
    before->func = [this] { onBeforeVisit(); };
    renderer->addCommand(before);

    if (m_alphaThreshold < 1) {
        // Discard stencil pixels at or under the threshold so they leave no mark.
        GLProgram* p =
            GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MVP);
        setProgramRecursive(m_stencil, p);
    }
    m_stencil->visit(renderer, m_modelViewTransform, flags);

    CustomCommand* afterStencil = renderer->commandFor(&m_afterDrawStencilCmd, this);
    afterStencil->init(m_globalZOrder);
    afterStencil->func = [this] { onAfterDrawStencil(); };
    renderer->addCommand(afterStencil);

    sortAllChildren();
    size_t i = visitChildren(renderer, flags, 0, true);
    draw(renderer, m_modelViewTransform, flags);
    visitChildren(renderer, flags, i, false);

    CustomCommand* after = renderer->commandFor(&m_afterVisitCmd, this);
    after->init(m_globalZOrder);
    after->func = [this] { onAfterVisit(); };
    renderer->addCommand(after);
    renderer->popGroup();
}

void ClippingNode::onBeforeVisit() {
    ++s_layer;
    if (s_layer > 7) log("ClippingNode: more than 8 nested clipping nodes; the inner ones clip wrongly");
    m_maskLayer = 1 << (s_layer & 7);
    // Saved before anything below changes it. For a nested node this is the enclosing node's test,
    // so onAfterVisit() gives the outer node's remaining children their clipping back.
    m_currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &m_currentStencilWriteMask);
    glGetIntegerv(GL_STENCIL_FUNC, &m_currentStencilFunc);
    glGetIntegerv(GL_STENCIL_REF, &m_currentStencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &m_currentStencilValueMask);
    glGetIntegerv(GL_STENCIL_FAIL, &m_currentStencilFail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &m_currentStencilPassDepthFail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &m_currentStencilPassDepthPass);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m_currentDepthWriteMask);

    glEnable(GL_STENCIL_TEST);
    glStencilMask((GLuint)m_maskLayer);
    glDepthMask(GL_FALSE);
    // Our bit: cleared to 0 (1 when inverted) over the whole viewport with a full-screen quad.
    glStencilFunc(GL_NEVER, m_maskLayer, (GLuint)m_maskLayer);
    // GL_NEVER fails every fragment, so only the first operation, the one for a failed stencil
    // test, ever runs: nothing reaches the colour buffer, and the write mask limits the change to
    // our bit.
    glStencilOp(!m_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
    GLProgram* pc = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
    Renderer::pushProjection();
    Renderer::loadProjection(Mat4::IDENTITY);
    pc->use();
    pc->setUniformsForBuiltins(Mat4::IDENTITY);
    static const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat colors[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POSITION | gl::VERTEX_ATTRIB_FLAG_COLOR);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, colors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Renderer::popProjection();
    // The stencil's own drawing then sets our bit (clears it when inverted) and draws no colour.
    glStencilFunc(GL_NEVER, m_maskLayer, (GLuint)m_maskLayer);
    glStencilOp(!m_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    if (m_alphaThreshold < 1) {
        GLProgram* p =
            GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MVP);
        p->use();
        // The program object comes from the shared cache, so another clipping node may have left
        // its own threshold in it; the value is set again for each run, just before the stencil's
        // commands.
        p->setUniformLocationWith1f(p->getUniformLocation("u_alpha_value"), m_alphaThreshold);
    }
}

void ClippingNode::onAfterDrawStencil() {
    glDepthMask(m_currentDepthWriteMask);
    // Children draw where our bit and every enclosing node's bit are set.
    GLint maskLayerLE = m_maskLayer | (m_maskLayer - 1);
    // For layer 2 the mask is 4, so maskLayerLE is 4 | 3 = 7: a pixel passes only when bits 0, 1
    // and 2 are all set. An inner shape therefore cannot show outside the outer one, though its
    // stencil was drawn without testing the outer bits.
    glStencilFunc(GL_EQUAL, maskLayerLE, (GLuint)maskLayerLE);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void ClippingNode::onAfterVisit() {
    glStencilFunc((GLenum)m_currentStencilFunc, m_currentStencilRef, (GLuint)m_currentStencilValueMask);
    glStencilOp((GLenum)m_currentStencilFail, (GLenum)m_currentStencilPassDepthFail,
                (GLenum)m_currentStencilPassDepthPass);
    glStencilMask((GLuint)m_currentStencilWriteMask);
    if (!m_currentStencilEnabled) glDisable(GL_STENCIL_TEST);
    --s_layer;
}

}  // namespace engine
