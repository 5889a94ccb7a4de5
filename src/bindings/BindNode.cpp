// BindNode: CRef, CNode (the method set of every node type), CLayer and CScene.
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

void setGlobalZRecursive(Node* n, float z) {
    n->setGlobalZOrder(z);
    for (Node* c : n->getChildren()) setGlobalZRecursive(c, z);
}

// True when a is b or one of b's ancestors: adding a under b would close a loop.
bool isSelfOrAncestor(const Node* a, const Node* b) {
    for (const Node* p = b; p; p = p->getParent())
        if (p == a) return true;
    return false;
}

// AddChild: z 0 keeps the child's own z (a tag >= 0 is set afterwards); a non-zero z is used with
// the tag when one is given. The parent's non-zero global z passes to a child that has none.
void addChildByRules(Node* parent, Node* child, int z, int tag) {
    if (child->getParent() || isSelfOrAncestor(child, parent)) return;
    if (z == 0) {
        parent->addChild(child, child->getLocalZOrder());
        if (tag >= 0) child->setTag(tag);
    } else if (tag >= 0) {
        parent->addChild(child, z, tag);
    } else {
        parent->addChild(child, z);
    }
    if (child->getParent() == parent && parent->getGlobalZOrder() != 0 && child->getGlobalZOrder() == 0)
        setGlobalZRecursive(child, parent->getGlobalZOrder());
}

PyObject* scriptObjectOrNone(engine::Ref* r) {
    void* so = r ? r->getScriptObject() : nullptr;
    PyObject* o = so ? static_cast<PyObject*>(so) : Py_None;
    Py_INCREF(o);
    return o;
}

engine::Vec3 toNodeSpace3D(Node* n, float x, float y, float z) {
    return n->getWorldToNodeTransform().transformPoint(engine::Vec3(x, y, z));
}
engine::Vec3 toWorldSpace3D(Node* n, float x, float y, float z) {
    return n->getNodeToWorldTransform().transformPoint(engine::Vec3(x, y, z));
}

engine::Rect visibleRect() {
    engine::Director* d = engine::Director::getInstance();
    return engine::Rect(d->getVisibleOrigin(), d->getVisibleSize());
}

// ---------------------------------------------------------------------------------------------
// CNode

