// Node: the scene-graph element; the interface and its contracts: Node.h.
//
// [SECTION] tree
// [SECTION] transform
// [SECTION] colour and opacity
// [SECTION] life
// [SECTION] actions and scheduling
// [SECTION] clipping rectangle
// [SECTION] touch
// [SECTION] drawing
#include "2d/Node.h"

#include <algorithm>

#include "2d/Action.h"
#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace engine {

// Keeps the scene tree and takes each node through entering, drawing, leaving and teardown. A
// parent retains its children in m_children, where a removal leaves a null hole that is squeezed
// out later; their order comes from the local z, then from the arrival counter defined here.
// Transform setters mark the matrix dirty, and it is rebuilt when next asked for. visit sorts the
// children, then draws those below zero, the node itself and the rest. Actions, callbacks and
// listeners live in three managers the node retains; onEnter resumes them and onExit pauses them.
uint32_t Node::s_globalOrderOfArrival = 0;

Node* Node::create() {
    Node* n = new Node();
    n->init();
    n->autorelease();
    return n;
}

Node::Node() {
    Director* d = Director::getInstance();
    m_scheduler = d->getScheduler();
    m_scheduler->retain();
    m_actionManager = d->getActionManager();
    m_actionManager->retain();
    m_eventDispatcher = d->getEventDispatcher();
    m_eventDispatcher->retain();
}

// The touch listener goes first and the managers are released last, because the steps between
// still call them. No exit or cleanup callbacks are sent to the children here.
Node::~Node() {
    unregisterTouchListener();
    for (Node* c : m_children) {
        if (!c) continue;
        // A child retained elsewhere outlives this node and must not keep a pointer to it.
        c->m_parent = nullptr;
        c->release();
    }
    m_children.clear();
    m_childHoles = 0;
    m_actionManager->removeAllActionsFromTarget(this);
    m_scheduler->unscheduleAllForTarget(this);
    m_eventDispatcher->removeEventListenersForTarget(this);
    m_actionManager->release();
    m_scheduler->release();
    m_eventDispatcher->release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tree

void Node::addChild(Node* child) { addChild(child, child ? child->m_localZOrder : 0, child ? child->m_name : ""); }
void Node::addChild(Node* child, int z) { addChild(child, z, child ? child->m_name : ""); }

void Node::addChild(Node* child, int z, int tag) {
    if (!child || child->m_parent) return;  // a node has one parent
    insertChild(child, z);
    child->setTag(tag);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child || child->m_parent) return;
    insertChild(child, z);
    child->setName(name);
}

