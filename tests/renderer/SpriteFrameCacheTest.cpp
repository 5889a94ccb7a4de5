// Sprite-sheet loading: plist formats, aliases, background loading with its completion, removal
// by file and of unused frames, and damaged sheets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "2d/Plist.h"
#include "2d/Sprite.h"
#include "2d/SpriteFrame.h"
#include "2d/SpriteFrameCache.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using namespace gfxtest;

namespace {
// Writes property-list sheets and their images to disk, loads them through the shared frame cache
// and looks the frames up by name. The sheet text refers to its image by bare file name, so the
// PNG has to be written before the sheet is loaded. The cache and the director are singletons: a
// test that adds frames removes them again, and the damaged-sheet test relies on an empty cache
// when it counts. Background loads finish only when the test itself runs the scheduler's queue.
// The last test checks the property-list parser without a cache.
std::string sheet(const std::string& name, int format, const std::string& frames, const std::string& texture) {
    return writeFile(name, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
                               "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
                               "</integer><key>textureFileName</key><string>" + texture +
                               "</string></dict></dict></plist>");
}

std::string sheetPNG() {
    return checkerPNG("sfc_sheet.png", 64, 32, 8, Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
}

// Going through view() first guarantees a GL context before a sheet's texture is made.
SpriteFrameCache* cache() {
    view();
    return SpriteFrameCache::getInstance();
}
}  // namespace

TEST(SpriteFrameCache, ReadsFormatsZeroToThree) {
    sheetPNG();
    // Format 0 spells out each number under its own key. The negative originalHeight is
    // deliberate: the check below expects -10 to be read as 10.
    std::string f0 =
        sheet("sfc0.plist", 0,
              "<key>a0</key><dict><key>x</key><integer>8</integer><key>y</key><integer>0</integer>"
              "<key>width</key><integer>16</integer><key>height</key><integer>8</integer>"
              "<key>offsetX</key><real>1</real><key>offsetY</key><real>-1</real>"
              "<key>originalWidth</key><integer>20</integer><key>originalHeight</key><integer>-10</integer></dict>",
              "sfc_sheet.png");
    std::string f1 = sheet("sfc1.plist", 1,
                           "<key>a1</key><dict><key>frame</key><string>{{0,8},{8,8}}</string>"
                           "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{8,8}</string></dict>",
                           "sfc_sheet.png");
    std::string f2 =
        sheet("sfc2.plist", 2,
              "<key>a2</key><dict><key>frame</key><string>{{16,0},{8,16}}</string><key>rotated</key><true/>"
              "<key>offset</key><string>{2,3}</string><key>sourceColorRect</key><string>{{4,5},{16,8}}</string>"
              "<key>sourceSize</key><string>{24,18}</string></dict>",
              "sfc_sheet.png");
    // Format 3 uses other key names for the same facts and can list aliases, further names under
    // which the frame is found.
    std::string f3 = sheet(
        "sfc3.plist", 3,
        "<key>a3</key><dict><key>aliases</key><array><string>alias3</string></array>"
        "<key>spriteOffset</key><string>{1,2}</string><key>spriteSize</key><string>{10,12}</string>"
        "<key>spriteSourceSize</key><string>{14,16}</string><key>textureRect</key><string>{{30,4},{10,12}}</string>"
        "<key>textureRotated</key><false/></dict>",
        "sfc_sheet.png");
    for (auto& p : {f0, f1, f2, f3}) ASSERT_TRUE(cache()->addSpriteFramesWithFile(p)) << p;
    SpriteFrame* a0 = cache()->getSpriteFrameByName("a0");
    ASSERT_NE(a0, nullptr);
    EXPECT_EQ(a0->getRect(), Rect(8, 0, 16, 8));
    EXPECT_EQ(a0->getOffset(), Vec2(1, -1));
    EXPECT_EQ(a0->getOriginalSize(), Size(20, 10));
    SpriteFrame* a2 = cache()->getSpriteFrameByName("a2");
    ASSERT_NE(a2, nullptr);
    EXPECT_TRUE(a2->isRotated());
    EXPECT_EQ(a2->getSourceColorRect(), Rect(4, 5, 16, 8));
    EXPECT_EQ(a2->getOriginalSize(), Size(24, 18));
    SpriteFrame* a3 = cache()->getSpriteFrameByName("alias3");
    ASSERT_NE(a3, nullptr);
    // An alias leads to the same object, not to a copy, so a change made through one name shows
    // under the other.
    EXPECT_EQ(a3, cache()->getSpriteFrameByName("a3"));
    EXPECT_EQ(a3->getRect(), Rect(30, 4, 10, 12));
    EXPECT_EQ(a3->getSourceColorRect(), Rect());  // the sheet gave none
    EXPECT_NE(cache()->getSpriteFrameByName("a1"), nullptr);
    // A sprite takes the frame's source rectangle along.
    Sprite* s = Sprite::createWithSpriteFrameName("a2");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getSourceColorRect(), Rect(4, 5, 16, 8));
    EXPECT_EQ(s->getContentSize(), Size(24, 18));
    EXPECT_TRUE(s->isFrameDisplayed(a2));
    // Empties the shared cache, so these names do not reach later tests.
    cache()->removeSpriteFrames();
}

