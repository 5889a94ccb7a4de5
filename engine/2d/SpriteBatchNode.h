// SpriteBatchNode: draws all its descendant sprites (which must share its texture) with one
// draw call from a texture atlas. Children must be Sprites; they are drawn in tree order.
#pragma once
#include <string>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;
class TextureAtlas;
class Sprite;

class SpriteBatchNode : public Node {
public:
    static constexpr int DEFAULT_CAPACITY = 29;
    static SpriteBatchNode* create(const std::string& file, size_t capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* createWithTexture(Texture2D* tex, size_t capacity = DEFAULT_CAPACITY);
    SpriteBatchNode();
    ~SpriteBatchNode() override;
    bool initWithTexture(Texture2D* tex, size_t capacity);
    bool initWithFile(const std::string& file, size_t capacity);

    Texture2D* getTexture() const;
    void setTexture(Texture2D* t);
    TextureAtlas* getTextureAtlas() const { return m_atlas; }
    void setBlendFunc(const BlendFunc& b) { m_blendFunc = b; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }

    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using Node::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Rebuilds the atlas from the visible descendant sprites (done by visit).
    void updateAtlas();
    virtual void resetProgram() {}  // after the GL context was rebuilt

protected:
    void collect(Node* n, const Mat4& toBatch);
    TextureAtlas* m_atlas = nullptr;
    BlendFunc m_blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand m_batchCommand;
};

}  // namespace engine
