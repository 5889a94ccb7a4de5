// Golden images: small scenes rendered offscreen, read back and compared with tests/renderer/golden.
//
// [SECTION] fixture: images
// [SECTION] sprites, batches and layers
// [SECTION] labels
// [SECTION] sprite texture coordinates
#include <gtest/gtest.h>

#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "2d/SpriteBatchNode.h"
#include "2d/SpriteFrame.h"
#include "2d/SpriteFrameCache.h"
#include "GoldenHarness.h"
#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using namespace gfxtest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: images

namespace {
// Writes small fixture images, sheets and fonts to disk, then builds nodes from their paths. The
// golden tests attach those nodes to a fresh scene, render it once and pass the pixels to the
// comparison, with direct checks of sizes, quads or single pixels beside it. Two tests at the end
// skip the picture: one feeds extreme values to labels, the other reads a sprite's quad directly.
// A GL context has to exist before a texture is made, so a test calls scene() or view() first.
// Frame and texture caches are singletons and outlive a test.
std::string checker() {
    return checkerPNG("g_checker.png", 16, 16, 4, Color4B(250, 200, 40, 255), Color4B(30, 60, 220, 255));
}

// A 32x16 image: left half red, right half green, a white top row, half-transparent bottom row.
std::string quadrants() {
    std::vector<unsigned char> px(32 * 16 * 4);
    // Row 0 is the top of the picture. The row tests come after the colour choice because they
    // override it: pixel (20, 0) is first green, then white, while pixel (20, 15) stays green and
    // only its alpha drops to 128. The odd rows make a vertical flip visible, the two halves a
    // horizontal one.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &px[(y * 32 + x) * 4];
            bool left = x < 16;
            p[0] = left ? 220 : 20;
            p[1] = left ? 30 : 200;
            p[2] = 40;
            p[3] = 255;
            if (y == 0) p[0] = p[1] = p[2] = 255;
            if (y == 15) p[3] = 128;
        }
    return writePNG("g_quadrants.png", 32, 16, px);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] sprites, batches and layers

TEST(Golden, SpritesTransformedFlippedAndTinted) {
    Scene* s = scene();
    Sprite* a = Sprite::create(checker());
    // ASSERT leaves the test here, so a fixture that fails to load is reported instead of being
    // dereferenced on the next line.
    ASSERT_NE(a, nullptr);
    a->setPosition(24, 90);
    a->setScale(2);
    s->addChild(a);
    Sprite* b = Sprite::create(quadrants());
    ASSERT_NE(b, nullptr);
    b->setPosition(80, 90);
    b->setFlippedX(true);
    b->setRotation(30);
    s->addChild(b);
    // The rectangle is in image pixels from the top left. quadrants() paints x < 16 red, so
    // starting at x = 16 leaves the red half out.
    Sprite* c = Sprite::create(quadrants(), Rect(16, 0, 16, 16));  // the green half
    c->setPosition(130, 90);
    c->setColor(Color3B(255, 128, 128));
    c->setOpacity(160);
    s->addChild(c);
    Sprite* d = Sprite::create(quadrants());
    d->setPosition(40, 30);
    d->setFlippedY(true);
    // With the anchor in the corner, the position is the sprite's lower left. The 32x16 image
    // scaled by 1.5 and 2 becomes 48x32 and covers x 40 to 88 and y 30 to 62.
    d->setAnchorPoint(Vec2(0, 0));
    d->setScale(1.5f, 2);
    s->addChild(d);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("sprites", px));
    // The cropped sprite shows green only.
    Color4B mid = pixelAt(px, 130, 90);
    // (130, 90) is the centre of c. The tint keeps the image's red at 20 and takes green from 200
    // to about 100, so green still leads after the opacity is applied. Had the crop taken the red
    // half, red would lead.
    EXPECT_GT(mid.g, mid.r);
}

