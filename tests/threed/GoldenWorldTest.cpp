// Golden frames of the 3-D world around the sprites: palette recolouring, billboards, the 2-D UI
// over 3-D, camera masks, particles and streaks; and the palette and particle-script parsers.
//
// [SECTION] palette files
// [SECTION] particle scripts
#include <gtest/gtest.h>

#include <string>

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "3d/BillBoard.h"
#include "3d/Camera.h"
#include "3d/Light3D.h"
#include "3d/MotionStreak3D.h"
#include "3d/PaletteManager.h"
#include "3d/ParticleSystem3D.h"
#include "3d/Sprite3D.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/Log.h"
#include "renderer/TextureCache.h"

using namespace engine;
using namespace gfxtest;

namespace {
std::string model(const char* name) { return std::string(LIBGAME_MODELS_DIR) + "/" + name; }

// ASSERT macros return void and so cannot stand in a function that gives back a pointer. A failed
// load is recorded with EXPECT instead, and the null check keeps the setters off a missing sprite.
Sprite3D* heroAt(float x, float y, float scale = 1.1f) {
    Sprite3D* s = Sprite3D::create(model("hero.gltf"));
    EXPECT_NE(s, nullptr);
    if (s) {
        s->setPosition3D(Vec3(x, y, 0));
        s->setScale(scale);
    }
    return s;
}

// Colours the sprite from the hero's palette file, with one colour id for each of the three
// regions. It returns void so that the ASSERT macros can be used; a failing one leaves only this
// function, and the calling test goes on to its own checks.
void applyColours(Sprite3D* s, int c1, int c2, int c3) {
    PaletteManager* pm = PaletteManager::getInstance();
    std::string pal = model("hero.gltf.pal");
    ASSERT_TRUE(pm->addWithConfig(pal));
    // The vector is looked up by the same path the file was added under, and only after the add
    // has succeeded: a refused file has no vector, and the lookup gives null.
    auto* v = pm->getColorVector(pal);
    Texture2D* mask = TextureCache::getInstance()->addImage(model("hero.gltf_p.png"));
    ASSERT_NE(mask, nullptr);
    s->setPaletteMatrices(mask, v->getColorRegion1(c1).v, v->getColorRegion2(c2).v, v->getColorRegion3(c3).v);
}
}  // namespace

TEST(GoldenWorld, PaletteRecoloursThreeRegions) {
    Scene* sc = scene();
    // Both heroes have the same scale and height and stand 80 units apart, so one point of the
    // body is found 80 pixels further right on the second: the shirt at x 34 and 114, the face at
    // 37 and 117.
    Sprite3D* plain = heroAt(40, 10, 1.0f);
    Sprite3D* recoloured = heroAt(120, 10, 1.0f);
    sc->addChild(plain);
    sc->addChild(recoloured);
    applyColours(recoloured, 1, 1, 1);  // shirt red -> blue, trousers blue -> red, shoes grey
    auto px = render(sc);
    EXPECT_TRUE(matchesGolden("s3d_palette_regions", px));
    // The heroes stand at y 10: shirt around y 75, trousers around 40, face around 95.
    Color4B shirtPlain = pixelAt(px, 34, 75), shirtNew = pixelAt(px, 114, 75);
    EXPECT_GT(shirtPlain.r, 150);
    EXPECT_LT(shirtPlain.b, 80);
    EXPECT_GT(shirtNew.b, 150);
    EXPECT_LT(shirtNew.r, 80);
    Color4B legsNew = pixelAt(px, 114, 40);
    EXPECT_GT(legsNew.r, legsNew.b);
    EXPECT_EQ(pixelAt(px, 37, 95), pixelAt(px, 117, 95));  // the face is in no region
    // Clearing the palette shows only in a new frame, hence the second render. The shirt must then
    // equal that of the untouched hero in the same frame, not a fixed colour.
    recoloured->clearPalette();
    auto cleared = render(sc);
    EXPECT_EQ(pixelAt(cleared, 114, 75), pixelAt(cleared, 34, 75));
}

