// Node: child order, removal, transforms and space conversions, cascades, enter/exit and cleanup, camera masks,
// clipping and a visit that changes the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "2d/ActionInterval.h"
#include "2d/Scene.h"
#include "base/Director.h"

using namespace engine;

namespace {
class NodeTest : public ::testing::Test {
protected:
    // No scene is run here. Most tests work on a loose tree of nodes, and those that need enter,
    // exit or a running scene start one themselves.
    void SetUp() override {
        d = Director::getInstance();
        d->setFixedDeltaTime(0.1f);
    }
    void TearDown() override {
        d->end();
        d->mainLoop();
    }
    Director* d = nullptr;
};

std::vector<int> tags(Node* n) {
    std::vector<int> out;
    // Sorting may still be pending after children were added or reordered, so it is forced before
    // the list is read.
    n->sortAllChildren();
    for (Node* c : n->getChildren()) out.push_back(c->getTag());
    return out;
}
}  // namespace

TEST_F(NodeTest, ChildrenOrderByLocalZThenArrival) {
    Node* root = Node::create();
    // The arguments after the child are its local z and its tag. Sorted by z the tags read 2 (-1),
    // 4 (0), then 1 and 3, which share z 2 and keep the order they came in.
    root->addChild(Node::create(), 2, 1);
    root->addChild(Node::create(), -1, 2);
    root->addChild(Node::create(), 2, 3);
    root->addChild(Node::create(), 0, 4);
    EXPECT_EQ(tags(root), (std::vector<int>{2, 4, 1, 3}));
    // The z stays 2, yet the child moves behind the others with the same z, so 1, 3 becomes 3, 1.
    root->reorderChild(root->getChildByTag(1), 2);  // re-arrives after 3
    EXPECT_EQ(tags(root), (std::vector<int>{2, 4, 3, 1}));
}

