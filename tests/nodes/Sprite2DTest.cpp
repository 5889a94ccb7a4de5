// Sprite2D: play by time and by engine frames, loops, back-and-forth, key-frame and end
// callbacks, removal at the end; the configuration format and its damaged forms; the cache's
// background load; sheets, GIF files; a golden image of a key frame with its offset.
//
// [SECTION] fixture: sheets and configurations
// [SECTION] playing
// [SECTION] configurations and loading
// [SECTION] images and lifetimes
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/SpriteFrameCache.h"
#include "GifFixture.h"
#include "NodesFixture.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "nodes/Sprite2D.h"
#include "nodes/Sprite2DCache.h"
#include "renderer/Texture2D.h"

using namespace engine;
using namespace gfxtest;
using namespace nodestest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: sheets and configurations

namespace {
// A 40 x 8 sheet: frames a0..a3 (8 x 8, each its own colour) and a trimmed frame "t.png" whose
// 4 x 4 image sits at (1, 2) of an 8 x 8 box.
std::string animSheet(const std::string& name) {
    // Columns 0 to 31 are four solid 8 x 8 cells. The fifth cell is opaque white in its first 4 x
    // 4 pixels and transparent elsewhere, matching the rectangle {{32,0},{4,4}} given to t.png
    // below.
    auto px = image(40, 8, [](int x, int y) {
        int i = x / 8;
        if (i == 4) return (x % 8) < 4 && y < 4 ? Color4B(255, 255, 255, 255) : Color4B(0, 0, 0, 0);
        return sliceColour(i * 2);
    });
    writePNG(name + ".png", 40, 8, px);
    std::string frames;
    for (int i = 0; i < 4; ++i)
        frames += "<key>a" + std::to_string(i) + ".png</key><dict><key>frame</key><string>{{" + std::to_string(i * 8) +
                  ",0},{8,8}}</string></dict>";
    frames +=
        "<key>t.png</key><dict><key>frame</key><string>{{32,0},{4,4}}</string><key>offset</key><string>{0,0}</string>"
        "<key>sourceColorRect</key><string>{{1,2},{4,4}}</string><key>sourceSize</key><string>{8,8}</string></dict>";
    // The texture is named without a directory, so it is looked for beside the plist, where
    // writePNG() above has put it under the same base name.
    return writeFile(name + ".plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" +
                                          frames +
                                          "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                                          "<key>textureFileName</key><string>" +
                                          name + ".png</string></dict></dict></plist>");
}

// Writes the sheet and the configuration under one name. The text starts with a UTF-8 byte order
// mark, so the configurations built here also show that the parser accepts one. With withPlist
// false no sheet is written and the Plist element is left out, and the caller has to provide a
// sheet if one is needed.
std::string config(const std::string& name, const std::string& body, bool withPlist = true) {
    std::string plist = withPlist ? animSheet(name) : "";
    return writeFile(name + ".xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Animations>" +
                                        (withPlist ? "<Plist path=\"" + plist + "\"/>" : std::string()) + body +
                                        "</Animations>");
}

// At 10 fps a frame lasts 0.1 seconds, which is the step the playing tests pass to update().
const char* kFourFrames =
    "<Anim name=\"walk\" fps=\"10\"><F id=\"a0.png\"/><F id=\"a1.png\"/><F id=\"a2.png\"/><F id=\"a3.png\"/></Anim>";

// Which sheet frame a Sprite2D shows (0..3 from the texture rectangle's x).
int shown(Sprite2D* s) { return (int)(s->getTextureRect().origin.x / 8); }

// Logs the text of a key frame's tag, a number as digits, or "end" when the call carries neither.
// The log is held by reference and must outlive the callback. The result is the answer given to
// the sprite, which decides on removal when an animation ends.
std::shared_ptr<FunctionCallback> recorder(std::vector<std::string>& log, bool result = true) {
    return std::make_shared<FunctionCallback>([&log, result](const NodeCallback::Args& a) {
        log.push_back(a.kind == NodeCallback::Args::Text  ? a.text
                      : a.kind == NodeCallback::Args::Int ? std::to_string(a.value)
                                                          : "end");
        return result;
    });
}

struct Sprite2DTest : ::testing::Test {
    void SetUp() override {
        view();
        // The cache is shared by the whole program and finds configurations by path, so what an
        // earlier test loaded must go before this one starts.
        Sprite2DCache::purgeSprite2DCache();
    }
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] playing

TEST_F(Sprite2DTest, TimeBasedPlayShowsOneFramePerIntervalAndLoops) {
    Sprite2D* s = Sprite2D::createWithAnimConfig(config("time", kFourFrames));
    ASSERT_NE(s, nullptr);
    std::vector<std::string> ends;
    // Two passes show 2 * 4 = 8 frames: the first at once and seven more by updates. The eighth
    // update finds the end, calls back and leaves frame 3 showing, and the ninth changes nothing.
    ASSERT_TRUE(s->playAnimation("walk", 2, -1, recorder(ends)));
    std::vector<int> seen{shown(s)};
    for (int i = 0; i < 9; ++i) {
        s->update(0.1f);
        seen.push_back(shown(s));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(ends, std::vector<std::string>{"end"});  // once, after the second pass
    EXPECT_FALSE(s->isPlaying());
    // A long update still shows at most one frame.
    s->playAnimation("walk", 0, 0, nullptr);
    // One second is ten intervals at 10 fps, yet the index moves from 0 to 1 and the remaining
    // time is not caught up.
    s->update(1.0f);
    EXPECT_EQ(s->getCurFrameIndex(), 1);
    EXPECT_EQ(s->getCurAnimFrameAmount(), 4);
    // Unknown names answer false and a later configuration may still add them.
    EXPECT_FALSE(s->setCurAnimation("run"));
    // Adds to the animations the sprite already has, so the name refused a moment ago is now
    // accepted.
    EXPECT_TRUE(s->addFramesWithAnimConfig(config("later", "<Anim name=\"run\"><F id=\"a3.png\"/></Anim>")));
    EXPECT_TRUE(s->setCurAnimation("run"));
}

TEST_F(Sprite2DTest, FrameBasedPlayAdvancesEveryNEngineFrames) {
    Sprite2D* s = Sprite2D::createWithAnimConfig(config("frames", kFourFrames));
    s->setIsFrameBasePlay(true);
    s->setAnimBaseFPS(60);
    ASSERT_TRUE(s->playAnimation("walk", 0, -1, nullptr));  // 10 fps: every 6th engine frame
    std::vector<int> at;
    for (int i = 1; i <= 18; ++i) {
        // A time step of 0 shows that in this mode the calls are counted and the time passed in
        // plays no part.
        s->update(0.0f);
        // Samples just before and on each change: after updates 5 and 6 the frames are 0 and 1,
        // after 11 and 12 they are 1 and 2, and after 17 and 18 they are 2 and 3. A change one
        // update early or late would show.
        if (i % 6 == 5 || i % 6 == 0) at.push_back(shown(s));
    }
    EXPECT_EQ(at, (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

TEST_F(Sprite2DTest, BackAndForthShowsTheEndsTwice) {
    Sprite2D* s = Sprite2D::createWithAnimConfig(config("pingpong", kFourFrames));
    ASSERT_TRUE(s->setCurAnimation("walk"));
    // This call takes no animation name, so the current one has to be set first. The 10 is the
    // frame rate, which makes each 0.1 second update one step.
    ASSERT_TRUE(s->startAnimation(-1, -1, 0, -1, nullptr, 10, true, false));
    std::vector<int> seen{shown(s)};
    for (int i = 0; i < 9; ++i) {
        s->update(0.1f);
        seen.push_back(s->getCurFrameIndex());
    }
    // Each direction is a pass of four frames, and the turn does not skip the shared one: 0 1 2 3,
    // then 3 2 1 0, then 0 again.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1}));
}

TEST_F(Sprite2DTest, KeyFramesRepeatsAndSingleFrames) {
    Sprite2D* s = Sprite2D::createWithAnimConfig(config(
        "keys",
        "<Anim name=\"hit\" fps=\"5\"><F id=\"a0.png\"/><F id=\"a1.png\" repeat=\"2\" iskey=\"1\" tag=\"strike\"/>"
        "<F id=\"a2.png\" repeat=\"3\"/></Anim>"
        "<Anim name=\"one\"><F id=\"a3.png\" iskey=\"1\" tag=\"tick\"/></Anim>"));
    std::vector<std::string> keys, ends;
    s->setKeyFrameCallback(recorder(keys));
    ASSERT_TRUE(s->playAnimation("hit", 1, -1, recorder(ends)));
    // Repeats count as frames of their own: 1 + 2 + 3 = 6.
    EXPECT_EQ(s->getCurAnimFrameAmount(), 6);
    // At 5 fps a step takes 0.2 seconds. Five updates show the frames after the first, and the
    // sixth reaches the end of the single pass.
    for (int i = 0; i < 6; ++i) s->update(0.2f);
    EXPECT_EQ(keys, (std::vector<std::string>{"strike", "strike"}));  // shown twice in a row
    EXPECT_EQ(ends.size(), 1u);

    keys.clear();
    ends.clear();
    // One frame: start = end, step 0: the frame stays, every step is a key frame, never an end.
    ASSERT_TRUE(s->playAnimationAndDelItself("one", 1, -1, recorder(ends)));
    // The animation names no rate and gets the default of 8 fps, so 0.125 seconds is one step. The
    // start reports the key frame once and the five updates once each, which makes six. As the end
    // is not reached, the sprite is not removed either.
    for (int i = 0; i < 5; ++i) s->update(0.125f);
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(Sprite2DTest, RemoveAtEndFollowsTheEndCallbacksAnswer) {
    std::string cfg = config("remove", kFourFrames);
    Scene* sc = scene();
    struct {
        const char* what;
        // -1 means no callback at all, 0 one that answers false and 1 one that answers true. False
        // is the one answer that keeps the sprite in its parent.
        int callback;
        bool staysInParent;
    } cases[] = {
        {"no end callback", -1, false}, {"callback answers true", 1, false}, {"callback answers false", 0, true}};
    for (auto& c : cases) {
        Sprite2D* s = Sprite2D::createWithAnimConfig(cfg);
        sc->addChild(s);
        std::vector<std::string> ends;
        NodeCallbackPtr cb = c.callback < 0 ? nullptr : recorder(ends, c.callback == 1);
        ASSERT_TRUE(s->playAnimationAndDelItself("walk", 1, -1, cb));
        // Three updates show frames 1 to 3 and the fourth ends the pass, which is where the
        // removal is decided.
        for (int i = 0; i < 4; ++i) s->update(0.1f);
        EXPECT_EQ(s->getParent() == sc, c.staysInParent) << c.what;
        EXPECT_FALSE(s->isPlaying()) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] configurations and loading

TEST_F(Sprite2DTest, ConfigurationRulesAndDamagedFiles) {
    Sprite2D* s = Sprite2D::create();
    LogCapture logs;
    // Names, defaults, duplicates, frames naming nothing in the sheet, empty animations.
    ASSERT_TRUE(s->initWithAnimConfig(config("rules",
                                             "<Anim fps=\"3\"><F id=\"a0.png\"/></Anim>"
                                             "<Anim name=\"x\" fps=\"\" flipX=\"1\" rotation=\"30\"><F id=\"a0.png\" "
                                             "offset=\"(2.5,-3)\"/><F id=\"missing.png\"/><F/></Anim>"
                                             "<Anim name=\"x\" fps=\"2\"><F id=\"a1.png\"/></Anim>"
                                             "<Anim name=\"empty\"></Anim>"
                                             "<Anim name=\"zero\" fps=\"0\"><F id=\"a1.png\" repeat=\"-4\"/></Anim>")));
    EXPECT_TRUE(logs.contains("Sprite2D xml->4"));
    EXPECT_TRUE(logs.contains("missing.png"));
    EXPECT_TRUE(logs.contains("Sprite2D xml->6 empty"));
    // The element without a name comes first in the file but does not count as an animation.
    EXPECT_EQ(s->getFirstAnimationName(), "x");
    // An animation without frames is logged, yet its name stays known.
    EXPECT_TRUE(s->findAnimation("empty"));
    ASSERT_TRUE(s->setCurAnimation("x"));
    // Of the three frames, one names an image missing from the sheet and one has no id. Both are
    // dropped and the rest of the animation still plays.
    EXPECT_EQ(s->getCurAnimFrameAmount(), 1);
    EXPECT_TRUE(s->isFlippedX());
    EXPECT_EQ(s->getRotation(), 30.0f);
    EXPECT_EQ(s->getFrameOffset(), Vec2(2.5f, -3));
    const tagSprite2DConfig* cfg = Sprite2DCache::getInstance()->findSprite2DConfig(dataDir() + "/rules.xml");
    ASSERT_NE(cfg, nullptr);
    // The empty rate falls back to 8. It also shows that the first of the two animations called x
    // is kept, as the second asks for 2.
    EXPECT_EQ(cfg->animations.at("x").fps, 8);
    EXPECT_EQ(cfg->animations.at("zero").fps, 8);
    // A repeat count below 1 is raised to 1, so the frame is still shown.
    EXPECT_EQ(cfg->animations.at("zero").frames[0].repeat, 1);

    // Offsets read as "(%f,%f)" reads them: what was read stays, the rest is 0.
    struct {
        // In "(12," the second number is missing and y stays 0. In "(,5)" the first number already
        // fails, so the 5 is not reached, and "12,3" fails at the opening bracket.
        const char* text;
        float x, y;
    } offsets[] = {{"(12)", 12, 0}, {"(12,", 12, 0}, {"(1.5,-2)", 1.5f, -2},
                   {"12,3", 0, 0},  {"(,5)", 0, 0},  {"", 0, 0}};
    std::string frames;
    // The texts become frames of one animation in table order, so record i belongs to text i. They
    // share an image that exists, since a frame without one would be dropped and shift the rest.
    for (auto& o : offsets) frames += std::string("<F id=\"a0.png\" offset=\"") + o.text + "\"/>";
    ASSERT_TRUE(Sprite2D::create()->initWithAnimConfig(config("offsets", "<Anim name=\"o\">" + frames + "</Anim>")));
    const tagSprite2DConfig* oc = Sprite2DCache::getInstance()->findSprite2DConfig(dataDir() + "/offsets.xml");
    ASSERT_NE(oc, nullptr);
    const auto& recs = oc->animations.at("o").frames;
    // An ASSERT, because the loop below uses the record index on the table too.
    ASSERT_EQ(recs.size(), std::size(offsets));
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].offsetX, offsets[i].x) << offsets[i].text;
        EXPECT_EQ(recs[i].offsetY, offsets[i].y) << offsets[i].text;
    }

    // The sheet named after the configuration when the Plist element is missing.
    animSheet("fallback");
    // The configuration has no Plist element, and fallback.plist was written just above, so
    // loading works only by way of the shared name.
    EXPECT_TRUE(Sprite2D::create()->initWithAnimConfig(config("fallback", kFourFrames, false)));

    struct {
        const char* what;
        // A std::string and not a char pointer, because the binary row starts with a zero byte.
        // Its length of 4 is passed explicitly; as a C string it would be empty and repeat the row
        // before it.
        std::string text;
        const char* message;
    } bad[] = {
        {"not XML", "<Animations><Anim name='a'>", "is not well-formed XML"},
        {"no root", "<Other/>", "hasnot (Animations)"},
        {"no sheet", "<Animations><Plist path='nowhere.plist'/></Animations>", "ERROR: Sprite2DCache plist not exist"},
        {"empty file", "", "is load error"},
        {"binary", std::string("\0\x01\x02<", 4), "is not well-formed XML"},
    };
    for (auto& b : bad) {
        // A new capture for each row, so that a message from an earlier row cannot satisfy this
        // one.
        LogCapture l;
        // The row's index in the table goes into the file name, which gives each row a path of its
        // own.
        std::string p = writeFile(std::string("bad_") + std::to_string(&b - bad) + ".xml", b.text);
        EXPECT_EQ(Sprite2D::createWithAnimConfig(p), nullptr) << b.what;
        EXPECT_TRUE(l.contains(b.message)) << b.what << ": " << l.text();
        EXPECT_TRUE(l.contains("Sprite2D xml->0")) << b.what;
    }
    EXPECT_EQ(Sprite2D::createWithAnimConfig(dataDir() + "/absent.xml"), nullptr);
}

TEST_F(Sprite2DTest, BackgroundLoadCallsBackOnceOnTheMainThread) {
    std::string cfg = config("async", kFourFrames);
    Sprite2DCache* cache = Sprite2DCache::getInstance();
    std::vector<std::string> calls;
    std::thread::id mainThread = std::this_thread::get_id(), calledOn;
    auto cb = std::make_shared<FunctionCallback>([&](const NodeCallback::Args& a) {
        calls.push_back(std::to_string(a.value));
        calledOn = std::this_thread::get_id();
    });
    // The 42 is the caller's own number and comes back as the callback's value, which tells the
    // calls in this test apart.
    cache->addSprite2DConfigAsync(cfg, cb, 42);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(cache->pendingCount(), 1u);
    Scheduler* sch = Director::getInstance()->getScheduler();
    // The sleep gives the loading thread time and the scheduler update delivers the result on this
    // thread. The loop stops at the first call, or after 200 rounds, about one second, so a lost
    // callback fails the test and does not hang it.
    for (int i = 0; i < 200 && calls.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sch->update(0.016f);
    }
    // Further updates after the first call, which would bring out a second one.
    for (int i = 0; i < 5; ++i) sch->update(0.016f);
    EXPECT_EQ(calls, std::vector<std::string>{"42"});
    EXPECT_EQ(calledOn, mainThread);
    EXPECT_EQ(cache->pendingCount(), 0u);
    // Cached now: called at once. A configuration that cannot be read: called at once too.
    cache->addSprite2DConfigAsync(cfg, cb, 7);
    LogCapture logs;
    cache->addSprite2DConfigAsync(dataDir() + "/nothing.xml", cb, 9);
    // A failed load calls back as well, so a caller waiting for number 9 is not left waiting.
    EXPECT_EQ(calls, (std::vector<std::string>{"42", "7", "9"}));
    EXPECT_TRUE(logs.contains("ERROR: Sprite2DCache load failed 2"));

    // The target gone, or the cache purged, before the load ends: nothing is called.
    std::string cfg2 = config("async2", kFourFrames);
    // Stands for a callback whose target no longer exists: alive() answers false, and being called
    // all the same fails the test.
    struct Gone : NodeCallback {
        bool alive() const override { return false; }
        bool call(const Args&, bool*) override {
            ADD_FAILURE() << "called a gone target";
            return false;
        }
    };
    cache->addSprite2DConfigAsync(cfg2, std::make_shared<Gone>(), 1);
    std::string cfg3 = config("async3", kFourFrames);
    cache->addSprite2DConfigAsync(cfg3, cb, 3);
    // Purged while the loads are still under way, so cb, whose target is alive, must not hear of
    // number 3 either.
    Sprite2DCache::purgeSprite2DCache();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sch->update(0.016f);
    }
    // Still the three calls from above: 42, 7 and 9.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(Sprite2DTest, SheetsAndGifFiles) {
    Sprite2D* s = Sprite2D::create();
    animSheet("sheet");
    // Makes one animation out of the whole sheet, under the name given as the second argument.
    ASSERT_TRUE(s->initWithPlistFile(dataDir() + "/sheet.plist", "all"));
    ASSERT_TRUE(s->setCurAnimation("all"));
    EXPECT_EQ(s->getCurAnimFrameAmount(), 5);  // a0 a1 a2 a3 t, by name
    EXPECT_FALSE(s->initWithPlistFile(dataDir() + "/none.plist", "x"));

    using namespace giftest;
    Gif g;
    g.w = g.h = 4;
    g.global = basicPalette();
    Img a = solid(0, 0, 4, 4, 1, 1);
    // GIF delays count hundredths of a second, so 5 is 0.05 seconds, the step passed to update()
    // below.
    a.delay = 5;  // 20 frames a second
    g.images.push_back(a);
    // The second image covers just the 2 x 2 corner at (0, 0), which is why the pixel checked
    // after the update is (0, 0), while the first frame is checked at (3, 3).
    g.images.push_back(solid(0, 0, 2, 2, 2, 1));
    std::ofstream(dataDir() + "/anim.gif", std::ios::binary) << encode(g);
    ASSERT_TRUE(s->initWithGif(dataDir() + "/anim.gif", "gif"));
    ASSERT_TRUE(s->playAnimation("gif", 0, -1, nullptr));
    EXPECT_EQ(s->getCurAnimFrameAmount(), 2);
    EXPECT_EQ(s->getTexture()->getTextureKind(), 12);
    EXPECT_EQ(s->getTexture()->getPixel(3, 3).r, 255);
    s->update(0.05f);
    EXPECT_EQ(s->getCurFrameIndex(), 1);
    EXPECT_EQ(s->getTexture()->getPixel(0, 0).g, 255);
    // Keeps the first 30 bytes, so the file opens like a GIF but breaks off early. The failed load
    // must not leave an animation behind under its name.
    std::ofstream(dataDir() + "/broken.gif", std::ios::binary) << encode(g).substr(0, 30);
    EXPECT_FALSE(s->initWithGif(dataDir() + "/broken.gif", "broken"));
    EXPECT_FALSE(s->findAnimation("broken"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] images and lifetimes

TEST_F(Sprite2DTest, GoldenKeyFrameWithOffsetAndTrimmedFrame) {
    Scene* sc = scene();
    sc->addChild(LayerColor::create(Color4B(30, 30, 30, 255), kViewW, kViewH));
    std::string cfg = config("golden",
                             "<Anim name=\"a\" fps=\"4\"><F id=\"a0.png\"/><F id=\"a2.png\" iskey=\"1\" tag=\"k\" "
                             "offset=\"(12,-6)\"/></Anim>"
                             "<Anim name=\"trim\"><F id=\"t.png\"/></Anim>");
    Sprite2D* s = Sprite2D::createWithAnimConfig(cfg);
    std::vector<std::string> keys;
    s->setKeyFrameCallback(recorder(keys));
    s->setScale(4);
    s->setPosition(50, 60);
    s->playAnimation("a", 0, -1, nullptr);
    s->update(0.25f);  // the key frame, shifted by its offset
    EXPECT_EQ(keys, std::vector<std::string>{"k"});
    sc->addChild(s);
    // The trimmed 4 x 4 image at (1, 2) from the top-left of its 8 x 8 box.
    Sprite2D* t = Sprite2D::createWithAnimConfig(cfg);
    t->setCurAnimation("trim");
    t->setScale(6);
    // At scale 6 the 8 x 8 box is 48 points wide and centred on (120, 60), so it starts at (120 -
    // 24, 60 - 24) = (96, 36), where the coloured layer is put. The white image should then show 6
    // points in from its left edge and 12 down from its top.
    t->setPosition(120, 60);
    sc->addChild(t, 2);
    LayerColor* box = LayerColor::create(Color4B(90, 0, 90, 255), 48, 48);  // the untrimmed box
    box->setPosition(96, 36);
    sc->addChild(box, 1);
    // The size is that of the untrimmed box, not of the 4 x 4 image.
    EXPECT_EQ(t->getContentSize(), Size(8, 8));
    EXPECT_TRUE(matchesGolden("nodes_sprite2d", render(sc)));
}

TEST_F(Sprite2DTest, NodeGoneBeforeItsTexturesArrive) {
    std::string cfg = config("gone", kFourFrames);
    Scheduler* sch = Director::getInstance()->getScheduler();
    {
        Sprite2D* s = Sprite2D::create();
        s->retain();
        ASSERT_TRUE(s->initWithAnimConfig(cfg, true));  // the sheet's texture loads in the background
        ASSERT_TRUE(s->playAnimation("walk", 0, -1, nullptr));
        // Gives back the reference taken above. The sprite is not deleted yet; that happens in the
        // main loop pass below, while its texture may still be loading.
        s->release();
    }
    Director::getInstance()->mainLoop();  // the node is deleted at the end of this pass
    // About 300 milliseconds of updates, in which the finished load is delivered although the
    // sprite that asked for it is gone.
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sch->update(0.016f);
    }
    // The frames got their texture all the same; a new node shows them.
    Sprite2D* again = Sprite2D::createWithAnimConfig(cfg);
    ASSERT_TRUE(again->setCurAnimation("walk"));
    ASSERT_NE(again->getTexture(), nullptr);
    EXPECT_EQ(again->getTexture()->getTextureKind(), 9);
}
