// Golden images for draw nodes, render textures, clipping, progress timers and the effect
// programs (grey, light at -1/0/1, blur).
//
// [SECTION] fixture: images and an effect sprite
// [SECTION] drawing nodes
// [SECTION] effect programs and lost contexts
#include <gtest/gtest.h>

#include "2d/ClippingNode.h"
#include "2d/DrawNode.h"
#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/ProgressTimer.h"
#include "2d/RenderTexture.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "GoldenHarness.h"
#include "base/Log.h"
#include "platform/Image.h"
#include "renderer/GLProgram.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using namespace gfxtest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: images and an effect sprite

namespace {
// Vertical bands four pixels wide in red, green, blue and yellow, repeating every 16 pixels. No
// channel is ever 0, so an unclipped, untinted pixel can't be mistaken for the black background
// the tests compare with.
std::string stripes() {
    std::vector<unsigned char> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &px[(y * 32 + x) * 4];
            // For x = 22, 22 / 4 is 5 and 5 % 4 is 1, the green band (40, 200, 40).
            int band = (x / 4) % 4;
            p[0] = band == 0 ? 230 : band == 1 ? 40 : band == 2 ? 40 : 200;
            p[1] = band == 1 ? 200 : band == 3 ? 200 : 40;
            p[2] = band == 2 ? 230 : 40;
            p[3] = 255;
        }
    return writePNG("e_stripes.png", 32, 32, px);
}

// A sprite drawn with a named program and a uniform set just before its draw.
class EffectSprite : public Sprite {
public:
    // The returned sprite is autoreleased, so it lives on through the parent it is added to. The
    // uniforms argument may be null for programs that need no values.
    static EffectSprite* create(const std::string& file, const char* program,
                                std::function<void(GLProgram*)> uniforms) {
        auto* s = new EffectSprite();
        s->initWithFile(file);
        s->m_program = GLProgramCache::getInstance()->getGLProgram(program);
        s->m_uniforms = std::move(uniforms);
        s->autorelease();
        return s;
    }
    // Replaces the sprite's own drawing with one quad command that uses the chosen program;
    // texture, blending and quad still come from Sprite.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        GLProgram* p = m_program;
        // The callback gets its own copies of the program pointer and the function, so it doesn't
        // reach back into the sprite when it runs.
        auto u = m_uniforms;
        m_cmd.init(m_globalZOrder, m_texture->getName(), p, m_blendFunc, &m_quad, 1, transform, flags);
        // Uniform values belong to the program, not to the sprite. Three sprites sharing "Bloom"
        // at different levels would all show the last level if the values were set here instead of
        // just before each draw.
        m_cmd.setBeforeDraw([p, u] {
            if (u) u(p);
        });
        // The renderer receives a pointer, so the command is a member: a local one would be gone
        // before the queue is drawn.
        renderer->addCommand(&m_cmd);
    }
    GLProgram* m_program = nullptr;
    std::function<void(GLProgram*)> m_uniforms;
    QuadCommand m_cmd;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing nodes

TEST(Golden, DrawNodePrimitives) {
    Scene* s = scene();
    DrawNode* d = DrawNode::create();
    d->drawDot(Vec2(20, 100), 10, Color4F(1, 0, 0, 1));
    d->drawSegment(Vec2(40, 90), Vec2(80, 110), 4, Color4F(0, 1, 0, 1));
    // The width is state of the node that later calls pick up, so it goes back to 1 before the
    // curves and the rectangle.
    d->setLineWidth(3);
    d->drawLine(Vec2(90, 90), Vec2(150, 110), Color4F(1, 1, 0, 1));
    d->setLineWidth(1);
    d->drawTriangle(Vec2(10, 20), Vec2(50, 20), Vec2(30, 60), Color4F(0, 0.5f, 1, 1));
    Vec2 hexagon[6];
    // 1.0472 is about a sixth of a full turn in radians, which puts the corners on a circle of
    // radius 20 round (90, 45); corner 1 is near (100, 62.3).
    for (int i = 0; i < 6; ++i) hexagon[i] = Vec2(90 + 20 * std::cos(i * 1.0472f), 45 + 20 * std::sin(i * 1.0472f));
    d->drawPolygon(hexagon, 6, Color4F(1, 0, 1, 0.5f), 2, Color4F(1, 1, 1, 1));
    d->drawQuadBezier(Vec2(120, 20), Vec2(140, 80), Vec2(155, 20), 16, Color4F(0, 1, 1, 1));
    d->drawCubicBezier(Vec2(10, 75), Vec2(40, 60), Vec2(80, 90), Vec2(150, 70), 24, Color4F(1, 0.5f, 0, 1));
    d->drawRect(Vec2(60, 5), Vec2(150, 15), Color4F(1, 1, 1, 1));
    s->addChild(d);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("draw_node", px));
    // The centre of the dot is far from its blended rim, so the exact colour can be expected.
    EXPECT_EQ(pixelAt(px, 20, 100), Color4B(255, 0, 0, 255));
    d->clear();
    EXPECT_EQ(d->getTriangleVertexCount(), 0u);
}

