// Texture cache: keys, kinds, invalidation, the memory report, asynchronous loads with
// priorities, and the volatile-texture rebuild after a lost context.
//
// [SECTION] fixture
// [SECTION] synchronous loads and formats
// [SECTION] kinds, memory and keys
// [SECTION] asynchronous loads
// [SECTION] rebuilds, placeholders and GL errors
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <png.h>
#include <thread>

#include "2d/RenderTexture.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using namespace gfxtest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture

namespace {
// Writes small images to disk, loads them through the shared texture cache and checks texels,
// keys, callbacks and log lines. The accessor creates the view before handing out the cache,
// because uploads need a GL context. Asynchronous results arrive only when the main thread runs
// the scheduler's queued functions, which the tests do by hand. The cache, the default pixel
// format, the async settings and the placeholder handler are shared between tests, so a test that
// changes a setting puts it back and keys are removed after use.
TextureCache* cache() {
    view();
    return TextureCache::getInstance();
}

// Runs main-thread completions until pred holds or two seconds pass.
template <typename P>
bool pumpUntil(P pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        // Completions run inside this call on the calling thread; the short sleep afterwards gives
        // the loader time to queue more.
        Director::getInstance()->getScheduler()->runFunctionsToPerform();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asking once more counts a completion that arrived in the last pass, and a timeout returns
    // false instead of hanging.
    return pred();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] synchronous loads and formats

TEST(TextureCache, AddImageCachesByPathAndReadsTexels) {
    std::string p = checkerPNG("tc_checker.png", 8, 4, 2, Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    Texture2D* t = cache()->addImage(p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache()->addImage(p), t);
    EXPECT_EQ(cache()->getTextureForKey(p), t);
    EXPECT_EQ(t->getPixelsWide(), 8);
    EXPECT_EQ(t->getContentSize(), Size(8, 4));
    EXPECT_NE(t->getName(), 0u);
    EXPECT_EQ(t->getPixel(0, 0), Color4B(255, 0, 0, 255));
    // Cells are 2 texels wide: x 2, y 0 lies in cell (1, 0), the second colour, while (2, 2) lies
    // in cell (1, 1), the first again.
    EXPECT_EQ(t->getPixel(2, 0), Color4B(0, 0, 255, 255));
    EXPECT_EQ(t->getPixel(2, 2), Color4B(255, 0, 0, 255));
    // A coordinate outside the 8 texel width reads as transparent black.
    EXPECT_EQ(t->getPixel(99, 0), Color4B(0, 0, 0, 0));
    cache()->removeTextureForKey(p);
    EXPECT_EQ(cache()->getTextureForKey(p), nullptr);

    LogCapture logs;
    EXPECT_EQ(cache()->addImage(dataDir() + "/missing.png"), nullptr);
    EXPECT_TRUE(logs.contains("TextureCache: cannot load"));
}

TEST(TextureCache, JpegTexturesHaveNoAlpha) {
    std::vector<unsigned char> rgb(8 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    Image img;
    ASSERT_TRUE(img.initWithRawData(rgb.data(), rgb.size(), 8, 8, 24));
    std::string p = dataDir() + "/tc.jpg";
    ASSERT_TRUE(img.saveToFile(p));
    Texture2D* t = cache()->addImage(p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelFormat(), Texture2D::PixelFormat::RGB888);
    Color4B c = t->getPixel(3, 3);
    // JPEG is lossy, so colours are compared with a tolerance of 6; alpha must be exactly 255
    // because RGB888 stores none.
    EXPECT_NEAR(c.r, 200, 6);
    EXPECT_NEAR(c.g, 100, 6);
    EXPECT_EQ(c.a, 255);
    cache()->removeTextureForKey(p);
}

TEST(TextureCache, PixelFormatsConvertOnUpload) {
    std::string p = checkerPNG("tc_fmt.png", 4, 4, 2, Color4B(255, 255, 255, 255), Color4B(0, 0, 0, 255));
    struct Case {
        Texture2D::PixelFormat f;
        unsigned bpp;
    } cases[] = {{Texture2D::PixelFormat::RGBA8888, 32}, {Texture2D::PixelFormat::RGB565, 16},
                 {Texture2D::PixelFormat::RGBA4444, 16}, {Texture2D::PixelFormat::RGB5A1, 16},
                 {Texture2D::PixelFormat::A8, 8},        {Texture2D::PixelFormat::I8, 8},
                 {Texture2D::PixelFormat::AI88, 16},     {Texture2D::PixelFormat::RGB888, 24}};
    for (auto& c : cases) {
        Texture2D::PixelFormat old = Texture2D::getDefaultAlphaPixelFormat();
        Texture2D::setDefaultAlphaPixelFormat(c.f);
        // Without this removal the cache would return the texture of the previous case, still in
        // its old format.
        cache()->removeTextureForKey(p);
        Texture2D* t = cache()->addImage(p);
        // The default is global, so it is restored before the assertion below can leave the test.
        Texture2D::setDefaultAlphaPixelFormat(old);
        ASSERT_NE(t, nullptr) << Texture2D::pixelFormatName(c.f);
        EXPECT_EQ(t->getPixelFormat(), c.f);
        EXPECT_EQ(t->getBitsPerPixelForFormat(), c.bpp);
        // The image has 4 x 4 = 16 texels: RGB565 takes 16 * 16 / 8 = 32 bytes, and RGB888 takes
        // 16 * 24 / 8 = 48.
        EXPECT_EQ(t->getMemoryBytes(), 16u * c.bpp / 8);
        // A8 keeps no colour to compare; in the other formats the white first cell must keep full
        // red.
        if (c.f != Texture2D::PixelFormat::A8) {
            EXPECT_EQ(t->getPixel(0, 0).r, 255) << Texture2D::pixelFormatName(c.f);
        }
    }
    cache()->removeTextureForKey(p);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] kinds, memory and keys

TEST(TextureCache, UnusedTexturesGoByKindMask) {
    std::string a = checkerPNG("kind_a.png", 4, 4, 2, Color4B(1, 2, 3, 255), Color4B::WHITE);
    std::string b = checkerPNG("kind_b.png", 4, 4, 2, Color4B(4, 5, 6, 255), Color4B::WHITE);
    std::string c = checkerPNG("kind_c.png", 4, 4, 2, Color4B(7, 8, 9, 255), Color4B::WHITE);
    cache()->addImage(a)->setTextureKind(8);
    cache()->addImage(b)->setTextureKind(9);
    Texture2D* held = cache()->addImage(c);
    held->setTextureKind(8);
    // The extra reference marks the texture as used, which protects it from both cleaning passes
    // below although its kind matches.
    held->retain();
    // The mask has one bit per kind: 1 << 8 selects kind 8 and leaves kind 9 alone.
    cache()->removeUnusedTexturesOfKindMask(1u << 8);
    EXPECT_EQ(cache()->getTextureForKey(a), nullptr);
    EXPECT_NE(cache()->getTextureForKey(b), nullptr);
    EXPECT_EQ(cache()->getTextureForKey(c), held);  // still used
    // The director's clean-unused pass: 0x2000 removes every unused texture.
    Director::getInstance()->addCleanUnusedBits(0x2000);
    // The requested bits are acted on during a loop pass, so the cache is checked only after it.
    Director::getInstance()->mainLoop();
    EXPECT_EQ(cache()->getTextureForKey(b), nullptr);
    EXPECT_EQ(cache()->getTextureForKey(c), held);
    held->release();
    cache()->removeTextureForKey(c);
}

TEST(TextureCache, MemoryReportSumsByKind) {
    // The report covers the whole cache, so textures left by other tests would spoil the exact
    // total.
    cache()->removeAllTextures();
    std::string a = checkerPNG("mem_a.png", 64, 32, 8, Color4B::WHITE, Color4B::BLACK);
    std::string b = checkerPNG("mem_b.png", 32, 32, 8, Color4B::WHITE, Color4B::BLACK);
    cache()->addImage(a)->setTextureKind(8);
    cache()->addImage(b)->setTextureKind(77);
    LogCapture logs;
    cache()->dumpTextureMemInfo();
    // At four bytes per texel, 64 * 32 * 4 = 8192 bytes give 8 KB and 32 * 32 * 4 = 4096 give 4
    // KB. Kind 77 is reported as Unknown, and the total is 12 KB.
    EXPECT_TRUE(logs.contains("MemInfo>type:MapTile used:8 KB(0.01 MB)")) << logs.text();
    EXPECT_TRUE(logs.contains("MemInfo>type:Unknown used:4 KB(0.00 MB)")) << logs.text();
    EXPECT_TRUE(logs.contains("MemInfo>total Texture:12 KB(0.01 MB)")) << logs.text();
    cache()->removeAllTextures();
}

TEST(TextureCache, InvalidatedKeyReloadsTheFileIntoTheSameTexture) {
    std::string p = checkerPNG("inval.png", 4, 4, 4, Color4B(255, 0, 0, 255), Color4B(255, 0, 0, 255));
    Texture2D* t = cache()->addImage(p);
    ASSERT_NE(t, nullptr);
    t->retain();
    checkerPNG("inval.png", 4, 4, 4, Color4B(0, 255, 0, 255), Color4B(0, 255, 0, 255));  // the real file arrives
    // Rewriting the file changes nothing yet; the loaded texture still shows red.
    EXPECT_EQ(t->getPixel(1, 1), Color4B(255, 0, 0, 255));
    cache()->invalidateTextureForKey(p);
    EXPECT_TRUE(cache()->isTextureInvalid(p));
    // Invalidation only marks the key. This lookup does the reload, keeps the same object so that
    // existing holders see the new texels, and clears the mark.
    EXPECT_EQ(cache()->getTextureForKey(p), t);
    EXPECT_FALSE(cache()->isTextureInvalid(p));
    EXPECT_EQ(t->getPixel(1, 1), Color4B(0, 255, 0, 255));
    t->release();
    cache()->removeTextureForKey(p);
}

TEST(TextureCache, UserTextureUnderAKey) {
    cache();
    unsigned char px[4] = {9, 8, 7, 255};
    auto* t = new Texture2D();
    ASSERT_TRUE(t->initWithData(px, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    EXPECT_EQ(cache()->addUserTexture(t, "user:key"), t);
    EXPECT_EQ(cache()->getTextureForKey("user:key"), t);
    EXPECT_EQ(t->getPixel(0, 0), Color4B(9, 8, 7, 255));
    // This gives up the reference from new; the pointer is not used again before the key is
    // removed.
    t->release();
    cache()->removeTextureForKey("user:key");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] asynchronous loads

TEST(TextureCache, AsyncLoadsCompleteOnTheMainThreadInPriorityOrder) {
    cache()->removeAllTextures();
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(checkerPNG("async" + std::to_string(i) + ".png", 8, 8, 2, Color4B::WHITE, Color4B::BLACK));
    std::vector<int> order;
    std::thread::id mainId = std::this_thread::get_id();
    bool offMain = false;
    // Pausing lets all five requests queue before any starts; otherwise the first could be loaded
    // ahead of those with higher priority.
    cache()->pauseAsyncLoading();
    int oldDefault = cache()->getDefaultAsyncPriority();
    cache()->setDefaultAsyncPriority(5);
    auto cb = [&](int i) {
        // The index is captured by value because the parameter is gone once cb returns; the other
        // variables are locals of the test and outlive the pumping.
        return [&, i](Texture2D* t) {
            if (std::this_thread::get_id() != mainId) offMain = true;
            // A failed load still calls back, with a null texture, recorded as -1.
            order.push_back(t ? i : -1);
        };
    };
    cache()->addImageAsync(files[0], cb(0), 1);
    cache()->addImageAsync(files[1], cb(1));  // the default: 5
    cache()->addImageAsync(files[2], cb(2), 10);
    cache()->addImageAsync(files[3], cb(3), 5);  // same priority as 1: arrival order
    cache()->addImageAsync(dataDir() + "/nope.png", cb(9), 0);
    cache()->setDefaultAsyncPriority(oldDefault);
    EXPECT_EQ(cache()->getPendingAsyncCount(), 5u);
    cache()->resumeAsyncLoading();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 5; }));
    // Priority 10 goes first, then the two at 5 in arrival order, then 1, and the missing file at
    // 0 comes last.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 0, -1}));
    EXPECT_FALSE(offMain);
    EXPECT_NE(cache()->getTextureForKey(files[2]), nullptr);
    // Already cached: still answered through the main-thread queue, with the cached texture.
    Texture2D* got = nullptr;
    cache()->addImageAsync(files[2], [&](Texture2D* t) { got = t; });
    // The callback must not run inside addImageAsync, even for a cached texture, so callers can
    // rely on it coming later.
    EXPECT_EQ(got, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return got != nullptr; }));
    EXPECT_EQ(got, cache()->getTextureForKey(files[2]));
    cache()->removeAllTextures();
}

