// The GL view (context, policies, points to pixels, mouse as one touch, read-back), the render
// queue's order and batching rules, the director's hooks and the statistics overlay.
#include <gtest/gtest.h>

#include <cstdlib>

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Log.h"
#include "base/Touch.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using namespace gfxtest;

TEST(GLView, HeadlessContextIsES2CapableWithDepthAndStencil) {
    GLViewImpl* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isOpenGLReady());
    if (!std::getenv("DISPLAY")) { EXPECT_TRUE(GLViewImpl::isOffscreen()); }
    EXPECT_EQ(Director::getInstance()->getOpenGLView(), v);
    EXPECT_EQ(Director::getInstance()->getDrawDelegate(), RenderSystem::getInstance());
    GLint depth = 0, stencil = 0, alpha = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    EXPECT_GE(alpha, 8);
    EXPECT_EQ(GLViewImpl::create("bad", 0, 10), nullptr);
}

TEST(GLView, ResolutionPoliciesAndPointsToPixels) {
    GLViewImpl* v = view();
    ASSERT_NE(v, nullptr);
    struct Case {
        ResolutionPolicy policy;
        float design_w, design_h;
        float sx, sy;
        Size visible;
        Vec2 origin;
    } cases[] = {
        {ResolutionPolicy::EXACT_FIT, 80, 40, 2, 3, Size(80, 40), Vec2(0, 0)},
        {ResolutionPolicy::SHOW_ALL, 80, 40, 2, 2, Size(80, 40), Vec2(0, 0)},
        {ResolutionPolicy::NO_BORDER, 80, 40, 3, 3, Size(160 / 3.f, 40), Vec2((80 - 160 / 3.f) / 2, 0)},
        {ResolutionPolicy::FIXED_HEIGHT, 80, 60, 2, 2, Size(80, 60), Vec2(0, 0)},
        {ResolutionPolicy::FIXED_WIDTH, 80, 30, 2, 2, Size(80, 60), Vec2(0, 0)},
    };
    for (auto& c : cases) {
        v->setDesignResolutionSize(c.design_w, c.design_h, c.policy);
        EXPECT_FLOAT_EQ(v->getScaleX(), c.sx) << (int)c.policy;
        EXPECT_FLOAT_EQ(v->getScaleY(), c.sy) << (int)c.policy;
        EXPECT_NEAR(v->getVisibleSize().width, c.visible.width, 0.01) << (int)c.policy;
        EXPECT_NEAR(v->getVisibleSize().height, c.visible.height, 0.01) << (int)c.policy;
        EXPECT_NEAR(v->getVisibleOrigin().x, c.origin.x, 0.01) << (int)c.policy;
    }
    // Scissor in points lands on pixels through the scale and the letterbox.
    v->setDesignResolutionSize(80, 40, ResolutionPolicy::SHOW_ALL);  // scale 2, bars of 20 px top and bottom
    EXPECT_EQ(v->getViewPortRect(), Rect(0, 20, 160, 80));
    v->setScissorInPoints(10, 5, 20, 10);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[1], 30);
    EXPECT_EQ(box[2], 40);
    EXPECT_EQ(box[3], 20);
    EXPECT_EQ(v->getScissorRect(), Rect(10, 5, 20, 10));
    EXPECT_EQ(v->windowToGL(0, 119), Vec2(0, -9.5f));  // window y runs down; below the viewport
    EXPECT_EQ(v->windowToGL(80, 60), Vec2(40, 20));
    v->setDesignResolutionSize(kViewW, kViewH, ResolutionPolicy::EXACT_FIT);
}

TEST(GLView, MouseIsOneTouch) {
    GLViewImpl* v = view();
    ASSERT_NE(v, nullptr);
    v->setDesignResolutionSize(kViewW, kViewH, ResolutionPolicy::EXACT_FIT);
    std::vector<std::string> seen;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back("began " + std::to_string((int)t->getLocation().x) + "," +
                       std::to_string((int)t->getLocation().y));
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*) { seen.push_back("moved " + std::to_string((int)t->getDelta().x)); };
    l->onTouchEnded = [&](Touch* t, Event*) { seen.push_back("ended " + std::to_string(t->getID())); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    v->handleMouse(1, 10, 10, -1);  // hover: nothing
    v->handleMouse(0, 10, 20, 0);   // press at window (10, 20): GL (10, 100)
    v->handleMouse(1, 15, 20, -1);
    v->handleMouse(2, 15, 20, 0);
    v->handleMouse(0, 10, 20, 2);  // another button is not the finger
    Director::getInstance()->getEventDispatcher()->removeEventListener(l);
    EXPECT_EQ(seen, (std::vector<std::string>{"began 10,100", "moved 5", "ended 0"}));
}

