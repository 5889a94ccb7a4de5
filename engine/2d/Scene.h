// Scene: the root of a drawn tree; Layer: a full-screen container node (touch off by default).
#pragma once
#include "2d/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    ~Layer() override;
    // A node placed at the layer's position plus an offset, now and whenever the layer moves.
    // Held weakly: once nothing but the layer keeps it, the layer lets it go.
    void setAttachNode1(Node* node, const Vec2& offset);
    Node* getAttachNode1(Vec2* offset = nullptr);
    using Node::setPosition;
    void setPosition(const Vec2& p) override;
    void setPosition3D(const Vec3& p) override;

private:
    void placeAttached();
    Node* m_attach = nullptr;
    Vec2 m_attachOffset;
};

}  // namespace engine
