// Scene-node types: AddChild z and tag, global z, camera masks, sprites and textures.
#include "BindingsFixture.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "base/Scheduler.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/Texture2D.h"
#include "script/PyRef.h"

namespace {

// Checks scene nodes, sprites, the texture cache and the director by running script snippets and
// reading the results back as script values or from the engine object behind a wrapper. Plain node
// tests need just the scene, while texture tests first ask for the shared offscreen view and write
// a small PNG to load. Work the engine defers, such as scene changes, finished image loads and
// actions, happens when a test pumps the main loop or the scheduler by hand, so results must be
// read after that step.
class NodeTypesTest : public ScriptTest {
protected:
    // Textures need a GL context: one offscreen view for the whole binary.
    static bool haveGL() {
        static engine::GLViewImpl* v = nullptr;
        static bool tried = false;
        // The attempt is remembered apart from its result, so a failed creation is not repeated by
        // later tests; they find v null and skip.
        if (!tried) {
            tried = true;
            v = engine::GLViewImpl::create("bindings_tests", 64, 64);
            // The retain has no matching release here, which keeps the view alive for later
            // callers.
            if (v) v->retain();
        }
        return v != nullptr;
    }
    // Writes an 8x8 image under the given name and returns its path. A repeated name overwrites
    // the earlier file, so each caller picks its own.
    static std::string png(const std::string& name) {
        std::string dir = std::string(LIBGAME_BINARY_DIR) + "/bindings_test_data";
        // On later runs the directory is already there; mkdir then fails and leaves it as it is.
        mkdir(dir.c_str(), 0755);
        // Four bytes for each of the 64 pixels, 256 in all, every channel 200, alpha included.
        std::vector<unsigned char> rgba(8 * 8 * 4, 200);
        engine::Image img;
        img.initWithRawData(rgba.data(), rgba.size(), 8, 8, 32);
        std::string p = dir + "/" + name;
        img.saveToFile(p, false);
        return p;
    }
};

TEST_F(NodeTypesTest, AddChildZAndTagRules) {
    run("c = CNode(); c.SetZ(7); c.SetTag(3); scene.AddChild(c, 0, 5)\n"
        "d = CNode(); d.SetZ(7); d.SetTag(3); scene.AddChild(d, 4)\n"
        "e = CNode(); scene.AddChild(e, -2, 9)\n"
        "loop = CNode(); child = CNode(); loop.AddChild(child); child.AddChild(loop)\n");
    // A z of 0 passed to AddChild counts as not given, so c keeps its own 7, while the tag 5
    // replaces 3.
    EXPECT_EQ(evalStr("(c.GetZ(), c.GetTag())"), "(7, 5)");
    // Here it is the other way round: z 4 replaces 7, and the tag left out keeps 3.
    EXPECT_EQ(evalStr("(d.GetZ(), d.GetTag())"), "(4, 3)");
    EXPECT_EQ(evalStr("(e.GetZ(), e.GetTag())"), "(-2, 9)");
    EXPECT_EQ(evalInt("int(scene.GetChildByTag(9) is e)"), 1);
    EXPECT_EQ(evalInt("loop.GetParent() is None"), 1);  // a node never goes under its own child
    // rfind with start 0 is a starts-with test, so the rest of the message is left open. None and
    // a wrapper without an engine object are refused alike.
    EXPECT_EQ(raises("scene.AddChild(None)\n").rfind("SystemError", 0), 0u);
    EXPECT_EQ(raises("scene.AddChild(CDirector())\n").rfind("SystemError", 0), 0u);
}

TEST_F(NodeTypesTest, GlobalZPassesToChildrenWithoutTheirOwn) {
    // a1 is put under a before a joins p, so the value has to travel down two levels at once. c
    // gets its parent through SetParent, which must pass the value on just as AddChild does.
    run("p = CNode(); p.SetGlobalZ(5); scene.AddChild(p)\n"
        "a = CNode(); a1 = CNode(); a.AddChild(a1); p.AddChild(a)\n"
        "b = CNode(); b.SetGlobalZ(2); p.AddChild(b)\n"
        "c = CNode(); q = CNode(); q.SetGlobalZ(8); scene.AddChild(q); c.SetParent(q)\n"
        "c.SetParent(None); orphan = c.GetParent() is None\n");
    EXPECT_EQ(evalStr("(a.GetGlobalZ(), a1.GetGlobalZ(), b.GetGlobalZ())"), "(5.0, 5.0, 2.0)");
    // c was already taken off q when this is read: the value it took over stays after the parent
    // is gone.
    EXPECT_EQ(evalStr("c.GetGlobalZ()"), "8.0");
    EXPECT_EQ(evalInt("orphan"), 1);
}

// Flag index 2 gives 1 << 2 = 4 and index 15 gives 32768. Indexes of 16 and above give 0 instead
// of a higher bit.
TEST_F(NodeTypesTest, CameraMaskIsOneShiftedByTheFlagIndex) {
    struct Case {
        const char* call;
        long mask;
    } cases[] = {
        {"n.SetCameraMask(0)", 1},  {"n.SetCameraMask(2)", 4},  {"n.SetCameraMask(15)", 32768},
        {"n.SetCameraMask(16)", 0}, {"n.SetCameraMask(40)", 0},
    };
    run("n = CNode(); k = CNode(); n.AddChild(k)\n");
    for (const Case& c : cases) {
        run(std::string(c.call) + "\n");
        EXPECT_EQ(evalInt("n.GetCameraMask()"), c.mask) << c.call;
        // Without a second argument the mask is applied to children as well, so k has to follow n.
        EXPECT_EQ(evalInt("k.GetCameraMask()"), c.mask) << c.call;
    }
    // The loop's last case left both masks at 0. n becomes 1 << 3 = 8, and k staying 0 shows that
    // it was passed over.
    run("n.SetCameraMask(3, 0)\n");
    EXPECT_EQ(evalInt("n.GetCameraMask()"), 8);
    EXPECT_EQ(evalInt("k.GetCameraMask()"), 0);  // children kept when the flag is off
}

TEST_F(NodeTypesTest, NodeQueriesBuildTheirTuples) {
    run("n = CNode(); n.SetPos(3, 4); n.SetContentSize(10, 20); n.SetAnchorPoint(0.5, 0.5); n.SetColor(1, 2, 3)\n"
        "n.SetScale(2, 3); scene.AddChild(n)\n");
    EXPECT_EQ(evalStr("n.GetPos()"), "(3.0, 4.0)");
    EXPECT_EQ(evalStr("n.GetContentSize()"), "(10.0, 20.0)");
    EXPECT_EQ(evalStr("n.GetScale()"), "(2.0, 3.0)");
    EXPECT_EQ(evalStr("n.GetColor()"), "(1, 2, 3)");
    // The scaled size is 20 by 60. The anchor at the middle puts the corner half of that back from
    // the position: 3 - 10 = -7 and 4 - 30 = -26.
    EXPECT_EQ(evalStr("n.BoundingBox()"), "(-7.0, -26.0, 20.0, 60.0)");
    EXPECT_EQ(evalStr("n.IsVisible()"), "1");
    EXPECT_EQ(evalStr("scene.GetChildren()[0] is n"), "True");
}

TEST_F(NodeTypesTest, SpriteFileWithPixelFormatRestoresTheDefault) {
    if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
    set("path", png("bind_fmt.png"));
    // The pixel format is a global default. CreateWithFile may change it just for its own load, or
    // later textures would come out in the wrong format.
    auto before = engine::Texture2D::getDefaultAlphaPixelFormat();
    run("s = CSprite.CreateWithFile(path, 4); s.Entrust(); scene.AddChild(s)\n"
        "size = s.GetTexture().GetContentSize()\n"
        "missing = CSprite.CreateWithFile('no/such.png')\n");
    EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), before);
    EXPECT_EQ(evalStr("size"), "(8.0, 8.0)");
    // A file that cannot be loaded gives None from the factory, not an exception.
    EXPECT_EQ(evalInt("missing is None"), 1);
    // PyDict_GetItemString returns a borrowed reference, so nothing is released afterwards.
    auto* w = reinterpret_cast<PY_RefBase*>(PyDict_GetItemString(m_ns, "s"));
    auto* sprite = dynamic_cast<engine::Sprite*>(w->m_pRef);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture()->getPixelFormat(), engine::Texture2D::PixelFormat::RGB565);
    EXPECT_EQ(raises("CSprite.CreateWithTexture(None)\n").rfind("SystemError", 0), 0u);
}

