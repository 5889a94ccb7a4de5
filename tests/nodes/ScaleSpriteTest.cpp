// Scale sprites and shader sprites: golden images of the nine- and three-slice layouts and the
// grey / light / blur effects, and the layout, effect and build rules.
//
// [SECTION] golden images
// [SECTION] effects
// [SECTION] builds and layout
#include <gtest/gtest.h>

#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "2d/SpriteFrameCache.h"
#include "NodesFixture.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "nodes/MyScaleSprite.h"
#include "nodes/ShaderSprite.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

using namespace engine;
using namespace gfxtest;
using namespace nodestest;

namespace {
// Puts the panel's lower-left corner at (x, y), so the numbers in the golden tests read as plain
// rectangles, and returns the panel so that a caller can set an effect on it afterwards. The panel
// must not be null, as it is used before anything is checked.
MyScale9Sprite* placed9(Scene* s, MyScale9Sprite* n, float x, float y, float w, float h) {
    n->setAnchorPoint(Vec2::ZERO);
    n->setPosition(x, y);
    n->setContentSize(Size(w, h));
    s->addChild(n);
    return n;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] golden images

TEST(ScaleSpriteGolden, NineSliceStretchedAtThreeSizes) {
    Scene* s = scene();
    std::string plist = nineSliceSheet("s9");
    placed9(s, MyScale9Sprite::createWithPlist(plist), 4, 90, 24, 24);  // its own size
    // The sheet's corners are 8 x 8, so the centre takes what they leave: 60 - 16 = 44 wide and 44
    // - 16 = 28 high, which scales its 8 x 8 image by 5.5 and 3.5.
    placed9(s, MyScale9Sprite::createWithPlist(plist), 36, 70, 60, 44);
    placed9(s, MyScale9Sprite::createWithPlist(plist), 4, 6, 150, 50);
    EXPECT_TRUE(matchesGolden("nodes_scale9_stretched", render(s)));
    // One draw call per panel: the slices share the batch node's atlas.
    EXPECT_EQ(Renderer::getInstance()->getLastFrameDrawCalls(), 3);
}

TEST(ScaleSpriteGolden, NineSliceTiledAtThreeSizes) {
    Scene* s = scene();
    // One path stands for the whole set of piece files. RepeatFileBaseNames below has the rule by
    // which a base name is taken from such a path.
    std::string centre = nineSliceFiles("t9");
    placed9(s, MyScale9Sprite::createWithRepeatFile(centre), 4, 90, 24, 24);
    placed9(s, MyScale9Sprite::createWithRepeatFile(centre), 36, 66, 62, 48);
    placed9(s, MyScale9Sprite::createWithRepeatFile(centre), 4, 6, 150, 52);
    EXPECT_TRUE(matchesGolden("nodes_scale9_tiled", render(s)));
}

TEST(ScaleSpriteGolden, ThreeSliceBothDirectionsBothLayouts) {
    Scene* s = scene();
    // The direction is given twice in a row, to the fixture that writes the images and to the
    // builder, and the two must agree: true for the wide, low bars and false for the tall, narrow
    // ones.
    struct {
        MyScale3Sprite* n;
        float x, y, w, h;
    } parts[] = {
        {MyScale3Sprite::createWithPlist(threeSliceSheet("s3h", true), true), 4, 100, 100, 12},
        {MyScale3Sprite::createWithRepeatFile(threeSliceFiles("t3h", true), true), 4, 80, 110, 12},
        {MyScale3Sprite::createWithPlist(threeSliceSheet("s3v", false), false), 124, 8, 10, 100},
        {MyScale3Sprite::createWithRepeatFile(threeSliceFiles("t3v", false), false), 142, 8, 12, 90},
    };
    for (auto& p : parts) {
        // ASSERT leaves the test at once, so the lines below do not touch a bar that failed to
        // build.
        ASSERT_NE(p.n, nullptr);
        p.n->setAnchorPoint(Vec2::ZERO);
        p.n->setPosition(p.x, p.y);
        p.n->setContentSize(Size(p.w, p.h));
        s->addChild(p.n);
    }
    EXPECT_TRUE(matchesGolden("nodes_scale3", render(s)));
}

TEST(ScaleSpriteGolden, GreyLightAndBlurShaderSprites) {
    Scene* s = scene();
    // A checkerboard of 6-pixel cells, 4 x 4 of them: pixel (7, 2) gives 1 + 0 = 1, odd, so red.
    // The hard edges give the blur something to soften, and the two colours differ in luminance
    // for the grey.
    auto px = image(24, 24, [](int x, int y) {
        if ((x / 6 + y / 6) % 2) return Color4B(230, 40, 40, 255);
        return Color4B(40, 90, 230, 255);
    });
    std::string file = writePNG("shader_src.png", 24, 24, px);
    const char* what[] = {"plain", "grey", "dark", "bright", "blur", "greyPanel"};
    // The index picks the effect. Sprite 0 gets none and stands in the image as the reference for
    // the other four.
    for (int i = 0; i < 5; ++i) {
        ShaderSprite* sp = ShaderSprite::create(file);
        ASSERT_NE(sp, nullptr) << what[i];
        sp->setScale(1.5f);
        // The 24-pixel image is 36 points wide at scale 1.5 while the centres are 30 apart, so
        // neighbours overlap by 6 points. Changing the step or the scale changes the golden image.
        sp->setPosition(20 + i * 30, 90);
        if (i == 1) sp->setGrey(true);
        // Levels below 8 darken and levels above it brighten. Level 4 gives a light value of -0.5;
        // see the table in LightLevelsAndModeRules.
        if (i == 2) sp->setLight(4);
        if (i == 3) sp->setLight(14);
        if (i == 4) sp->setBlur(true, 3);
        s->addChild(sp);
    }
    // The same effects on a whole stretched panel through its batch node.
    MyScale9Sprite* grey = placed9(s, MyScale9Sprite::createWithPlist(nineSliceSheet("fx9")), 8, 10, 64, 40);
    grey->setGrey(true);
    MyScale9Sprite* lit = placed9(s, MyScale9Sprite::createWithPlist(nineSliceSheet("fx9")), 88, 10, 64, 40);
    // The same level as the bright sprite above, here reaching the slices through the batch node.
    lit->setLight(14);
    EXPECT_TRUE(matchesGolden("nodes_shader_sprites", render(s)));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] effects

// Grey is the luminance 0.2126 r + 0.7152 g + 0.0722 b of texel times vertex colour, in both programs
// that draw it: the shader sprite's and the stretched panels' batch node's.
TEST(ShaderSprite, GreyIsTheLuminanceOfTexelTimesVertexColour) {
    Scene* s = scene();
    std::vector<unsigned char> green(8 * 8 * 4, 0), white(8 * 8 * 4, 255);
    // Steps from texel to texel, 4 bytes at a time, and sets green and alpha. Red and blue stay 0;
    // without the alpha byte the sprite would be transparent and the pixel check would see the
    // background.
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    std::string greenFile = writePNG("grey_green.png", 8, 8, green),
                whiteFile = writePNG("grey_white.png", 8, 8, white);
    // The expected greys follow from the weights: pure green is 0.7152 * 255 = 182.4, read back as
    // 182, and white tinted red is 0.2126 * 255 = 54.2, read back as 54. The second case fails if
    // the shader leaves out the vertex colour.
    struct Case {
        const char* what;
        std::string file;
        Color3B tint;
        int grey;
    } cases[] = {{"green", greenFile, Color3B::WHITE, 182}, {"white tinted red", whiteFile, Color3B::RED, 54}};
    for (int i = 0; i < 2; ++i) {
        ShaderSprite* sp = ShaderSprite::create(cases[i].file);
        sp->setPosition(20 + i * 40, 20);
        sp->setColor(cases[i].tint);
        sp->setGrey(true);
        s->addChild(sp);
        // The batch node draws its children with its own texture, so the piece is made from that
        // one. The tint goes on the piece, where it becomes vertex colour, while grey goes on the
        // batch node, which holds the program.
        ScaleSpriteBatchNode* b = ScaleSpriteBatchNode::create(cases[i].file);
        Sprite* piece = Sprite::createWithTexture(b->getTexture());
        piece->setPosition(20 + i * 40, 60);
        piece->setColor(cases[i].tint);
        b->addChild(piece);
        b->setGrey(true);
        s->addChild(b);
    }
    // One frame serves both loops: each case has its own column, with the shader sprite at y 20
    // and the batch node at y 60. The pixels read are at the node positions, away from the edges
    // of the 8 x 8 images.
    auto px = render(s);
    for (int i = 0; i < 2; ++i) {
        uint8_t g = (uint8_t)cases[i].grey;
        EXPECT_EQ(pixelAt(px, 20 + i * 40, 20), Color4B(g, g, g, 255)) << cases[i].what << ", sprite";
        EXPECT_EQ(pixelAt(px, 20 + i * 40, 60), Color4B(g, g, g, 255)) << cases[i].what << ", batch node";
    }
}

TEST(ShaderSprite, LightLevelsAndModeRules) {
    view();
    // The value is (level - 8) / 8, held to -1..1. Level 4 gives -4 / 8 = -0.5, and level 20 would
    // give 1.5 but stops at 1. Both ends are tested beyond the range as well as on it.
    struct {
        int level;
        float value;
    } cases[] = {{-3, -1.0f}, {0, -1.0f}, {4, -0.5f}, {12, 0.5f}, {16, 1.0f}, {20, 1.0f}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(ShaderLightValue(c.level), c.value) << c.level;

    // One sprite goes through the whole sequence, and each expectation depends on the mode the
    // step before left behind, so the calls cannot be reordered.
    ShaderSprite* s = ShaderSprite::create();
    s->setGrey(true);
    s->setLight(8);  // level 8 only switches a light off
    EXPECT_TRUE(s->isGrey());
    s->setLight(12);  // a light replaces grey
    EXPECT_EQ(s->getShaderMode(), ShaderSprite::kLight);
    EXPECT_FLOAT_EQ(s->getLightValue(), 0.5f);
    s->setGrey(false);  // not grey: nothing changes
    EXPECT_EQ(s->getShaderMode(), ShaderSprite::kLight);
    // The same call that left grey alone above now has a light to switch off, so the mode falls
    // back to normal.
    s->setLight(8);
    EXPECT_EQ(s->getShaderMode(), ShaderSprite::kNormal);
    EXPECT_EQ(s->getGLProgram(),
              GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    s->setBlur(true, 2);
    EXPECT_EQ(s->getGLProgram(), GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_BLUR));
    s->setGrey(true);  // grey replaces blur
    EXPECT_EQ(s->getShaderMode(), ShaderSprite::kGrey);
    s->setBlur(false, 0);  // not blurred: nothing changes
    EXPECT_TRUE(s->isGrey());
}

TEST(ShaderSprite, TexturesRecoveredEventReselectsTheProgram) {
    Scene* sc = scene();
    Director* d = Director::getInstance();
    // runWithScene() is for the first scene. An earlier test may have left one running, and then
    // the new scene has to replace it.
    if (d->getRunningScene()) d->replaceScene(sc);
    else d->runWithScene(sc);
    d->mainLoop();  // the scene is running from here on
    ShaderSprite* s = ShaderSprite::create();
    ScaleSpriteBatchNode* b =
        ScaleSpriteBatchNode::create(writePNG("rec.png", 4, 4, std::vector<unsigned char>(64, 255)));
    sc->addChild(s);
    sc->addChild(b);
    s->setLight(12);
    b->setGrey(true);
    // A lost context leaves nodes with some other program; the event puts the mode's back.
    s->setGLProgram(nullptr);
    b->setGLProgram(nullptr);
    // The event carries no mode. The nodes must have kept theirs, light for the sprite and grey
    // for the batch node, although their programs were taken away above.
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("event_textures_recovered");
    EXPECT_EQ(s->getGLProgram(), GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_BLOOM));
    EXPECT_EQ(b->getGLProgram(), GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_GREY_MVP));
    sc->removeAllChildren();  // the director keeps the view for the tests after this one
}

