// Golden images of nodes that move over time (particles, motion streaks, grid effects), and the
// failure of damaged particle files.
#include <gtest/gtest.h>

#include <cstring>

#include "2d/LayerColor.h"
#include "2d/MotionStreak.h"
#include "2d/NodeGrid.h"
#include "2d/ParticleSystemQuad.h"
#include "2d/Plist.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "GoldenHarness.h"
#include "base/Log.h"
#include "renderer/Texture2D.h"

using namespace engine;
using namespace gfxtest;

namespace {
// The upward fire whose emission has no end of its own. Its layout matters to
// DamagedParticleFilesFailTheLoad, which cuts this text after 200 characters: the cut falls just
// inside the key of the angle entry, after maxParticles, duration and emitterType are complete, so
// that case has a usable particle count and can only fail on the broken XML.
const char* kFire = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>maxParticles</key><integer>60</integer>
 <key>duration</key><real>-1</real>
 <key>emitterType</key><integer>0</integer>
 <key>angle</key><real>90</real><key>angleVariance</key><real>20</real>
 <key>speed</key><real>60</real><key>speedVariance</key><real>10</real>
 <key>gravityx</key><real>0</real><key>gravityy</key><real>-20</real>
 <key>particleLifespan</key><real>1.0</real><key>particleLifespanVariance</key><real>0.2</real>
 <key>startParticleSize</key><real>12</real><key>finishParticleSize</key><real>4</real>
 <key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0.6</real><key>startColorBlue</key><real>0.1</real>
 <key>startColorAlpha</key><real>1</real>
 <key>finishColorRed</key><real>1</real><key>finishColorGreen</key><real>0</real><key>finishColorBlue</key><real>0</real>
 <key>finishColorAlpha</key><real>0.2</real>
 <key>sourcePositionVariancex</key><real>6</real>
 <key>blendFuncSource</key><integer>1</integer><key>blendFuncDestination</key><integer>771</integer>
</dict></plist>)";

// Leaves out duration, the blend factors and most finish colours, so this emitter also runs on the
// loader's values for absent keys. An angle of 0 with a variance of 180 covers the full circle.
const char* kRing = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>maxParticles</key><integer>40</integer><key>emitterType</key><integer>1</integer>
 <key>maxRadius</key><real>30</real><key>minRadius</key><real>5</real><key>rotatePerSecond</key><real>180</real>
 <key>angle</key><real>0</real><key>angleVariance</key><real>180</real>
 <key>particleLifespan</key><real>2</real><key>startParticleSize</key><real>6</real>
 <key>startColorRed</key><real>0.2</real><key>startColorGreen</key><real>0.8</real><key>startColorBlue</key><real>1</real>
 <key>startColorAlpha</key><real>1</real><key>finishColorAlpha</key><real>1</real>
</dict></plist>)";
}  // namespace

TEST(Golden, ParticlesGravityAndRadiusModes) {
    Scene* s = scene();
    ParticleSystemQuad* fire = ParticleSystemQuad::create(writeFile("p_fire.plist", kFire));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->getTotalParticles(), 60);
    EXPECT_EQ(fire->getTexture()->getTextureKind(), 5);
    // The seed is set before the first update, because the golden image can only match if each run
    // draws the same random values.
    fire->setRandomSeed(7);
    fire->setPosition(45, 20);
    fire->setPositionType(ParticleSystemQuad::PositionType::GROUPED);
    s->addChild(fire);
    ParticleSystemQuad* ring = ParticleSystemQuad::create(writeFile("p_ring.plist", kRing));
    ASSERT_NE(ring, nullptr);
    ring->setRandomSeed(3);
    ring->setPosition(115, 60);
    s->addChild(ring);
    // Both systems are stepped by hand in fixed slices, so the picture doesn't depend on real
    // time. Sixty steps of 1/60 s make one second.
    for (int i = 0; i < 60; ++i) {
        fire->update(1 / 60.f);
        ring->update(1 / 60.f);
    }
    // Fire particles live 0.8 to 1.2 s, so after one second a few of the first may be gone while
    // the emitter is still refilling. The test therefore accepts a range, with the file's maximum
    // of 60 as its upper end.
    EXPECT_GT(fire->getParticleCount(), 40);
    EXPECT_LE(fire->getParticleCount(), 60);
    EXPECT_TRUE(matchesGolden("particles", render(s), 8, 0.01));
    // A finite emitter stops and empties.
    fire->setDuration(0.1f);
    // The restart makes the new duration count from zero.
    fire->resetSystem();
    // 120 steps of 1/30 s are 4 s, well beyond the 0.1 s of emission plus the longest life of 1.2
    // s, so the last particle must have died.
    for (int i = 0; i < 120; ++i) fire->update(1 / 30.f);
    EXPECT_FALSE(fire->isActive());
    EXPECT_EQ(fire->getParticleCount(), 0);
}