TEST(GLView, ReadBackAndScreenshotOfTheFrame) {
    view();
    Scene* s = Scene::create();
    s->addChild(LayerColor::create(Color4B(10, 200, 30, 255), 40, 30));
    auto px = render(s);
    EXPECT_EQ(pixelAt(px, 5, 5), Color4B(10, 200, 30, 255));
    EXPECT_EQ(pixelAt(px, 100, 100), Color4B(0, 0, 0, 255));
    // Through the director's frame: the capture is written before the swap.
    Director* d = Director::getInstance();
    d->runWithScene(s);
    std::string out = dataDir() + "/frame.png";
    // A picture left by an earlier run would let the load below succeed even if nothing was
    // captured, so it is deleted first.
    std::remove(out.c_str());
    // The request has to come before the loop pass, since it applies to the next frame drawn.
    RenderSystem::captureNextFrame(out);
    d->mainLoop();
    Image img;
    ASSERT_TRUE(img.initWithImageFile(out));
    EXPECT_EQ(img.getWidth(), kViewW);
    // Image rows run from the top down while GL counts from the bottom, so a spot near the lower
    // edge is in row kViewH - 5. With four bytes per pixel, a 160 by 120 picture gives (115 * 160
    // + 5) * 4 = 73620, well inside the 40 by 30 layer. Index 1 is its green byte.
    const unsigned char* bottomLeft = img.getData() + ((size_t)(kViewH - 5) * kViewW + 5) * 4;
    EXPECT_EQ(bottomLeft[1], 200);
}

TEST(GLView, FrameSizeChangeResizesTheSurface) {
    GLViewImpl* v = view();
    ASSERT_NE(v, nullptr);
    std::string tex = checkerPNG("fs_tex.png", 4, 4, 4, Color4B(0, 0, 255, 255), Color4B(0, 0, 255, 255));
    v->setFrameSize(200, 150);
    v->setDesignResolutionSize(200, 150, ResolutionPolicy::EXACT_FIT);
    Scene* s = Scene::create();
    s->addChild(LayerColor::create(Color4B(255, 255, 0, 255), 200, 150));
    Sprite* sp = Sprite::create(tex);  // textures made after the switch work too
    ASSERT_NE(sp, nullptr);
    sp->setPosition(190, 140);
    s->addChild(sp);
    RenderSystem::getInstance()->renderScene(s);
    std::vector<unsigned char> px;
    ASSERT_TRUE(v->readPixels(0, 0, 200, 150, px));
    EXPECT_EQ(px[((size_t)149 * 200 + 199) * 4 + 0], 255);          // bottom-right corner: yellow
    EXPECT_EQ(px[((size_t)(150 - 140) * 200 + 190) * 4 + 2], 255);  // the sprite near the top-right
    v->setFrameSize(kViewW, kViewH);
    v->setDesignResolutionSize(kViewW, kViewH, ResolutionPolicy::EXACT_FIT);
}

TEST(Renderer, GlobalZOrderAnd3DQueue) {
    view();
    Scene* s = Scene::create();
    auto layer = [&](Color4B c, float z) {
        LayerColor* l = LayerColor::create(c, 40, 40);
        l->setGlobalZOrder(z);
        s->addChild(l);
        return l;
    };
    // Added in the reverse of the order they must draw in.
    layer(Color4B(0, 0, 255, 255), 5);
    layer(Color4B(0, 255, 0, 255), 0);
    layer(Color4B(255, 0, 0, 255), -5);
    auto px = render(s);
    EXPECT_EQ(pixelAt(px, 20, 20), Color4B(0, 0, 255, 255));
    // Negative z, then the 3-D queue, then z 0: a 3-D sprite covers negative z and is covered by z 0.
    Scene* t = Scene::create();
    std::string white = checkerPNG("q_white.png", 8, 8, 8, Color4B::WHITE, Color4B::WHITE);
    LayerColor* under = LayerColor::create(Color4B(255, 0, 0, 255), 40, 40);
    under->setGlobalZOrder(-1);
    Sprite* sp = Sprite::create(white);
    sp->setForce3DQueue(true);
    sp->setScale(4);
    sp->setPosition(30, 20);
    LayerColor* over = LayerColor::create(Color4B(0, 255, 0, 255), 20, 40);
    t->addChild(over);  // first in tree order, still drawn after the 3-D queue
    t->addChild(under);
    t->addChild(sp);
    px = render(t);
    EXPECT_EQ(pixelAt(px, 10, 20), Color4B(0, 255, 0, 255));
    EXPECT_EQ(pixelAt(px, 30, 20), Color4B(255, 255, 255, 255));
    EXPECT_EQ(pixelAt(px, 38, 38), Color4B(255, 0, 0, 255));
}