// ---------------------------------------------------------------------------------------------
// [SECTION] builds and layout

TEST(ScaleSprite, RepeatFileBaseNames) {
    // The extension goes first, then a piece ending such as TL, C or BR. A name without such an
    // ending is kept whole, a path without an extension gives an empty base, and the underscore in
    // BRICK_ belongs to the base.
    struct {
        const char* path;
        const char* base;
    } cases[] = {{"ui/btnTL.png", "ui/btn"},
                 {"ui/btn.png", "ui/btn"},
                 {"ui/btn", ""},
                 {"ui/btnC.png", "ui/btn"},
                 {"ui/BRICK_BR.png", "ui/BRICK_"}};
    for (auto& c : cases) EXPECT_EQ(MyScale9Sprite::repeatBaseName(c.path), c.base) << c.path;
    // The flag tells the direction: L is cut off a horizontal bar's name and T off a vertical
    // one's.
    EXPECT_EQ(MyScale3Sprite::repeatBaseName("ui/barL.png", true), "ui/bar");
    EXPECT_EQ(MyScale3Sprite::repeatBaseName("ui/barT.png", false), "ui/bar");
}

TEST(ScaleSprite, SheetBuildUsesTheListsTextureAndFrames) {
    view();
    MyScale9Sprite* s = MyScale9Sprite::createWithPlist(nineSliceSheet("frame"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getOriginalSize(), Size(24, 24));
    EXPECT_TRUE(s->getCentreRect().equals(Rect(8, 8, 8, 8)));
    ASSERT_NE(s->getPieceBatch(), nullptr);
    // The texture's path may have a directory in front, so the test looks for the file name within
    // it.
    EXPECT_NE(s->getPieceBatch()->getTexture()->getFilePath().find("frame.png"), std::string::npos);
    EXPECT_EQ(s->getPieceBatch()->getChildrenCount(), 9u);
    // At its own size the stretched pieces sit at scale 1 where the image has them.
    s->updatePositions();
    // Pieces are numbered row by row from the top left: 0 is the top-left corner, 2 the top right,
    // 4 the centre and 6 the bottom left.
    auto p = s->pieces();
    EXPECT_EQ(p[4]->getScaleX(), 1.0f);
    // Positions are the pieces' lower-left corners with y pointing up, so the centre starts at (8,
    // 8), just past the left column and the bottom row.
    EXPECT_EQ(p[4]->getPosition(), Vec2(8, 8));
    EXPECT_EQ(p[2]->getPosition(), Vec2(16, 16));  // top right
    EXPECT_EQ(p[6]->getPosition(), Vec2(0, 0));    // bottom left
}

TEST(ScaleSprite, NarrowerThanTheCornersMirrorsStretchedAndClampsTiled) {
    view();
    MyScale9Sprite* st = MyScale9Sprite::createWithPlist(nineSliceSheet("narrow"));
    // Two 8-point corners need 16 points, so at width 12 the centre gets 12 - 16 = -4, a scale of
    // -0.5, and is drawn mirrored. The height stays at 24 so that just the x axis is in question.
    st->setContentSize(Size(12, 24));
    st->updatePositions();
    EXPECT_LT(st->pieces()[4]->getScaleX(), 0.0f);
    MyScale9Sprite* ti = MyScale9Sprite::createWithRepeatFile(nineSliceFiles("narrowt"));
    ASSERT_NE(ti, nullptr);
    ti->setContentSize(Size(12, 24));
    ti->updatePositions();
    EXPECT_EQ(ti->pieces()[4]->getContentSize().width, 0.0f);
    MyScale3Sprite* three = MyScale3Sprite::createWithPlist(threeSliceSheet("narrow3", true), true);
    three->setContentSize(Size(10, 8));
    three->updatePositions();
    // A stretched bar stops at scale 0 here, unlike the stretched nine-slice panel above, which
    // goes negative.
    EXPECT_EQ(three->pieces()[1]->getScaleX(), 0.0f);
}

TEST(ScaleSprite, InsetsRebuildPiecesKeepColourAndRefuseOversizedCentres) {
    view();
    MyScale9Sprite* s = MyScale9Sprite::createWithPlist(nineSliceSheet("ins"));
    ScaleSpriteBatchNode* batch = s->getPieceBatch();
    // A zero centre rectangle asks for the default, a third of the image on each side: 24 / 3 = 8.
    ASSERT_TRUE(s->updateWithBatchNode(batch, Rect(0, 0, 24, 24), false, Rect::ZERO));
    EXPECT_TRUE(s->getCentreRect().equals(Rect(8, 8, 8, 8)));  // default thirds
    s->setContentSize(Size(50, 30));
    s->setColor(Color3B(10, 20, 30));
    s->setOpacity(100);
    // The insets start from 0, not from the default thirds. Left 4 alone gives a centre of (4, 0,
    // 20, 24), and top 6 then makes it (4, 6, 20, 18), as right and bottom are still 0.
    s->setInsetLeft(4);
    s->setInsetTop(6);
    EXPECT_TRUE(s->getCentreRect().equals(Rect(4, 6, 20, 18)));
    EXPECT_EQ(s->getContentSize(), Size(50, 30));
    // Fetched after the inset calls, because those rebuild the pieces. The colour and opacity were
    // set before them and must have been carried over to the new ones.
    ScaleSpriteUnit* tl = s->pieces()[0];
    EXPECT_EQ(tl->getContentSize(), Size(4, 6));
    EXPECT_EQ(tl->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(tl->getOpacity(), 100);
    s->setInsetLeft(0);
    s->setInsetTop(0);  // all four zero: the default thirds again
    EXPECT_TRUE(s->getCentreRect().equals(Rect(8, 8, 8, 8)));

    LogCapture logs;
    Rect before = s->getCentreRect();
    // An inset of 30 exceeds the 24-pixel width. The refusal must come before anything is changed:
    // the centre stays as it was and the batch node still holds its nine pieces.
    s->setInsetLeft(30);  // wider than the image
    EXPECT_TRUE(logs.contains("do not fit the image"));
    EXPECT_TRUE(s->getCentreRect().equals(before));
    EXPECT_EQ(batch->getChildrenCount(), 9u);
    // This centre starts inside the image but ends at 20 + 10 = 30, past the width of 24.
    EXPECT_FALSE(s->updateWithBatchNode(batch, Rect(0, 0, 24, 24), false, Rect(20, 0, 10, 10)));
    EXPECT_FALSE(s->updateWithBatchNode(nullptr, Rect(0, 0, 24, 24), false, Rect::ZERO));
}

TEST(ScaleSprite, RotatedRegionTakesPiecesFromTheTurnedTexture) {
    view();
    MyScale9Sprite* s = MyScale9Sprite::createWithPlist(nineSliceSheet("rot"));
    // A 24 x 12 region stored turned: in the sheet it covers x 0..12, y 0..24.
    ASSERT_TRUE(s->updateWithBatchNode(s->getPieceBatch(), Rect(0, 0, 24, 12), true, Rect(6, 3, 12, 6)));
    ScaleSpriteUnit* centre = s->pieces()[4];
    EXPECT_TRUE(centre->isTextureRectRotated());
    // The size is given upright, 12 x 6 as in the centre rectangle passed in, although the texels
    // lie turned in the sheet.
    EXPECT_EQ(centre->getContentSize(), Size(12, 6));
    EXPECT_NEAR(centre->getTextureRect().origin.x, 3, 1e-3);  // 12 - 3 - 6
    EXPECT_NEAR(centre->getTextureRect().origin.y, 6, 1e-3);
}

TEST(ScaleSprite, BrokenBuildsFailCleanly) {
    view();
    LogCapture logs;
    EXPECT_EQ(MyScale9Sprite::createWithPlist("nodot"), nullptr);
    EXPECT_EQ(MyScale9Sprite::createWithPlist(dataDir() + "/missing.plist"), nullptr);
    // A sheet without the bottom-right frame.
    auto px = image(8, 8, [](int, int) { return Color4B(255, 255, 255, 255); });
    // The sheet loads, but the centre is its one frame, so the build has to notice the missing
    // pieces and give up.
    std::string partial = sheet("partial", 8, 8, px, {{"partialC.png", 0, 0, 8, 8}});
    EXPECT_EQ(MyScale9Sprite::createWithPlist(partial), nullptr);
    EXPECT_TRUE(logs.contains("lacks the frame"));
    EXPECT_EQ(MyScale9Sprite::createWithRepeatFile(dataDir() + "/nothere.png"), nullptr);
    EXPECT_EQ(MyScale3Sprite::createWithRepeatFile(dataDir() + "/nothere3.png", true), nullptr);
}

TEST(ScaleSprite, GreyAndLightFollowTheLayout) {
    view();
    MyScale9Sprite* st = MyScale9Sprite::createWithPlist(nineSliceSheet("gl"));
    st->setGrey(true);
    EXPECT_TRUE(st->isGrey());
    // A stretched panel is drawn by its batch node, so the effect must show there as well as on
    // the panel.
    EXPECT_TRUE(st->getPieceBatch()->isGrey());
    st->setLight(12);
    EXPECT_FALSE(st->isGrey());
    EXPECT_EQ(st->getPieceBatch()->getShaderMode(), ShaderSprite::kLight);
    MyScale3Sprite* ti = MyScale3Sprite::createWithRepeatFile(threeSliceFiles("glt", true), true);
    ti->setGrey(true);
    // A tiled bar passes the effect on to its pieces, each of which draws with its own program.
    for (ScaleSpriteUnit* p : ti->pieces()) EXPECT_TRUE(p->isGrey());
    EXPECT_TRUE(ti->isGrey());
    // Own parts are not the script's children.
    st->addChild(Node::create());
    // Nodes added from outside are listed apart from the slices: one here, and none for the bar
    // below, even though it has pieces of its own.
    EXPECT_EQ(st->getOtherChildren().size(), 1u);
    EXPECT_EQ(ti->getOtherChildren().size(), 0u);
}