// Shared by the addChild forms, which have already checked that the child exists and has no
// parent. The entering callbacks come last, so the child has its parent, order and tinted colours
// when they run.
void Node::insertChild(Node* child, int z) {
    m_reorderChildDirty = true;
    child->retain();
    m_children.push_back(child);
    // Holes count here too: in [A, null, C] a new child gets index 3, and squeezeChildren later
    // lowers it to 2.
    child->m_indexInParent = static_cast<uint32_t>(m_children.size() - 1);
    child->m_localZOrder = z;
    // Breaks ties in sortAllChildren: with equal z, the later arrival comes after the earlier.
    child->m_orderOfArrival = ++s_globalOrderOfArrival;
    child->setParent(this);
    child->m_detached = false;
    if (m_cascadeColorEnabled) child->updateDisplayedColor(m_displayedColor);
    if (m_cascadeOpacityEnabled) child->updateDisplayedOpacity(m_displayedOpacity);
    // A child of a parent that is not running waits until the parent's own onEnter passes the call
    // down.
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

Node* Node::getChildByTag(int tag) const {
    for (Node* c : getChildren())
        if (c->m_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // An empty name is no key; otherwise the first unnamed child would match.
    if (name.empty()) return nullptr;
    for (Node* c : getChildren())
        if (c->m_name == name) return c;
    return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    // removeChild may drop the last reference, so nothing here may touch this node afterwards.
    if (m_parent) m_parent->removeChild(this, cleanup);
}

// The child's position without a scan of the siblings: a removal leaves a hole instead of moving
// the later siblings, and the holes are squeezed out with a renumbering, so the hint is exact;
// the searches below are a safety net.
size_t Node::childPosition(const Node* child) const {
    size_t n = m_children.size();
    // The list size stands for not found, and callers compare against it. A null child takes this
    // path too, which detachChildWithCleanup relies on.
    if (!child || child->m_parent != this || n == 0) return n;
    size_t hi = std::min<size_t>(child->m_indexInParent, n - 1);
    if (m_children[hi] == child) return hi;
    // Closes in from both ends of the range below the hint: for hint 5 it looks at 0, 4, 1, 3,
    // then 2.
    for (size_t lo = 0; lo < hi; ++lo, --hi) {
        if (m_children[lo] == child) return lo;
        if (m_children[hi - 1] == child) return hi - 1;
    }
    for (size_t i = std::min<size_t>(child->m_indexInParent, n - 1) + 1; i < n; ++i)  // never expected
        if (m_children[i] == child) return i;
    return n;
}

// The exit callbacks and cleanup run while the child still has its parent. The release comes last
// because it may destroy the child.
void Node::removeChild(Node* child, bool cleanupChild) {
    if (!child) return;
    size_t at = childPosition(child);
    if (at == m_children.size()) return;
    auto it = m_children.begin() + static_cast<std::ptrdiff_t>(at);
    if (m_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanupChild) child->cleanup();
    child->setParent(nullptr);
    dropChildAt(static_cast<size_t>(it - m_children.begin()));
    child->release();
}

// Squeezing renumbers every sibling, which touches each of them, so it waits for the next read of
// the list (a frame's visit at the latest); a teardown of the last children just forgets the holes.
void Node::dropChildAt(size_t at) {
    m_children[at] = nullptr;
    if (++m_childHoles == m_children.size()) {
        m_children.clear();
        m_childHoles = 0;
    }
}

// Compacts in place, which works because out never runs ahead of the element being read. [A, null,
// C] becomes [A, C] with C renumbered to 1; the relative order stays, so a sorted list stays
// sorted.
void Node::squeezeChildren() const {
    size_t out = 0;
    for (Node* c : m_children) {
        if (!c) continue;
        c->m_indexInParent = static_cast<uint32_t>(out);
        m_children[out++] = c;
    }
    m_children.resize(out);
    m_childHoles = 0;
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanupChildren) {
    std::vector<Node*> kids;
    // Emptying the list first means callbacks see a node without these children, and a child they
    // add lands in the fresh list instead of this loop.
    kids.swap(m_children);
    m_childHoles = 0;
    for (Node* c : kids) {
        if (!c) continue;
        if (m_running) {
            c->onExitTransitionDidStart();
            c->onExit();
        }
        if (cleanupChildren) c->cleanup();
        c->setParent(nullptr);
        c->release();
    }
}

// Marks the list for sorting but moves nothing yet. The new arrival number puts the child after
// siblings with the same z.
void Node::reorderChild(Node* child, int z) {
    if (!child) return;
    m_reorderChildDirty = true;
    child->m_orderOfArrival = ++s_globalOrderOfArrival;
    child->m_localZOrder = z;
}

void Node::setLocalZOrder(int z) {
    if (m_localZOrder == z) return;
    m_localZOrder = z;
    if (m_parent) m_parent->reorderChild(this, z);
    m_eventDispatcher->setDirtyForNode(this);
}

void Node::setGlobalZOrder(float z) {
    if (m_globalZOrder == z) return;
    m_globalZOrder = z;
    m_eventDispatcher->setDirtyForNode(this);
}

void Node::sortAllChildren() {
    // Holes must go before the sort, because the comparison reads through the pointers.
    packChildren();
    if (!m_reorderChildDirty) return;
    // Children written as z/arrival 0/5, -1/7, 0/2 end up as -1/7, 0/2, 0/5.
    std::stable_sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
        if (a->m_localZOrder != b->m_localZOrder) return a->m_localZOrder < b->m_localZOrder;
        return a->m_orderOfArrival < b->m_orderOfArrival;
    });
    // Keeps the index that childPosition uses as its hint in step with the new order.
    for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->m_indexInParent = static_cast<uint32_t>(i);
    m_reorderChildDirty = false;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->m_parent) n = n->m_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] transform