TEST(Golden, RenderTextureCapturesAndSaves) {
    // No scene is made yet, so the GL view has to be brought up explicitly before the texture is
    // created.
    view();
    RenderTexture* rt = RenderTexture::create(64, 48);
    ASSERT_NE(rt, nullptr);
    // Held until the end of the test, because the texture is used before any parent owns it; the
    // release at the end balances this.
    rt->retain();
    EXPECT_EQ(rt->getTexture()->getTextureKind(), 6);
    Sprite* sp = Sprite::create(stripes());
    sp->setPosition(32, 24);
    sp->setRotation(45);
    DrawNode* dn = DrawNode::create();
    dn->drawDot(Vec2(8, 8), 6, Color4F(1, 1, 1, 1));
    // Outside a frame: the drawing runs when the texture is read.
    rt->beginWithClear(0.2f, 0.2f, 0.6f, 1);
    EXPECT_TRUE(Renderer::getInstance()->isCapturing());
    // The nodes have no parent and are visited by hand with an identity transform, so their
    // positions are pixels of the 64 x 48 texture: (32, 24) is its centre.
    sp->visit(Renderer::getInstance(), Mat4::IDENTITY, FLAGS_TRANSFORM_DIRTY);
    dn->visit(Renderer::getInstance(), Mat4::IDENTITY, FLAGS_TRANSFORM_DIRTY);
    rt->end();
    EXPECT_FALSE(Renderer::getInstance()->isCapturing());
    EXPECT_GT(Renderer::getInstance()->getExtraRenderCommandCount(), 0u);  // captured draws use fresh commands
    std::string out = dataDir() + "/rt_saved.png";
    ASSERT_TRUE(rt->saveToFile(out));
    Image saved;
    ASSERT_TRUE(saved.initWithImageFile(out));
    EXPECT_EQ(saved.getWidth(), 64);
    // Row 0 of the saved image is the top: the dot drawn at (8, 8) is near the bottom-left.
    const unsigned char* bl = saved.getData() + ((size_t)(47 - 8) * 64 + 8) * 4;
    EXPECT_EQ(bl[0], 255);
    const unsigned char* corner = saved.getData() + ((size_t)0 * 64 + 63) * 4;
    // 0.6 * 255 is 153. The turned sprite reaches only about 23 pixels from the centre, so this
    // corner keeps the clear colour.
    EXPECT_NEAR(corner[2], 153, 2);  // the clear colour
    // On screen, twice, once scaled.
    Scene* s = scene();
    rt->setPosition(40, 60);
    s->addChild(rt);
    Sprite* copy = Sprite::createWithTexture(rt->getTexture());
    // GL keeps the bottom row of a frame buffer texture first, so a plain sprite has to flip it to
    // show it upright.
    copy->setFlippedY(true);
    copy->setPosition(115, 60);
    copy->setScale(0.75f);
    s->addChild(copy);
    EXPECT_TRUE(matchesGolden("render_texture", render(s)));
    // The scene's hold ends first, then the test gives up its own.
    s->removeChild(rt);
    rt->release();
}

