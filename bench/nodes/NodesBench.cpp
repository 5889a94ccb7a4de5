// Display-node benchmarks, each against a baseline measured in the same run:
//   1. 1,000 animated Sprite2D (switching frames every update) against 1,000 plain sprites on
//      the same sheet: frame time ratio (goal: at most 1.3x) and draw calls (one per sheet).
//   2. A stretched nine-slice panel: its draw calls (one, through the batch node's atlas).
//   3. GIF decoding: our decoder (giflib's decoding plus the composition of whole-screen frames)
//      against giflib's own DGifSlurp of the same bytes (goals: at most 1.25x with whole-screen
//      frames, 1.5x with quarter-screen ones).
// Timing is best of several rounds after a warm-up; nothing here decides a test.
// GIF figures of three runs on the 15-core development machine (shared with other work),
// 2027-01-04: whole-screen 0.98-0.99x in fresh memory and 1.14-1.16x with memory reused,
// quarter-screen 1.35-1.39x and 1.27-1.36x.
//
// [SECTION] 1 and 2
// [SECTION] 3
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gif_lib.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "2d/SpriteFrameCache.h"
#include "BenchTimer.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "nodes/GifDecoder.h"
#include "nodes/MyScaleSprite.h"
#include "nodes/Sprite2D.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"

using namespace engine;

namespace {
std::string g_dir;

void writeSheet(const std::string& name, int frames) {
    std::vector<unsigned char> px((size_t)frames * 16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        int f = (int)(i / 4 % (frames * 16)) / 16;
        px[i] = (unsigned char)(40 + f * 50);
        px[i + 1] = 120;
        px[i + 2] = (unsigned char)(200 - f * 40);
        px[i + 3] = 255;
    }
    Image img;
    img.initWithRawData(px.data(), px.size(), frames * 16, 16, 32);
    img.saveToFile(g_dir + "/" + name + ".png", false);
    std::string body;
    for (int i = 0; i < frames; ++i)
        body += "<key>" + name + std::to_string(i) + ".png</key><dict><key>frame</key><string>{{" +
                std::to_string(i * 16) + ",0},{16,16}}</string></dict>";
    std::ofstream(g_dir + "/" + name + ".plist")
        << "<plist><dict><key>frames</key><dict>" << body
        << "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>"
        << name << ".png</string></dict></dict></plist>";
    std::string anim = "<Animations><Plist path=\"" + g_dir + "/" + name + ".plist\"/><Anim name=\"loop\" fps=\"60\">";
    for (int i = 0; i < frames; ++i) anim += "<F id=\"" + name + std::to_string(i) + ".png\"/>";
    std::ofstream(g_dir + "/" + name + ".xml") << anim << "</Anim></Animations>";
}

// Milliseconds of one call of f: the best of `rounds` rounds of `reps` calls, after a warm-up.
template <class F>
double bestMs(int rounds, int reps, F f) {
    return benchtimer::bestSeconds(rounds,
                                   [&] {
                                       for (int i = 0; i < reps; ++i) f();
                                   }) *
           1e3 / reps;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] 1 and 2
int spriteBench() {
    writeSheet("walk", 4);
    const int n = 1000;
    Scene* plain = Scene::create();
    Scene* animated = Scene::create();
    plain->retain();
    animated->retain();
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(g_dir + "/walk.plist");
    std::vector<Sprite2D*> anims;
    for (int i = 0; i < n; ++i) {
        Vec2 at((float)((i * 37) % 940 + 10), (float)((i * 53) % 620 + 10));
        Sprite* s = Sprite::createWithSpriteFrameName("walk0.png");
        s->setPosition(at);
        plain->addChild(s);
        Sprite2D* a = Sprite2D::createWithAnimConfig(g_dir + "/walk.xml");
        a->setPosition(at);
        a->playAnimation("loop", 0, i % 4, nullptr);
        animated->addChild(a);
        anims.push_back(a);
    }
    RenderSystem* rs = RenderSystem::getInstance();
    int plainCalls = 0, animCalls = 0;
    const int reps = 20;
    auto best = benchtimer::bestSecondsInTurn(
        7,
        [&] {
            for (int i = 0; i < reps; ++i) rs->renderScene(plain);
            glFinish();
            plainCalls = Renderer::getInstance()->getLastFrameDrawCalls();
        },
        [&] {
            for (int i = 0; i < reps; ++i) {
                for (Sprite2D* a : anims) a->update(1.0f / 60);  // every sprite shows a new frame
                rs->renderScene(animated);
            }
            glFinish();
            animCalls = Renderer::getInstance()->getLastFrameDrawCalls();
        });
    double plainMs = best.first * 1e3 / reps, animMs = best.second * 1e3 / reps;
    std::printf("%-34s %10s %12s %10s\n", "1,000 sprites on one sheet", "ms/frame", "draw calls", "ratio");
    std::printf("%-34s %10.3f %12d %9.2fx\n", "plain sprites (baseline)", plainMs, plainCalls, 1.0);
    std::printf("%-34s %10.3f %12d %9.2fx  (goal <= 1.30x)\n", "animated Sprite2D", animMs, animCalls,
                animMs / plainMs);

    Scene* panel = Scene::create();
    panel->retain();
    std::vector<unsigned char> px(24 * 24 * 4, 200);
    Image img;
    img.initWithRawData(px.data(), px.size(), 24, 24, 32);
    img.saveToFile(g_dir + "/panel.png", false);
    const char* parts[9] = {"TL", "T", "TR", "L", "C", "R", "BL", "B", "BR"};
    std::string body;
    for (int i = 0; i < 9; ++i)
        body += std::string("<key>panel") + parts[i] + ".png</key><dict><key>frame</key><string>{{" +
                std::to_string(i % 3 * 8) + "," + std::to_string(i / 3 * 8) + "},{8,8}}</string></dict>";
    std::ofstream(g_dir + "/panel.plist")
        << "<plist><dict><key>frames</key><dict>" << body
        << "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>";
    MyScale9Sprite* nine = MyScale9Sprite::createWithPlist(g_dir + "/panel.plist");
    if (!nine) {
        std::printf("nine-slice panel: cannot build\n");
        return 1;
    }
    nine->setContentSize(Size(300, 200));
    nine->setPosition(480, 320);
    panel->addChild(nine);
    rs->renderScene(panel);
    int panelCalls = Renderer::getInstance()->getLastFrameDrawCalls();
    std::printf("%-34s %12d draw call(s)  (goal: 1)\n", "stretched nine-slice panel", panelCalls);

    plain->release();
    animated->release();
    panel->release();
    Director::getInstance()->mainLoop();
    return (animCalls > 1 || panelCalls != 1) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] 3
int writeGif(GifFileType* g, const GifByteType* d, int n) {
    static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(d), n);
    return n;
}
struct MemReader {
    const std::string* s;
    size_t pos;
};
int readGif(GifFileType* g, GifByteType* out, int n) {
    auto* r = static_cast<MemReader*>(g->UserData);
    size_t take = std::min((size_t)n, r->s->size() - r->pos);
    std::memcpy(out, r->s->data() + r->pos, take);
    r->pos += take;
    return (int)take;
}