// Removal keeps the siblings' order whatever the order of removal, also after a re-sort, and a
// node that is not a child is left alone.
TEST_F(NodeTest, RemovalInAnyOrderKeepsTheOthersInOrder) {
    struct Case {
        const char* name;
        std::vector<int> order;
    } cases[] = {
        {"newest first", {9, 8, 7, 6, 5}},
        {"oldest first", {0, 1, 2, 3, 4}},
        {"scattered", {5, 0, 9, 3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        Node* other = Node::create();
        std::vector<Node*> kids;
        for (int i = 0; i < 10; ++i) {
            kids.push_back(Node::create());
            // Each child's tag equals its index in kids. Even ones get z 0 and odd ones z 1, so
            // the sorted order is 0 2 4 6 8 1 3 5 7 9 and differs from the order of adding.
            root->addChild(kids.back(), i % 2 ? 1 : 0, i);  // the re-sort moves the odd ones back
        }
        other->addChild(Node::create(), 0, 99);
        // Sorts the list now, so that the removals below work on children that have changed places
        // since they were added.
        tags(root);
        // The node has a parent, but a different one. The call must leave both lists as they are,
        // although the pointer is valid.
        root->removeChild(other->getChildByTag(99), true);  // not a child of root
        EXPECT_EQ(other->getChildrenCount(), 1u);
        std::vector<int> want = tags(root);
        // The expected list loses the same tag in the same step, so order is checked after every
        // single removal. Removing newest first, for example, leaves 0 2 4 1 3.
        for (int t : c.order) {
            root->removeChild(kids[t], true);
            want.erase(std::find(want.begin(), want.end(), t));
            EXPECT_EQ(tags(root), want);
        }
        // No pass of the main loop has run since the first removal, so the node has not been
        // deleted yet and its pointer may still be passed in.
        root->removeChild(kids[c.order[0]], true);  // already gone
        EXPECT_EQ(root->getChildrenCount(), 5u);

        // Several removals and an addition between two reads of the list: the count, the lookups
        // and the order hold throughout, and the last removal leaves no child behind.
        std::vector<int> rest = want;
        Node* late = Node::create();
        // After the newest-first case rest is 0 2 4 1 3. Taking out rest[1] and rest[3], here 2
        // and 1, leaves 0 4 3. The late child comes and goes before the list is read again, so it
        // must leave no trace in the order.
        root->removeChild(root->getChildByTag(rest[1]), true);
        EXPECT_EQ(root->getChildrenCount(), 4u);
        root->addChild(late, 0, 50);
        root->removeChild(root->getChildByTag(rest[3]), true);
        root->removeChild(late, true);
        EXPECT_EQ(root->getChildrenCount(), 3u);
        EXPECT_EQ(root->getChildByTag(rest[1]), nullptr);
        EXPECT_EQ(tags(root), (std::vector<int>{rest[0], rest[2], rest[4]}));
        // Last, first and then middle, so the list is emptied from both ends.
        for (int t : {rest[4], rest[0], rest[2]}) root->removeChild(root->getChildByTag(t), true);
        EXPECT_EQ(root->getChildrenCount(), 0u);
        EXPECT_TRUE(root->getChildren().empty());
    }
}

TEST_F(NodeTest, TransformsAndSpaceConversions) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize(Size(10, 10));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(10, 0);
    parent->addChild(child);
    // The parent's scale applies to the child's position: 100 + 2 * 10 = 120 across and 50 + 2 * 0
    // = 50 up. The AR variants measure from the anchor point, so the child's size does not enter
    // into it.
    Vec2 w = child->convertToWorldSpaceAR(Vec2::ZERO);
    EXPECT_NEAR(w.x, 120, 1e-4);
    EXPECT_NEAR(w.y, 50, 1e-4);
    Vec2 back = child->convertToNodeSpaceAR(w);
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    // This box is in the parent's space: the anchor in the middle puts the left edge at 10 - 0.5 *
    // 10 = 5, and the width stays 10. The world box below includes the parent's scale and is 20
    // wide.
    Rect bb = child->getBoundingBox();
    EXPECT_NEAR(bb.getMinX(), 5, 1e-4);
    EXPECT_NEAR(bb.size.width, 10, 1e-4);
    Rect wb = child->getBoundingBoxToWorld();
    EXPECT_NEAR(wb.size.width, 20, 1e-4);

    child->setRotation(90);  // clockwise: the node's x axis points down
    // A quarter turn clockwise takes (1, 0) to (0, -1), the parent's scale makes it (0, -2), and
    // added to (120, 50) that gives (120, 48).
    Vec2 r = child->convertToWorldSpaceAR(Vec2(1, 0));
    EXPECT_NEAR(r.x, 120, 1e-3);
    EXPECT_NEAR(r.y, 48, 1e-3);
}

TEST_F(NodeTest, IgnoreAnchorPointPlacesTheCornerAtThePosition) {
    Node* n = Node::create();
    n->setContentSize(Size(20, 20));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(0, 0);
    // The anchor in the middle shifts the box by half its size, 0 - 0.5 * 20 = -10. With the
    // anchor ignored the shift is gone and the edge lies on the position itself.
    EXPECT_NEAR(n->getBoundingBox().getMinX(), -10, 1e-4);
    n->setIgnoreAnchorPointForPosition(true);
    EXPECT_NEAR(n->getBoundingBox().getMinX(), 0, 1e-4);
}

TEST_F(NodeTest, OpacityAndColourCascade) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // Without the cascade the child goes on showing its own 255. Switched on, it must take effect
    // at once on the opacity already set: 255 * 128 / 255 = 128. With the child at 128 as well,
    // 128 * 128 / 255 is 64.25 and shows as 64.
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 0, 128));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));
    // The cascade changes only the displayed colour. The child's own colour stays white, so
    // nothing of the parent's tint sticks to it.
    EXPECT_EQ(child->getColor(), Color3B::WHITE);
}

TEST_F(NodeTest, EnterExitNotificationsAndDetachWithCleanup) {
    std::vector<std::string> trace;
    Scene* s = Scene::create();
    Node* child = Node::create();
    child->setOnEnterCallback([&] { trace.push_back("enter"); });
    child->setOnExitCallback([&] { trace.push_back("exit"); });
    s->addChild(child);
    d->runWithScene(s);
    d->mainLoop();
    EXPECT_TRUE(child->isRunning());
    // The move lasts 1 s and only one pass follows, so it is still running when the child is
    // detached. The count of zero afterwards is therefore the work of the cleanup.
    child->runAction(MoveBy::create(1, Vec2(10, 0)));
    int fired = 0;
    child->schedule([&](float) { ++fired; }, 0, "tick");
    d->mainLoop();
    // Detaching gives up the parent's reference, and the child is examined after that, so the test
    // holds its own until the end.
    child->retain();
    s->detachChildWithCleanup(child);
    EXPECT_TRUE(child->isDetached());
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isScheduled("tick"));
    EXPECT_EQ(trace, (std::vector<std::string>{"enter", "exit"}));
    child->release();
}