TEST(GoldenWorld, BillboardFacesTheCameraThroughATurnedParent) {
    Scene* sc = scene();
    // Neither checker colour is black, so a pixel that differs from the black background proves
    // the quad covers it, whichever square falls there.
    std::string chk = checkerPNG("s3d_checker.png", 32, 32, 8, Color4B(240, 200, 40, 255), Color4B(40, 60, 200, 255));
    Node* turned = Node::create();
    turned->setRotation3D(Vec3(0, 70, 0));
    turned->setPosition(Vec2(40, 60));
    sc->addChild(turned);
    Sprite* flat = Sprite::create(chk);
    turned->addChild(flat);
    Node* turned2 = Node::create();
    turned2->setRotation3D(Vec3(0, 70, 0));
    turned2->setPosition(Vec2(120, 60));
    sc->addChild(turned2);
    BillBoard* bb = BillBoard::create(chk, BillBoard::Mode::VIEW_PLANE_ORIENTED);
    ASSERT_NE(bb, nullptr);
    turned2->addChild(bb);
    auto px = render(sc);
    EXPECT_TRUE(matchesGolden("s3d_billboard", px));
    // The turned sprite is foreshortened; the billboard keeps its full 32-unit width.
    EXPECT_NE(pixelAt(px, 120 - 14, 60), Color4B(0, 0, 0, 255));
    EXPECT_NE(pixelAt(px, 120 + 14, 60), Color4B(0, 0, 0, 255));
    // At a yaw of 70 degrees the 32-unit sprite spans about 32 * cos 70 = 11 units, roughly 5.5 to
    // each side of x 40, so 14 units out is background. The billboard reaches 16 units to each
    // side, which takes in both of its probes.
    EXPECT_EQ(pixelAt(px, 40 - 14, 60), Color4B(0, 0, 0, 255));
}

TEST(GoldenWorld, UiLiesOverTheThreeDWorld) {
    Scene* sc = scene();
    sc->addChild(heroAt(80, 10));
    // A 2-D panel drawn in tree order before the hero is still drawn over it (the 3-D queue
    // comes first), and so is the label-like bar after it.
    LayerColor* panel = LayerColor::create(Color4B(20, 120, 40, 255), 60, 30);
    // The panel covers x 50 to 110 and y 40 to 70, so the probe at (80, 55) is its centre, right
    // over the hero's body.
    panel->setPosition(Vec2(50, 40));
    sc->addChild(panel, -1);
    LayerColor* bar = LayerColor::create(Color4B(230, 230, 230, 255), 160, 8);
    // The bar covers y 100 to 108. The hero, 94 units tall at scale 1.1 and standing at y 10,
    // reaches about y 113, so his head lies behind the probe at (80, 103).
    bar->setPosition(Vec2(0, 100));
    sc->addChild(bar, 1);
    auto px = render(sc);
    EXPECT_TRUE(matchesGolden("s3d_ui_over_3d", px));
    EXPECT_EQ(pixelAt(px, 80, 55), Color4B(20, 120, 40, 255));
    EXPECT_EQ(pixelAt(px, 80, 103), Color4B(230, 230, 230, 255));
}

TEST(GoldenWorld, CameraMasksChooseWhoSeesWhat) {
    Scene* sc = scene();
    Sprite3D* seenByDefault = heroAt(40, 10, 0.9f);
    Sprite3D* seenByUser = heroAt(0, 0, 0.9f);
    seenByUser->setCameraMask(CameraFlag::USER1);
    sc->addChild(seenByDefault);
    sc->addChild(seenByUser);
    Camera* cam = Camera::createPerspective(60, 160.f / 120, 1, 1000);
    cam->setCameraFlag(CameraFlag::USER1);
    // Camera and target share x -30, so the hero at x 0 shows to the right of the picture's
    // centre, while the default camera's hero stands to the left of it at x 40.
    cam->setPosition3D(Vec3(-30, 50, 160));
    cam->lookAt(Vec3(-30, 45, 0));
    sc->addChild(cam);
    // The scene is entered so that the camera is running during the render. The lookup by flag
    // depends on this: after onExit it no longer finds the camera.
    sc->onEnter();
    auto px = render(sc);
    sc->onExit();
    EXPECT_TRUE(matchesGolden("s3d_camera_masks", px));
    EXPECT_EQ(Camera::getCameraByFlag(CameraFlag::USER1), nullptr);  // not running any more
    // Without the camera the user-masked hero is seen by no one.
    sc->removeChild(cam);
    auto alone = render(sc);
    // Counts the pixels that are not black from x 100 on, well to the right of the default hero at
    // x 40; a single one fails the test.
    int lit = 0;
    for (int x = 100; x < 160; ++x)
        for (int y = 0; y < 120; ++y) lit += pixelAt(alone, x, y) != Color4B(0, 0, 0, 255);
    EXPECT_EQ(lit, 0);
}