TEST(TextureCache, AsyncUploadsAreSpreadOverPassesInOrder) {
    cache()->removeAllTextures();
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(checkerPNG("spread" + std::to_string(i) + ".png", 8, 8, 2, Color4B::WHITE, Color4B::BLACK));
    std::vector<int> order;
    auto* sched = Director::getInstance()->getScheduler();
    int oldLimit = cache()->getAsyncUploadsPerFrame();
    cache()->setAsyncUploadsPerFrame(2);
    for (int i = 0; i < 5; ++i)
        cache()->addImageAsync(files[i], [&order, i](Texture2D* t) { order.push_back(t ? i : -1); });
    cache()->addImageAsync(dataDir() + "/nope.png", [&order](Texture2D* t) { order.push_back(t ? 99 : -1); });
    // Let the loader decode everything before the main thread takes any of it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Waiting for six queued completions without running them makes the counts per pass
    // independent of the loader's speed.
    while (sched->pendingFunctionCount() < 6 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<size_t> perPass;
    // The pass limit turns a stalled queue into a failed expectation instead of an endless loop.
    for (int pass = 0; pass < 6 && order.size() < 6; ++pass) {
        size_t before = order.size();
        sched->runFunctionsToPerform();
        perPass.push_back(order.size() - before);
    }
    // With a limit of two uploads, the passes deliver 0 and 1, then 2 and 3, then 4 together with
    // the failure.
    EXPECT_EQ(perPass, (std::vector<size_t>{2, 2, 2}));  // the failed one needs no upload slot
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, -1}));
    cache()->setAsyncUploadsPerFrame(oldLimit);
    cache()->removeAllTextures();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] rebuilds, placeholders and GL errors