namespace node {
constexpr const char* KIND = "Node";
using N = engine::Node;
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetParent", "O|iI", "p: CNode | None, z, tag", "None: remove the node from its parent with cleanup. Otherwise remove from the current parent with cleanup, then add to the new parent by the `AddChild` rules.", [](N* n, N* p, Def<int, 0> z, Def<unsigned, -1> tag) {
        if (p && isSelfOrAncestor(n, p)) return;
        if (n->getParent() && n->getParent() != p) n->removeFromParentAndCleanup(true);
        if (p && n->getParent() != p) addChildByRules(p, n, z, (int)tag.value);
    }),
    PY_M("AddChild", "O|iI", "c: CNode, z, tag", "Adds the child: with z 0, the child keeps its own z and a tag >= 0 is set afterwards; with z non-zero, added with z and (when tag >= 0) tag. Then, when the parent has a non-zero global z and the child a zero one, the child and its subtree get the parent's global z. Tag default -1; z default 0.", [](N* n, Need<N> c, Def<int, 0> z, Def<unsigned, -1> tag) {
        addChildByRules(n, c, z, (int)tag.value);
    }),
    PY_M("GetChildByTag", "i", "tag -> CNode | None", "The child with that tag, as `CNode` unless it has a script object.", [](N* n, int tag) { return as(n->getChildByTag(tag), T_CNode); }),
    PY_M("RemoveChild", "OB", "c: CNode | None, cleanup", "Child, cleanup flag.", [](N* n, N* c, bool cleanup) { if (c) n->removeChild(c, cleanup); }),
    PY_M("RemoveChildByTag", "iB", "tag, cleanup", "Tag, cleanup flag.", [](N* n, int tag, bool cleanup) { n->removeChildByTag(tag, cleanup); }),
    PY_M("GetActionByTag", "i", "tag -> CAction | None", "Declared type `CAction`.", [](N* n, int tag) { return as(n->getActionByTag(tag), T_CAction); }),
    PY_M("RunAction", "O", "a: CAction", "Runs the action on the node; returns the action's script object (None when it has none); a None or unbound action raises `SystemError`.", [](N* n, Need<engine::Action> a) { n->runAction(a); return scriptObjectOrNone(a); }),
    PY_M("StopAction", "O", "a: CAction | None", "Stop action.", [](N* n, engine::Action* a) { if (a) n->stopAction(a); }),
    PY_M("StopAllActions", "", "", "Stop all actions.", [](N* n) { n->stopAllActions(); }),
    PY_M("Pause", "", "", "Pause.", [](N* n) { n->pause(); }),
    PY_M("Resume", "", "", "Resume.", [](N* n) { n->resume(); }),
    PY_M("GetActionsCount", "", "", "The actions count.", [](N* n) { return (int)n->getNumberOfRunningActions(); }),
    PY_M("GetChildrenCount", "", "", "The children count.", [](N* n) { return (int)n->getChildrenCount(); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "All children in order, existing script objects or new `CNode` wrappers.", [](N* n) { return nodeTuple(n->getChildren()); }),
    PY_MT("GetParent", "getParent", "", " -> CNode | None", "None when there is no parent or the parent is queued for deletion.", [](N* n) {
        N* p = n->getParent();
        return as(p && !p->isQueuedForDeletion() ? p : nullptr, T_CNode);
    }),
    PY_M("ReorderChild", "Oi", "c: CNode | None, z", "Reorder child.", [](N* n, N* c, int z) { if (c && c->getParent() == n) n->reorderChild(c, z); }),
    PY_M("RemoveAllChildrenWithCleanup", "*", "", "Removes all children.", [](N* n) { n->removeAllChildrenWithCleanup(true); }),
    PY_M("IgnoreAnchorPointForPosition", "B", "on", "Ignore anchor point for position.", [](N* n, bool on) { n->setIgnoreAnchorPointForPosition(on); }),
    PY_MT("IsIgnoreAnchorPointForPosition", "isIgnoreAnchorPointForPosition", "", "", "1 when ignore anchor point for position, else 0.",
          [](N* n) { return n->isIgnoreAnchorPointForPosition(); }),
    PY_M("SetVisible", "B", "on", "Sets the visible.", [](N* n, bool on) { n->setVisible(on); }),
    PY_M("IsVisible", "", "", "1 when visible, else 0.", [](N* n) { return n->isVisible(); }),
    PY_M("ResetZ", "|i", "z", "Resets the local z order to the given value (default: the current one), which re-sorts the node among its siblings.", [](N* n, Opt<int> z) {
        int v = z.given ? z.value : n->getLocalZOrder();
        if (N* p = n->getParent()) p->reorderChild(n, v); else n->setLocalZOrder(v);
    }),
    PY_M("SetGlobalZRecursive", "f", "z", "Sets the global z of the node and all descendants.", [](N* n, float z) { setGlobalZRecursive(n, z); }),
    PY_M("SetZ", "i", "z", "Sets the z.", [](N* n, int z) { n->setLocalZOrder(z); }),
    PY_M("GetZ", "", "", "The z.", [](N* n) { return n->getLocalZOrder(); }),
    PY_M("SetGlobalZ", "f", "z", "Sets the global z.", [](N* n, float z) { n->setGlobalZOrder(z); }),
    PY_M("GetGlobalZ", "", "", "The global z.", [](N* n) { return n->getGlobalZOrder(); }),
    PY_M("SetGLZ", "f", "z", "Sets the node's 3D position z.", [](N* n, float z) { n->setPositionZ(z); }),
    PY_M("GetGLZ", "", "", "The GLZ.", [](N* n) { return n->getPositionZ(); }),
    PY_M("SetScaleX", "f", "s", "Sets the scale x.", [](N* n, float s) { n->setScaleX(s); }),
    PY_M("SetScaleY", "f", "s", "Sets the scale y.", [](N* n, float s) { n->setScaleY(s); }),
    PY_M("SetScale", "ff|f", "x, y, z", "X, y and optional z scale.", [](N* n, float x, float y, Opt<float> z) {
        n->setScale(x, y); if (z.given) n->setScaleZ(z);  // the kind's own setScale (the map re-centres)
    }),
    PY_M("GetScale", "", "", "The scale.", [](N* n) { return std::make_tuple(n->getScaleX(), n->getScaleY()); }),
    PY_M("SetRotation", "f", "r", "Sets the rotation.", [](N* n, float r) { n->setRotation(r); }),
    PY_MT("GetRotation", "getRotation", "", "", "The rotation.", [](N* n) { return n->getRotation(); }),
    PY_M("SetRotation3D", "fff", "x, y, z", "Sets the rotation 3 d.", [](N* n, float x, float y, float z) { n->setRotation3D(engine::Vec3(x, y, z)); }),
    PY_MT("GetRotation3D", "getRotation3D", "", "", "The rotation 3 d.", [](N* n) { return n->getRotation3D(); }),
    PY_M("SetPos", "ff", "x, y", "Sets the pos.", [](N* n, float x, float y) { n->setPosition(x, y); }),
    PY_MT("GetPos", "getPosition", "", "", "The pos.", [](N* n) { return n->getPosition(); }),
    PY_MT("GetPos3D", "getPosition3D", "", "", "The pos 3 d.", [](N* n) { return n->getPosition3D(); }),
    PY_M("SetPos3D", "fff", "x, y, z", "Sets the pos 3 d.", [](N* n, float x, float y, float z) { n->setPosition3D(engine::Vec3(x, y, z)); }),
    PY_M("SetPosZ", "f", "z", "Sets the node's 3D position z.", [](N* n, float z) { n->setPositionZ(z); }),
    PY_M("SetAnchorPoint", "ff", "x, y", "Sets the anchor point.", [](N* n, float x, float y) { n->setAnchorPoint(engine::Vec2(x, y)); }),
    PY_MT("GetAnchorPoint", "getAnchorPoint", "", "", "The anchor point.", [](N* n) { return n->getAnchorPoint(); }),
    PY_M("SetContentSize", "ff", "w, h", "Sets the content size.", [](N* n, float w, float h) { n->setContentSize(engine::Size(w, h)); }),
    PY_MT("GetContentSize", "getContentSize", "", "", "The content size.", [](N* n) { return n->getContentSize(); }),
    PY_M("SetTag", "i", "tag", "Sets the tag.", [](N* n, int tag) { n->setTag(tag); }),
    PY_MT("GetTag", "getTag", "", "", "The tag.", [](N* n) { return n->getTag(); }),
    PY_MT("BoundingBox", "boundingBox", "", "", "Bounding box in parent space.", [](N* n) { return n->getBoundingBox(); }),
    PY_M("ConvertToNodeSpace", "ff", "x, y", "Convert to node space.", [](N* n, float x, float y) { return n->convertToNodeSpace(engine::Vec2(x, y)); }),
    PY_M("ConvertToNodeSpaceAR", "ff", "x, y", "Convert to node space AR.", [](N* n, float x, float y) { return n->convertToNodeSpaceAR(engine::Vec2(x, y)); }),
    PY_M("ConvertToWorldSpace", "ff", "x, y", "Convert to world space.", [](N* n, float x, float y) { return n->convertToWorldSpace(engine::Vec2(x, y)); }),
    PY_M("ConvertToWorldSpaceAR", "ff", "x, y", "Convert to world space AR.", [](N* n, float x, float y) { return n->convertToWorldSpaceAR(engine::Vec2(x, y)); }),
    PY_M("ConvertToNodeSpace3D", "fff", "x, y, z", "Convert to node space 3 D.", [](N* n, float x, float y, float z) { return toNodeSpace3D(n, x, y, z); }),
    PY_M("ConvertToWorldSpace3D", "fff", "x, y, z", "Convert to world space 3 D.", [](N* n, float x, float y, float z) { return toWorldSpace3D(n, x, y, z); }),
    PY_M("ConvertTouchToNodeSpace", "O", "t: CTouch", "Argument: a `CTouch`.", [](N* n, Need<engine::Touch> t) { return n->convertTouchToNodeSpace(t); }),
    PY_M("ConvertTouchToNodeSpaceAR", "O", "t: CTouch", "Argument: a `CTouch`.", [](N* n, Need<engine::Touch> t) { return n->convertTouchToNodeSpaceAR(t); }),
    PY_M("CreateTimer", "Of", "cb, interval -> CTimerScriptHandler | None", "Script timer,.", [](N* n, PyObject* cb, float interval) { return ScriptTimer::CreateForNode(n, cb, interval); }),
    PY_M("UnscheduleAll", "", "", "Cancels all scheduled callbacks of the node.", [](N* n) { n->unscheduleAllCallbacks(); }),
    PY_MT("Cleanup", "cleanup", "", "", "Stops all actions and scheduled callbacks of the node.", [](N* n) { n->stopAllActions(); n->unscheduleAllCallbacks(); }),
    PY_M("SetCascadeOpacityEnabled", "B", "on", "Sets the cascade opacity enabled.", [](N* n, bool on) { n->setCascadeOpacityEnabled(on); }),
    PY_M("SetOpacity", "B", "o", "Sets the opacity.", [](N* n, unsigned char o) { n->setOpacity(o); }),
    PY_MT("GetOpacity", "getOpacity", "", "", "The opacity.", [](N* n) { return n->getOpacity(); }),
    PY_M("SetColor", "BBB", "r, g, b", "Sets the color.", [](N* n, unsigned char r, unsigned char g, unsigned char b) {
        n->setColor(engine::Color3B(r, g, b));
    }),
    PY_MT("GetColor", "getColor", "", "", "Displayed colour (r, g, b).", [](N* n) { return n->getDisplayedColor(); }),
    PY_MT("GetVisibleRect", "getVisibleRect", "", "", "Rectangle (x, y, width, height).", [](N*) { return visibleRect(); }),
    PY_M("SetSkewX", "f", "s", "Sets the skew x.", [](N* n, float s) { n->setSkewX(s); }),
    PY_M("GetSkewX", "", "", "The skew x.", [](N* n) { return n->getSkewX(); }),
    PY_M("SetSkewY", "f", "s", "Sets the skew y.", [](N* n, float s) { n->setSkewY(s); }),
    PY_M("GetSkewY", "", "", "The skew y.", [](N* n) { return n->getSkewY(); }),
    PY_MT("Visit", "visit", "", "", "Visits (draws) the node once.", [](N* n) {
        N* p = n->getParent();
        // The renderer queues what the node draws (a render texture between Begin and End takes it).
        engine::Renderer* r = engine::Renderer::hasInstance() ? engine::Renderer::getInstance() : nullptr;
        n->visit(r, p ? p->getNodeToWorldTransform() : engine::Mat4::IDENTITY, 0);
    }),
    PY_MT("SetTouchEnabled", "setTouchEnabled", "B", "on", "Touchable nodes,.", [](N* n, bool on) {
        n->setTouchEnabled(on); PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("IsTouchEnabled", "isTouchEnabled", "", "", "1 when touch enabled, else 0.", [](N* n) { return n->isTouchEnabled(); }),
    PY_MT("SetTouchMode", "setTouchMode", "i", "mode", "0 all touches at once, 1 one touch at a time.", [](N* n, int mode) {
        n->setTouchMode(mode == 0 ? engine::TouchMode::ALL_AT_ONCE : engine::TouchMode::ONE_BY_ONE);
        PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("GetTouchMode", "getTouchMode", "", "", "The touch mode.", [](N* n) { return n->getTouchMode() == engine::TouchMode::ALL_AT_ONCE ? 0 : 1; }),
    PY_MT("SetSwallowsTouches", "setSwallowsTouches", "B", "on", "Swallow flag of the one-at-a-time listener.", [](N* n, bool on) {
        n->setSwallowsTouches(on); PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("IsSwallowsTouches", "isSwallowsTouches", "", "", "1 when swallows touches, else 0.", [](N* n) { return n->isSwallowsTouches(); }),
    PY_M("GetCameraMask", "", "", "The 16-bit mask.", [](N* n) { return (unsigned)n->getCameraMask(); }),
    PY_M("SetCameraMask", "I|B", "flag, children", "The first argument is a camera flag index n; the mask set is 1 shifted left by n, kept to 16 bits (so 0 for any n of 16 or more); the second argument (default 1) applies it to all children.", [](N* n, unsigned flag, Def<unsigned char, 1> children) {
        n->setCameraMask(static_cast<unsigned short>(flag < 16 ? (1u << flag) : 0u), children.value != 0);
    }),
    PY_END,
};
// clang-format on
}  // namespace node

// ---------------------------------------------------------------------------------------------
// CLayer, CScene

// A script-made CRef: the engine base kind is abstract, so it gets a kind that adds nothing.
class PlainRef : public engine::Ref {
public:
    static PlainRef* create() {
        auto* r = new PlainRef();
        r->autorelease();
        return r;
    }
};

namespace layer {
constexpr const char* KIND = "Layer";
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetAttachNode1", "O|ff", "n: CNode | None, x, y", "The layer keeps a weak reference to the given node and an offset (default 0, 0); the node is placed at the layer position plus the offset now and follows the layer when the layer moves; None or an unbound node leaves the attachment as it was.", [](engine::Layer* l, engine::Node* n, Def<float, 0> x, Def<float, 0> y) {
        if (n) l->setAttachNode1(n, engine::Vec2(x, y));
    }),
    PY_END,
};
// clang-format on
}  // namespace layer

}  // namespace

void AddNodeTypes(SpecTable& t) {
    PyRefTypeSpec ref;
    ref.scriptName = "CRef";
    ref.methods = PyRef_BaseMethods();
    ref.init = PY_CTOR("Ref", "", "",
                       "The engine reference-counted base object. Raises Exception(\"Ref\") when the arguments do not "
                       "parse or the object cannot be made.",
                       []() { return PlainRef::create(); });
    t[ref.scriptName] = ref;

    PyRefTypeSpec n;
    n.scriptName = "CNode";
    n.base = "CRef";
    n.methods = node::methods;
    n.init = PY_CTOR(
        "Node", "", "",
        "A scene node. Raises Exception(\"Node\") when the arguments do not parse or the object cannot be made.",
        []() { return engine::Node::create(); });
    t[n.scriptName] = n;

    PyRefTypeSpec l;
    l.scriptName = "CLayer";
    l.base = "CNode";
    l.methods = layer::methods;
    l.init =
        PY_CTOR("Layer", "", "",
                "A layer. Raises Exception(\"Layer\") when the arguments do not parse or the object cannot be made.",
                []() { return engine::Layer::create(); });
    t[l.scriptName] = l;

    PyRefTypeSpec s;
    s.scriptName = "CScene";
    s.base = "CNode";
    s.init =
        PY_CTOR("Scene", "", "",
                "A scene. Raises Exception(\"Scene\") when the arguments do not parse or the object cannot be made.",
                []() { return engine::Scene::create(); });
    t[s.scriptName] = s;
}
