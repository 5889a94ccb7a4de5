// ScrollLayer driven by touches through the event dispatcher: slide and page-change
// thresholds, eased snaps with their callbacks, page operations, and golden images mid-drag and
// after the snap with the page dots, clipped to the layer.
#include <gtest/gtest.h>

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "nodes/ScrollLayer.h"

using namespace engine;
using namespace gfxtest;

namespace {
class ScrollLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        view();
        d = Director::getInstance();
        root = Scene::create();
        // The director keeps the view between tests (ending it would close the view).
        if (d->getRunningScene()) d->replaceScene(root);
        else d->runWithScene(root);
        d->mainLoop();  // running from here on: the layer's touch listener is live
        root->addChild(LayerColor::create(Color4B(20, 20, 20, 255), kViewW, kViewH));
        touch = new Touch();
    }
    void TearDown() override {
        touch->release();
        root->removeAllChildren();
    }
    ScrollLayer* make(int pages, const Size& size, const Vec2& at) {
        std::vector<Node*> layers;
        for (int i = 0; i < pages; ++i) {
            LayerColor* page = LayerColor::create(colour(i), size.width, size.height);
            LayerColor* mark = LayerColor::create(Color4B(255, 255, 255, 255), 10, 10);
            mark->setPosition(10 + 12 * i, size.height - 20);  // page i has its mark further right
            page->addChild(mark);
            layers.push_back(page);
        }
        ScrollLayer* s = ScrollLayer::createWithLayers(layers, 0);
        s->setScrollSize(size);
        s->setScrollPosition(at);
        s->setScrollStartCallback(std::make_shared<FunctionCallback>([this](const NodeCallback::Args&) { ++starts; }));
        s->setScrollEndCallback(std::make_shared<FunctionCallback>([this](const NodeCallback::Args&) { ++ends; }));
        root->addChild(s, 1);
        return s;
    }
    static Color4B colour(int i) {
        static const Color4B c[4] = {{200, 60, 60, 255}, {60, 170, 60, 255}, {60, 80, 210, 255}, {200, 180, 40, 255}};
        return c[i % 4];
    }
    void send(EventTouch::EventCode code, float x, float y) {
        touch->setTouchInfo(0, Vec2(x, y), Vec2(x, kViewH - y));
        d->getEventDispatcher()->dispatchTouches(code, {touch});
    }
    // A drag from (x0, y) by dx in steps, optionally released.
    void drag(float x0, float y, float dx, bool release = true) {
        send(EventTouch::EventCode::BEGAN, x0, y);
        int steps = 10;
        for (int i = 1; i <= steps; ++i) send(EventTouch::EventCode::MOVED, x0 + dx * i / steps, y);
        if (release) send(EventTouch::EventCode::ENDED, x0 + dx, y);
    }
    void settle() {
        for (int i = 0; i < 25; ++i) d->getScheduler()->update(0.02f);
    }
    float pageX(ScrollLayer* s, int i) { return s->getLayer(i)->getPositionX(); }

    Director* d = nullptr;
    Scene* root = nullptr;
    Touch* touch = nullptr;
    int starts = 0, ends = 0;
};
}  // namespace

TEST_F(ScrollLayerTest, SlideThresholdStartsTheDragOnce) {
    ScrollLayer* s = make(3, Size(160, 120), Vec2::ZERO);
    EXPECT_EQ(s->getPageWidth(), 160);
    send(EventTouch::EventCode::BEGAN, 100, 60);
    send(EventTouch::EventCode::MOVED, 71, 60);  // 29 points: not yet
    EXPECT_EQ(s->getTouchState(), ScrollLayer::kIdle);
    EXPECT_EQ(pageX(s, 0), 0.0f);
    EXPECT_EQ(starts, 0);
    send(EventTouch::EventCode::MOVED, 70, 60);  // 30: dragging, measured from here
    EXPECT_EQ(s->getTouchState(), ScrollLayer::kDragging);
    EXPECT_EQ(starts, 1);
    send(EventTouch::EventCode::MOVED, 50, 60);
    send(EventTouch::EventCode::MOVED, 40, 60);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(pageX(s, 0), -30.0f);
    EXPECT_EQ(pageX(s, 1), 130.0f);
}