TEST(TextureCache, VolatileTexturesRebuildStepwise) {
    cache()->removeAllTextures();
    std::vector<Texture2D*> texs;
    for (int i = 0; i < 5; ++i) {
        // A different red value for each file shows whether a texture was rebuilt from its own
        // source.
        std::string p = checkerPNG("vol" + std::to_string(i) + ".png", 4, 4, 2, Color4B(10 * i, 0, 0, 255),
                                   Color4B(10 * i, 0, 0, 255));
        texs.push_back(cache()->addImage(p));
    }
    unsigned char px[4] = {1, 2, 3, 255};
    // This texture comes from memory and has no file behind it, yet it must be rebuilt too.
    auto* data = new Texture2D();
    ASSERT_TRUE(data->initWithData(px, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    size_t total = VolatileTextureMgr::getTextureCount();
    // Textures from elsewhere may also be registered, so six is a lower bound and the steps are
    // computed from the real total.
    ASSERT_GE(total, 6u);
    // The context goes: delete the GL objects behind the textures' backs, then forget the names.
    for (auto* t : texs) {
        GLuint n = t->getName();
        glDeleteTextures(1, &n);
    }
    // The names refer to objects of the lost context; they must become 0 before new ones are made.
    RenderSystem::onContextRecreated();
    for (auto* t : texs) EXPECT_EQ(t->getName(), 0u);
    // Stepping resumes from a stored index, so it has to be rewound before a new rebuild.
    VolatileTextureMgr::resetRebuildIndex();
    int steps = 0;
    while (!VolatileTextureMgr::rebuildStep(2)) ++steps;
    // With a total of 6, three calls answer false and a fourth finds nothing left; with 7, the
    // fourth rebuilds the last one and answers true.
    EXPECT_EQ(steps, (int)total / 2);  // each false answer rebuilt exactly 2
    EXPECT_EQ(VolatileTextureMgr::getRebuildIndex(), total);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(texs[i]->getName(), 0u);
        EXPECT_EQ(texs[i]->getPixel(1, 1), Color4B(10 * i, 0, 0, 255));
    }
    EXPECT_EQ(data->getPixel(0, 0), Color4B(1, 2, 3, 255));
    EXPECT_TRUE(VolatileTextureMgr::rebuildStep(12));  // nothing left
    // One at once, and all at once.
    texs[0]->releaseGLTexture();
    // A single texture can be reloaded directly, without rewinding the step index.
    EXPECT_TRUE(VolatileTextureMgr::reloadTexture(texs[0]));
    EXPECT_NE(texs[0]->getName(), 0u);
    VolatileTextureMgr::releaseAllGLNames();
    VolatileTextureMgr::reloadAllTextures();
    // Texture 3 was drawn with red 10 * 3 = 30.
    EXPECT_EQ(texs[3]->getPixel(0, 0), Color4B(30, 0, 0, 255));
    data->release();
    cache()->removeAllTextures();
}

TEST(TextureCache, PlaceholderTexturesAskForTheRealFileOnce) {
    cache();
    // A PNG made placeholder by its "QK!" text chunk (libpng writes it; the image test has the
    // JPEG form).
    std::string path = dataDir() + "/tc_placeholder.png";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_text t{};
        // Uncompressed text is stored as a plain tEXt chunk, so the key and value stand readable
        // in the file.
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>("QK!");
        t.text = const_cast<char*>("x");
        // The text has to be attached before png_write_info, which writes it ahead of the image
        // rows.
        png_set_text(png, info, &t, 1);
        png_write_info(png, info);
        unsigned char row[4] = {1, 2, 3, 255};
        png_write_row(png, row);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        // Closing flushes the file, which must be complete before the cache reads it.
        std::fclose(f);
    }
    std::vector<std::string> asked;
    // The handler is static and refers to a local vector, so it is cleared before the test ends.
    TextureCache::setPlaceholderHandler([&](const std::string& key) { asked.push_back(key); });
    Texture2D* t = cache()->addImage(path);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->isPlaceholder());
    cache()->addImage(path);  // cached: not asked again
    EXPECT_EQ(asked, std::vector<std::string>{path});
    // The real file arrives; the key is forgotten and the next use loads it.
    cache()->invalidateTextureForKey(path);
    // The replacement must be on disk before the next addImage, which is what reads the file
    // again.
    checkerPNG("tc_placeholder.png", 1, 1, 1, Color4B(9, 9, 9, 255), Color4B(9, 9, 9, 255));
    EXPECT_EQ(cache()->addImage(path)->getPixel(0, 0), Color4B(9, 9, 9, 255));
    TextureCache::setPlaceholderHandler(nullptr);
    cache()->removeAllTextures();
}

