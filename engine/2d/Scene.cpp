// Scene: the root of a drawn tree; Layer: a full-screen container node (touch off by default); the interface and
// its contracts: Scene.h.
#include "2d/Scene.h"

#include "base/Director.h"

namespace engine {

// Creates full-screen root and container nodes sized to the Director's window, and lets a layer
// carry one attached node along. A layer moves itself first and then re-places the attached node
// from its new position; that lookup also drops the node once it is detached or only the layer
// still holds it.
Scene* Scene::create() {
    Scene* s = new Scene();
    s->init();
    s->autorelease();
    return s;
}

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer* Layer::create() {
    Layer* l = new Layer();
    l->init();
    l->autorelease();
    return l;
}

Layer::~Layer() { safeRelease(m_attach); }

void Layer::setAttachNode1(Node* node, const Vec2& offset) {
    if (!node || node == this) return;
    // Retained before the old node is released, so attaching the same node again cannot free it in
    // between.
    node->retain();
    safeRelease(m_attach);
    m_attach = node;
    m_attachOffset = offset;
    placeAttached();
}

Node* Layer::getAttachNode1(Vec2* offset) {
    // The layer's own retain accounts for one reference, so a count of 1 means no other holder.
    if (m_attach && (m_attach->getReferenceCount() <= 1 || m_attach->isDetached())) safeRelease(m_attach);
    if (offset) *offset = m_attach ? m_attachOffset : Vec2();
    return m_attach;
}

void Layer::placeAttached() {
    if (Node* n = getAttachNode1()) n->setPosition(getPosition() + m_attachOffset);
}

void Layer::setPosition(const Vec2& p) {
    Node::setPosition(p);
    if (m_attach) placeAttached();
}

void Layer::setPosition3D(const Vec3& p) {
    Node::setPosition3D(p);
    if (m_attach) placeAttached();
}

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

}  // namespace engine