TEST(Golden, SpriteFramesFromASheetWithRotationAndSourceColorRect) {
    // No scene is needed yet, but loading the sheet makes a texture, and that needs the GL
    // context.
    view();
    // Called for the file it writes: the sheet below refers to g_quadrants.png by name, so the
    // image must be on disk before the sheet is loaded.
    std::string png = quadrants();
    // red.png stands for a trimmed picture: 16x16 pixels are kept of a 20x22 source. The kept part
    // starts at (2, 3), which is (20 - 16) / 2 and (22 - 16) / 2, so it is centred and its offset
    // is zero. green_rot.png is untrimmed but marked as rotated and has an offset of its own.
    std::string plist = writeFile("g_sheet.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>frames</key><dict>
  <key>red.png</key><dict>
   <key>frame</key><string>{{0,0},{16,16}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><false/><key>sourceColorRect</key><string>{{2,3},{16,16}}</string>
   <key>sourceSize</key><string>{20,22}</string></dict>
  <key>green_rot.png</key><dict>
   <key>frame</key><string>{{16,0},{16,16}}</string><key>offset</key><string>{1,-1}</string>
   <key>rotated</key><true/><key>sourceColorRect</key><string>{{0,0},{16,16}}</string>
   <key>sourceSize</key><string>{16,16}</string></dict>
 </dict>
 <key>metadata</key><dict><key>format</key><integer>2</integer>
  <key>textureFileName</key><string>g_quadrants.png</string></dict>
</dict></plist>)");
    (void)png;
    auto* fc = SpriteFrameCache::getInstance();
    ASSERT_TRUE(fc->addSpriteFramesWithFile(plist));
    SpriteFrame* red = fc->getSpriteFrameByName("red.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->getSourceColorRect(), Rect(2, 3, 16, 16));
    EXPECT_EQ(red->getOriginalSize(), Size(20, 22));
    Scene* s = scene();
    Sprite* a = Sprite::createWithSpriteFrameName("red.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getSourceColorRect(), Rect(2, 3, 16, 16));
    // The sprite takes the untrimmed source size, not the 16x16 of the stored pixels, so trimming
    // a picture in the sheet does not change its layout.
    EXPECT_EQ(a->getContentSize(), Size(20, 22));
    a->setPosition(40, 60);
    a->setScale(3);
    s->addChild(a);
    Sprite* b = Sprite::createWithSpriteFrameName("green_rot.png");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isTextureRectRotated());
    b->setPosition(110, 60);
    b->setScale(3);
    s->addChild(b);
    EXPECT_TRUE(matchesGolden("sprite_frames", render(s)));
    // The frame cache is shared by the whole process, so frames left here would still be found by
    // later tests, some of which count them. Rendering comes first because it needs the frames'
    // texture.
    fc->removeSpriteFramesFromFile(plist);
    EXPECT_EQ(fc->getSpriteFrameByName("red.png"), nullptr);
}

TEST(Golden, BatchedSpritesDrawInOneCall) {
    Scene* s = scene();
    std::string p = checker();
    // The capacity of 64 is above the 40 sprites added below, so the batch need not grow in this
    // test.
    SpriteBatchNode* batch = SpriteBatchNode::create(p, 64);
    ASSERT_NE(batch, nullptr);
    s->addChild(batch);
    for (int i = 0; i < 40; ++i) {
        Sprite* sp = Sprite::create(p);
        // Ten columns 15 apart and four rows 28 apart: sprite 0 sits at (10, 15) and sprite 39 at
        // (145, 99), turned by 351 degrees. The differing rotations show that each sprite keeps
        // its own transform inside the shared draw.
        sp->setPosition(10 + (i % 10) * 15.0f, 15 + (i / 10) * 28.0f);
        sp->setRotation(i * 9.0f);
        batch->addChild(sp);
    }
    // Plain sprites sharing texture, program and blend also merge.
    for (int i = 0; i < 10; ++i) {
        Sprite* sp = Sprite::create(p);
        sp->setPosition(10 + i * 15.0f, 110);
        // These go to the scene and not to the batch node, so it is the renderer that has to merge
        // them.
        s->addChild(sp);
    }
    auto px = render(s);
    // One call for the 40 batched sprites and one for the ten plain ones. The counter describes
    // the last frame, so it is read before anything else is rendered. A state change between the
    // plain sprites would raise it.
    EXPECT_EQ(Renderer::getInstance()->getLastFrameDrawCalls(), 2);
    EXPECT_TRUE(matchesGolden("sprite_batch", px));
}

TEST(Golden, ColourAndGradientLayers) {
    Scene* s = scene();
    // Added first, so it is drawn behind the other layers and the half-transparent red one has a
    // known colour to blend with.
    s->addChild(LayerColor::create(Color4B(40, 40, 120, 255)));
    LayerColor* half = LayerColor::create(Color4B(255, 0, 0, 128), 60, 40);
    half->setPosition(10, 10);
    s->addChild(half);
    LayerGradient* g = LayerGradient::create(Color4B(255, 255, 0, 255), Color4B(0, 255, 255, 255));
    g->setContentSize(Size(70, 100));
    g->setPosition(85, 10);
    s->addChild(g);
    // The vector (1, 0) runs the gradient from left to right. Alpha fades along with the colour,
    // from opaque white to fully transparent black, so the golden covers interpolated alpha too.
    LayerGradient* h = LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(0, 0, 0, 0), Vec2(1, 0));
    h->setContentSize(Size(60, 30));
    h->setPosition(10, 80);
    s->addChild(h);
    auto px = render(s);
    EXPECT_TRUE(matchesGolden("layers", px));
    // The gradient covers y 10 to 110, so the samples lie 5 below its top and 4 above its bottom.
    // Red falls from 255 to 0 on the way down: about 242 at the upper point and about 10 at the
    // lower, which leaves both limits a wide margin.
    Color4B top = pixelAt(px, 120, 105), bottom = pixelAt(px, 120, 14);
    EXPECT_GT(top.r, 200);  // start colour (yellow) at the top for the default vector
    EXPECT_LT(bottom.r, 60);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] labels

TEST(Golden, LabelsWithOutlineShadowWrappingAndChinese) {
    Scene* s = scene();
    // Latin and Chinese characters share one label, so glyphs for both scripts have to be found
    // within a single string.
    Label* a = Label::createWithSystemFont("Hello 你好", "Arial", 18);
    ASSERT_NE(a, nullptr);
    a->setPosition(80, 100);
    s->addChild(a);
    Label* b = Label::createWithSystemFont("Outlined", "HKYuanMini", 20);
    b->enableOutline(Color4B(0, 0, 180, 255), 2);
    b->setTextColor(Color4B(255, 220, 0, 255));
    b->setPosition(80, 70);
    s->addChild(b);
    // A width of 70 with a height of 0 fixes only the wrapping width; the height follows from the
    // number of lines.
    Label* c = Label::createWithTTF("wrap these words please", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12,
                                    Size(70, 0), TextHAlignment::CENTER);
    ASSERT_NE(c, nullptr);
    c->enableShadow(Color4B(255, 0, 0, 255), Size(1, -1));
    c->setPosition(40, 30);
    s->addChild(c);
    EXPECT_GT(c->getContentSize().height, 30);  // wrapped onto several lines
    // Measured after enableShadow, so the sideways shadow must not push the label past its
    // wrapping width.
    EXPECT_LE(c->getContentSize().width, 70);
    // An unknown font name must still give a label here, unlike the missing font file at the end
    // of this test.
    Label* d = Label::createWithSystemFont("右", "NoSuchFont", 24, Size(60, 40), TextHAlignment::RIGHT,
                                           TextVAlignment::BOTTOM);
    d->setColor(Color3B(0, 255, 0));
    d->setPosition(120, 30);
    s->addChild(d);
    // With both dimensions given, the content size is the requested box, however small the glyph
    // is. The alignments then decide where in that box the glyph lands.
    EXPECT_EQ(d->getContentSize(), Size(60, 40));
    EXPECT_TRUE(matchesGolden("labels_ttf", render(s)));
    // The effects end up in different kinds of texture: 2 for the outlined label and 3 for the one
    // with a shadow.
    EXPECT_EQ(b->getTexture()->getTextureKind(), 2);
    EXPECT_EQ(c->getTexture()->getTextureKind(), 3);
    // The capture has to exist before the failing call, or the log line would be missed.
    LogCapture logs;
    EXPECT_EQ(Label::createWithTTF("x", "/no/such/font.ttf", 12), nullptr);
    EXPECT_TRUE(logs.contains("Label: cannot load font"));
}

TEST(Golden, BitmapFontAndCharMapLabels) {
    // A bitmap font of three glyphs ("A", "B", "1") as solid blocks of different shades.
    std::vector<unsigned char> page(32 * 16 * 4, 0);
    // Glyph g fills columns 10g to 10g + 7 and rows 2 to 13, which must agree with the x, y, width
    // and height of the char lines below. Glyph 1 starts at x = 10 with the colour (175, 160,
    // 255). The rest of the page stays transparent.
    for (int g = 0; g < 3; ++g)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x) {
                unsigned char* p = &page[((size_t)(y + 2) * 32 + g * 10 + x) * 4];
                p[0] = (unsigned char)(255 - g * 80);
                p[1] = (unsigned char)(80 + g * 80);
                p[2] = 255;
                p[3] = 255;
            }
    writePNG("g_font.png", 32, 16, page);
    // The ids are character codes: 65 is A, 66 is B and 49 is 1. The kerning entry holds for A
    // followed by B only, not for the reverse order. The page is named without a folder, so it has
    // to be found from the description file.
    std::string fnt = writeFile("g_font.fnt",
                                "info face=\"test\" size=12\ncommon lineHeight=16 base=13 scaleW=32 scaleH=16 pages=1\n"
                                "page id=0 file=\"g_font.png\"\nchars count=3\n"
                                "char id=65 x=0 y=2 width=8 height=12 xoffset=0 yoffset=2 xadvance=10 page=0\n"
                                "char id=66 x=10 y=2 width=8 height=12 xoffset=0 yoffset=2 xadvance=10 page=0\n"
                                "char id=49 x=20 y=2 width=8 height=12 xoffset=1 yoffset=2 xadvance=9 page=0\n"
                                "kernings count=1\nkerning first=65 second=66 amount=-2\n");
    Scene* s = scene();
    Label* bm = Label::createWithBMFont(fnt, "AB1\nBA");
    ASSERT_NE(bm, nullptr);
    // The line break takes no quad: three for "AB1" and two for "BA".
    EXPECT_EQ(bm->getQuadCount(), 5u);
    // The widest line sets the width: "BA" has no kerning and is 10 + 10 = 20, less than 27. The
    // height is two lines of lineHeight 16.
    EXPECT_EQ(bm->getContentSize(), Size(27, 32));  // "AB1" is 10 - 2 (kerning) + 10 + 9 wide; two lines
    bm->setScale(2);
    bm->setPosition(50, 80);
    s->addChild(bm);
    // Char map: digits 0-9 in 10x12 cells, two rows of five.
    std::vector<unsigned char> map(50 * 24 * 4, 0);
    // Digit 7 lies in row 7 / 5 = 1 and column 7 % 5 = 2, so its cell starts at (20, 12) and its
    // block at (21, 13), in the colour (175, 255, 80). Each digit has its own colour, so a wrong
    // cell shows in the golden. The blocks keep a one-pixel transparent border, which separates
    // neighbouring cells when the label is scaled.
    for (int d = 0; d < 10; ++d)
        for (int y = 1; y < 11; ++y)
            for (int x = 1; x < 9; ++x) {
                unsigned char* p = &map[((size_t)((d / 5) * 12 + y) * 50 + (d % 5) * 10 + x) * 4];
                p[0] = (unsigned char)(d * 25);
                p[1] = 255;
                p[2] = (unsigned char)(255 - d * 25);
                p[3] = 255;
            }
    std::string mp = writePNG("g_digits.png", 50, 24, map);
    Label* cm = Label::createWithCharMap(mp, 10, 12, '0');
    ASSERT_NE(cm, nullptr);
    cm->setString("0729");
    // Cells have a fixed width, so four characters give 4 * 10 by 12 whatever the digits look
    // like.
    EXPECT_EQ(cm->getContentSize(), Size(40, 12));
    cm->setPosition(110, 30);
    cm->setScale(1.5f);
    s->addChild(cm);
    EXPECT_TRUE(matchesGolden("labels_bitmap", render(s)));
    // The same map described by a plist (an atlas label).
    std::string atlas = writeFile("g_digits.plist",
                                  "<plist><dict><key>textureFilename</key><string>g_digits.png</string>"
                                  "<key>itemWidth</key><integer>10</integer><key>itemHeight</key><integer>12</integer>"
                                  "<key>firstChar</key><integer>48</integer></dict></plist>");
    Label* al = Label::createWithCharMap(atlas);
    ASSERT_NE(al, nullptr);
    al->setString("123");
    EXPECT_EQ(al->getQuadCount(), 3u);
    EXPECT_EQ(al->getContentSize(), Size(30, 12));
    // The cell index is the character code minus firstChar: '1' gives 49 - 48 = 1, while ':' gives
    // 58 - 48 = 10, one more than the last cell.
    al->setString("1:");  // ':' is past the map's ten cells: no quad
    EXPECT_EQ(al->getQuadCount(), 1u);

    // Apart from the empty text, each entry spoils one thing: a required line is absent, a glyph
    // lies at a negative x, or the text stops inside a quoted file name.
    struct Bad {
        const char* name;
        const char* text;
    } bad[] = {
        {"empty", ""},
        {"no common", "page id=0 file=\"g_font.png\"\n"},
        {"no page", "common lineHeight=16 base=13\n"},
        {"bad char", "common lineHeight=16\npage id=0 file=\"g_font.png\"\nchar id=65 x=-5 y=0 width=8 height=8\n"},
        {"truncated", "common lineHeight=16\npage id=0 file=\"g_fo"}};
    for (auto& b : bad) {
        // A new capture for each case, so that a message from the previous one cannot satisfy the
        // check.
        LogCapture logs;
        EXPECT_EQ(Label::createWithBMFont(writeFile(std::string("bad_") + b.name + ".fnt", b.text), "A"), nullptr)
            << b.name;
        EXPECT_TRUE(logs.contains("Label: cannot parse bitmap font")) << b.name;
    }
}