TEST(Golden, DamagedParticleFilesFailTheLoad) {
    // The name labels a failed check and also becomes part of the file name, so it must be unique
    // and valid in a path.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not xml", "maxParticles=5"},
        {"truncated", std::string(kFire).substr(0, 200)},
        {"no maxParticles", "<plist><dict><key>angle</key><real>1</real></dict></plist>"},
        {"zero particles", "<plist><dict><key>maxParticles</key><integer>0</integer></dict></plist>"},
        {"huge", "<plist><dict><key>maxParticles</key><integer>99999999</integer></dict></plist>"},
        {"bad mode",
         "<plist><dict><key>maxParticles</key><integer>5</integer><key>emitterType</key><integer>7</integer></dict></"
         "plist>"},
        {"mode out of int range",
         "<plist><dict><key>maxParticles</key><integer>5</integer><key>emitterType</key><real>1e10</real></dict></"
         "plist>"},
        {"bad image data",
         "<plist><dict><key>maxParticles</key><integer>5</integer><key>textureImageData</key><string>!!!</string></"
         "dict></plist>"},
        {"array root", "<plist><array><integer>1</integer></array></plist>"},
    };
    for (auto& c : cases) {
        // A new capture for each case keeps the message of an earlier file from satisfying this
        // one's check.
        LogCapture logs;
        EXPECT_EQ(ParticleSystemQuad::create(writeFile(std::string("p_bad_") + c.name + ".plist", c.text)), nullptr)
            << c.name;
        EXPECT_TRUE(logs.contains("ParticleSystemQuad: cannot load")) << c.name;
    }
    LogCapture logs;
    EXPECT_EQ(ParticleSystemQuad::create(dataDir() + "/p_missing.plist"), nullptr);

    // Blend factors outside int range fall back to the defaults, as absent ones do.
    const char* huge =
        "<plist><dict><key>maxParticles</key><integer>5</integer><key>blendFuncSource</key><real>1e10</real>"
        "<key>blendFuncDestination</key><real>-1e12</real></dict></plist>";
    PlistValue d;
    // Parsing has to succeed here: the text is well formed, and only the blend numbers are out of
    // range. fromDictionary is called directly so that the resulting config can be inspected
    // without creating a particle system.
    ASSERT_TRUE(Plist::parse(reinterpret_cast<const unsigned char*>(huge), std::strlen(huge), d));
    ParticleConfig c;
    ASSERT_TRUE(ParticleConfig::fromDictionary(d, "", c));
    EXPECT_EQ(c.blend.src, (GLenum)GL_ONE);
    EXPECT_EQ(c.blend.dst, (GLenum)GL_ONE_MINUS_SRC_ALPHA);
}