TEST(GoldenWorld, ParticlesAndStreakDrawInTheWorld) {
    Scene* sc = scene();
    ParticleScript script;
    std::string err;
    ASSERT_TRUE(
        ParticleScript::parse("system t { quota 50 emitter point { rate 100 life 2 speed 20 direction 0 1 0 "
                              "spread 30 size 6 colour 1 0.6 0.2 1 } affector gravity { force 0 -5 0 } }",
                              script, &err))
        << err;
    ParticleSystem3D* p = ParticleSystem3D::createWithScript(script);
    p->setPosition(Vec2(50, 30));
    sc->addChild(p);
    p->startParticleSystem();
    // Thirty steps of 1/30 s make one second, in which a rate of 100 would emit about 100
    // particles. None dies, as the life is 2 s, so only the quota of 50 limits the count.
    for (int i = 0; i < 30; ++i) p->update(1 / 30.f);
    EXPECT_EQ(p->getAliveParticleCount(), 50u);  // the quota holds
    // Both checker colours are white, which gives a plain picture without a pattern.
    std::string white = checkerPNG("s3d_white.png", 8, 8, 8, Color4B(255, 255, 255, 255), Color4B(255, 255, 255, 255));
    MotionStreak3D* s = MotionStreak3D::create(1.0f, 1, 6, Color3B(80, 200, 255), white);
    ASSERT_NE(s, nullptr);
    sc->addChild(s);
    // Eleven positions from (100, 40) to (150, 80), each 6.4 units from the last, over 0.55 s in
    // all. The position is set before each update, so that the update sees the move.
    for (int i = 0; i <= 10; ++i) {
        s->setPosition3D(Vec3(100 + i * 5, 40 + i * 4, 0));
        s->update(0.05f);
    }
    EXPECT_GE(s->getPointCount(), 10u);
    EXPECT_TRUE(matchesGolden("s3d_particles_streak", render(sc), 8, 0.02));
    // A paused system keeps its particles through an update of a whole second; stopping removes
    // them at once, with no further update.
    p->pauseParticleSystem();
    p->update(1);
    EXPECT_EQ(p->getAliveParticleCount(), 50u);
    p->stopParticleSystem();
    EXPECT_EQ(p->getAliveParticleCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] palette files

TEST(Palette, FilesAreReadOnceAndAnswerTheIdentityForMissingColours) {
    std::string dir = dataDir();
    // The file starts with a UTF-8 byte order mark, repeats id 1 and holds entries lacking an id,
    // a value or the text of a value. Region 2 is absent, and region 3 names its elements x, y and
    // z, which are read like c.
    std::string p = writeFile("s3d_13.pal",
                              "\xEF\xBB\xBF<palette><region1><c id=\"1\" value=\"1,2,3,4,5,6,7,8,9\"/>"
                              "<c id=\"2\" value=\"0,0,0,0,0,0,0,0,0\"/><c id=\"1\" value=\"9,9,9,9,9,9,9,9,9\"/>"
                              "<c id=\"5\"/><c value=\"1\"/><c id=\"6\" value=\"\"/></region1>"
                              "<region3><x id=\"4\" value=\"2,0,0,0,2,0,0,0,2\"/><y id=\"5\" value=\"1\"/>"
                              "<z id=\"6\" value=\"1\"/></region3></palette>");
    // The manager is one shared instance that keeps palettes by path, so a test that reused
    // another's file name could get the other's colours.
    PaletteManager* pm = PaletteManager::getInstance();
    ASSERT_TRUE(pm->addWithConfig(p));
    auto* v = pm->getColorVector(p);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getColorRegion1(1).v[0], 9.f);            // the later one replaced it
    EXPECT_TRUE(v->getColorRegion2(1) == Vec9::IDENTITY);  // no region 2 at all
    EXPECT_EQ(v->getColorRegion3(4).v[4], 2.f);
    // Ids 1 and 2 are counted. The repeated id 1 counts once, and the incomplete entries add
    // nothing.
    EXPECT_EQ(pm->getColorCount(p), 2);  // region 1 only
    // A value with one number: the first entry as read, the rest the identity's.
    EXPECT_EQ(v->getColorRegion3(5).v[0], 1.f);
    EXPECT_EQ(v->getColorRegion3(5).v[4], 1.f);
    // Loaded once: a changed file is not read again.
    writeFile("s3d_13.pal", "<palette/>");
    EXPECT_TRUE(pm->addWithConfig(p));
    // The same pointer as before shows that the second add did not rebuild the entry.
    EXPECT_EQ(pm->getColorVector(p), v);
    EXPECT_FALSE(pm->addWithConfig(""));
    EXPECT_FALSE(pm->addWithConfig(dir + "/no_such.pal"));
    EXPECT_EQ(pm->getColorCount("never loaded"), 0);
}