TEST(Label, HostileInputsStayBounded) {
    view();
    // The bytes are invalid UTF-8 in two ways: 0xff and 0xfe never occur in it, and 0xe4 0xbd
    // begins a three-byte character that the following "ok" cuts off. Bad text must still give a
    // label.
    Label* l = Label::createWithSystemFont(std::string("\xff\xfe bad \xe4\xbd", 9) + "ok", "Arial", 100000);
    ASSERT_NE(l, nullptr);
    EXPECT_LE(l->getContentSize().height, 1024);        // the font size is capped
    EXPECT_EQ(utf8ToUtf32("\xe4\xbd\xa0").size(), 1u);  // 你
    EXPECT_EQ(utf8ToUtf32("\xe4\xbd").size(), 1u);      // truncated: one replacement character
    EXPECT_EQ(utf8ToUtf32("\xe4\xbd")[0], U'\xFFFD');
    // The outline width and the shadow offset both add to the space a label needs, so unlimited
    // values would ask for an enormous canvas. The width check below shows that they are limited.
    l->enableOutline(Color4B::BLACK, 1000000);
    l->enableShadow(Color4B::BLACK, Size(1e9f, -1e9f), 1000);
    EXPECT_LT(l->getContentSize().width, 10000);
    l->setString(std::string(20000, 'W'));  // wider than any texture: no texture, no crash
    // Nothing is asserted after the negative dimensions; getting past the call is the test.
    l->setDimensions(-5, -5);
    // A cell width of 0 cannot divide the 20-pixel image into columns, so the label must be
    // refused.
    Label* c = Label::createWithCharMap(checkerPNG("h_map.png", 20, 20, 10, Color4B::WHITE, Color4B::BLACK), 0, 10, 32);
    EXPECT_EQ(c, nullptr);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sprite texture coordinates

TEST(Sprite, TextureCoordinatesForFlipsRotationAndStretchTexel) {
    view();
    Texture2D* t = TextureCache::getInstance()->addImage(checker());  // 16 x 16
    ASSERT_NE(t, nullptr);
    // The rectangle (4, 4, 8, 8) in a 16x16 texture spans 4/16 = 0.25 to 12/16 = 0.75. Rows count
    // from the top, so the plain bottom-left corner has v = 0.75. A flip swaps the two values on
    // its axis. Stretching pulls each edge in by half a texel, 0.5/16 = 1/32. For these two
    // corners, "flip y" and "rotated" give the same numbers.
    struct Case {
        const char* name;
        bool rotated, flipX, flipY, stretch;
        Tex2F bl, tr;
    } cases[] = {
        {"plain", false, false, false, false, {0.25f, 0.75f}, {0.75f, 0.25f}},
        {"flip x", false, true, false, false, {0.75f, 0.75f}, {0.25f, 0.25f}},
        {"flip y", false, false, true, false, {0.25f, 0.25f}, {0.75f, 0.75f}},
        {"rotated", true, false, false, false, {0.25f, 0.25f}, {0.75f, 0.75f}},
        {"stretch",
         false,
         false,
         false,
         true,
         {0.25f + 1 / 32.f, 0.75f - 1 / 32.f},
         {0.75f - 1 / 32.f, 0.25f + 1 / 32.f}},
    };
    for (auto& c : cases) {
        Sprite* s = Sprite::createWithTexture(t, Rect(4, 4, 8, 8), c.rotated);
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        s->setStretchTexel(c.stretch);
        // Read after the setters, as flips and the texel inset change the quad's coordinates.
        const V3F_C4B_T2F_Quad& q = s->getQuad();
        EXPECT_FLOAT_EQ(q.bl.texCoords.u, c.bl.u) << c.name;
        EXPECT_FLOAT_EQ(q.bl.texCoords.v, c.bl.v) << c.name;
        EXPECT_FLOAT_EQ(q.tr.texCoords.u, c.tr.u) << c.name;
        EXPECT_FLOAT_EQ(q.tr.texCoords.v, c.tr.v) << c.name;
        // The corner stays at (8, 8) in every case: flips and the inset move only the texture
        // coordinates, and rotation cannot show in the size because the rectangle is square.
        EXPECT_EQ(q.tr.vertices, Vec3(8, 8, 0)) << c.name;
    }
}