TEST_F(NodeTypesTest, DroppedFactorySpriteIsDestroyedAGetterOneIsNot) {
    if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
    set("path", png("bind_drop.png"));
    // s is script-owned, so deleting its last name removes it from the scene. Entrust hands t over
    // to the engine, and the wrapper g, got from a getter, can then be dropped without harm to the
    // node.
    run("s = CSprite.CreateWithFile(path); scene.AddChild(s, 0, 11); del s\n"
        "gone = scene.GetChildByTag(11) is None\n"
        "t = CSprite.CreateWithFile(path); t.Entrust(); scene.AddChild(t, 0, 12); del t\n"
        "g = scene.GetChildByTag(12); del g\n"
        "kept = scene.GetChildByTag(12) is not None\n");
    EXPECT_EQ(evalInt("gone"), 1);
    EXPECT_EQ(evalInt("kept"), 1);
}

TEST_F(NodeTypesTest, AddImageAsyncCallsBackWithTheTextureOrNone) {
    if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
    set("path", png("bind_async.png"));
    // The last argument of AddImageAsync comes back as n, which tells the results apart. 42 is not
    // callable, so that request is refused with a log line and adds nothing to got.
    run("got = []\n"
        "def cb(tex, n): got.append((None if tex is None else tex.GetContentSize(), n))\n"
        "tc = CTextureCache.GetInstance()\n"
        "tc.AddImageAsync(path, cb, 7)\n"
        "tc.AddImageAsync('no/such/file.png', cb, 8)\n"
        "tc.AddImageAsync(path, 42, 9)\n");
    EXPECT_TRUE(m_log->contains("Can't call AddImageAsync"));
    // The deadline keeps a load that does not finish from hanging the run; the comparison below
    // then fails.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (evalInt("len(got)") < 2 && std::chrono::steady_clock::now() < end) {
        // Runs the functions queued for this thread, among them the texture callbacks.
        m_director->getScheduler()->runFunctionsToPerform();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Loads may finish in any order, so results are sorted by n. Sorting whole tuples would fail,
    // since Python cannot order None against a tuple.
    EXPECT_EQ(evalStr("sorted(got, key=lambda g: g[1])"), "[((8.0, 8.0), 7), (None, 8)]");
}

