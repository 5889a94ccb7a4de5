// BindNode: CRef, CNode (the method set of every node type), CLayer and CScene.
//
// [SECTION] CNode
// [SECTION] CLayer, CScene
#include "2d/Action.h"
#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Touch.h"
#include "bindings/BindCommon.h"
#include "bindings/ScriptTimer.h"
#include "renderer/Renderer.h"
#include "script/PythonEngine.h"

using engine::Node;
using pyref::Def;
using pyref::Need;
using pyref::Opt;

namespace {

// Writes z to n and then to its whole subtree, one call level per tree level. A global z that a
// descendant had of its own is overwritten: with z 2, a grandchild at 7 also ends at 2.
void setGlobalZRecursive(Node* n, float z) {
    n->setGlobalZOrder(z);
    for (Node* c : n->getChildren()) setGlobalZRecursive(c, z);
}

// True when a is b or one of b's ancestors: adding a under b would close a loop.
bool isSelfOrAncestor(const Node* a, const Node* b) {
    // The walk starts at b itself, so a node counts as its own ancestor, and it climbs parent
    // links until the root's null parent. The cost is the depth of b, not the size of the tree.
    for (const Node* p = b; p; p = p->getParent())
        if (p == a) return true;
    // Reached once the climb has passed the root without meeting a, and at once when b is null.
    return false;
}

// AddChild: z 0 keeps the child's own z (a tag >= 0 is set afterwards); a non-zero z is used with
// the tag when one is given. The parent's non-zero global z passes to a child that has none.
void addChildByRules(Node* parent, Node* child, int z, int tag) {
    // Both refusals are silent: nothing is changed and the script gets no error. A child that
    // already has a parent stays where it is, so a caller that wants to move it must detach it
    // first, as SetParent does. The second test stops a root from being added below its own
    // grandchild, which would make every climb over parent links endless.
    if (child->getParent() || isSelfOrAncestor(child, parent)) return;
    // Zero stands for "no z given" here, so a child whose local z is 5 stays at 5 when it is added
    // with z 0. To bring it to 0 the script has to call SetZ or ReorderChild.
    if (z == 0) {
        parent->addChild(child, child->getLocalZOrder());
        // A negative tag means that none was asked for, so the child's present tag is not
        // overwritten. Tag 0 is a real tag and is set.
        if (tag >= 0) child->setTag(tag);
    } else if (tag >= 0) {
        // With a z and a tag, both are handed over in one call, and the child's earlier local z
        // plays no part.
        parent->addChild(child, z, tag);
    } else {
        // The two-argument form is used so that the -1 which marks a missing tag is not passed on
        // as if it were one.
        parent->addChild(child, z);
    }
    // The parent is checked again after the add, so a child that did not end up under this parent
    // keeps its global z. The value is handed down once, at this moment: a later change of the
    // parent's global z does not reach the child through here. Parent 3 and child 0 give the child
    // and its subtree 3; a child already at 1 keeps 1, and its subtree is left alone.
    if (child->getParent() == parent && parent->getGlobalZOrder() != 0 && child->getGlobalZOrder() == 0)
        setGlobalZRecursive(child, parent->getGlobalZOrder());
}

// Returns a new reference to the script object tied to r, or to None when r is null or has no such
// object. It creates no wrapper, which is how RunAction can return None for an action that is
// running.
PyObject* scriptObjectOrNone(engine::Ref* r) {
    void* so = r ? r->getScriptObject() : nullptr;
    PyObject* o = so ? static_cast<PyObject*>(so) : Py_None;
    // The pointer kept by the engine object is borrowed, while a value returned to Python must be
    // owned by the caller. None is counted in the same way, so one increment serves both cases.
    Py_INCREF(o);
    return o;
}

// Uses the full world-to-node matrix, so the positions, rotations and scales of the node and its
// ancestors all count. For a root node at (10, 20, 0) with no rotation, scale or anchor offset,
// the world point (15, 25, 0) becomes (5, 5, 0).
engine::Vec3 toNodeSpace3D(Node* n, float x, float y, float z) {
    return n->getWorldToNodeTransform().transformPoint(engine::Vec3(x, y, z));
}
// The opposite direction of toNodeSpace3D: for the same node at (10, 20, 0), the point (5, 5, 0)
// becomes (15, 25, 0) again.
engine::Vec3 toWorldSpace3D(Node* n, float x, float y, float z) {
    return n->getNodeToWorldTransform().transformPoint(engine::Vec3(x, y, z));
}

// Origin and size are read from the director at each call and not cached, so a changed view shows
// in the next result.
engine::Rect visibleRect() {
    engine::Director* d = engine::Director::getInstance();
    return engine::Rect(d->getVisibleOrigin(), d->getVisibleSize());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CNode

namespace node {
// The same kind name as in the PY_CTOR entry of CNode below. Each method table sits in a namespace
// of its own so that KIND can differ from table to table while the macros are written alike.
constexpr const char* KIND = "Node";
using N = engine::Node;
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetParent", "O|iI", "parent: CNode | None, z, tag", "Moves the node under parent (removed from its old parent with clean-up, added by the AddChild rules); None removes it from its parent.", [](N* n, N* p, Def<int, 0> z, Def<unsigned, -1> tag) {
        // Tested before the node is detached, so a move that would close a loop leaves it under
        // its old parent. If the order were reversed, the add would be refused after the removal
        // and the node would be left with no parent.
        if (p && isSelfOrAncestor(n, p)) return;
        // Only a real change of parent detaches the node. Naming the present parent again skips
        // this line and the next, so z and tag are then ignored; ReorderChild or SetZ changes the
        // order in that case. The clean-up also means that running actions do not survive the
        // move.
        if (n->getParent() && n->getParent() != p) n->removeFromParentAndCleanup(true);
        // By now the node has no parent, which addChildByRules demands. The tag is parsed as
        // unsigned, so the default -1 is held as 4294967295, and the cast to int turns it back
        // into the -1 that means "no tag".
        if (p && n->getParent() != p) addChildByRules(p, n, z, (int)tag.value);
    }),
    PY_M("AddChild", "O|iI", "child: CNode, z, tag", "Adds child under the node. With z 0 the child keeps its own z (and gets tag when tag >= 0); otherwise it is added with z and tag. A child with no global z takes the parent's non-zero global z, with its subtree. A None or unbound child raises SystemError.", [](N* n, Need<N> c, Def<int, 0> z, Def<unsigned, -1> tag) {
        // The cast restores the sign of the default tag, as in SetParent. Nothing is returned when
        // the rules refuse the child, so a script that needs to know can ask the child for its
        // parent.
        addChildByRules(n, c, z, (int)tag.value);
    }),
    PY_M("GetChildByTag", "i", "tag -> CNode | None", "The child with that tag (its script object, or a new CNode wrapper); None when there is none.", [](N* n, int tag) { return as(n->getChildByTag(tag), T_CNode); }),
    PY_M("RemoveChild", "OB", "child: CNode | None, cleanup", "Removes child from the node; with cleanup 1 its actions and scheduled callbacks stop too. None does nothing.", [](N* n, N* c, bool cleanup) { if (c) n->removeChild(c, cleanup); }),
    PY_M("RemoveChildByTag", "iB", "tag, cleanup", "Removes the child with that tag; with cleanup 1 its actions and scheduled callbacks stop too.", [](N* n, int tag, bool cleanup) { n->removeChildByTag(tag, cleanup); }),
    PY_M("GetActionByTag", "i", "tag -> CAction | None", "The running action with that tag; None when there is none.", [](N* n, int tag) { return as(n->getActionByTag(tag), T_CAction); }),
    PY_M("RunAction", "O", "action: CAction", "Runs the action on the node and returns it (its script object; None when it has none). A None or unbound action raises SystemError.", [](N* n, Need<engine::Action> a) { n->runAction(a); return scriptObjectOrNone(a); }),
    PY_M("StopAction", "O", "action: CAction | None", "Stops one running action of the node.", [](N* n, engine::Action* a) { if (a) n->stopAction(a); }),
    PY_M("StopAllActions", "", "", "Stops every running action of the node.", [](N* n) { n->stopAllActions(); }),
    PY_M("Pause", "", "", "Pauses the node's actions and scheduled callbacks (Resume continues them).", [](N* n) { n->pause(); }),
    PY_M("Resume", "", "", "Continues the actions and scheduled callbacks Pause stopped.", [](N* n) { n->resume(); }),
    PY_M("GetActionsCount", "", "", "The number of actions running on the node.", [](N* n) { return (int)n->getNumberOfRunningActions(); }),
    PY_M("GetChildrenCount", "", "", "The number of children.", [](N* n) { return (int)n->getChildrenCount(); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "All children in order, existing script objects or new `CNode` wrappers.", [](N* n) { return nodeTuple(n->getChildren()); }),
    PY_MT("GetParent", "getParent", "", " -> CNode | None", "None when there is no parent or the parent is queued for deletion.", [](N* n) {
        // A parent that is queued for deletion can still be reached through the link. It is
        // reported as None so that the script gets no new hold on a node about to go.
        N* p = n->getParent();
        return as(p && !p->isQueuedForDeletion() ? p : nullptr, T_CNode);
    }),
    PY_M("ReorderChild", "Oi", "child: CNode | None, z", "Gives a child of this node a new local z (its drawing order among its siblings).", [](N* n, N* c, int z) { if (c && c->getParent() == n) n->reorderChild(c, z); }),
    PY_M("RemoveAllChildrenWithCleanup", "*", "", "Removes every child, stopping their actions and scheduled callbacks (any arguments are ignored).", [](N* n) { n->removeAllChildrenWithCleanup(true); }),
    PY_M("IgnoreAnchorPointForPosition", "B", "ignore", "With 1 the node is placed by its bottom-left corner whatever its anchor point.", [](N* n, bool on) { n->setIgnoreAnchorPointForPosition(on); }),
    PY_MT("IsIgnoreAnchorPointForPosition", "isIgnoreAnchorPointForPosition", "", "", "1 when the node is placed by its bottom-left corner whatever its anchor point, else 0.",
          [](N* n) { return n->isIgnoreAnchorPointForPosition(); }),
    PY_M("SetVisible", "B", "visible", "Shows (1) or hides (0) the node and its subtree.", [](N* n, bool on) { n->setVisible(on); }),
    PY_M("IsVisible", "", "", "1 when the node is shown, else 0.", [](N* n) { return n->isVisible(); }),
    PY_M("ResetZ", "|i", "z", "Resets the local z order to the given value (default: the current one), which re-sorts the node among its siblings.", [](N* n, Opt<int> z) {
        // Without an argument v is the z the node already has, so no value changes and the call is
        // made for the sake of the re-sort: ResetZ() on a node at 3 asks its parent for
        // reorderChild(n, 3).
        int v = z.given ? z.value : n->getLocalZOrder();
        // Only a parent can sort its children, so the request goes through it when there is one. A
        // node without a parent has no siblings and just stores the value for a later add.
        if (N* p = n->getParent()) p->reorderChild(n, v); else n->setLocalZOrder(v);
    }),
    PY_M("SetGlobalZRecursive", "f", "z", "Sets the global z of the node and all descendants.", [](N* n, float z) { setGlobalZRecursive(n, z); }),
    PY_M("SetZ", "i", "z", "Sets the local z: the drawing order among the siblings (higher on top).", [](N* n, int z) { n->setLocalZOrder(z); }),
    PY_M("GetZ", "", "", "The local z: the drawing order among the siblings.", [](N* n) { return n->getLocalZOrder(); }),
    PY_M("SetGlobalZ", "f", "z", "Sets the global z: the drawing order across the whole scene (0: by the tree).", [](N* n, float z) { n->setGlobalZOrder(z); }),
    PY_M("GetGlobalZ", "", "", "The global z (0: drawn in tree order).", [](N* n) { return n->getGlobalZOrder(); }),
    PY_M("SetGLZ", "f", "z", "Sets the node's 3D position z.", [](N* n, float z) { n->setPositionZ(z); }),
    PY_M("GetGLZ", "", "", "The node's 3D position z.", [](N* n) { return n->getPositionZ(); }),
    PY_M("SetScaleX", "f", "scale", "Sets the horizontal scale (1 is the natural size).", [](N* n, float s) { n->setScaleX(s); }),
    PY_M("SetScaleY", "f", "scale", "Sets the vertical scale (1 is the natural size).", [](N* n, float s) { n->setScaleY(s); }),
    PY_M("SetScale", "ff|f", "x, y, z", "Sets the horizontal, vertical and (optional) depth scale.", [](N* n, float x, float y, Opt<float> z) {
        // Without a third argument setScaleZ is not called, so this binding asks for a change of x
        // and y alone.
        n->setScale(x, y); if (z.given) n->setScaleZ(z);  // the kind's own setScale (the map re-centres)
    }),
    PY_M("GetScale", "", "", "The horizontal and vertical scale.", [](N* n) { return std::make_tuple(n->getScaleX(), n->getScaleY()); }),
    PY_M("SetRotation", "f", "degrees", "Sets the rotation in degrees, clockwise.", [](N* n, float r) { n->setRotation(r); }),
    PY_MT("GetRotation", "getRotation", "", "", "The rotation in degrees, clockwise.", [](N* n) { return n->getRotation(); }),
    PY_M("SetRotation3D", "fff", "x, y, z", "Sets the rotation about the x, y and z axes, in degrees.", [](N* n, float x, float y, float z) { n->setRotation3D(engine::Vec3(x, y, z)); }),
    PY_MT("GetRotation3D", "getRotation3D", "", "", "The rotation about the x, y and z axes, in degrees.", [](N* n) { return n->getRotation3D(); }),
    PY_M("SetPos", "ff", "x, y", "Moves the node to (x, y) in its parent's coordinates (design pixels from the bottom left).", [](N* n, float x, float y) { n->setPosition(x, y); }),
    PY_MT("GetPos", "getPosition", "", "", "The position (x, y) in the parent's coordinates.", [](N* n) { return n->getPosition(); }),
    PY_MT("GetPos3D", "getPosition3D", "", "", "The position (x, y, z) in the parent's coordinates.", [](N* n) { return n->getPosition3D(); }),
    PY_M("SetPos3D", "fff", "x, y, z", "Moves the node to (x, y, z) in its parent's coordinates.", [](N* n, float x, float y, float z) { n->setPosition3D(engine::Vec3(x, y, z)); }),
    PY_M("SetPosZ", "f", "z", "Sets the node's 3D position z.", [](N* n, float z) { n->setPositionZ(z); }),
    PY_M("SetAnchorPoint", "ff", "x, y", "Sets the anchor point, the point of the node placed at its position: (0, 0) bottom left, (0.5, 0.5) centre, (1, 1) top right.", [](N* n, float x, float y) { n->setAnchorPoint(engine::Vec2(x, y)); }),
    PY_MT("GetAnchorPoint", "getAnchorPoint", "", "", "The anchor point (x, y), each 0 to 1.", [](N* n) { return n->getAnchorPoint(); }),
    PY_M("SetContentSize", "ff", "width, height", "Sets the node's own size (before scaling).", [](N* n, float w, float h) { n->setContentSize(engine::Size(w, h)); }),
    PY_MT("GetContentSize", "getContentSize", "", "", "The node's own size (width, height), before scaling.", [](N* n) { return n->getContentSize(); }),
    PY_M("SetTag", "i", "tag", "Sets the tag GetChildByTag finds the node by.", [](N* n, int tag) { n->setTag(tag); }),
    PY_MT("GetTag", "getTag", "", "", "The node's tag (-1 when none was set).", [](N* n) { return n->getTag(); }),
    PY_MT("BoundingBox", "boundingBox", "", "", "The node's rectangle (x, y, width, height) in its parent's coordinates.", [](N* n) { return n->getBoundingBox(); }),
    PY_M("ConvertToNodeSpace", "ff", "x, y", "The world point (x, y) in the node's coordinates (from its bottom-left corner).", [](N* n, float x, float y) { return n->convertToNodeSpace(engine::Vec2(x, y)); }),
    PY_M("ConvertToNodeSpaceAR", "ff", "x, y", "The world point (x, y) in the node's coordinates, from its anchor point.", [](N* n, float x, float y) { return n->convertToNodeSpaceAR(engine::Vec2(x, y)); }),
    PY_M("ConvertToWorldSpace", "ff", "x, y", "The point (x, y) of the node's coordinates (from its bottom-left corner) in world coordinates.", [](N* n, float x, float y) { return n->convertToWorldSpace(engine::Vec2(x, y)); }),
    PY_M("ConvertToWorldSpaceAR", "ff", "x, y", "The point (x, y) of the node's coordinates, from its anchor point, in world coordinates.", [](N* n, float x, float y) { return n->convertToWorldSpaceAR(engine::Vec2(x, y)); }),
    PY_M("ConvertToNodeSpace3D", "fff", "x, y, z", "The world point (x, y, z) in the node's coordinates.", [](N* n, float x, float y, float z) { return toNodeSpace3D(n, x, y, z); }),
    PY_M("ConvertToWorldSpace3D", "fff", "x, y, z", "The point (x, y, z) of the node's coordinates in world coordinates.", [](N* n, float x, float y, float z) { return toWorldSpace3D(n, x, y, z); }),
    PY_M("ConvertTouchToNodeSpace", "O", "touch: CTouch", "The touch's location in the node's coordinates (from its bottom-left corner). A None or unbound touch raises SystemError.", [](N* n, Need<engine::Touch> t) { return n->convertTouchToNodeSpace(t); }),
    PY_M("ConvertTouchToNodeSpaceAR", "O", "touch: CTouch", "The touch's location in the node's coordinates, from its anchor point. A None or unbound touch raises SystemError.", [](N* n, Need<engine::Touch> t) { return n->convertTouchToNodeSpaceAR(t); }),
    PY_M("CreateTimer", "Of", "callback, interval -> CTimerScriptHandler | None", "A script timer on the node: callback(node, dt) is called every interval seconds and the timer stops when it returns a false value or raises.", [](N* n, PyObject* cb, float interval) { return ScriptTimer::CreateForNode(n, cb, interval); }),
    PY_M("UnscheduleAll", "", "", "Cancels all scheduled callbacks of the node.", [](N* n) { n->unscheduleAllCallbacks(); }),
    PY_MT("Cleanup", "cleanup", "", "", "Stops all actions and scheduled callbacks of the node.", [](N* n) { n->stopAllActions(); n->unscheduleAllCallbacks(); }),
    PY_M("SetCascadeOpacityEnabled", "B", "on", "With 1 the node's opacity also fades its children.", [](N* n, bool on) { n->setCascadeOpacityEnabled(on); }),
    PY_M("SetOpacity", "B", "opacity", "Sets the opacity, 0 (invisible) to 255 (opaque).", [](N* n, unsigned char o) { n->setOpacity(o); }),
    PY_MT("GetOpacity", "getOpacity", "", "", "The opacity, 0 to 255.", [](N* n) { return n->getOpacity(); }),
    PY_M("SetColor", "BBB", "r, g, b", "Tints the node with the colour (r, g, b), each 0 to 255 (255, 255, 255: no tint).", [](N* n, unsigned char r, unsigned char g, unsigned char b) {
        // GetColor does not read this value back: it returns the displayed colour, which can
        // differ from the one set here when the parents cascade theirs.
        n->setColor(engine::Color3B(r, g, b));
    }),
    PY_MT("GetColor", "getColor", "", "", "The colour (r, g, b) the node is drawn with: its own tint combined with its parents' when they cascade colour.", [](N* n) { return n->getDisplayedColor(); }),
    PY_MT("GetVisibleRect", "getVisibleRect", "", "", "The visible part of the design area (x, y, width, height) in world coordinates, the same for every node.", [](N*) { return visibleRect(); }),
    PY_M("SetSkewX", "f", "degrees", "Skews the node along x, in degrees.", [](N* n, float s) { n->setSkewX(s); }),
    PY_M("GetSkewX", "", "", "The skew along x, in degrees.", [](N* n) { return n->getSkewX(); }),
    PY_M("SetSkewY", "f", "degrees", "Skews the node along y, in degrees.", [](N* n, float s) { n->setSkewY(s); }),
    PY_M("GetSkewY", "", "", "The skew along y, in degrees.", [](N* n) { return n->getSkewY(); }),
    PY_MT("Visit", "visit", "", "", "Visits (draws) the node once.", [](N* n) {
        // The parent is needed for its transform alone; it is not visited, and neither are the
        // siblings.
        N* p = n->getParent();
        // The renderer queues what the node draws (a render texture between Begin and End takes it).
        engine::Renderer* r = engine::Renderer::hasInstance() ? engine::Renderer::getInstance() : nullptr;
        // The parent's node-to-world matrix puts the node where it stands in the tree. A node with
        // no parent gets the identity, so its own position is then taken as a world position.
        // Without a renderer instance r is null, and one is not created just for this call.
        n->visit(r, p ? p->getNodeToWorldTransform() : engine::Mat4::IDENTITY, 0);
    }),
    PY_MT("SetTouchEnabled", "setTouchEnabled", "B", "on", "With 1 the node receives touches: its script object's OnTouchBegan, OnTouchMoved, OnTouchEnded and OnTouchCancelled (see the callbacks page).", [](N* n, bool on) {
        // The engine switch is set first and the script routing is redone afterwards, so routing
        // meets the new state. The other two touch setters below keep the same order; a new one
        // should do so as well.
        n->setTouchEnabled(on); PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("IsTouchEnabled", "isTouchEnabled", "", "", "1 when the node receives touches, else 0.", [](N* n) { return n->isTouchEnabled(); }),
    PY_MT("SetTouchMode", "setTouchMode", "i", "mode", "0 all touches at once, 1 one touch at a time.", [](N* n, int mode) {
        // Each value other than 0 selects one touch at a time, so SetTouchMode(5) is accepted and
        // GetTouchMode then answers 1.
        n->setTouchMode(mode == 0 ? engine::TouchMode::ALL_AT_ONCE : engine::TouchMode::ONE_BY_ONE);
        // The mode also decides whether the script's OnTouch or OnTouches handlers are wanted, so
        // the routing is redone after the change.
        PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("GetTouchMode", "getTouchMode", "", "", "The touch mode: 0 all touches at once (OnTouches...), 1 one touch at a time (OnTouch...).", [](N* n) { return n->getTouchMode() == engine::TouchMode::ALL_AT_ONCE ? 0 : 1; }),
    PY_MT("SetSwallowsTouches", "setSwallowsTouches", "B", "on", "With 1 a touch the node claims is not passed to the nodes below.", [](N* n, bool on) {
        // Redoes the routing after the change, as the other touch setters of this table do.
        n->setSwallowsTouches(on); PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("IsSwallowsTouches", "isSwallowsTouches", "", "", "1 when a touch the node claims is not passed to the nodes below, else 0.", [](N* n) { return n->isSwallowsTouches(); }),
    PY_M("GetCameraMask", "", "", "The 16-bit camera mask: bit n set when the camera with flag n draws the node (default 1: the default camera).", [](N* n) { return (unsigned)n->getCameraMask(); }),
    PY_M("SetCameraMask", "I|B", "flag, children", "The first argument is a camera flag index n; the mask set is 1 shifted left by n, kept to 16 bits (so 0 for any n of 16 or more); the second argument (default 1) applies it to all children.", [](N* n, unsigned flag, Def<unsigned char, 1> children) {
        // The script passes an index, but the node stores a mask: 3 gives 1 << 3 = 8, and
        // GetCameraMask then returns 8, not 3. Index 15 gives 32768, the highest bit that fits in
        // 16 bits. The range test comes before the shift because shifting a 32-bit value by 32 or
        // more is undefined in C++; an index of 16 or above gives mask 0 instead.
        n->setCameraMask(static_cast<unsigned short>(flag < 16 ? (1u << flag) : 0u), children.value != 0);
    }),
    PY_END,
};
// clang-format on
}  // namespace node

// ---------------------------------------------------------------------------------------------
// [SECTION] CLayer, CScene

// A script-made CRef: the engine base kind is abstract, so it gets a kind that adds nothing.
class PlainRef : public engine::Ref {
public:
    // Returns the object already autoreleased, so the caller does not own the reference that came
    // with new; whoever wants to keep the object must retain it. The constructor entry of CRef
    // below is the user of this function.
    static PlainRef* create() {
        // A plain new throws when memory runs out instead of returning null, so r is not tested
        // before use.
        auto* r = new PlainRef();
        r->autorelease();
        return r;
    }
};

namespace layer {
// The table holds only what a layer adds to a node. All the methods of CNode reach CLayer through
// the base name given in AddNodeTypes.
constexpr const char* KIND = "Layer";
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetAttachNode1", "O|ff", "n: CNode | None, x, y", "The layer keeps a weak reference to the given node and an offset (default 0, 0); the node is placed at the layer position plus the offset now and follows the layer when the layer moves; None or an unbound node leaves the attachment as it was.", [](engine::Layer* l, engine::Node* n, Def<float, 0> x, Def<float, 0> y) {
        // The test keeps None from being passed on as an order to detach. Either offset may be
        // left out by itself: SetAttachNode1(n, 5) gives the offset (5, 0).
        if (n) l->setAttachNode1(n, engine::Vec2(x, y));
    }),
    PY_END,
};
// clang-format on
}  // namespace layer

}  // namespace

// Enters four types into t, the base before the types built on it: CRef, then CNode, then CLayer
// and CScene. Each entry joins a script name, the name of the base, a method table and a
// constructor. Keep a new type behind its base.
void AddNodeTypes(SpecTable& t) {
    addType(t, "CRef", nullptr, PyRef_BaseMethods(),
            PY_CTOR("Ref", "", "",
                    "The engine reference-counted base object. Raises Exception(\"Ref\") when the arguments do not "
                    "parse or the object cannot be made.",
                    []() { return PlainRef::create(); }));
    // The base is given as a string, so the compiler does not notice a misspelt name. It has to
    // match the name of an entry exactly, here the CRef added just above.
    addType(t, "CNode", "CRef", node::methods,
            PY_CTOR("Node", "", "",
                    "A scene node. Raises Exception(\"Node\") when the arguments do not parse or the object cannot "
                    "be made.",
                    []() { return engine::Node::create(); }));
    // The constructor makes an engine Layer, so the methods in the layer table, which take an
    // engine::Layer pointer, fit the objects made here.
    addType(t, "CLayer", "CNode", layer::methods,
            PY_CTOR("Layer", "", "",
                    "A layer. Raises Exception(\"Layer\") when the arguments do not parse or the object cannot be "
                    "made.",
                    []() { return engine::Layer::create(); }));
    // The table is null because a scene adds no methods of its own; what a script can call on it
    // comes from CNode and CRef.
    addType(t, "CScene", "CNode", nullptr,
            PY_CTOR("Scene", "", "",
                    "A scene. Raises Exception(\"Scene\") when the arguments do not parse or the object cannot be "
                    "made.",
                    []() { return engine::Scene::create(); }));
}