TEST_F(NodeTest, CameraMaskAppliesToChildren) {
    Node* p = Node::create();
    Node* c = Node::create();
    p->addChild(c);
    p->setCameraMask(4);
    EXPECT_EQ(c->getCameraMask(), 4);
    // With false the mask stays on this node. The child keeps the 4 it received from the first
    // call, which went down the tree by default.
    p->setCameraMask(2, false);
    EXPECT_EQ(c->getCameraMask(), 4);
}

TEST_F(NodeTest, PopSceneWithoutEndLeavesNoSceneAndPurgesCaches) {
    int purges = 0;
    d->setPurgeCachesHandler([&] { ++purges; });
    Scene* s = Scene::create();
    d->runWithScene(s);
    d->mainLoop();
    EXPECT_EQ(d->getRunningScene(), s);
    // Takes effect inside the call: the scene is gone and the caches are purged before another
    // pass has run. No end is requested, so the next pass, now without a scene, must leave the
    // director valid.
    d->popSceneWithoutEnd();
    EXPECT_EQ(d->getRunningScene(), nullptr);
    EXPECT_FALSE(d->hasNextScene());
    EXPECT_EQ(purges, 1);
    EXPECT_FALSE(d->isEndRequested());
    d->mainLoop();
    EXPECT_TRUE(d->isValid());
    // The handler refers to a local of this test, and TearDown still ends the director afterwards,
    // so it is taken out first.
    d->setPurgeCachesHandler(nullptr);
}

TEST_F(NodeTest, ClippingRectReachesTheWholeSubtree) {
    Node* root = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    root->addChild(child);
    child->addChild(grandchild);
    EXPECT_FALSE(grandchild->hasClippingRect());
    EXPECT_EQ(grandchild->getClippingRect(), Rect::ZERO);
    // The rectangle is set after the tree is built, so it has to reach nodes two levels down that
    // are already there.
    root->setClippingRect(Rect(10, 20, 30, 40));
    EXPECT_TRUE(grandchild->hasClippingRect());
    EXPECT_EQ(grandchild->getClippingRect(), Rect(10, 20, 30, 40));
    EXPECT_EQ(root->getClippingRect(), Rect(10, 20, 30, 40));
}

namespace {
// Removes every sibling behind it from the parent while it is visited.
class SiblingRemover : public Node {
public:
    static SiblingRemover* create() {
        auto* n = new SiblingRemover();
        n->autorelease();
        return n;
    }
    // Visits itself first, then removes children from the back of the parent's list until it is
    // the last one itself. It needs a parent that holds it; the list shrinks while the parent is
    // still walking it.
    void visit(Renderer* r, const Mat4& t, uint32_t f) override {
        Node::visit(r, t, f);
        Node* parent = getParent();
        while (parent->getChildren().back() != this) parent->removeChild(parent->getChildren().back());
    }
};
// Counts visits across all VisitCounter nodes, so it is set back to 0 before each walk.
int g_visits = 0;
class VisitCounter : public Node {
public:
    static VisitCounter* create() {
        auto* n = new VisitCounter();
        n->autorelease();
        return n;
    }
    void visit(Renderer* r, const Mat4& t, uint32_t f) override {
        ++g_visits;
        Node::visit(r, t, f);
    }
};
}  // namespace

TEST_F(NodeTest, AChildThatRemovesItsSiblingsDuringTheVisitEndsTheWalk) {
    // Children with negative and with positive z are tried separately, in case the parent's walk
    // handles the two groups apart.
    for (int z : {-1, 1}) {
        Node* root = Node::create();
        root->addChild(SiblingRemover::create(), z);
        // They share the remover's z and arrive after it, so they sort behind it and are all still
        // unvisited when it removes them.
        for (int i = 0; i < 6; ++i) root->addChild(VisitCounter::create(), z);
        g_visits = 0;
        // The walk is started directly, without a director pass. A null renderer will do here,
        // since the visit overrides above merely pass it on.
        root->visit(nullptr, Mat4::IDENTITY, 0);
        EXPECT_EQ(root->getChildrenCount(), 1u) << "z " << z;
        EXPECT_EQ(g_visits, 0) << "removed children were visited, z " << z;
    }
}