TEST(Palette, BadFilesAreRefusedOrReadWithALoggedError) {
    PaletteManager* pm = PaletteManager::getInstance();
    LogCapture cap;
    EXPECT_FALSE(pm->addWithConfig(writeFile("s3d_broken.pal", "<palette><region1><c id=\"1\" value=\"1")));
    EXPECT_TRUE(cap.contains("not well-formed")) << cap.text();
    EXPECT_EQ(pm->getColorVector(dataDir() + "/s3d_broken.pal"), nullptr);
    // Emptied so that the next check can match only messages about the second file.
    cap.clear();
    std::string p = writeFile("s3d_badnum.pal", "<palette><region1><c id=\"1\" value=\"1,x,3\"/></region1></palette>");
    EXPECT_TRUE(pm->addWithConfig(p));
    // Reading stops at the x, so the 3 after it is not counted. The entry is kept with its first
    // number, and the others come from the identity, such as the 1 at index 4.
    EXPECT_TRUE(cap.contains("has 1 of 9 numbers")) << cap.text();
    EXPECT_EQ(pm->getColorVector(p)->getColorRegion1(1).v[4], 1.f);
    EXPECT_TRUE(pm->addWithConfig(writeFile("s3d_other.pal", "<other/>")));  // no palette: nothing in it
}

// ---------------------------------------------------------------------------------------------
// [SECTION] particle scripts

TEST(ParticleScriptFormat, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 1: a script starts with 'system NAME {'"},
        {"system s {\n emitter point {\n rat 5\n }\n}", "line 3: unknown emitter setting 'rat'"},
        {"system s {\n quota 0\n emitter point { }\n}", "line 2: bad value for 'quota'"},
        {"system s {\n quota 1e10\n emitter point { }\n}", "line 2: bad value for 'quota'"},
        {"system s {\n emitter cone { }\n}", "line 2: unknown emitter shape 'cone'"},
        {"system s { }", "the system has no emitter"},
        {"system s { emitter point { life -1 } }", "bad value for 'life'"},
        {"system s { emitter point { } } extra", "text after the end of the system"},
        {"system s { emitter point {", "emitter not closed"},
        {"system s { emitter point { } affector wind { } }", "unknown affector 'wind'"},
    };
    for (const auto& c : cases) {
        ParticleScript s;
        std::string err;
        EXPECT_FALSE(ParticleScript::parse(c.text, s, &err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
    ParticleScript s;
    std::string err;
    // An accepted script with both comment styles, several settings on one line, colours of four
    // and of three numbers, and colour times written in falling order.
    ASSERT_TRUE(
        ParticleScript::parse("# fire\nsystem f { quota 20 blend additive local_space true\n"
                              "emitter circle { radius 5 normal 0 0 1 size 2 4 } // ring\n"
                              "affector colour { time 1 colour 1 0 0 0 time 0 colour 1 1 1 } }",
                              s, &err))
        << err;
    EXPECT_EQ(s.quota, 20);
    EXPECT_TRUE(s.additive);
    EXPECT_TRUE(s.localSpace);
    ASSERT_EQ(s.affectors.size(), 1u);
    EXPECT_EQ(s.affectors[0].colours.front().first, 0.f);  // sorted by time
    // A size with two numbers is a range, and the second is its upper end.
    EXPECT_EQ(s.emitters[0].sizeMax, 4.f);
}
