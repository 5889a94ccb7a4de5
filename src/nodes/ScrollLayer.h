// ScrollLayer: a row of page layers side by side that the player swipes through horizontally.
// The pages follow the finger while it drags, then snap to a page with a short eased movement
// (sine ease-out, 0.3 s); the layer clips its pages to its own rectangle (as a ScissorNode
// does), can draw a row of page dots, and reports the start and end of a scroll.
//
//   ScrollLayer* s = ScrollLayer::createWithLayers({page1, page2, page3}, 0);   // page width = window width
//   s->setScrollStartCallback(cb); s->setScrollEndCallback(cb2);
//   s->setCurrentLayer(2, false);      // the third page, at once, without callbacks
//   s->setIsAction(false);             // page changes without movement
//
// Touch (one at a time, node space): a drag starts once the finger has travelled minSlide
// points (30) and calls the start callback; on release a drag of more than minChangePage points
// (100) changes page (not past the first or last), anything else snaps back (start and end
// callbacks). After the layer's own handling the node's script handlers run; their answer to
// the touch's beginning decides whether the layer follows it (without a script handler: when
// the touch begins inside the layer's clipped rectangle).
// Page i of n sits at x = pageWidth * (i - currentPage + 1); the current page at x = 0.
//
// Limits: main thread only. Dependencies: ScissorNode (ScissorClip), engine layer, actions,
// draw node, event dispatcher.
#pragma once
#include <climits>
#include <functional>
#include <vector>

#include "2d/Scene.h"
#include "nodes/NodeCallback.h"
#include "nodes/ScissorNode.h"

namespace engine {
class DrawNode;
}

class ScrollLayer : public engine::Layer {
public:
    enum TouchState { kIdle = 0, kDragging = 1 };

    static ScrollLayer* create();
    static ScrollLayer* createWithLayers(const std::vector<engine::Node*>& layers, int offset);
    ScrollLayer();
    ~ScrollLayer() override;
    // Stops at the first null layer.
    bool initWithLayers(const std::vector<engine::Node*>& layers, int offset);

    void addLayer(engine::Node* layer);
    void insertLayerAtIndex(engine::Node* layer, int index);
    void removeLayer(engine::Node* layer);
    void removeLayerAtIndex(int index);
    void removeAllLayers();
    engine::Node* getLayer(int index) const;  // null outside 0 .. total - 1
    int getTotalLayer() const { return (int)m_pages.size(); }
    int getCurrentLayer() const { return m_currentPage - 1; }
    int getCurrentPage() const { return m_currentPage; }  // 1-based

    void moveToPage(int page, bool notify);  // no clamping
    void moveToNextPage() { moveToPage(m_currentPage < INT_MAX ? m_currentPage + 1 : m_currentPage, true); }
    void moveToPreviousPage() { moveToPage(m_currentPage > INT_MIN ? m_currentPage - 1 : m_currentPage, true); }
    void setCurrentLayer(int index, bool notify);

    void setScrollSize(const engine::Size& size);
    void setContentSize(const engine::Size& size) override { setScrollSize(size); }
    void setScrollPosition(const engine::Vec2& p);
    void setPosition(const engine::Vec2& p) override { setScrollPosition(p); }
    using engine::Node::setPosition;

    void setScrollStartCallback(NodeCallbackPtr cb) { m_startCallback = std::move(cb); }
    void setScrollEndCallback(NodeCallbackPtr cb) { m_endCallback = std::move(cb); }
    void setShowPagesIndicator(bool on) { m_showIndicator = on; }
    void setMinimumTouchLengthToSlide(int n) { m_minSlide = n; }
    void setMinimumTouchLengthToChangePage(int n) { m_minChangePage = n; }
    void setIsAction(bool on) { m_animated = on; }
    bool getIsAction() const { return m_animated; }
    int getPageWidth() const { return m_pageWidth; }
    int getTouchState() const { return m_touchState; }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;

    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    engine::Rect getClippingRect() const override { return m_clip.rect(); }
    void setClippingRect(const engine::Rect& r) override;

    // The script layer's touch handlers of a node (phase 0 began, 1 moved, 2 ended, 3 cancelled);
    // for began, -1 means the node has no script handler. Installed by the bindings.
    using ScriptTouchHandler = std::function<int(engine::Node*, int phase, engine::Touch*, engine::Event*)>;
    static void setScriptTouchHandler(ScriptTouchHandler h);

private:
    void updateLayer();
    void placePages(float dragX);
    float pageX(size_t i, int page) const;
    void notify(const NodeCallbackPtr& cb);
    void drawIndicator(engine::Renderer* r, const engine::Mat4& parentTransform, uint32_t flags);
    int scriptTouch(int phase, engine::Touch* t, engine::Event* e);

    int m_pageWidth = 0;
    int m_currentPage = 1;
    int m_touchStartX = 0;
    int m_minSlide = 30, m_minChangePage = 100;
    bool m_showIndicator = true;
    int m_touchState = kIdle;
    int m_pageOffset = 0;
    engine::Vec2 m_scrollPosition;
    bool m_animated = true;
    bool m_hasPages = false;             // initWithLayers ran
    std::vector<engine::Node*> m_pages;  // retained
    NodeCallbackPtr m_startCallback, m_endCallback;
    ScissorClip m_clip;
    engine::DrawNode* m_indicator = nullptr;  // retained, not a child
};
