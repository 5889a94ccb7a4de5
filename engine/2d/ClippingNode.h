// ClippingNode: draws its children only where its stencil node draws (or, inverted, only where
// it does not). With an alpha threshold below 1 only stencil pixels whose alpha is above the
// threshold count. Up to 8 clipping nodes nest (one stencil bit each).
#pragma once
#include "2d/Node.h"
#include "renderer/RenderCommand.h"

namespace engine {

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    ClippingNode();
    ~ClippingNode() override;
    bool init() override { return init(nullptr); }
    bool init(Node* stencil);

    Node* getStencil() const { return m_stencil; }
    void setStencil(Node* stencil);
    bool isInverted() const { return m_inverted; }
    void setInverted(bool on) { m_inverted = on; }
    float getAlphaThreshold() const { return m_alphaThreshold; }
    void setAlphaThreshold(float t) { m_alphaThreshold = t; }
    bool hasContent() const { return getChildrenCount() != 0; }

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

private:
    void onBeforeVisit();
    void onAfterDrawStencil();
    void onAfterVisit();

    Node* m_stencil = nullptr;
    bool m_inverted = false;
    float m_alphaThreshold = 1;
    GroupCommand* m_groupCommand = nullptr;
    CustomCommand m_beforeVisitCmd, m_afterDrawStencilCmd, m_afterVisitCmd;

    // Stencil state saved around our drawing.
    GLboolean m_currentStencilEnabled = GL_FALSE;
    GLint m_currentStencilWriteMask = ~0, m_currentStencilFunc = GL_ALWAYS, m_currentStencilRef = 0;
    GLint m_currentStencilValueMask = ~0, m_currentStencilFail = GL_KEEP, m_currentStencilPassDepthFail = GL_KEEP;
    GLint m_currentStencilPassDepthPass = GL_KEEP;
    GLboolean m_currentDepthWriteMask = GL_TRUE;
    GLint m_maskLayer = 0;
    static int s_layer;
};

}  // namespace engine