TEST(Golden, ClippingNodeStencilInvertedAndAlphaThreshold) {
    Scene* s = scene();
    std::string bg = stripes();
    // Each clipping node needs its own content sprite. At 1.4 times 32 the sprite is 44.8 pixels
    // wide, more than either circle, so the visible outline comes from the stencil and not from
    // the edge of the content.
    auto content = [&](float x) {
        Sprite* c = Sprite::create(bg);
        c->setScale(1.4f);
        c->setPosition(x, 60);
        return c;
    };
    DrawNode* circle = DrawNode::create();
    circle->drawDot(Vec2(25, 60), 18, Color4F(1, 1, 1, 1));
    ClippingNode* a = ClippingNode::create(circle);
    a->addChild(content(25));
    s->addChild(a);
    DrawNode* circle2 = DrawNode::create();
    circle2->drawDot(Vec2(80, 60), 14, Color4F(1, 1, 1, 1));
    ClippingNode* b = ClippingNode::create(circle2);
    b->setInverted(true);
    b->addChild(content(80));
    s->addChild(b);
    // Alpha threshold: a stencil sprite whose left half is transparent clips to its right half.
    std::vector<unsigned char> mask(32 * 32 * 4, 0);
    // Only columns 16 to 31 get a red and an alpha of 255; everything to the left stays fully
    // transparent.
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) mask[(y * 32 + x) * 4 + 3] = mask[(y * 32 + x) * 4] = 255;
    Sprite* stencil = Sprite::create(writePNG("e_mask.png", 32, 32, mask));
    stencil->setPosition(135, 60);
    ClippingNode* c = ClippingNode::create(stencil);
    // Without a threshold the shape would be the whole quad of the stencil sprite. 0.5 separates
    // the two alpha values in the mask, 0 and 1.
    c->setAlphaThreshold(0.5f);
    c->addChild(content(135));
    s->addChild(c);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("clipping", px));
    EXPECT_EQ(pixelAt(px, 4, 100), Color4B(0, 0, 0, 255));  // outside the circle: clipped
    EXPECT_EQ(pixelAt(px, 80, 60), Color4B(0, 0, 0, 255));  // inverted: the hole
    // 16 pixels from the centre: outside the hole of radius 14, yet within the content's half
    // width of 22.4.
    EXPECT_NE(pixelAt(px, 64, 60), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixelAt(px, 125, 60), Color4B(0, 0, 0, 255));  // transparent half of the stencil
    EXPECT_NE(pixelAt(px, 145, 60), Color4B(0, 0, 0, 255));
}

