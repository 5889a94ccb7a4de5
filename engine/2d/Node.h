// Node: the scene-graph element.
//
// [SECTION] tree: children ordered by local z, then by arrival; global z order for rendering
// [SECTION] transform: 2-D/3-D position, scale, rotation (2-D and 3-D), skew, anchor, content size
// [SECTION] state: visibility, tag and name, colour and opacity with cascading, camera mask
// [SECTION] life: enter / exit / transition / cleanup, with a script hook for each; detach cleanup
// [SECTION] actions and scheduled callbacks, pause and resume
// [SECTION] clipping rectangle (consulted by clipping nodes and the renderer)
// [SECTION] touch: enabled flag, mode, swallow flag; the node's own touch listener
// [SECTION] drawing: visit, draw and the transforms they use; helpers for nodes that draw GL of their own
//
// A parent retains its children. Removing a child with cleanup stops its actions and callbacks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ref.h"
#include "base/ScriptSupport.h"

namespace engine {

class Action;
class ActionManager;
class Scheduler;
class EventDispatcher;
class EventListener;
class EventListenerTouchOneByOne;
class EventListenerTouchAllAtOnce;
class Touch;
class Event;
class Renderer;
class Scene;
class GLProgram;
class GLProgramState;
class CustomCommand;
struct BlendFunc;

// Flags passed down during visit.
enum : uint32_t { FLAGS_TRANSFORM_DIRTY = 1, FLAGS_CONTENT_SIZE_DIRTY = 2, FLAGS_RENDER_AS_3D = 8 };

enum class TouchMode { ALL_AT_ONCE, ONE_BY_ONE };

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    Node();
    ~Node() override;
    virtual bool init() { return true; }