// A GL error left by an earlier call (a refused render texture, bad parameters on another texture,
// a bad blend function) is not the next upload's: the valid image still loads.
TEST(TextureCache, EarlierGLErrorDoesNotFailTheNextLoad) {
    std::string p = checkerPNG("tc_after_error.png", 4, 4, 2, Color4B(0, 255, 0, 255), Color4B(0, 0, 0, 255));
    Texture2D* other = cache()->addImage(p);
    ASSERT_NE(other, nullptr);
    cache()->removeTextureForKey(p);
    // Each entry makes a GL call with values GL rejects. GL keeps such an error flag until
    // glGetError reads it, so a later upload that checks for errors could blame itself.
    std::vector<std::function<void()>> provokers = {
        [] {
            // The last argument is an impossible depth and stencil format, so creation is refused
            // and gives null.
            RenderTexture* rt = RenderTexture::create(64, 64, Texture2D::PixelFormat::RGBA8888, (GLuint)-1);
            EXPECT_EQ(rt, nullptr);
        },
        [other] {
            other->setTexParameters({1, 2, 3, 4});
        },
        [] { glBlendFunc(0x1234, 0x5678); },
    };
    for (size_t i = 0; i < provokers.size(); ++i) {
        provokers[i]();
        // The capture starts after the provoker, so only messages from the load itself are
        // examined.
        LogCapture logs;
        Texture2D* t = cache()->addImage(p);
        EXPECT_NE(t, nullptr) << "provoker " << i;
        EXPECT_FALSE(logs.contains("glTexImage2D failed")) << "provoker " << i;
        // Removing the key makes the next round upload again; a cached texture would never reach
        // glTexImage2D.
        cache()->removeTextureForKey(p);
    }
}