TEST(SpriteFrameCache, RemovalByFileAndOfUnusedFrames) {
    sheetPNG();
    std::string p = sheet("sfc_rm.plist", 2,
                          "<key>keep</key><dict><key>frame</key><string>{{0,0},{8,8}}</string></dict>"
                          "<key>drop</key><dict><key>frame</key><string>{{8,0},{8,8}}</string></dict>",
                          "sfc_sheet.png");
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(p));
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded(p));
    SpriteFrame* keep = cache()->getSpriteFrameByName("keep");
    // This extra reference is what makes the frame count as used; "drop" has none besides the
    // cache's own.
    keep->retain();
    // While the pool still holds its reference, "drop" would look used too and survive the removal
    // below.
    Director::getInstance()->mainLoop();  // a pass: the new frames leave the autorelease pool
    cache()->removeUnusedSpriteFrames();
    EXPECT_EQ(cache()->getSpriteFrameByName("drop"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName("keep"), keep);
    // The director's clean-unused bit 0x1 does the same at the end of a pass.
    keep->release();
    // keep has just lost the test's reference, so only the cache holds it and this pass may free
    // it. From here on it is looked up by name and the old pointer is left alone.
    Director::getInstance()->addCleanUnusedBits(0x1);
    Director::getInstance()->mainLoop();
    EXPECT_EQ(cache()->getSpriteFrameByName("keep"), nullptr);
    // Removing the frames as unused must also make the cache forget that the file was loaded, or
    // this call would bring nothing back.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(p));  // the sheet loads again
    Director::getInstance()->mainLoop();
    // The pass just run did not clean again, so the bit set earlier counts for one pass only.
    EXPECT_NE(cache()->getSpriteFrameByName("drop"), nullptr);
    cache()->removeSpriteFramesFromFile(p);
    EXPECT_EQ(cache()->getSpriteFrameByName("keep"), nullptr);
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded(p));
}

TEST(SpriteFrameCache, BackgroundLoadHasFramesAtOnceAndTheTextureLater) {
    TextureCache::getInstance();
    std::string png = checkerPNG("sfc_async.png", 32, 32, 8, Color4B(0, 255, 0, 255), Color4B(0, 0, 0, 255));
    std::string p = sheet("sfc_async.plist", 2,
                          "<key>g</key><dict><key>frame</key><string>{{0,0},{8,8}}</string></dict>", "sfc_async.png");
    // Without this, a texture still cached under the same path could be used at once and nothing
    // would load in the background.
    TextureCache::getInstance()->removeAllTextures();
    bool done = false;
    // The lambda writes to a local by reference, so the test has to wait for it before returning.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(p, true, [&] { done = true; }));
    SpriteFrame* g = cache()->getSpriteFrameByName("g");
    ASSERT_NE(g, nullptr);
    // Holds even if the image is already decoded, because the completion waits in a queue that
    // this thread has not run yet.
    EXPECT_FALSE(done);
    // A deadline makes a lost completion fail the test after two seconds instead of hanging it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done && std::chrono::steady_clock::now() < end) {
        // The completion runs inside this call, on this thread, which is why done can be a plain
        // bool.
        Director::getInstance()->getScheduler()->runFunctionsToPerform();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(g->hasTexture());
    // Textures are keyed by path, so the frame must share the cached texture and not hold a second
    // one.
    EXPECT_EQ(g->getTexture(), TextureCache::getInstance()->getTextureForKey(png));
    // Loaded already: the completion still comes, on the main-thread queue.
    bool again = false;
    cache()->addSpriteFramesWithFileAsync(p, [&] { again = true; });
    // Calling back before the function returns would give callers two different orders of events,
    // depending on whether the sheet was already loaded.
    EXPECT_FALSE(again);
    Director::getInstance()->getScheduler()->runFunctionsToPerform();
    EXPECT_TRUE(again);
    cache()->removeSpriteFrames();
}

