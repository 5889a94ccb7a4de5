// Scissor clipping (nested, disabled, off screen, following a moved parent), screen capture
// (now, at the end of the next frame, to files) and a GIF frame drawn over a background.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "2d/ActionInstant.h"
#include "2d/LayerColor.h"
#include "2d/NodeGrid.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "GifFixture.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/Log.h"
#include "nodes/GifDecoder.h"
#include "nodes/ScissorNode.h"
#include "nodes/ScreenShot.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

using namespace engine;
using namespace gfxtest;

namespace {
LayerColor* fill(const Color4B& c, float w = kViewW, float h = kViewH) { return LayerColor::create(c, w, h); }

bool fileExists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && st.st_size > 0;
}
}  // namespace

TEST(ScissorNode, NestedScissorsClipToTheIntersection) {
    Scene* s = scene();
    s->addChild(fill(Color4B(30, 30, 60, 255)));
    ScissorNode* outer = ScissorNode::create(Size(100, 70));
    outer->setPosition(10, 10);
    outer->addChild(fill(Color4B(200, 60, 60, 255)));
    ScissorNode* inner = ScissorNode::create(Size(80, 40));
    inner->setPosition(60, 40);  // reaches past the outer's right and top edges
    inner->addChild(fill(Color4B(60, 200, 60, 255)));
    outer->addChild(inner);
    s->addChild(outer);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("nodes_scissor_nested", px));
    EXPECT_TRUE(inner->getClippingRect().equals(Rect(70, 50, 40, 30)));
    EXPECT_EQ(pixelAt(px, 115, 60).r, 30);       // right of the outer: only the backdrop
    EXPECT_EQ(pixelAt(px, 100, 60).g, 200);      // inside both
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));  // restored after the node

    // Moving the outer node moves the inner rectangle at the next frame.
    outer->setPosition(0, 0);
    render(s);
    EXPECT_TRUE(inner->getClippingRect().equals(Rect(60, 40, 40, 30)));
    // Entirely outside its enclosing rectangle: the subtree is skipped.
    inner->setPosition(200, 200);
    px = render(s);
    EXPECT_TRUE(inner->getClippingRect().size.width <= 0 || inner->getClippingRect().size.height <= 0);
    EXPECT_EQ(pixelAt(px, 90, 60).r, 200);
}

TEST(ScissorNode, DisabledDrawsWithoutScissor) {
    Scene* s = scene();
    ScissorNode* clip = ScissorNode::create(Size(20, 20));
    clip->addChild(fill(Color4B(250, 250, 0, 255)));
    clip->setEnabled(false);
    s->addChild(clip);
    auto px = render(s);
    EXPECT_EQ(pixelAt(px, 150, 110).r, 250);
    clip->setEnabled(true);
    px = render(s);
    EXPECT_EQ(pixelAt(px, 150, 110).r, 0);
    EXPECT_EQ(pixelAt(px, 10, 10).r, 250);
    EXPECT_EQ(ScissorNode::create()->getContentSize(), Director::getInstance()->getWinSize());
}

TEST(ScreenShot, CapturesNowAndAtTheEndOfTheNextFrame) {
    Scene* s = scene();
    s->addChild(fill(Color4B(0, 0, 255, 255)));
    s->addChild(fill(Color4B(255, 0, 0, 255), kViewW, 10), 1);  // a red strip along the bottom
    LayerColor* top = fill(Color4B(0, 255, 0, 255), kViewW, 10);
    top->setPosition(0, kViewH - 10);
    s->addChild(top, 1);
    render(s);
    ScreenShot* shot = ScreenShot::create();
    Texture2D* now = shot->getTexture();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->getPixelsWide(), kViewW);
    EXPECT_EQ(now->getPixelsHigh(), kViewH);
    EXPECT_EQ(now->getTextureKind(), 7);
    EXPECT_EQ(now->getPixel(5, 0).g, 255);  // the first row is the top of the screen
    EXPECT_EQ(now->getPixel(5, kViewH - 1).r, 255);

    // At the end of the next frame: after everything that frame draws. Only the last of two
    // requests is called, once.
    int first = 0, second = 0;
    Texture2D* got = nullptr;
    CallFunc* a = CallFunc::create([] {});
    a->setInsertArgumentFunction([&](Ref*) { ++first; });
    CallFunc* b = CallFunc::create([] {});
    b->setInsertArgumentFunction([&](Ref* t) {
        ++second;
        got = dynamic_cast<Texture2D*>(t);
        if (got) got->retain();
    });
    shot->getTextureWithCallFunc(a);
    shot->getTextureWithCallFunc(b);
    LayerColor* late = fill(Color4B(255, 255, 255, 255), 20, 20);
    late->setGlobalZOrder(1000);
    s->addChild(late);
    render(s);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getPixel(5, kViewH - 5).b, 255);  // drawn at global z 1000: in the capture
    EXPECT_EQ(got->getPixel(5, kViewH - 5).r, 255);
    got->release();
    render(s);
    EXPECT_EQ(second, 1);
}