TEST_F(NodeTypesTest, CleanUnusedMethodsSetTheDirectorMaskWhateverTheObject) {
    uint32_t before = m_director->getCleanUnusedMask();
    run("CTextureCache().RemoveUnusedTextureBit(0x100)\nCSpriteFrameCache().RemoveUnusedSpriteFrames()\n"
        "CTextureCache.GetInstance().RemoveUnusedTextures()\n");
    // The mask gathers bits: 0x100 is the argument passed in, and the two calls without arguments
    // add 0x1 and 0x2000. Bits set earlier stay.
    EXPECT_EQ(m_director->getCleanUnusedMask(), before | 0x100 | 0x1 | 0x2000);
    // Two of the three calls go through wrappers made by the script itself, and even so no warning
    // appears.
    EXPECT_FALSE(m_log->contains("inexistence"));
}

}  // namespace

namespace {

class DirectorTypesTest : public ScriptTest {};

TEST_F(DirectorTypesTest, RunWithSceneReplacesAndEntrustsTheOldScene) {
    run("d = CDirector.GetInstance()\n"
        "s1 = CScene(); d.RunWithScene(s1)\n");
    // A scene given to the director takes over during the main loop, so the running scene is asked
    // for after this turn.
    m_director->mainLoop();
    run("running1 = d.GetRunningScene() is s1\n"
        "s2 = CScene(); d.ReplaceScene(s2)\n");
    m_director->mainLoop();
    EXPECT_EQ(evalInt("running1"), 1);
    EXPECT_EQ(evalInt("d.GetRunningScene() is s2"), 1);
    auto* w = reinterpret_cast<PY_RefBase*>(PyDict_GetItemString(m_ns, "s1"));
    // Replacing a scene entrusts its wrapper, so the script may later drop s1 without destroying a
    // scene it no longer shows.
    EXPECT_EQ(w->m_entrusted, 1);
    run("del s1\nd.RunWithScene(None)\n");
    m_director->mainLoop();
    EXPECT_EQ(evalInt("d.GetRunningScene() is s2"), 1);
}

TEST_F(DirectorTypesTest, RepeatCountIsTruncatedAndSchedulerTimeScaleRoundTrips) {
    run("n = CNode(); scene.AddChild(n); hits = []\n"
        "n.RunAction(CRepeat(CSequence([CDelayTime(0.05), CCallFunc(lambda: hits.append(1))]), 2.9))\n"
        "sch = CDirector.GetInstance().GetScheduler(); sch.SetTimeScale(1.0)\n");
    // Twenty steps of 0.05 make one second, far more than two rounds of the 0.05 delay need. The
    // count of 2, cut from 2.9, is therefore what stops the action, not lack of time.
    for (int i = 0; i < 20; ++i) m_director->getScheduler()->update(0.05f);
    EXPECT_EQ(evalInt("len(hits)"), 2);
    run("sch.SetTimeScale(0.5)\n");
    EXPECT_EQ(evalStr("sch.GetTimeScale()"), "0.5");
    run("sch.SetTimeScale(1.0)\n");
}

TEST_F(DirectorTypesTest, PlainRefIsBoundAndOutOfRangeRepeatCountsAreRefused) {
    run("r = CRef()\n");
    EXPECT_NE(evalInt("r.GetID()"), 0);
    struct Case {
        const char* count;
        int accepted;
    };
    // 4294967040 is 2^32 - 256, the largest single-precision value that still fits 32 unsigned
    // bits. Larger values, infinity, NaN and negatives are refused instead of wrapped.
    for (const Case& c : {Case{"3", 1}, Case{"4294967040.0", 1}, Case{"1e12", 0}, Case{"float('inf')", 0},
                          Case{"float('nan')", 0}, Case{"-1", 0}}) {
        SCOPED_TRACE(c.count);
        // The script catches the exception itself, so a refusal becomes ok = 0 rather than a
        // failed run.
        run(std::string("try:\n    CRepeat(CCallFunc(lambda: None), ") + c.count +
            ")\n    ok = 1\n"
            "except Exception:\n    ok = 0\n");
        EXPECT_EQ(evalInt("ok"), c.accepted);
    }
}

}  // namespace