TEST(SpriteFrameCache, DamagedSheetsAddNothing) {
    sheetPNG();
    // The cases fail at different depths: some are not well-formed, others parse but lack a frames
    // dictionary or name an unknown format. The 5000 opening brackets must end in an ordinary
    // failure, not in endless nesting.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>frames</key><dict><key>a</key><dict><key>fra"},
        {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>"},
        {"frames not a dict", "<plist><dict><key>frames</key><string>x</string></dict></plist>"},
        {"bad format",
         "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key><integer>9</integer></dict></"
         "dict></plist>"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>"},
        {"binary", std::string("bplist00\x01\x02\x03", 11)},
        {"deep", std::string(5000, '<')},
    };
    for (auto& c : cases) {
        LogCapture logs;
        EXPECT_FALSE(cache()->addSpriteFramesWithFile(writeFile(std::string("sfc_bad_") + c.name + ".plist", c.text)))
            << c.name;
        // Which message appears depends on how far loading got, so one of the three is enough. The
        // log text is printed on failure to show what came instead.
        EXPECT_TRUE(logs.contains("SpriteFrameCache: cannot load") || logs.contains("has no frames") ||
                    logs.contains("unsupported format"))
            << c.name << ": " << logs.text();
        // Checks that a rejected sheet leaves no frame behind. The count covers the whole cache,
        // so it also needs earlier tests to have cleaned up.
        EXPECT_EQ(cache()->getSpriteFrameCount(), 0u) << c.name;
    }
    // A good sheet whose texture is missing fails too.
    LogCapture logs;
    // The sheet itself is well-formed, so this failure comes from the texture step.
    EXPECT_FALSE(cache()->addSpriteFramesWithFile(sheet(
        "sfc_notex.plist", 2, "<key>a</key><dict><key>frame</key><string>{{0,0},{1,1}}</string></dict>", "nope.png")));
    EXPECT_TRUE(logs.contains("cannot load texture"));
}

TEST(Plist, GeometryStringsAndValues) {
    EXPECT_EQ(Plist::rectFromString("{{1.5,-2},{30,40}}"), Rect(1.5f, -2, 30, 40));
    // A space after the comma is accepted.
    EXPECT_EQ(Plist::pointFromString("{3, 4}"), Vec2(3, 4));
    EXPECT_EQ(Plist::sizeFromString("{7,8}"), Size(7, 8));
    // One malformed part spoils the whole value: the result is an empty rectangle, not one with
    // the origin filled in.
    EXPECT_EQ(Plist::rectFromString("{{1,2},{3}}"), Rect());
    EXPECT_EQ(Plist::pointFromString("garbage"), Vec2());
    const char* xml =
        "<plist><dict><key>i</key><integer>12</integer><key>r</key><real>2.5</real>"
        "<key>t</key><true/><key>s</key><string>a&amp;b</string><key>a</key><array><integer>1</integer>"
        "<integer>2</integer></array></dict></plist>";
    PlistValue v;
    // Stops the test on failure, because find returns a pointer that is null for an absent key and
    // the lines below dereference it.
    ASSERT_TRUE(Plist::parse(reinterpret_cast<const unsigned char*>(xml), std::strlen(xml), v));
    EXPECT_EQ(v.find("i")->asInt(), 12);
    EXPECT_FLOAT_EQ(v.find("r")->asFloat(), 2.5f);
    EXPECT_TRUE(v.find("t")->asBool());
    // The entity in the source text must arrive decoded, as a single ampersand.
    EXPECT_EQ(v.find("s")->asString(), "a&b");
    EXPECT_EQ(v.find("a")->array.size(), 2u);
    EXPECT_EQ(v.find("missing"), nullptr);
}