TEST(Golden, ProgressTimersBarRadialAndReverse) {
    Scene* s = scene();
    std::string img = stripes();
    // Returns the timer already in the scene, so callers only set what differs from the defaults.
    auto make = [&](ProgressTimer::Type t, float pct, Vec2 pos) {
        ProgressTimer* p = ProgressTimer::create(Sprite::create(img));
        p->setType(t);
        p->setPercentage(pct);
        p->setPosition(pos);
        s->addChild(p);
        return p;
    };
    ProgressTimer* bar = make(ProgressTimer::Type::BAR, 50, Vec2(25, 90));
    // Midpoint x = 0 with a change rate along x only makes the bar grow from its left edge. The
    // sprite spans x = 9 to 41, so at 50 % it ends at 25, between the two pixels checked below.
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    ProgressTimer* vbar = make(ProgressTimer::Type::BAR, 25, Vec2(70, 90));
    vbar->setMidpoint(Vec2(0.5f, 0.5f));
    vbar->setBarChangeRate(Vec2(0, 1));
    ProgressTimer* rev = make(ProgressTimer::Type::BAR, 50, Vec2(115, 90));
    rev->setMidpoint(Vec2(0, 0));
    rev->setBarChangeRate(Vec2(1, 0));
    rev->setReverseDirection(true);
    // 30 % of a turn is 108 degrees clockwise from the top: the whole top-right quarter and 18
    // degrees of the one below. The pixel at (35, 20) lies at 135 degrees and stays hidden.
    make(ProgressTimer::Type::RADIAL, 30, Vec2(25, 30));
    ProgressTimer* r2 = make(ProgressTimer::Type::RADIAL, 70, Vec2(70, 30));
    r2->setReverseDirection(true);
    // Starts empty; the action below fills it to 60 % before the frame is rendered.
    ProgressTimer* r3 = make(ProgressTimer::Type::RADIAL, 0, Vec2(115, 30));
    r3->setMidpoint(Vec2(0.25f, 0.75f));
    // The action drives the percentage.
    ProgressTo* to = ProgressTo::create(1, 60);
    to->startWithTarget(r3);
    to->step(0);
    // Half of the one-second run from 0 to 60 must give 30, which shows that the change is linear
    // in time.
    to->step(0.5f);
    EXPECT_FLOAT_EQ(r3->getPercentage(), 30);
    to->step(0.5f);
    EXPECT_FLOAT_EQ(r3->getPercentage(), 60);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("progress_timer", px));
    EXPECT_NE(pixelAt(px, 14, 90), Color4B(0, 0, 0, 255));  // left half of the bar shows
    EXPECT_EQ(pixelAt(px, 36, 90), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixelAt(px, 104, 90), Color4B(0, 0, 0, 255));  // reversed: left half hidden
    EXPECT_NE(pixelAt(px, 126, 90), Color4B(0, 0, 0, 255));
    EXPECT_NE(pixelAt(px, 35, 40), Color4B(0, 0, 0, 255));  // radial 30%: the top-right quarter shows
    EXPECT_EQ(pixelAt(px, 15, 40), Color4B(0, 0, 0, 255));  // ... the top-left does not
    EXPECT_EQ(pixelAt(px, 35, 20), Color4B(0, 0, 0, 255));
    EXPECT_NE(pixelAt(px, 60, 40), Color4B(0, 0, 0, 255));  // 70% counter-clockwise: top-left shows
    EXPECT_EQ(pixelAt(px, 80, 40), Color4B(0, 0, 0, 255));  // ... top-right is the missing 30%
    ProgressFromTo* ft = ProgressFromTo::create(1, 10, 90);
    // The reverse of 10 to 90 starts at 90, so the zero step must overwrite the bar's 50. This
    // happens after the render and doesn't touch the golden image.
    ProgressFromTo* back = ft->reverse();
    back->startWithTarget(bar);
    back->step(0);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 90);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] effect programs and lost contexts

TEST(Golden, EffectProgramsGreyLightAndBlur) {
    Scene* s = scene();
    std::string img = stripes();
    // A missing program stops the test here, under its own name, before a sprite tries to draw
    // with it.
    for (const char* name : {"Grey_MVP", "Bloom", "Bloom_MVP", "Blur", "ShaderUIGrayScale"})
        ASSERT_NE(GLProgramCache::getInstance()->getGLProgram(name), nullptr) << name;
    auto add = [&](EffectSprite* e, float x, float y) {
        e->setPosition(x, y);
        s->addChild(e);
        return e;
    };
    add(EffectSprite::create(img, "ShaderPositionTextureColor_noMVP", nullptr), 20, 95);
    add(EffectSprite::create(img, "Grey_MVP", nullptr), 60, 95);
    for (int i = 0; i < 3; ++i) {
        float level = (float)(i - 1);  // -1 black, 0 unchanged, 1 double
        // The level is captured by value, since the lambda runs during the render, after this loop
        // has ended.
        add(EffectSprite::create(
                img, "Bloom",
                [level](GLProgram* p) { p->setUniformLocationWith1f(p->getUniformLocation("u_BLOOM"), level); }),
            20 + i * 40.0f, 55);
    }
    add(EffectSprite::create(img, "Blur",
                             [](GLProgram* p) {
                                 p->setUniformLocationWith2f(p->getUniformLocation("resolution"), 32, 32);
                                 p->setUniformLocationWith1f(p->getUniformLocation("blurRadius"), 3);
                                 p->setUniformLocationWith1f(p->getUniformLocation("sampleNum"), 7);
                             }),
        100, 95);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("effect_programs", px));
    // Both pixels lie 14 to the left of their sprite's centre, which is column 2 of the stripes,
    // in the red band. Comparing the same column makes the program the only difference.
    Color4B plain = pixelAt(px, 6, 95), grey = pixelAt(px, 46, 95);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    // Guards the grey check: a source pixel that was grey already would prove nothing.
    EXPECT_NE(plain.r, plain.g);
    EXPECT_EQ(pixelAt(px, 20, 55), Color4B(0, 0, 0, 255));  // light -1: black
    Color4B same = pixelAt(px, 60, 55), orig = pixelAt(px, 20, 95);
    EXPECT_NEAR(same.r, orig.r, 2);  // light 0: the image
    Color4B bright = pixelAt(px, 100 - 14, 55), base = pixelAt(px, 20 - 14, 95);
    // The red band is (230, 40, 40), so red doubles to 460 and is clamped to 255, while green
    // gives the unclamped case with 80.
    EXPECT_NEAR(bright.r, std::min(255, base.r * 2), 3);  // light 1: double, clamped
    EXPECT_NEAR(bright.g, std::min(255, base.g * 2), 3);
}

