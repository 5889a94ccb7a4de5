// ScrollLayer: see ScrollLayer.h.
//
// [SECTION] pages
// [SECTION] touch
// [SECTION] drawing: clipped like a scissor node, the dots drawn last inside the clip
#include "nodes/ScrollLayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/DrawNode.h"
#include "base/Director.h"
#include "base/Touch.h"
#include "renderer/Renderer.h"

using namespace engine;

namespace {
// Keeps a row of retained page nodes whose x positions all derive from the page width and the
// 1-based current page. A touch records its start, becomes a drag once it has gone far enough,
// shifts the whole row with the finger, and on release ends in moveToPage, which eases or sets the
// pages into place and runs the scroll callbacks. Editing the page list re-lays the row through
// updateLayer, and page operations do nothing until initWithLayers has run. The script touch
// handler is one static function shared by all layers. Drawing opens the clip, visits the pages,
// adds the dots and closes the clip again.
ScrollLayer::ScriptTouchHandler& scriptHandler() {
    static ScrollLayer::ScriptTouchHandler h;
    return h;
}
constexpr float kSnapSeconds = 0.3f;
// Truncation to int that stays defined for any float a script or the host may pass.
int truncInt(double v) {
    // NaN is the one value that differs from itself; it becomes 0. The two range tests below come
    // before the cast because converting an out-of-range double to int is undefined.
    if (!(v == v)) return 0;
    if (v >= (double)INT_MAX) return INT_MAX;
    if (v <= (double)INT_MIN) return INT_MIN;
    return (int)v;
}
constexpr float kDotSpacing = 16, kDotSize = 6;
}  // namespace

void ScrollLayer::setScriptTouchHandler(ScriptTouchHandler h) { scriptHandler() = std::move(h); }