    // [SECTION] tree
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const {
        packChildren();
        return m_children;
    }
    size_t getChildrenCount() const { return m_children.size() - m_childHoles; }
    Node* getParent() const { return m_parent; }
    virtual void setParent(Node* parent) { m_parent = parent; }
    virtual void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();
    Scene* getScene() const;

    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZOrder; }
    virtual void setGlobalZOrder(float z);
    float getGlobalZOrder() const { return m_globalZOrder; }
    uint32_t getOrderOfArrival() const { return m_orderOfArrival; }

    // [SECTION] transform
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    void getPosition(float* x, float* y) const {
        *x = m_position.x;
        *y = m_position.y;
    }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    // Normalised position: a fraction of the parent's content size.
    void setNormalizedPosition(const Vec2& p);
    virtual void setPositionZ(float z);
    float getPositionZ() const { return m_positionZ; }
    virtual void setPosition3D(const Vec3& p);
    Vec3 getPosition3D() const { return {m_position.x, m_position.y, m_positionZ}; }

    virtual void setScale(float s);
    virtual void setScale(float sx, float sy);
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    virtual void setScaleZ(float s);
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    float getScaleZ() const { return m_scaleZ; }

    virtual void setRotation(float degrees);  // clockwise, as the engine has it
    float getRotation() const { return m_rotationZ_X; }
    virtual void setRotationSkewX(float degrees);
    virtual void setRotationSkewY(float degrees);
    float getRotationSkewX() const { return m_rotationZ_X; }
    float getRotationSkewY() const { return m_rotationZ_Y; }
    virtual void setRotation3D(const Vec3& degrees);
    Vec3 getRotation3D() const { return {m_rotationX, m_rotationY, m_rotationZ_X}; }

    virtual void setSkewX(float degrees);
    virtual void setSkewY(float degrees);
    float getSkewX() const { return m_skewX; }
    float getSkewY() const { return m_skewY; }

    virtual void setAnchorPoint(const Vec2& p);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return m_contentSize; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }

    virtual const Mat4& getNodeToParentTransform() const;
    AffineTransform getNodeToParentAffineTransform() const;
    Mat4 getParentToNodeTransform() const { return getNodeToParentTransform().getInversed(); }
    Mat4 getNodeToWorldTransform() const;
    AffineTransform getNodeToWorldAffineTransform() const;
    Mat4 getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;
    virtual Rect getBoundingBox() const;  // in the parent's space
    Rect getBoundingBoxToWorld() const;   // this node and all its children, world space
    void setAdditionalTransform(const Mat4* m);

    // [SECTION] state
    virtual void setVisible(bool v) { m_visible = v; }
    virtual bool isVisible() const { return m_visible; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setUserData(void* p) { m_userData = p; }
    void* getUserData() const { return m_userData; }

    virtual void setColor(const Color3B& c);
    const Color3B& getColor() const { return m_realColor; }
    const Color3B& getDisplayedColor() const { return m_displayedColor; }
    virtual void setOpacity(uint8_t o);
    uint8_t getOpacity() const { return m_realOpacity; }
    uint8_t getDisplayedOpacity() const { return m_displayedOpacity; }
    virtual void setCascadeColorEnabled(bool on);
    bool isCascadeColorEnabled() const { return m_cascadeColorEnabled; }
    virtual void setCascadeOpacityEnabled(bool on);
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacityEnabled; }
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void setFlippedX(bool) {}  // kinds with a picture flip it
    virtual void setFlippedY(bool) {}
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return m_cameraMask; }

    void setGLProgram(GLProgram* p);
    GLProgram* getGLProgram() const { return m_glProgram; }

    // [SECTION] life
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return m_running; }
    void setOnEnterCallback(std::function<void()> f) { m_onEnterCallback = std::move(f); }
    void setOnExitCallback(std::function<void()> f) { m_onExitCallback = std::move(f); }

    // Detach: pause listeners, stop actions, unschedule, set the detached flag, recursively.
    void detachCleanup();
    // When child is ours: its detach cleanup, clear its parent, release it, drop it from the list.
    void detachChildWithCleanup(Node* child);
    bool isDetached() const { return m_detached; }

    // [SECTION] actions and scheduled callbacks
    void setActionManager(ActionManager* am);
    ActionManager* getActionManager() const { return m_actionManager; }
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag);
    size_t getNumberOfRunningActions() const;

    void setScheduler(Scheduler* s);
    Scheduler* getScheduler() const { return m_scheduler; }
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(std::function<void(float)> cb, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void schedule(std::function<void(float)> cb, float interval, const std::string& key);
    void scheduleOnce(std::function<void(float)> cb, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;
    virtual void update(float dt) {}

    virtual void resume();  // actions, callbacks and listeners
    virtual void pause();

    // [SECTION] clipping rectangle
    // A rectangle in world coordinates that scissor nodes hand down their subtree. The default
    // setter stores it, sets has-clipping and passes it to every child; scissor nodes override
    // both to clip against their own rectangle first.
    virtual Rect getClippingRect() const { return m_clippingRect; }
    virtual void setClippingRect(const Rect& r);
    void clearClippingRect() { m_hasClippingRect = false; }
    bool hasClippingRect() const { return m_hasClippingRect; }

    // [SECTION] touch
    virtual void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return m_touchEnabled; }
    virtual void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return m_touchMode; }
    virtual void setSwallowsTouches(bool swallow);
    bool isSwallowsTouches() const { return m_swallowsTouches; }
    // Default handlers of the node's own listener; subclasses and the script layer override.
    virtual bool onTouchBegan(Touch* touch, Event* event) { return false; }
    virtual void onTouchMoved(Touch* touch, Event* event) {}
    virtual void onTouchEnded(Touch* touch, Event* event) {}
    virtual void onTouchCancelled(Touch* touch, Event* event) {}
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}
    EventListener* getTouchListener() const { return m_touchListener; }
    void setEventDispatcher(EventDispatcher* d);
    EventDispatcher* getEventDispatcher() const { return m_eventDispatcher; }

    // [SECTION] drawing
    // Walks the tree: children with negative z, this node's draw, the rest. renderer may be null
    // (nothing is drawn, transforms still update).
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}
    const Mat4& getModelViewTransform() const { return m_modelViewTransform; }

    // Process-wide counter of arrival order.
    static uint32_t s_globalOrderOfArrival;

