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
    PY_M("SetParent", "O|iI", [](N* n, N* p, Def<int, 0> z, Def<unsigned, -1> tag) {
        if (p && isSelfOrAncestor(n, p)) return;
        if (n->getParent() && n->getParent() != p) n->removeFromParentAndCleanup(true);
        if (p && n->getParent() != p) addChildByRules(p, n, z, (int)tag.value);
    }),
    PY_M("AddChild", "O|iI", [](N* n, Need<N> c, Def<int, 0> z, Def<unsigned, -1> tag) {
        addChildByRules(n, c, z, (int)tag.value);
    }),
    PY_M("GetChildByTag", "i", [](N* n, int tag) { return as(n->getChildByTag(tag), T_CNode); }),
    PY_M("RemoveChild", "OB", [](N* n, N* c, bool cleanup) { if (c) n->removeChild(c, cleanup); }),
    PY_M("RemoveChildByTag", "iB", [](N* n, int tag, bool cleanup) { n->removeChildByTag(tag, cleanup); }),
    PY_M("GetActionByTag", "i", [](N* n, int tag) { return as(n->getActionByTag(tag), T_CAction); }),
    PY_M("RunAction", "O", [](N* n, Need<engine::Action> a) { n->runAction(a); return scriptObjectOrNone(a); }),
    PY_M("StopAction", "O", [](N* n, engine::Action* a) { if (a) n->stopAction(a); }),
    PY_M("StopAllActions", "", [](N* n) { n->stopAllActions(); }),
    PY_M("Pause", "", [](N* n) { n->pause(); }),
    PY_M("Resume", "", [](N* n) { n->resume(); }),
    PY_M("GetActionsCount", "", [](N* n) { return (int)n->getNumberOfRunningActions(); }),
    PY_M("GetChildrenCount", "", [](N* n) { return (int)n->getChildrenCount(); }),
    PY_M("GetChildren", "", [](N* n) { return nodeTuple(n->getChildren()); }),
    PY_MT("GetParent", "getParent", "", [](N* n) {
        N* p = n->getParent();
        return as(p && !p->isQueuedForDeletion() ? p : nullptr, T_CNode);
    }),
    PY_M("ReorderChild", "Oi", [](N* n, N* c, int z) { if (c && c->getParent() == n) n->reorderChild(c, z); }),
    PY_M("RemoveAllChildrenWithCleanup", "*", [](N* n) { n->removeAllChildrenWithCleanup(true); }),
    PY_M("IgnoreAnchorPointForPosition", "B", [](N* n, bool on) { n->setIgnoreAnchorPointForPosition(on); }),
    PY_MT("IsIgnoreAnchorPointForPosition", "isIgnoreAnchorPointForPosition", "",
          [](N* n) { return n->isIgnoreAnchorPointForPosition(); }),
    PY_M("SetVisible", "B", [](N* n, bool on) { n->setVisible(on); }),
    PY_M("IsVisible", "", [](N* n) { return n->isVisible(); }),
    PY_M("ResetZ", "|i", [](N* n, Opt<int> z) {
        int v = z.given ? z.value : n->getLocalZOrder();
        if (N* p = n->getParent()) p->reorderChild(n, v); else n->setLocalZOrder(v);
    }),
    PY_M("SetGlobalZRecursive", "f", [](N* n, float z) { setGlobalZRecursive(n, z); }),
    PY_M("SetZ", "i", [](N* n, int z) { n->setLocalZOrder(z); }),
    PY_M("GetZ", "", [](N* n) { return n->getLocalZOrder(); }),
    PY_M("SetGlobalZ", "f", [](N* n, float z) { n->setGlobalZOrder(z); }),
    PY_M("GetGlobalZ", "", [](N* n) { return n->getGlobalZOrder(); }),
    PY_M("SetGLZ", "f", [](N* n, float z) { n->setPositionZ(z); }),
    PY_M("GetGLZ", "", [](N* n) { return n->getPositionZ(); }),
    PY_M("SetScaleX", "f", [](N* n, float s) { n->setScaleX(s); }),
    PY_M("SetScaleY", "f", [](N* n, float s) { n->setScaleY(s); }),
    PY_M("SetScale", "ff|f", [](N* n, float x, float y, Opt<float> z) {
        n->setScaleX(x); n->setScaleY(y); if (z.given) n->setScaleZ(z);
    }),
    PY_M("GetScale", "", [](N* n) { return std::make_tuple(n->getScaleX(), n->getScaleY()); }),
    PY_M("SetRotation", "f", [](N* n, float r) { n->setRotation(r); }),
    PY_MT("GetRotation", "getRotation", "", [](N* n) { return n->getRotation(); }),
    PY_M("SetRotation3D", "fff", [](N* n, float x, float y, float z) { n->setRotation3D(engine::Vec3(x, y, z)); }),
    PY_MT("GetRotation3D", "getRotation3D", "", [](N* n) { return n->getRotation3D(); }),
    PY_M("SetPos", "ff", [](N* n, float x, float y) { n->setPosition(x, y); }),
    PY_MT("GetPos", "getPosition", "", [](N* n) { return n->getPosition(); }),
    PY_MT("GetPos3D", "getPosition3D", "", [](N* n) { return n->getPosition3D(); }),
    PY_M("SetPos3D", "fff", [](N* n, float x, float y, float z) { n->setPosition3D(engine::Vec3(x, y, z)); }),
    PY_M("SetPosZ", "f", [](N* n, float z) { n->setPositionZ(z); }),
    PY_M("SetAnchorPoint", "ff", [](N* n, float x, float y) { n->setAnchorPoint(engine::Vec2(x, y)); }),
    PY_MT("GetAnchorPoint", "getAnchorPoint", "", [](N* n) { return n->getAnchorPoint(); }),
    PY_M("SetContentSize", "ff", [](N* n, float w, float h) { n->setContentSize(engine::Size(w, h)); }),
    PY_MT("GetContentSize", "getContentSize", "", [](N* n) { return n->getContentSize(); }),
    PY_M("SetTag", "i", [](N* n, int tag) { n->setTag(tag); }),
    PY_MT("GetTag", "getTag", "", [](N* n) { return n->getTag(); }),
    PY_MT("BoundingBox", "boundingBox", "", [](N* n) { return n->getBoundingBox(); }),
    PY_M("ConvertToNodeSpace", "ff", [](N* n, float x, float y) { return n->convertToNodeSpace(engine::Vec2(x, y)); }),
    PY_M("ConvertToNodeSpaceAR", "ff", [](N* n, float x, float y) { return n->convertToNodeSpaceAR(engine::Vec2(x, y)); }),
    PY_M("ConvertToWorldSpace", "ff", [](N* n, float x, float y) { return n->convertToWorldSpace(engine::Vec2(x, y)); }),
    PY_M("ConvertToWorldSpaceAR", "ff", [](N* n, float x, float y) { return n->convertToWorldSpaceAR(engine::Vec2(x, y)); }),
    PY_M("ConvertToNodeSpace3D", "fff", [](N* n, float x, float y, float z) { return toNodeSpace3D(n, x, y, z); }),
    PY_M("ConvertToWorldSpace3D", "fff", [](N* n, float x, float y, float z) { return toWorldSpace3D(n, x, y, z); }),
    PY_M("ConvertTouchToNodeSpace", "O", [](N* n, Need<engine::Touch> t) { return n->convertTouchToNodeSpace(t); }),
    PY_M("ConvertTouchToNodeSpaceAR", "O", [](N* n, Need<engine::Touch> t) { return n->convertTouchToNodeSpaceAR(t); }),
    PY_M("CreateTimer", "Of", [](N* n, PyObject* cb, float interval) { return ScriptTimer::CreateForNode(n, cb, interval); }),
    PY_M("UnscheduleAll", "", [](N* n) { n->unscheduleAllCallbacks(); }),
    PY_MT("Cleanup", "cleanup", "", [](N* n) { n->stopAllActions(); n->unscheduleAllCallbacks(); }),
    PY_M("SetCascadeOpacityEnabled", "B", [](N* n, bool on) { n->setCascadeOpacityEnabled(on); }),
    PY_M("SetOpacity", "B", [](N* n, unsigned char o) { n->setOpacity(o); }),
    PY_MT("GetOpacity", "getOpacity", "", [](N* n) { return n->getOpacity(); }),
    PY_M("SetColor", "BBB", [](N* n, unsigned char r, unsigned char g, unsigned char b) {
        n->setColor(engine::Color3B(r, g, b));
    }),
    PY_MT("GetColor", "getColor", "", [](N* n) { return n->getDisplayedColor(); }),
    PY_MT("GetVisibleRect", "getVisibleRect", "", [](N*) { return visibleRect(); }),
    PY_M("SetSkewX", "f", [](N* n, float s) { n->setSkewX(s); }),
    PY_M("GetSkewX", "", [](N* n) { return n->getSkewX(); }),
    PY_M("SetSkewY", "f", [](N* n, float s) { n->setSkewY(s); }),
    PY_M("GetSkewY", "", [](N* n) { return n->getSkewY(); }),
    PY_MT("Visit", "visit", "", [](N* n) {
        N* p = n->getParent();
        // The renderer queues what the node draws (a render texture between Begin and End takes it).
        engine::Renderer* r = engine::Renderer::hasInstance() ? engine::Renderer::getInstance() : nullptr;
        n->visit(r, p ? p->getNodeToWorldTransform() : engine::Mat4::IDENTITY, 0);
    }),
    PY_MT("SetTouchEnabled", "setTouchEnabled", "B", [](N* n, bool on) {
        n->setTouchEnabled(on); PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("IsTouchEnabled", "isTouchEnabled", "", [](N* n) { return n->isTouchEnabled(); }),
    PY_MT("SetTouchMode", "setTouchMode", "i", [](N* n, int mode) {
        n->setTouchMode(mode == 0 ? engine::TouchMode::ALL_AT_ONCE : engine::TouchMode::ONE_BY_ONE);
        PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("GetTouchMode", "getTouchMode", "", [](N* n) { return n->getTouchMode() == engine::TouchMode::ALL_AT_ONCE ? 0 : 1; }),
    PY_MT("SetSwallowsTouches", "setSwallowsTouches", "B", [](N* n, bool on) {
        n->setSwallowsTouches(on); PythonEngine::routeNodeTouches(n);
    }),
    PY_MT("IsSwallowsTouches", "isSwallowsTouches", "", [](N* n) { return n->isSwallowsTouches(); }),
    PY_M("GetCameraMask", "", [](N* n) { return (unsigned)n->getCameraMask(); }),
    PY_M("SetCameraMask", "I|B", [](N* n, unsigned flag, Def<unsigned char, 1> children) {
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
    PY_M("SetAttachNode1", "O|ff", [](engine::Layer* l, engine::Node* n, Def<float, 0> x, Def<float, 0> y) {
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
    ref.init = PY_CTOR("Ref", "", []() { return PlainRef::create(); });
    t[ref.scriptName] = ref;

    PyRefTypeSpec n;
    n.scriptName = "CNode";
    n.base = "CRef";
    n.methods = node::methods;
    n.init = PY_CTOR("Node", "", []() { return engine::Node::create(); });
    t[n.scriptName] = n;

    PyRefTypeSpec l;
    l.scriptName = "CLayer";
    l.base = "CNode";
    l.methods = layer::methods;
    l.init = PY_CTOR("Layer", "", []() { return engine::Layer::create(); });
    t[l.scriptName] = l;

    PyRefTypeSpec s;
    s.scriptName = "CScene";
    s.base = "CNode";
    s.init = PY_CTOR("Scene", "", []() { return engine::Scene::create(); });
    t[s.scriptName] = s;
}