TEST_F(ScrollLayerTest, TouchesOutsideTheLayerAreLeftAlone) {
    ScrollLayer* s = make(3, Size(100, 60), Vec2(30, 30));
    render(root);        // the clipped rectangle: (30, 30, 100, 60)
    drag(20, 10, -150);  // begins below and left of the layer
    settle();
    EXPECT_EQ(s->getCurrentPage(), 1);
    EXPECT_EQ(starts + ends, 0);
    drag(125, 50, -150);  // begins on it
    settle();
    EXPECT_EQ(s->getCurrentPage(), 2);
}

TEST_F(ScrollLayerTest, ReleaseChangesPageOrSnapsBack) {
    ScrollLayer* s = make(3, Size(160, 120), Vec2::ZERO);
    drag(155, 60, -150);  // 120 points past the slide threshold: next page
    EXPECT_EQ(s->getCurrentPage(), 2);
    EXPECT_EQ(starts, 2);  // the drag, then the page move
    EXPECT_EQ(ends, 0);    // when page 0 arrives
    settle();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(pageX(s, 1), 0.0f);
    EXPECT_EQ(pageX(s, 0), -160.0f);

    drag(155, 60, -150);
    settle();
    EXPECT_EQ(s->getCurrentPage(), 3);
    drag(155, 60, -150);  // on the last page: back to it
    settle();
    EXPECT_EQ(s->getCurrentPage(), 3);
    EXPECT_EQ(pageX(s, 2), 0.0f);

    starts = ends = 0;
    drag(40, 60, 90);  // 60 past the threshold: not enough, snap back with both callbacks
    settle();
    EXPECT_EQ(s->getCurrentPage(), 3);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 1);
    drag(5, 60, 150);  // to the right: the previous page
    settle();
    EXPECT_EQ(s->getCurrentPage(), 2);
}

TEST_F(ScrollLayerTest, PageOperations) {
    ScrollLayer* s = make(4, Size(160, 120), Vec2::ZERO);
    s->setCurrentLayer(2, false);  // the third page, moving, no callbacks
    settle();
    EXPECT_EQ(pageX(s, 2), 0.0f);
    EXPECT_EQ(pageX(s, 3), 160.0f);
    EXPECT_EQ(s->getCurrentLayer(), 2);
    EXPECT_EQ(starts + ends, 0);

    s->setIsAction(false);  // no movement: placed at once, both callbacks at once
    s->moveToNextPage();
    EXPECT_EQ(pageX(s, 3), 0.0f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);

    s->removeLayerAtIndex(3);  // the current, last page goes: the first page shows
    EXPECT_EQ(s->getTotalLayer(), 3);
    EXPECT_EQ(s->getCurrentLayer(), 0);
    EXPECT_EQ(pageX(s, 0), 0.0f);
    LayerColor* extra = LayerColor::create(colour(3), 160, 120);
    s->insertLayerAtIndex(extra, 1);
    EXPECT_EQ(s->getLayer(1), extra);
    EXPECT_EQ(pageX(s, 1), 160.0f);
    s->removeAllLayers();
    EXPECT_EQ(s->getTotalLayer(), 0);
    EXPECT_EQ(s->getLayer(0), nullptr);
    // Without initWithLayers the page operations do nothing.
    ScrollLayer* bare = ScrollLayer::create();
    bare->addLayer(LayerColor::create(colour(0), 10, 10));
    EXPECT_EQ(bare->getTotalLayer(), 0);
}

TEST_F(ScrollLayerTest, GoldenMidDragAndAfterTheSnap) {
    ScrollLayer* s = make(3, Size(120, 80), Vec2(20, 20));
    drag(130, 60, -70, false);  // the drag starts 35 points in (the first step past 30), still held
    EXPECT_EQ(pageX(s, 0), -35.0f);
    EXPECT_TRUE(matchesGolden("nodes_scroll_mid_drag", render(root)));
    send(EventTouch::EventCode::MOVED, -40, 60);
    send(EventTouch::EventCode::ENDED, -40, 60);
    settle();
    EXPECT_EQ(s->getCurrentPage(), 2);
    EXPECT_TRUE(matchesGolden("nodes_scroll_snapped", render(root)));
}