TEST(ScreenShot, WritesPngFilesOnlyInsideTheWritableFolder) {
    Scene* s = scene();
    s->addChild(fill(Color4B(10, 200, 30, 255)));
    render(s);
    FileUtils::getInstance()->setHomeDirectory(dataDir());
    ScreenShot* shot = ScreenShot::create();
    EXPECT_TRUE(shot->saveToFile("shots/now.png"));
    Image img;
    ASSERT_TRUE(img.initWithImageFile(dataDir() + "/shots/now.png"));
    EXPECT_EQ(img.getWidth(), kViewW);
    EXPECT_EQ(img.getData()[1], 200);

    int done = -1;
    EXPECT_TRUE(shot->saveToFileAtFrameEnd(
        "end.png", std::make_shared<FunctionCallback>([&](const NodeCallback::Args& a) { done = a.value; })));
    EXPECT_FALSE(fileExists(dataDir() + "/end.png"));
    render(s);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(fileExists(dataDir() + "/end.png"));

    LogCapture logs;
    for (const char* bad :
         {"../escape.png", "/tmp/abs.png", "a/../../b.png", "noext", "pic.jpg", "", "a//b.png", "dir\\x.png"}) {
        EXPECT_FALSE(shot->saveToFile(bad)) << bad;
        EXPECT_FALSE(shot->saveToFileAtFrameEnd(bad, nullptr)) << bad;
        EXPECT_EQ(ScreenShot::writablePathFor(bad), "") << bad;
    }
    EXPECT_TRUE(logs.contains("ScreenShot: refused the file name"));
    EXPECT_FALSE(fileExists(dataDir() + "/../escape.png"));
}

TEST(GifGolden, TransparentFrameOverABackground) {
    using namespace giftest;
    // Frame 0: a blue ring; frame 1 (kept): a red square with a transparent centre over it.
    Gif g;
    g.w = g.h = 16;
    g.global = basicPalette();
    Img ring = solid(0, 0, 16, 16, 3, 1, 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) ring.idx[(size_t)y * 16 + x] = 0;  // transparent hole
    g.images.push_back(ring);
    Img square = solid(2, 2, 12, 12, 1, 1, 0);
    for (int y = 3; y < 9; ++y)
        for (int x = 3; x < 9; ++x) square.idx[(size_t)y * 12 + x] = 0;
    g.images.push_back(square);
    std::string bytes = encode(g);
    GifDecoder d;
    ASSERT_TRUE(d.initWithData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    ASSERT_EQ(d.TotalFrames(), 2);
    Scene* s = scene();
    s->addChild(fill(Color4B(40, 160, 40, 255)));
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initWithImage(d.getFrameByIndex(1)->getImage()));
    tex->setAliasTexParameters();
    tex->autorelease();
    Sprite* sp = Sprite::createWithTexture(tex);
    sp->setScale(5);
    sp->setPosition(80, 60);
    s->addChild(sp);
    EXPECT_TRUE(matchesGolden("nodes_gif_frame", render(s)));
}

// A grid drawn over part of the screen shows only that part; its target draws without being a child.
TEST(NodeGrid, GridRectangleAndTarget) {
    Scene* s = scene();
    NodeGrid* g = NodeGrid::create();
    g->addChild(fill(Color4B(250, 0, 0, 255), kViewW, 60));  // the lower half
    LayerColor* target = fill(Color4B(0, 0, 250, 255), 20, 20);
    target->setPosition(10, 90);
    g->setTarget(target);
    g->setGridRect(Rect(0, 0, 80, 120));
    Grid3D* grid = Grid3D::create(Size(4, 4));
    grid->setActive(true);
    g->setGrid(grid);
    EXPECT_TRUE(grid->getGridRect().equals(Rect(0, 0, 80, 120)));
    s->addChild(g);
    auto px = render(s);
    EXPECT_EQ(pixelAt(px, 40, 40).r, 250);  // inside the grid's rectangle
    EXPECT_EQ(pixelAt(px, 120, 40).r, 0);   // outside it: not drawn
    EXPECT_EQ(pixelAt(px, 15, 95).b, 250);  // the target, drawn ahead of the children
    EXPECT_EQ(pixelAt(px, 15, 95).r, 0);
    EXPECT_EQ(g->getChildrenCount(), 1u);
}