TEST(Golden, MotionStreakFollowsAndFades) {
    Scene* s = scene();
    // 8 x 8 pixels of 4 bytes, all 255, give an opaque white texture, so the streak's colour comes
    // from the Color3B passed to create.
    std::vector<unsigned char> px(8 * 8 * 4, 255);
    MotionStreak* m = MotionStreak::create(1.0f, 2, 10, Color3B(80, 255, 120), writePNG("m_white.png", 8, 8, px));
    ASSERT_NE(m, nullptr);
    s->addChild(m);
    // 41 positions trace one full sine wave from x = 15 to x = 145; at i = 10, t is 0.25 and the
    // streak is near (47.5, 95). The loop covers about 0.68 s, less than the 1 s fade, so most
    // points must still exist afterwards.
    for (int i = 0; i <= 40; ++i) {
        float t = i / 40.f;
        m->setPosition(15 + t * 130, 60 + std::sin(t * 6.2832f) * 35);
        m->update(1 / 60.f);
    }
    EXPECT_GT(m->getPointCount(), 30u);
    auto px1 = render(s);
    EXPECT_TRUE(matchesGolden("motion_streak", px1));
    // The node no longer moves during these 70 steps, about 1.17 s, so no new path is laid down
    // while the old one expires.
    for (int i = 0; i < 70; ++i) m->update(1 / 60.f);  // older than the fade time: gone
    EXPECT_LT(m->getPointCount(), 2u);
}

TEST(Golden, GridWavesShakyAndPageTurn) {
    std::string img =
        checkerPNG("grid_checker.png", 160, 120, 20, Color4B(240, 240, 240, 255), Color4B(40, 90, 200, 255));
    // The factory puts off building the action until its scene is ready, and its declared return
    // type lets different action classes share one table. The last field is the moment of the
    // one-second action to picture.
    struct Case {
        const char* golden;
        std::function<ActionInterval*()> make;
        float at;
    } cases[] = {
        {"grid_waves", [] { return Waves3D::create(1, Size(16, 12), 2, 20); }, 0.3f},
        {"grid_shaky",
         [] {
             Shaky3D* a = Shaky3D::create(1, Size(8, 6), 4, false);
             a->setRandomSeed(5);
             return a;
         },
         0.5f},
        {"grid_page_turn", [] { return PageTurn3D::create(1, Size(24, 16)); }, 0.45f},
    };
    for (auto& c : cases) {
        Scene* s = scene();
        NodeGrid* g = NodeGrid::create();
        Sprite* sp = Sprite::create(img);
        // With the anchor in the corner and no position set, the image starts at the origin.
        sp->setAnchorPoint(Vec2(0, 0));
        g->addChild(sp);
        s->addChild(g);
        ActionInterval* a = c.make();
        a->startWithTarget(g);
        // The zero step comes first so that the next one carries the action to c.at, for example
        // 0.3 s into the waves.
        a->step(0);
        a->step(c.at);
        ASSERT_NE(g->getGrid(), nullptr) << c.golden;
        EXPECT_TRUE(g->getGrid()->isActive());
        EXPECT_TRUE(matchesGolden(c.golden, render(s), 8, 0.01)) << c.golden;
    }
    // A grid at rest draws the content unchanged.
    Scene* s = scene();
    NodeGrid* g = NodeGrid::create();
    Sprite* sp = Sprite::create(img);
    sp->setAnchorPoint(Vec2(0, 0));
    g->addChild(sp);
    s->addChild(g);
    // The reference frame is taken before an action gives the node a grid.
    auto plain = render(s);
    // The last argument, 20 in the waves case above, is 0 here: the content passes through the
    // grid but isn't displaced.
    Waves3D* w = Waves3D::create(1, Size(4, 4), 1, 0);
    w->startWithTarget(g);
    w->step(0);
    auto flat = render(s);
    int diff = 0;
    // Keeps the largest difference of any single byte in the two frames, so one stray channel is
    // enough to exceed the limit.
    for (size_t i = 0; i < plain.size(); ++i) diff = std::max(diff, std::abs((int)plain[i] - (int)flat[i]));
    EXPECT_LE(diff, 40);  // only resampling at cell edges
    // The checker squares are 20 pixels wide, so (10, 10) is in the middle of one, away from
    // colour edges, and must match exactly.
    EXPECT_EQ(pixelAt(flat, 10, 10), pixelAt(plain, 10, 10));
}