// 48 frames on a 320 x 240 screen with transparency and mixed disposal methods: every frame the
// whole screen, or (partial) a full first frame and then moving quarter-screen rectangles.
std::string makeGif(bool partial) {
    std::string out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, writeGif, &err);
    std::vector<GifColorType> pal(256);
    for (int i = 0; i < 256; ++i) pal[i] = GifColorType{(GifByteType)i, (GifByteType)(255 - i), (GifByteType)(i * 7)};
    ColorMapObject* map = GifMakeMapObject(256, pal.data());
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, 320, 240, 8, 0, map);
    for (int f = 0; f < 48; ++f) {
        bool full = f == 0 || !partial;
        int w = full ? 320 : 160, h = full ? 240 : 120, left = full ? 0 : (f * 7) % 160, top = full ? 0 : (f * 5) % 120;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f % 3 == 2 ? 2 : 1;
        gcb.DelayTime = 4;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(g, left, top, w, h, false, nullptr);
        std::vector<GifPixelType> row(w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) row[x] = (GifPixelType)(((x / 4) ^ (y / 4) ^ f) & 0xff);
            EGifPutLine(g, row.data(), w);
        }
    }
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

int gifBench(const char* memory) {
    unsigned sink = 0;
    std::printf("%-46s %10s %10s   (%s)\n", "GIF, 48 frames of 320 x 240", "ms", "ratio", memory);
    for (bool partial : {false, true}) {
        std::string bytes = makeGif(partial);
        double slurpMs = bestMs(5, 5, [&] {
            MemReader r{&bytes, 0};
            int err = 0;
            GifFileType* g = DGifOpen(&r, readGif, &err);
            if (g && DGifSlurp(g) == GIF_OK) sink += g->SavedImages[g->ImageCount - 1].RasterBits[0];
            DGifCloseFile(g, &err);
        });
        double oursMs = bestMs(5, 5, [&] {
            {
                GifDecoder d;
                d.initWithData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
                sink += d.TotalFrames();
            }
            DeletionQueue::instance().drain();  // the frames go as at the end of a main-loop pass
        });
        const char* kind = partial ? "quarter-screen frames" : "whole-screen frames";
        std::printf("  %-44s %10.3f %9.2fx\n", (std::string(kind) + ": giflib DGifSlurp (baseline)").c_str(), slurpMs,
                    1.0);
        // Every frame is a whole RGBA screen (giflib keeps the frame's own rectangle of indices),
        // so the smaller the frames, the more of the gap is that copy: hence two goals.
        std::printf("  %-44s %10.3f %9.2fx  (goal <= %.2fx)\n", (std::string(kind) + ": GifDecoder").c_str(), oursMs,
                    oursMs / slurpMs, partial ? 1.5 : 1.25);
    }
    // Each frame is the whole screen in RGBA (4 bytes a pixel, fresh memory), where giflib keeps
    // one index byte per pixel of the frame's own rectangle: the gap grows as frames shrink.
    return sink == 0xFFFFFFFFu;
}

void removeDir(const std::string& d) {
    for (const char* f : {"walk.png", "walk.plist", "walk.xml", "panel.png", "panel.plist"})
        unlink((d + "/" + f).c_str());
    rmdir(d.c_str());
}
}  // namespace

int main() {
    setLogToStderr(false);
    char tmpl[] = "/tmp/nodes_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    int failures = gifBench("frames in fresh memory");
    // The same once the allocator keeps freed blocks (a game decoding GIF after GIF): what is
    // left is the composition itself, without the first touch of the output's pages.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    failures += gifBench("memory reused");
    GLViewImpl* view = GLViewImpl::create("nodes_bench", 960, 640);
    if (!view) {
        std::fprintf(stderr, "nodes_bench: no GL context\n");
        removeDir(g_dir);
        return 1;
    }
    failures += spriteBench();
    removeDir(g_dir);
    std::printf("%s\n", failures ? "nodes_bench: a draw-call goal was missed" : "nodes_bench: draw-call goals held");
    return failures ? 1 : 0;
}