// Runs only the base init, so the layer has no page list yet: addLayer and the other page edits
// return at once until initWithLayers is called on it.
ScrollLayer* ScrollLayer::create() {
    auto* s = new ScrollLayer();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

ScrollLayer* ScrollLayer::createWithLayers(const std::vector<Node*>& layers, int offset) {
    auto* s = new ScrollLayer();
    if (!s->initWithLayers(layers, offset)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

ScrollLayer::ScrollLayer() { setTouchMode(TouchMode::ONE_BY_ONE); }

// Each page carries one reference from this list besides the one it has as a child, so pages are
// released here even though the node tree drops its children by itself.
ScrollLayer::~ScrollLayer() {
    for (Node* p : m_pages) p->release();
    safeRelease(m_indicator);
}

bool ScrollLayer::initWithLayers(const std::vector<Node*>& layers, int offset) {
    if (!Layer::init()) return false;
    setTouchEnabled(true);
    m_pageOffset = offset;
    m_animated = true;
    m_currentPage = 1;
    m_scrollPosition = Vec2::ZERO;
    // The first page width comes from the window: 960 wide with an offset of 60 gives 900. Later
    // size changes and page edits derive it from the content size instead.
    m_pageWidth = truncInt((double)Director::getInstance()->getWinSize().width - offset);
    m_minChangePage = 100;
    m_minSlide = 30;
    m_showIndicator = true;
    // A repeated call gives back the references held by the earlier list before filling a new one.
    for (Node* p : m_pages) p->release();
    m_pages.clear();
    m_hasPages = true;
    for (size_t i = 0; i < layers.size() && layers[i]; ++i) {
        Node* l = layers[i];
        // Laid out for page 1: with a page width of 900 the pages start at 0, 900 and 1800. The
        // index also becomes the child's tag.
        l->setPosition(pageX(i, 1), 0);
        addChild(l, m_localZOrder, (int)i);
        l->retain();
        m_pages.push_back(l);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] pages

Node* ScrollLayer::getLayer(int index) const {
    return index >= 0 && index < (int)m_pages.size() ? m_pages[index] : nullptr;
}

void ScrollLayer::addLayer(Node* layer) {
    if (!m_hasPages || !layer) return;
    layer->retain();
    m_pages.push_back(layer);
    addChild(layer);
    updateLayer();
}

void ScrollLayer::insertLayerAtIndex(Node* layer, int index) {
    if (!m_hasPages || !layer) return;
    // Out-of-range indexes are clamped rather than refused: with three pages, 9 appends at 3 and
    // -2 inserts at 0.
    index = std::max(0, std::min(index, (int)m_pages.size()));
    layer->retain();
    m_pages.insert(m_pages.begin() + index, layer);
    addChild(layer);
    updateLayer();
}

void ScrollLayer::removeLayer(Node* layer) {
    if (!m_hasPages || !layer) return;
    auto it = std::find(m_pages.begin(), m_pages.end(), layer);
    if (it == m_pages.end()) return;
    m_pages.erase(it);
    removeChild(layer, true);
    // Released last, so that the list's own reference keeps the node alive while removeChild works
    // on it.
    layer->release();
    updateLayer();
}

void ScrollLayer::removeLayerAtIndex(int index) {
    if (!m_hasPages || index < 0 || index >= (int)m_pages.size()) return;
    removeLayer(m_pages[index]);
}

void ScrollLayer::removeAllLayers() {
    if (!m_hasPages) return;
    std::vector<Node*> pages;
    // The list is emptied before any child is removed, so code that runs during the removal
    // already sees a layer without pages. updateLayer then finds no valid index and sets the
    // current page to 1.
    pages.swap(m_pages);
    for (Node* p : pages) {
        removeChild(p, true);
        p->release();
    }
    updateLayer();
}

// Lays the row out again after an edit. setScrollSize refreshes the width and places the pages for
// page 1, then setCurrentLayer shifts them to the current page, with animation switched off for
// the moment so that they are set directly. The page is kept by number, not by node: inserting
// before page 2 shows the former first page as page 2. A number past the end falls back to page 1.
void ScrollLayer::updateLayer() {
    setScrollSize(m_contentSize);
    bool animated = m_animated;
    m_animated = false;
    int index = m_currentPage - 1;
    setCurrentLayer(index >= 0 && index < (int)m_pages.size() ? index : 0, false);
    m_animated = animated;
}

void ScrollLayer::setCurrentLayer(int index, bool notifyScroll) {
    // Saturates, since index + 1 would overflow for INT_MAX.
    int page = index < INT_MAX ? index + 1 : INT_MAX;
    m_currentPage = page;
    moveToPage(page, notifyScroll);
}

// Page i's place when page (1-based) is shown; wide arithmetic, as scripts may name any page.
float ScrollLayer::pageX(size_t i, int page) const {
    // Converting to double first also avoids unsigned wraparound in i - page: width 900, i = 0 and
    // page 3 give -1800.
    return (float)((double)m_pageWidth * ((double)i - (double)page + 1.0));
}

void ScrollLayer::notify(const NodeCallbackPtr& cb) {
    if (cb && cb->alive()) {
        NodeCallbackPtr keep = cb;  // the call may replace the callback
        keep->call();
    }
}

void ScrollLayer::moveToPage(int page, bool notifyScroll) {
    if (!m_hasPages) return;
    // With no pages the number is only recorded; nothing moves and no callback runs.
    if (m_pages.empty()) {
        m_currentPage = page;
        return;
    }
    for (size_t i = 0; i < m_pages.size(); ++i) {
        Node* p = m_pages[i];
        Vec2 target(pageX(i, page), 0);
        if (m_animated) {
            // Stops a movement still under way, which would otherwise pull the page towards its
            // old target. On the first page this also drops the end callback waiting in that
            // movement's sequence.
            p->stopAllActions();
            ActionInterval* move = EaseSineOut::create(MoveTo::create(kSnapSeconds, target));
            // Only the first page carries the callbacks, so a scroll reports once and not once per
            // page.
            if (i == 0 && notifyScroll) {
                notify(m_startCallback);
                // The callback itself, not the layer: a page may outlive its layer.
                NodeCallbackPtr end = m_endCallback;
                p->runAction(Sequence::createWithTwoActions(move, CallFunc::create([end] {
                                                                // Checked when the movement finishes, as the
                                                                // callback's target may have gone during those 0.3
                                                                // s.
                                                                if (end && end->alive()) end->call();
                                                            })));
            } else {
                p->runAction(move);
            }
        } else {
            p->setPosition(target);
            if (i == 0 && notifyScroll) {
                notify(m_startCallback);
                notify(m_endCallback);
            }
        }
    }
    // Assigned after the loop, so a start callback run from moveToNextPage still reads the page
    // being left.
    m_currentPage = page;
}

void ScrollLayer::setScrollSize(const Size& size) {
    // The base version is named explicitly: setContentSize is overridden to call this method, so a
    // virtual call would recurse without end. setScrollPosition does the same.
    Layer::setContentSize(size);
    m_pageWidth = truncInt((double)size.width - m_pageOffset);
    for (size_t i = 0; i < m_pages.size(); ++i) m_pages[i]->setPosition(pageX(i, 1), 0);
}

void ScrollLayer::setScrollPosition(const Vec2& p) {
    m_scrollPosition = p;
    Layer::setPosition(p);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] touch

int ScrollLayer::scriptTouch(int phase, Touch* t, Event* e) {
    // With no handler installed the answer is -1, which onTouchBegan takes as "decide for
    // yourself".
    if (!scriptHandler()) return -1;
    return scriptHandler()(this, phase, t, e);
}

void ScrollLayer::placePages(float dragX) {
    // dragX is added to the resting places: width 900, page 2 and a drag of -40 put the second
    // page at -40 and the third at 860.
    for (size_t i = 0; i < m_pages.size(); ++i) m_pages[i]->setPosition(pageX(i, m_currentPage) + dragX, 0);
}

bool ScrollLayer::onTouchBegan(Touch* touch, Event* event) {
    m_touchStartX = truncInt(convertTouchToNodeSpace(touch).x);
    m_touchState = kIdle;
    int answer = scriptTouch(0, touch, event);
    if (answer >= 0) return answer != 0;
    // Without a script handler the layer takes the touches that begin on it, and only those:
    // a layer smaller than the screen leaves the rest to the nodes around it.
    Rect area = m_clip.isEmpty() ? NodeBoxInWorld(this) : m_clip.rect();
    return area.containsPoint(touch->getLocation());
}

void ScrollLayer::onTouchMoved(Touch* touch, Event* event) {
    float x = convertTouchToNodeSpace(touch).x;
    if (m_touchState == kIdle && std::abs(x - (float)m_touchStartX) >= (float)m_minSlide) {
        m_touchState = kDragging;
        // The start is moved to where the drag began, so the pages do not jump by the distance
        // already travelled. The release distance counts from here too: a touch at 300 that starts
        // dragging at 265 must end below 165 to reach the next page with the default of 100.
        m_touchStartX = truncInt(x);
        notify(m_startCallback);
    }
    if (m_touchState == kDragging) placePages(x - (float)m_touchStartX);
    scriptTouch(1, touch, event);
}

void ScrollLayer::onTouchEnded(Touch* touch, Event* event) {
    // Wide arithmetic, because the difference of two ints, or the negated threshold below, may not
    // fit an int.
    long long d = (long long)truncInt(convertTouchToNodeSpace(touch).x) - m_touchStartX;
    m_touchState = kIdle;
    // The threshold itself is not enough: -100 snaps back, -101 turns the page. At either end of
    // the row the swipe also snaps back. Whichever branch runs, moveToPage notifies, so the start
    // callback runs again after the one from the drag's beginning.
    if (d < -(long long)m_minChangePage && m_currentPage < (int)m_pages.size()) moveToNextPage();
    else if (d > (long long)m_minChangePage && m_currentPage > 1) moveToPreviousPage();
    else moveToPage(m_currentPage, true);
    scriptTouch(2, touch, event);
}

// A cancelled drag would leave the pages where the finger was: they go back to the page.
void ScrollLayer::onTouchCancelled(Touch* touch, Event* event) {
    // Read before the state is reset; a touch that never became a drag has moved nothing and needs
    // no snap or callbacks.
    bool dragging = m_touchState == kDragging;
    m_touchState = kIdle;
    if (dragging) moveToPage(m_currentPage, true);
    scriptTouch(3, touch, event);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing: clipped like a scissor node, the dots drawn last inside the clip

void ScrollLayer::setClippingRect(const Rect& r) {
    m_clippingRect = r;
    m_hasClippingRect = true;
    // Needed because visit recomputes the clip only when the transform, the content size or this
    // flag has changed.
    m_clip.dirty = true;
}

void ScrollLayer::drawIndicator(Renderer* r, const Mat4& parentTransform, uint32_t flags) {
    if (!m_showIndicator || m_pages.empty()) return;
    if (!m_indicator) {
        m_indicator = DrawNode::create();
        // The node is no child of the layer, so this reference alone keeps it between frames.
        m_indicator->retain();
    }
    m_indicator->clear();
    int n = (int)m_pages.size();
    float y = m_scrollPosition.y + std::ceil(m_contentSize.height * 0.125f);
    auto dot = [&](int i, const Color4F& c) {
        // Centres the row: three dots on a layer 960 wide at x = 0 fall on 464, 480 and 496. The
        // layer's position is added because the dots are drawn in the parent's space.
        float x = m_scrollPosition.x + m_contentSize.width * 0.5f + ((float)i - (n - 1) * 0.5f) * kDotSpacing;
        m_indicator->drawSolidRect(Vec2(x - kDotSize / 2, y - kDotSize / 2), Vec2(x + kDotSize / 2, y + kDotSize / 2),
                                   c);
    };
    for (int i = 0; i < n; ++i) dot(i, Color4F(150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 1));
    // Painted over the grey dot. moveToPage does not clamp, so a page outside the row simply has
    // no bright dot.
    if (m_currentPage >= 1 && m_currentPage <= n) dot(m_currentPage - 1, Color4F(1, 1, 1, 1));
    m_indicator->setGlobalZOrder(m_globalZOrder);
    m_indicator->visit(r, parentTransform, flags | FLAGS_TRANSFORM_DIRTY);
}

void ScrollLayer::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if ((flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)) || m_clip.dirty)
        m_clip.update(this, m_hasClippingRect, m_clippingRect);
    // Leaves before the matrix is pushed and the clip opened, so both stay paired with the pop and
    // close at the end.
    if (m_clip.isEmpty()) return;
    Renderer::pushMatrix(m_modelViewTransform);
    if (renderer) m_clip.open(renderer, this, m_globalZOrder);
    sortAllChildren();
    // Returns the index at which the second pass goes on, so the layer's own draw comes between
    // the two groups of children.
    size_t i = visitChildren(renderer, flags, 0, true);
    draw(renderer, m_modelViewTransform, flags);
    visitChildren(renderer, flags, i, false);
    if (renderer) {
        drawIndicator(renderer, parentTransform, flags);
        m_clip.close(renderer);
    }
    Renderer::popMatrix();
}