TEST(Golden, RenderTextureAndLabelSurviveALostContext) {
    view();
    RenderTexture* rt = RenderTexture::create(16, 16);
    ASSERT_NE(rt, nullptr);
    rt->retain();
    Label* l = Label::createWithSystemFont("Hi", "Arial", 14);
    ASSERT_NE(l, nullptr);
    l->retain();
    // The middle pixel is remembered so that the rebuilt label can be compared with what it showed
    // before the loss.
    Color4B before =
        l->getTexture()->getPixel(l->getTexture()->getPixelsWide() / 2, l->getTexture()->getPixelsHigh() / 2);
    RenderSystem::onContextRecreated();
    // Name 0 means no GL texture: the old one went with its context, and the render texture waits
    // for its next use to get another. The label is different, as the reload must give it a valid
    // name at once.
    EXPECT_EQ(rt->getTexture()->getName(), 0u);
    VolatileTextureMgr::reloadAllTextures();
    EXPECT_NE(l->getTexture()->getName(), 0u);
    EXPECT_EQ(l->getTexture()->getPixel(l->getTexture()->getPixelsWide() / 2, l->getTexture()->getPixelsHigh() / 2),
              before);
    // The render texture gets a fresh frame buffer on its next use.
    rt->clear(0, 1, 0, 1);
    // The caller owns the returned image and releases it below.
    Image* img = rt->newImage();
    ASSERT_NE(img, nullptr);
    // Byte 1 is the green channel and byte 0 the red one of the first pixel, so new contents can
    // be drawn and read back.
    EXPECT_EQ(img->getData()[1], 255);
    EXPECT_EQ(img->getData()[0], 0);
    img->release();
    l->release();
    rt->release();
}

TEST(Golden, MvpAndWorldSpaceVariantsOfTheEffectsAgree) {
    std::string img = stripes();
    struct Pair {
        const char* world;
        const char* mvp;
    } pairs[] = {{"Bloom", "Bloom_MVP"},
                 {"ShaderUIGrayScale", "Grey_MVP"},
                 {"ShaderPositionTextureColor_noMVP", "ShaderPositionTextureColor"}};
    for (auto& p : pairs) {
        Scene* s = scene();
        // The same setter serves all pairs. In GL, a uniform that a program lacks has location -1,
        // and setting that location is ignored.
        auto set = [](GLProgram* g) { g->setUniformLocationWith1f(g->getUniformLocation("u_BLOOM"), 0.5f); };
        EffectSprite* a = EffectSprite::create(img, p.world, set);
        EffectSprite* b = EffectSprite::create(img, p.mvp, set);
        // Equal heights and a whole-pixel distance of 80 give both sprites the same sampling, so
        // exact equality is a fair demand.
        a->setPosition(40, 60);
        b->setPosition(120, 60);
        s->addChild(a);
        s->addChild(b);
        auto px = render(s);
        // The offsets step by one band width, from column 4 to column 28, so each of the four
        // stripe colours is compared.
        for (int dx = -12; dx <= 12; dx += 4)
            EXPECT_EQ(pixelAt(px, 40 + dx, 60), pixelAt(px, 120 + dx, 60)) << p.mvp << " " << dx;
    }
}