void Node::setPosition(const Vec2& p) {
    // An equal position still goes through in normalized mode, since the call also has to switch
    // that mode off.
    if (m_position == p && !m_usingNormalizedPosition) return;
    m_position = p;
    m_usingNormalizedPosition = false;
    markTransformDirty();
}

// p is a fraction of the parent's size: (0.5, 0.5) in 960 by 640 gives (480, 320). Without a
// parent the fraction is stored and m_position keeps its value.
void Node::setNormalizedPosition(const Vec2& p) {
    m_normalizedPosition = p;
    m_usingNormalizedPosition = true;
    if (m_parent) {
        const Size& s = m_parent->getContentSize();
        m_position = Vec2(p.x * s.width, p.y * s.height);
    }
    markTransformDirty();
}

void Node::setPositionZ(float z) {
    m_positionZ = z;
    markTransformDirty();
}
void Node::setPosition3D(const Vec3& p) {
    m_positionZ = p.z;
    setPosition(Vec2(p.x, p.y));
    // Needed although setPosition marks it too: that call returns early when just z has changed.
    markTransformDirty();
}
void Node::setScale(float s) {
    m_scaleX = m_scaleY = m_scaleZ = s;
    markTransformDirty();
}
void Node::setScale(float sx, float sy) {
    m_scaleX = sx;
    m_scaleY = sy;
    markTransformDirty();
}
void Node::setScaleX(float s) {
    m_scaleX = s;
    markTransformDirty();
}
void Node::setScaleY(float s) {
    m_scaleY = s;
    markTransformDirty();
}
void Node::setScaleZ(float s) {
    m_scaleZ = s;
    markTransformDirty();
}
void Node::setRotation(float d) {
    m_rotationZ_X = m_rotationZ_Y = d;
    markTransformDirty();
}
void Node::setRotationSkewX(float d) {
    m_rotationZ_X = d;
    markTransformDirty();
}
void Node::setRotationSkewY(float d) {
    m_rotationZ_Y = d;
    markTransformDirty();
}
void Node::setRotation3D(const Vec3& r) {
    m_rotationX = r.x;
    m_rotationY = r.y;
    m_rotationZ_X = m_rotationZ_Y = r.z;
    markTransformDirty();
}
void Node::setSkewX(float d) {
    m_skewX = d;
    markTransformDirty();
}
void Node::setSkewY(float d) {
    m_skewY = d;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& p) {
    if (p == m_anchorPoint) return;
    m_anchorPoint = p;
    // Cached in points: (0.5, 0.5) on 100 by 40 gives (50, 20). setContentSize recomputes it, so
    // the two stay in step.
    m_anchorPointInPoints = Vec2(m_contentSize.width * p.x, m_contentSize.height * p.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& s) {
    if (s == m_contentSize) return;
    m_contentSize = s;
    m_anchorPointInPoints = Vec2(s.width * m_anchorPoint.x, s.height * m_anchorPoint.y);
    m_contentSizeDirty = true;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == m_ignoreAnchorPointForPosition) return;
    m_ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setAdditionalTransform(const Mat4* m) {
    if (m) {
        m_additionalTransform = *m;
        m_useAdditionalTransform = true;
    } else m_useAdditionalTransform = false;
    markTransformDirty();
}

// Translation to position, then rotation (clockwise degrees, with the two skew rotations) and
// skew, then scale, then the anchor offset.
const Mat4& Node::getNodeToParentTransform() const {
    // The matrix is rebuilt once after a change and then reused, so a setter that feeds it has to
    // mark it dirty.
    if (!m_transformDirty) return m_transform;
    float x = m_position.x, y = m_position.y, z = m_positionZ;
    // Adding the anchor offset cancels the subtraction further down, so without rotation, skew or
    // scale the local origin lands on the position.
    if (m_ignoreAnchorPointForPosition) {
        x += m_anchorPointInPoints.x;
        y += m_anchorPointInPoints.y;
    }

    // Angles are clockwise, the trigonometry counterclockwise, hence the minus. With 90 degrees
    // the x axis (1, 0) maps to (0, -1).
    float rx = -degreesToRadians(m_rotationZ_X), ry = -degreesToRadians(m_rotationZ_Y);
    float cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry);
    Mat4 t;
    // 2-D part: columns are the images of the unit axes.
    t.m[0] = cy * m_scaleX;
    t.m[1] = sy * m_scaleX;
    t.m[4] = -sx * m_scaleY;
    t.m[5] = cx * m_scaleY;
    t.m[10] = m_scaleZ;
    if (m_rotationX != 0 || m_rotationY != 0) {
        Mat4 r3 =
            Mat4::createRotationX(degreesToRadians(m_rotationX)) * Mat4::createRotationY(degreesToRadians(m_rotationY));
        t = t * r3;
    }
    if (m_skewX != 0 || m_skewY != 0) {
        Mat4 sk;
        // skewY shifts y in proportion to x, and skewX the reverse: at 45 degrees of skewX a point
        // at y = 10 moves 10 along x.
        sk.m[1] = std::tan(degreesToRadians(m_skewY));
        sk.m[4] = std::tan(degreesToRadians(m_skewX));
        t = t * sk;
    }
    // Example: position (100, 100), anchor (50, 20), scale 2. The translation becomes (0, 60), and
    // the anchor maps to (2 * 50 + 0, 2 * 20 + 60) = (100, 100).
    Vec2 ap = m_anchorPointInPoints;
    // translate so that the anchor lands on the position
    t.m[12] = x - (t.m[0] * ap.x + t.m[4] * ap.y);
    t.m[13] = y - (t.m[1] * ap.x + t.m[5] * ap.y);
    t.m[14] = z;
    // Multiplied on the right, so it acts on local points before the node's own transform.
    if (m_useAdditionalTransform) t = t * m_additionalTransform;
    m_transform = t;
    m_transformDirty = false;
    return m_transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    return AffineTransform::fromMat4(getNodeToParentTransform());
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 t = getNodeToParentTransform();
    // Each ancestor goes on the left, so its transform is applied after those of the nodes below
    // it. The product is built anew on each call.
    for (Node* p = m_parent; p; p = p->m_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    return AffineTransform::fromMat4(getNodeToWorldTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const { return getWorldToNodeTransform().transformPoint(world); }
Vec2 Node::convertToWorldSpace(const Vec2& p) const { return getNodeToWorldTransform().transformPoint(p); }
// The AR forms measure from the anchor instead of the local origin: with the anchor at (50, 20), a
// local (60, 20) becomes (10, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& world) const { return convertToNodeSpace(world) - m_anchorPointInPoints; }
Vec2 Node::convertToWorldSpaceAR(const Vec2& p) const { return convertToWorldSpace(p + m_anchorPointInPoints); }
Vec2 Node::convertTouchToNodeSpace(Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }
Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const { return convertToNodeSpaceAR(touch->getLocation()); }

Rect Node::getBoundingBox() const {
    Rect r(0, 0, m_contentSize.width, m_contentSize.height);
    return getNodeToParentAffineTransform().apply(r);
}

// This node's own rectangle counts in full, even when the node is hidden; the visibility test
// applies to the children.
Rect Node::getBoundingBoxToWorld() const {
    Rect r = getNodeToWorldAffineTransform().apply(Rect(0, 0, m_contentSize.width, m_contentSize.height));
    for (Node* c : getChildren()) {
        if (!c->isVisible()) continue;
        Rect cr = c->getBoundingBoxToWorld();
        if (cr.size.width > 0 || cr.size.height > 0) r = r.unionWithRect(cr);
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] colour and opacity

void Node::setColor(const Color3B& c) {
    // The real colour is what was asked for; the displayed one is provisional here and is
    // recomputed against the parent in the next step.
    m_realColor = m_displayedColor = c;
    updateCascadeColor();
}

void Node::setOpacity(uint8_t o) {
    m_realOpacity = m_displayedOpacity = o;
    updateCascadeOpacity();
}

// Scales by the parent's displayed colour in integers, rounding down: 200 under 128 gives 25600 /
// 255 = 100, and 255 changes nothing. The parent's value already includes what it took from its
// own parent, so one multiplication per level is enough.
void Node::updateDisplayedColor(const Color3B& parent) {
    m_displayedColor.r = static_cast<uint8_t>(m_realColor.r * parent.r / 255);
    m_displayedColor.g = static_cast<uint8_t>(m_realColor.g * parent.g / 255);
    m_displayedColor.b = static_cast<uint8_t>(m_realColor.b * parent.b / 255);
    if (m_cascadeColorEnabled)
        for (Node* c : getChildren()) c->updateDisplayedColor(m_displayedColor);
}

void Node::updateDisplayedOpacity(uint8_t parent) {
    m_displayedOpacity = static_cast<uint8_t>(m_realOpacity * parent / 255);
    if (m_cascadeOpacityEnabled)
        for (Node* c : getChildren()) c->updateDisplayedOpacity(m_displayedOpacity);
}

void Node::updateCascadeColor() {
    Color3B parentColor = Color3B::WHITE;
    if (m_parent && m_parent->isCascadeColorEnabled()) parentColor = m_parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    if (m_parent && m_parent->isCascadeOpacityEnabled()) parentOpacity = m_parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

// White as the parent colour brings each child back to its real colour; deeper levels follow
// through the child's own cascade flag.
void Node::disableCascadeColor() {
    for (Node* c : getChildren()) c->updateDisplayedColor(Color3B::WHITE);
}

void Node::disableCascadeOpacity() {
    m_displayedOpacity = m_realOpacity;
    for (Node* c : getChildren()) c->updateDisplayedOpacity(255);
}

void Node::setCascadeColorEnabled(bool on) {
    if (m_cascadeColorEnabled == on) return;
    // Set before the update, since updateDisplayedColor reads the flag to decide whether to go on
    // to the children.
    m_cascadeColorEnabled = on;
    if (on) updateCascadeColor();
    else disableCascadeColor();
}

void Node::setCascadeOpacityEnabled(bool on) {
    if (m_cascadeOpacityEnabled == on) return;
    m_cascadeOpacityEnabled = on;
    if (on) updateCascadeOpacity();
    else disableCascadeOpacity();
}

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    m_cameraMask = mask;
    if (applyChildren)
        for (Node* c : getChildren()) c->setCameraMask(mask, true);
}

void Node::setGLProgram(GLProgram* p) { m_glProgram = p; }

// ---------------------------------------------------------------------------------------------
// [SECTION] life

void Node::sendScriptEvent(NodeEvent e) {
    if (ScriptEngineProtocol* se = ScriptEngineManager::getScriptEngine()) se->sendNodeEvent(this, e);
}

void Node::onEnter() {
    if (m_onEnterCallback) m_onEnterCallback();
    m_running = true;  // before the children, so that they see a running parent
    // A copy, so callbacks may change m_children without upsetting the loop. A child added
    // meanwhile is not in the copy; insertChild enters it, as m_running is already true.
    auto kids = getChildren();
    for (Node* c : kids) c->onEnter();
    resume();
    sendScriptEvent(NodeEvent::Enter);
}

void Node::onEnterTransitionDidFinish() {
    auto kids = getChildren();
    for (Node* c : kids) c->onEnterTransitionDidFinish();
    sendScriptEvent(NodeEvent::EnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart() {
    auto kids = getChildren();
    for (Node* c : kids) c->onExitTransitionDidStart();
    sendScriptEvent(NodeEvent::ExitTransitionDidStart);
}

void Node::onExit() {
    if (m_onExitCallback) m_onExitCallback();
    // Pausing keeps schedules and actions for a later onEnter; cleanup is what discards them.
    pause();
    m_running = false;
    auto kids = getChildren();
    for (Node* c : kids) c->onExit();
    sendScriptEvent(NodeEvent::Exit);
}

// Unlike pause, this drops actions and scheduled callbacks for good, through the whole subtree.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    sendScriptEvent(NodeEvent::Cleanup);
    auto kids = getChildren();
    for (Node* c : kids) c->cleanup();
}

// Like cleanup, but it also pauses the listeners, marks each node as detached and sends no Cleanup
// event to scripts.
void Node::detachCleanup() {
    m_eventDispatcher->pauseEventListenersForTarget(this, false);
    stopAllActions();
    unscheduleAllCallbacks();
    m_detached = true;
    auto kids = getChildren();
    for (Node* c : kids) c->detachCleanup();
}

// Follows removeChild step by step, with detachCleanup always run in place of the optional
// cleanup.
void Node::detachChildWithCleanup(Node* child) {
    size_t at = childPosition(child);
    if (at == m_children.size()) return;
    auto it = m_children.begin() + static_cast<std::ptrdiff_t>(at);
    if (m_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    child->detachCleanup();
    child->setParent(nullptr);
    dropChildAt(static_cast<size_t>(it - m_children.begin()));
    child->release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] actions and scheduling

void Node::setActionManager(ActionManager* am) {
    if (am == m_actionManager) return;
    // Actions live in the old manager, so they are dropped while it is still reachable; they do
    // not move over.
    stopAllActions();
    safeRetain(am);
    m_actionManager->release();
    m_actionManager = am;
}

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node that is not running, the action starts paused and waits for the resume in onEnter.
    m_actionManager->addAction(action, this, !m_running);
    return action;
}

void Node::stopAllActions() { m_actionManager->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* a) { m_actionManager->removeAction(a); }
void Node::stopActionByTag(int tag) { m_actionManager->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { m_actionManager->removeAllActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) { return m_actionManager->getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const { return m_actionManager->getNumberOfRunningActionsInTarget(this); }

void Node::setScheduler(Scheduler* s) {
    if (s == m_scheduler) return;
    unscheduleAllCallbacks();
    safeRetain(s);
    m_scheduler->release();
    m_scheduler = s;
}

void Node::scheduleUpdateWithPriority(int priority) {
    // The callback holds a bare this; the destructor removes it through unscheduleAllForTarget.
    m_scheduler->scheduleUpdate(this, priority, !m_running, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { m_scheduler->unscheduleUpdate(this); }

void Node::schedule(std::function<void(float)> cb, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    m_scheduler->schedule(std::move(cb), this, interval, repeat, delay, !m_running, key);
}

void Node::schedule(std::function<void(float)> cb, float interval, const std::string& key) {
    schedule(std::move(cb), interval, Scheduler::REPEAT_FOREVER, 0.0f, key);
}

void Node::scheduleOnce(std::function<void(float)> cb, float delay, const std::string& key) {
    // Zero repeats means a single run once the delay is over.
    schedule(std::move(cb), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) { m_scheduler->unschedule(key, this); }
void Node::unscheduleAllCallbacks() { m_scheduler->unscheduleAllForTarget(this); }
bool Node::isScheduled(const std::string& key) const { return m_scheduler->isScheduled(key, const_cast<Node*>(this)); }

void Node::resume() {
    m_scheduler->resumeTarget(this);
    m_actionManager->resumeTarget(this);
    m_eventDispatcher->resumeEventListenersForTarget(this, false);
}

void Node::pause() {
    m_scheduler->pauseTarget(this);
    m_actionManager->pauseTarget(this);
    m_eventDispatcher->pauseEventListenersForTarget(this, false);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] clipping rectangle

void Node::setClippingRect(const Rect& r) {
    m_clippingRect = r;
    m_hasClippingRect = true;
    for (Node* c : getChildren()) c->setClippingRect(r);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] touch

void Node::setEventDispatcher(EventDispatcher* d) {
    if (d == m_eventDispatcher) return;
    // Has to happen while m_eventDispatcher still names the old dispatcher, because the removal
    // goes through it. Other listeners of this node are removed, not moved.
    unregisterTouchListener();
    m_eventDispatcher->removeEventListenersForTarget(this);
    safeRetain(d);
    m_eventDispatcher->release();
    m_eventDispatcher = d;
    if (m_touchEnabled) registerTouchListener();
}

void Node::setTouchEnabled(bool on) {
    if (m_touchEnabled == on) return;
    m_touchEnabled = on;
    if (on) registerTouchListener();
    else unregisterTouchListener();
}

void Node::setTouchMode(TouchMode mode) {
    if (m_touchMode == mode) return;
    m_touchMode = mode;
    // The listener's type is fixed when it is built, so a change of mode needs a new one. With
    // touch off, the mode waits for the next registration.
    if (m_touchEnabled) {
        unregisterTouchListener();
        registerTouchListener();
    }
}

void Node::setSwallowsTouches(bool swallow) {
    if (m_swallowsTouches == swallow) return;
    m_swallowsTouches = swallow;
    if (m_touchEnabled) {
        unregisterTouchListener();
        registerTouchListener();
    }
}

void Node::registerTouchListener() {
    // Keeps at most one touch listener per node.
    unregisterTouchListener();
    if (m_touchMode == TouchMode::ONE_BY_ONE) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(m_swallowsTouches);
        l->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        l->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        l->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        l->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        m_touchListener = l;
    } else {
        auto* l = EventListenerTouchAllAtOnce::create();
        l->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
        l->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
        l->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
        l->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) { onTouchesCancelled(t, e); };
        m_touchListener = l;
    }
    m_touchListener->retain();
    m_eventDispatcher->addEventListenerWithSceneGraphPriority(m_touchListener, this);
}

void Node::unregisterTouchListener() {
    if (!m_touchListener) return;
    m_eventDispatcher->removeEventListener(m_touchListener);
    m_touchListener->release();
    m_touchListener = nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    // A parent's dirty flag is passed on, because a moved parent changes the matrices of the nodes
    // below it. With no such flag the matrix of the last visit is reused.
    uint32_t flags = parentFlags;
    // m_transformDirty would not do here: getNodeToParentTransform clears it on any query between
    // frames.
    if (m_transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (m_contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    if (flags & FLAGS_TRANSFORM_DIRTY) m_modelViewTransform = parentTransform * getNodeToParentTransform();
    m_transformUpdated = false;
    m_contentSizeDirty = false;
    return flags;
}

namespace {
// Asks for the lines a visit of `node` reads and writes (its first four: flags, position, children,
// transforms), a few children ahead of the one being visited, so that a large tree's walk does
// not wait on memory for every node.
inline void prefetchVisitLines(const Node* node) {
    // Prefetching is a hint and changes nothing in the object; the argument 1 on the last two
    // lines announces writes.
    const char* p = reinterpret_cast<const char*>(node);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128, 1);
    __builtin_prefetch(p + 192, 1);
}
// While child i is visited, child i + 4 is being fetched.
constexpr size_t kVisitPrefetchDistance = 4;
}  // namespace

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Skips the whole subtree, and leaves the node's dirty flags set for a later visit.
    if (!m_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    sortAllChildren();
    // Children with negative z are drawn behind this node. With z of -1, 0, 2 the first pass
    // returns 1, and the second pass starts there.
    size_t i = visitChildren(renderer, flags, 0, true);
    draw(renderer, m_modelViewTransform, flags);
    visitChildren(renderer, flags, i, false);
}

void Node::queueCustomDraw(Renderer* renderer, CustomCommand* own, const Mat4& transform, uint32_t flags,
                           std::function<void(const Mat4&)> draw) {
    CustomCommand* cmd = renderer->commandFor(own, this);
    cmd->init(m_globalZOrder, transform, flags);
    // The command runs later, when the matrix behind the reference may have been rewritten by
    // another visit, so it keeps a copy.
    Mat4 mv = transform;
    cmd->func = [draw = std::move(draw), mv] { draw(mv); };
    renderer->addCommand(cmd);
}

bool Node::useColorVertexProgram(const Mat4& transform, const BlendFunc& blend) {
    GLProgram* p = m_glProgram;
    if (!p) return false;
    p->use();
    p->setUniformsForBuiltins(transform);
    gl::blendFunc(blend.src, blend.dst);
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POSITION | gl::VERTEX_ATTRIB_FLAG_COLOR);
    // With no buffer bound, the attribute pointers set by the caller are read as memory addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Children may change while they are visited: the size is read again on every step, and a child
// removed meanwhile leaves a hole that is stepped over.
size_t Node::visitChildren(Renderer* renderer, uint32_t flags, size_t from, bool belowZero) {
    size_t i = from;
    for (; i < m_children.size(); ++i) {
        Node* c = m_children[i];
        if (!c) continue;
        // Relies on the sort in visit, which puts the negative values first.
        if (belowZero && c->m_localZOrder >= 0) break;
        if (i + kVisitPrefetchDistance < m_children.size() && m_children[i + kVisitPrefetchDistance])
            prefetchVisitLines(m_children[i + kVisitPrefetchDistance]);
        c->visit(renderer, m_modelViewTransform, flags);
    }
    return i;
}

}  // namespace engine