TEST(Renderer, BatchingCustomGroupAndExtraCommands) {
    view();
    Renderer* r = Renderer::getInstance();
    std::string a = checkerPNG("q_a.png", 8, 8, 4, Color4B::WHITE, Color4B::BLACK);
    std::string b = checkerPNG("q_b.png", 8, 8, 4, Color4B::BLACK, Color4B::WHITE);
    Scene* s = Scene::create();
    for (int i = 0; i < 6; ++i) {  // a a b b a a: three runs of one material
        Sprite* sp = Sprite::create(i / 2 == 1 ? b : a);
        sp->setPosition(10 + i * 10.0f, 10);
        s->addChild(sp);
    }
    render(s);
    EXPECT_EQ(r->getLastFrameDrawCalls(), 3);
    // Custom commands run in queue order; a group's commands run in the group's place.
    std::vector<int> order;
    CustomCommand c1, c2, c3;
    GroupCommand g;
    c1.init(0);
    c1.func = [&] { order.push_back(1); };
    c2.init(-10);  // sorted inside its group
    c2.func = [&] { order.push_back(2); };
    c3.init(0);
    c3.func = [&] { order.push_back(3); };
    g.init(0);
    r->addCommand(&c1);
    r->addCommand(&g);
    r->pushGroup(g.getRenderQueueID());
    r->addCommand(&c3);
    r->addCommand(&c2);
    r->popGroup();
    auto* extra = new CustomCommand();
    extra->init(1);
    extra->func = [&] { order.push_back(4); };
    Node* owner = Node::create();
    owner->retain();
    unsigned before = owner->getReferenceCount();
    r->addExtraRenderCommand(extra, owner);
    r->addCommand(extra);
    EXPECT_EQ(owner->getReferenceCount(), before + 1);
    r->render();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(r->getExtraRenderCommandCount(), 0u);  // freed after the frame
    EXPECT_EQ(owner->getReferenceCount(), before);
    owner->release();
}

TEST(Director, CacheHooksPurgeAndMemoryWarning) {
    view();
    Director* d = Director::getInstance();
    std::string p = checkerPNG("d_tex.png", 4, 4, 2, Color4B::WHITE, Color4B::BLACK);
    std::string q = checkerPNG("d_tex2.png", 4, 4, 2, Color4B::WHITE, Color4B::BLACK);
    TextureCache* tc = TextureCache::getInstance();
    tc->addImage(p);
    Texture2D* held = tc->addImage(q);
    held->retain();
    d->applicationDidReceiveMemoryWarning();
    d->mainLoop();
    EXPECT_EQ(tc->getTextureForKey(p), nullptr);  // unused: gone
    EXPECT_EQ(tc->getTextureForKey(q), held);
    held->release();
    tc->addImage(p);
    d->popSceneWithoutEnd();  // no scene at all: the caches empty
    d->runWithScene(Scene::create());
    d->popSceneWithoutEnd();
    EXPECT_EQ(tc->getTextureCount(), 0u);
    d->mainLoop();  // the released textures go at the end of the pass
}

TEST(Renderer, StatisticsOverlayDrawsInTheCorner) {
    view();
    Director* d = Director::getInstance();
    d->runWithScene(Scene::create());
    d->setDisplayStats(true);
    std::string out = dataDir() + "/stats.png";
    for (int i = 0; i < 3; ++i) {
        if (i == 2) RenderSystem::captureNextFrame(out);
        d->mainLoop();
    }
    // The overlay is switched off before the assertion, which may leave the test early and would
    // otherwise keep it drawing in later tests.
    d->setDisplayStats(false);
    Image img;
    ASSERT_TRUE(img.initWithImageFile(out));
    int lit = 0;
    // The last 30 image rows and first 80 columns are the bottom left corner. The comparison adds
    // 1 for each pixel whose red byte is above 200, so more than 50 of 2400 must be bright; the
    // scene itself has no nodes that could light them.
    for (int y = kViewH - 30; y < kViewH; ++y)
        for (int x = 0; x < 80; ++x) lit += img.getData()[((size_t)y * kViewW + x) * 4] > 200;
    EXPECT_GT(lit, 50);
}

// A draw that leaves another texture unit active (a palette on unit 1) must not turn the next
// upload into a texture already bound on unit 0 into an upload to that other unit.
TEST(Renderer, UploadAfterADrawOnAnotherUnitReachesItsTexture) {
    const int w = 4, h = 4;
    std::vector<unsigned char> red(w * h * 4), blue(w * h * 4);
    for (int i = 0; i < w * h; ++i) {
        red[i * 4] = 255;
        blue[i * 4 + 2] = 255;
        red[i * 4 + 3] = blue[i * 4 + 3] = 255;
    }
    Scene* s = scene();
    auto* t = new Texture2D();
    ASSERT_TRUE(t->initWithData(red.data(), red.size(), Texture2D::PixelFormat::RGBA8888, w, h, Size(w, h),
                                Texture2D::PixelFormat::RGBA8888));
    Sprite* sp = Sprite::createWithTexture(t);
    t->release();
    sp->setScale(20);
    sp->setPosition(kViewW / 2.f, kViewH / 2.f);
    s->addChild(sp);
    EXPECT_GT(pixelAt(render(s), kViewW / 2, kViewH / 2).r, 200);  // t is now bound on unit 0
    gl::bindTexture2DN(1, t->getName());                           // a draw sampling a second unit, unbound at its end
    gl::bindTexture2DN(1, 0);
    ASSERT_TRUE(t->updateWithData(blue.data(), w, h));
    Color4B c = pixelAt(render(s), kViewW / 2, kViewH / 2);
    EXPECT_LT(c.r, 60);
    EXPECT_GT(c.b, 200);
}