protected:
    // For nodes that issue GL calls of their own (DrawNode, LayerColor). queueCustomDraw queues
    // `own` (while capturing, a fresh command the renderer frees) to call draw with this frame's
    // transform; useColorVertexProgram readies the node's program for position and colour
    // attributes read from client memory, false when the node has none.
    void queueCustomDraw(Renderer* renderer, CustomCommand* own, const Mat4& transform, uint32_t flags,
                         std::function<void(const Mat4&)> draw);
    bool useColorVertexProgram(const Mat4& transform, const BlendFunc& blend);

    void insertChild(Node* child, int z);
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    void markTransformDirty() {
        m_transformDirty = m_inverseDirty = true;
        m_transformUpdated = true;
    }
    void updateCascadeColor();
    void updateCascadeOpacity();
    void disableCascadeColor();
    void disableCascadeOpacity();
    void registerTouchListener();
    void unregisterTouchListener();
    size_t childPosition(const Node* child) const;  // m_children.size() when not a child
    // A removed child leaves a hole (null) in m_children, so that a removal costs the same in any
    // order whatever the number of siblings; the holes go at the next read of the list. Read the children through getChildren() or visitChildren(), never
    // m_children directly, outside these functions.
    void packChildren() const {
        if (m_childHoles) squeezeChildren();
    }
    void squeezeChildren() const;
    void dropChildAt(size_t at);
    // Visits the children from position `from`: those of negative z order only when `belowZero`,
    // otherwise the rest; returns where it stopped. Children may change while they are visited.
    size_t visitChildren(Renderer* renderer, uint32_t flags, size_t from, bool belowZero);
    void sendScriptEvent(NodeEvent e);

    // Hot members first: what a frame reads and writes (the action, timer and visit passes) lies
    // in the object's first four cache lines; the rest of the node stays out of the frame's way.
    bool m_visible = true;
    mutable bool m_transformDirty = true;
    mutable bool m_inverseDirty = true;
    bool m_transformUpdated = true;
    bool m_contentSizeDirty = true;
    bool m_reorderChildDirty = false;
    bool m_useAdditionalTransform = false;
    bool m_usingNormalizedPosition = false;
    Vec2 m_position;
    float m_positionZ = 0;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotationZ_X = 0, m_rotationZ_Y = 0;
    float m_scaleZ = 1;
    float m_rotationX = 0, m_rotationY = 0;
    float m_skewX = 0, m_skewY = 0;
    Vec2 m_anchorPointInPoints;
    int m_localZOrder = 0;
    bool m_ignoreAnchorPointForPosition = false;
    mutable std::vector<Node*> m_children;  // in visiting order; may hold holes (see packChildren)
    mutable uint32_t m_childHoles = 0;
    mutable Mat4 m_transform;
    Mat4 m_modelViewTransform;

    Vec2 m_anchorPoint;
    Size m_contentSize;
    Vec2 m_normalizedPosition;
    mutable Mat4 m_inverse;
    Mat4 m_additionalTransform;
    Node* m_parent = nullptr;
    float m_globalZOrder = 0;
    uint32_t m_orderOfArrival = 0;
    uint32_t m_indexInParent = 0;  // where the parent's list had it when last numbered (a hint)

    int m_tag = INVALID_TAG;
    std::string m_name;
    void* m_userData = nullptr;
    bool m_running = false;
    bool m_detached = false;

    Color3B m_displayedColor, m_realColor;
    uint8_t m_displayedOpacity = 255, m_realOpacity = 255;
    bool m_cascadeColorEnabled = false, m_cascadeOpacityEnabled = false;
    unsigned short m_cameraMask = 1;

    GLProgram* m_glProgram = nullptr;
    Scheduler* m_scheduler = nullptr;
    ActionManager* m_actionManager = nullptr;
    EventDispatcher* m_eventDispatcher = nullptr;

    Rect m_clippingRect;
    bool m_hasClippingRect = false;

    bool m_touchEnabled = false;
    TouchMode m_touchMode = TouchMode::ONE_BY_ONE;
    bool m_swallowsTouches = true;
    EventListener* m_touchListener = nullptr;

    std::function<void()> m_onEnterCallback, m_onExitCallback;
};

}  // namespace engine
