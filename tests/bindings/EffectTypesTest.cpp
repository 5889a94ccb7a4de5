// Effect types: particles, grid nodes and grid effects, progress timers and their actions,
// motion streaks; and that none of the new kinds leave references behind.
#include "EngineKindsFixture.h"

#include "2d/MotionStreak.h"
#include "2d/NodeGrid.h"
#include "2d/ParticleSystemQuad.h"
#include "2d/ProgressTimer.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "base/Scheduler.h"

namespace {

// Creates effects from Python snippets and moves time by hand: frames() calls the scheduler with a
// fixed step, so the progress of actions, particles and streaks depends on the numbers in the test
// and not on a clock. SetUp writes a small image and the particle description below to disk and
// hands their paths to the scripts as png and plist. Tests that run an action first spend a
// zero-length frame, then the timed ones. The final test repeats the creation of many kinds and
// compares live object counts before and after.
const char* kParticles = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>maxParticles</key><integer>50</integer><key>duration</key><real>-1</real>
 <key>emitterType</key><integer>0</integer>
 <key>angle</key><real>90</real><key>speed</key><real>60</real>
 <key>particleLifespan</key><real>1.0</real>
 <key>startParticleSize</key><real>8</real><key>finishParticleSize</key><real>2</real>
 <key>startColorRed</key><real>1</real><key>startColorGreen</key><real>1</real><key>startColorBlue</key><real>1</real>
 <key>startColorAlpha</key><real>1</real>
 <key>blendFuncSource</key><integer>1</integer><key>blendFuncDestination</key><integer>771</integer>
</dict></plist>)";

class EffectTypesTest : public EngineKindsTest {
protected:
    // The files are written only once GL is known to be there, because a skip returns from here at
    // once.
    void SetUp() override {
        EngineKindsTest::SetUp();
        if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
        set("png", writePng("kinds_fx.png", 8, 8));
        set("plist", writeFile("kinds_fx.plist", kParticles));
    }
    // Updates the scheduler only; nothing is drawn.
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) m_director->getScheduler()->update(dt);
    }
};

TEST_F(EffectTypesTest, ProgressTimerShowsItsPercentageAndProgressActionsMoveIt) {
    // The init calls report failure as 0 and leave the timer usable, so the third call can still
    // succeed on the same object.
    run("p = CProgressTimer(); r = [p.InitWithSprite(None), p.InitWithFile('no/such.png'), p.InitWithFile(png)]\n"
        "scene.AddChild(p); p.SetType(1); p.SetMidpoint(0, 0.5); p.SetBarChangeRate(1, 0)\n");
    EXPECT_EQ(evalStr("r"), "[0, 0, 1]");
    EXPECT_EQ(evalStr("(type(p.GetSprite()).__name__, p.GetSprite().GetContentSize(), p.GetContentSize())"),
              "('CSprite', (8.0, 8.0), (8.0, 8.0))");
    EXPECT_EQ(evalStr("(p.GetType(), p.GetMidpoint(), p.GetBarChangeRate(), p.GetPercentage())"),
              "(1, (0.0, 0.5), (1.0, 0.0), 0.0)");
    auto* timer = object<engine::ProgressTimer>("p");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getVertexCount(), 0u);  // nothing shows at 0 %
    run("p.RunAction(CProgressTo(1.0, 50))\n");
    // Lets the action start before any time counts. The two frames after it make 0.5 of 1.0
    // seconds, so the way from 0 to 50 is half done at 25.
    frames(1, 0);
    frames(2, 0.25f);
    EXPECT_EQ(evalStr("round(p.GetPercentage(), 3)"), "25.0");
    EXPECT_GT(timer->getVertexCount(), 0u);
    // Brings the total to 1.25 seconds, past the end of the action, which must stop exactly at 50
    // and not overshoot.
    frames(3, 0.25f);
    EXPECT_EQ(evalStr("p.GetPercentage()"), "50.0");
    run("p.RunAction(CProgressFromTo(0.5, 100, 20))\n");
    frames(1, 0);
    // 0.75 seconds outlast the 0.5 second action, so only its end value remains, whatever the
    // percentage was before.
    frames(3, 0.25f);
    EXPECT_EQ(evalStr("p.GetPercentage()"), "20.0");
    // Out-of-range input is handled in two ways: a percentage of 150 is clamped to 100, while type
    // 5 and a None sprite are ignored and the earlier values 0 and q stay.
    run("p.SetPercentage(150); hi = p.GetPercentage(); p.SetReverseProgress(1); p.SetType(0); p.SetType(5)\n"
        "q = CSprite.CreateWithFile(png); q.SetTag(3); p.SetSprite(q); p.SetSprite(None); p.SetAnchorPoint(0, 1)\n");
    EXPECT_EQ(evalStr("(hi, p.IsReverseDirection(), p.GetType(), p.GetSprite() is q, p.GetAnchorPoint())"),
              "(100.0, 1, 0, True, (0.0, 1.0))");
    EXPECT_EQ(raises("x = CProgressTo('a', 1)\n"), "Exception: ProgressTo");
    EXPECT_EQ(raises("x = CProgressFromTo(1, 2)\n"), "Exception: ProgressFromTo");
    run("a = CProgressTo(1, 2)\n");
    // Read straight from the wrapper of an action that no node has run yet. The dictionary lookup
    // returns a borrowed reference, so there is nothing to release.
    EXPECT_EQ(reinterpret_cast<PY_RefBase*>(PyDict_GetItemString(m_ns, "a"))->m_entrusted, 1);
}

TEST_F(EffectTypesTest, GridEffectsRunOnANodeGridWithTheirSettings) {
    // The amplitude is the last constructor value and its rate starts at 1.0. Both are changed
    // before the action runs, and the node has no grid until then.
    run("g = CNodeGrid(); scene.AddChild(g); g.AddChild(CSprite.CreateWithFile(png))\n"
        "w = CWaves3D(1.0, 8, 6, 3, 5.5); amp = w.GetAmplitude(); rate = w.GetAmplitudeRate()\n"
        "w.SetAmplitude(12); w.SetAmplitudeRate(0)\n"
        "none_yet = g.GetGrid() is None; g.RunAction(w)\n");
    EXPECT_EQ(evalStr("(amp, rate, w.GetAmplitude(), w.GetAmplitudeRate(), none_yet)"), "(5.5, 1.0, 12.0, 0.0, True)");
    frames(1, 0);
    frames(1, 0.3f);
    auto* ng = object<engine::NodeGrid>("g");
    ASSERT_NE(ng, nullptr);
    engine::Grid3D* grid = ng->getGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getGridSize(), engine::Size(8, 6));
    // Counts the vertices whose depth differs from the flat grid. A grid of 8 by 6 cells has 9 by
    // 7 vertices, 63 in all, hence the inclusive loop bounds.
    auto moved = [&] {
        int n = 0;
        for (int y = 0; y <= 6; ++y)
            for (int x = 0; x <= 8; ++x) n += grid->getVertex(x, y).z != grid->getOriginalVertex(x, y).z;
        return n;
    };
    EXPECT_EQ(moved(), 0);  // amplitude rate 0: the waves stay flat
    // Changes the running action: 0.4 of its 1.0 seconds have passed after the next frame, so the
    // new rate has to show there.
    run("w.SetAmplitudeRate(1)\n");
    frames(1, 0.1f);
    EXPECT_GT(moved(), 0);
    // One grid may be set on two nodes, and both hand back the same wrapper, typed as plain CRef.
    // None and an object that is no grid are ignored.
    run("gr = g.GetGrid(); h = CNodeGrid(); h.SetGrid(gr); h.SetGrid(None); h.SetGrid(CNode())\n");
    EXPECT_EQ(evalStr("(type(gr).__name__, h.GetGrid() is gr, g.GetGrid() is gr)"), "('CRef', True, True)");
    run("g.StopAllActions(); g.RunAction(CSequence([CShaky3D(0.2, 8, 6, 2, 1), CPageTurn3D(0.2, 4, 4)]))\n");
    frames(1, 0);
    // Half a second covers both 0.2 second effects, so the page turn has replaced the 8 by 6 grid
    // with its own 4 by 4 one.
    frames(10, 0.05f);
    // Asks the node again, as the pointer taken earlier belongs to the waves' grid.
    EXPECT_EQ(ng->getGrid()->getGridSize(), engine::Size(4, 4));
    // A grid the engine cannot make leaves the node without one, and nothing breaks.
    run("b = CNodeGrid(); scene.AddChild(b); b.RunAction(CWaves3D(0.2, 60000, 60000, 1, 1))\n"
        "b.RunAction(CPageTurn3D(0.2, -3, 1e30))\n");
    // 60000 by 60000 is 3.6 billion cells, and -3 and 1e30 are no usable cell counts either.
    frames(1, 0);
    frames(2, 0.1f);
    EXPECT_EQ(evalInt("b.GetGrid() is None"), 1);
    // An empty error text means that the constructor must succeed, since raises() returns an empty
    // text when nothing was raised.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"CWaves3D(1, 2)", "Exception: Waves3D"},
        {"CWaves3D(1, 2, 3, 'n', 1)", "Exception: Waves3D"},
        {"CShaky3D(1, 2, 3)", "Exception: Shaky3D"},
        {"CPageTurn3D()", "Exception: PageTurn3D"},
        {"CShaky3D(1, 2, 3, 4, 1)", ""},
        {"CPageTurn3D(1, 2, 3)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(raises(std::string("x = ") + c.code + "\n"), c.error) << c.code;
}

TEST_F(EffectTypesTest, ParticleSystemEmitsAndTakesItsParameters) {
    run("p = CParticleSystemQuad(plist); scene.AddChild(p)\n");
    auto* ps = object<engine::ParticleSystemQuad>("p");
    ASSERT_NE(ps, nullptr);
    frames(1, 0);
    // Half a second is shorter than the one second lifespan in the plist, so the particles emitted
    // so far are still alive.
    frames(5, 0.1f);
    // Kept for the check after StopSystem. No frame runs in between, so the counts can be compared
    // exactly.
    int emitted = ps->getParticleCount();
    EXPECT_GT(emitted, 0);
    run("p.StopSystem()\n");
    EXPECT_FALSE(ps->isActive());
    EXPECT_EQ(ps->getParticleCount(), emitted);  // stopping keeps the particles in flight
    run("p.ResumeSystem()\n");
    EXPECT_TRUE(ps->isActive());
    run("p.ResetSystem()\n");
    EXPECT_EQ(ps->getParticleCount(), 0);
    // Unknown parameter numbers, 99 and -1, and position type 7 are ignored. Reading parameter 99
    // gives 0.0 and the position type stays 2.
    run("p.SetParticleParam(13, 42); p.SetParticleParam(16, -9.5); p.SetParticleParam(99, 1); p.SetParticleParam(-1, "
        "1)\n"
        "p.SetDuration(2.5); p.SetPositionType(2); p.SetPositionType(7)\n");
    // Looks into the engine's own settings, because a script getter alone would not notice a
    // number mapped to the wrong field in both directions.
    EXPECT_EQ(ps->getConfig().speed, 42.0f);
    EXPECT_EQ(ps->getConfig().gravity.y, -9.5f);
    EXPECT_EQ(evalStr("(p.GetParticleParam(13), p.GetParticleParam(16), p.GetParticleParam(99), p.GetDuration(), "
                      "p.GetPositionType())"),
              "(42.0, -9.5, 0.0, 2.5, 2)");
    // The additive flag and the blend function are tied together: switching it on yields (770, 1),
    // and switching it off must leave a pair that no longer reads as additive.
    run("p.SetBlendAdditive(1); add = (p.IsBlendAdditive(), p.GetBlendFunc()); p.SetBlendAdditive(0)\n");
    EXPECT_EQ(evalStr("(add, p.IsBlendAdditive())"), "((1, (770, 1)), 0)");
    run("p.SetBlendFunc(1, 1)\n");
    EXPECT_EQ(evalStr("p.GetBlendFunc()"), "(1, 1)");
    EXPECT_EQ(raises("x = CParticleSystemQuad('no/such.plist')\n"), "Exception: ParticleSystemQuad");
    // The file exists but is an image and not a plist, which fails with the same exception as a
    // missing file.
    EXPECT_EQ(raises("x = CParticleSystemQuad(png)\n"), "Exception: ParticleSystemQuad");
}

TEST_F(EffectTypesTest, MotionStreakFollowsItsNodeWithTheGivenTexture) {
    // The same streak is tried again after a failed load. The second streak is built from the
    // first one's texture, and both must return the same wrapper for it.
    run("m = CMotionStreak(); r = [m.InitWithFile('no/such.png', 0.5, 1, 4), m.InitWithFile(png, 0.5, 1, 4, 255, 0, "
        "0)]\n"
        "tex = m.GetTexture(); n = CMotionStreak(); r.append(n.InitWithTexture(tex, 0.5, 1, 4))\n"
        "scene.AddChild(m)\n");
    EXPECT_EQ(evalStr("(r, tex is not None, n.GetTexture() is tex, m.GetColor())"),
              "([0, 1, 1], True, True, (255, 0, 0))");
    auto* streak = object<engine::MotionStreak>("m");
    ASSERT_NE(streak, nullptr);
    // The streak records points as its node moves between frames, so each step shifts it by 10
    // before time advances.
    for (int i = 0; i < 5; ++i) {
        run("m.SetPos(m.GetPos()[0] + 10, 20)\n");
        frames(1, 0.02f);
    }
    EXPECT_GE(streak->getPointCount(), 2u);
    // No frame follows the reset, so no new point can appear before the count is checked.
    run("m.Reset(); m.SetColor(1, 2, 3); m.SetStroke(9); m.SetBlendFunc(770, 1); m.SetTexture(tex)\n");
    EXPECT_EQ(streak->getPointCount(), 0u);
    EXPECT_EQ(evalStr("(m.GetColor(), m.GetBlendFunc())"), "((1, 2, 3), (770, 1))");
    // Unlike the ignored None of other setters, a missing or wrong texture raises here, and the
    // streak keeps the texture it had.
    for (const char* bad :
         {"m.SetTexture(None)", "m.InitWithTexture(None, 1, 1, 1)", "m.InitWithTexture(CNode(), 1, 1, 1)"})
        EXPECT_EQ(raises(std::string(bad) + "\n").rfind("SystemError", 0), 0u) << bad;
    EXPECT_EQ(evalStr("m.GetTexture() is tex"), "True");
}

TEST_F(EffectTypesTest, UnboundEffectObjectsWarnWithTheirTexts) {
    // SetTexture(None) raises on a bound streak but only warns here, so the check for a missing
    // engine object comes before the argument check.
    expectUnboundCallsWarn({
        {"CParticleSystem", "GetDuration()", "ParticleSystem", "GetDuration"},
        {"CParticleSystemQuad", "IsBlendAdditive()", "ParticleSystem", "IsBlendAdditive"},
        {"CProgressTimer", "GetPercentage()", "ProgressTimer", "getPercentage"},
        {"CProgressTimer", "SetPercentage(5)", "ProgressTimer", "SetPercentage"},
        {"CProgressTimer", "GetMidpoint()", "ProgressTimer", "getMidpoint"},
        {"CWaves3D", "GetAmplitudeRate()", "Waves3D", "getAmplitudeRate"},
        {"CWaves3D", "GetTag()", "Action", "getTag"},
        {"CProgressTo", "Clone()", "Action", "clone"},
        {"CNodeGrid", "GetGrid()", "NodeGrid", "GetGrid"},
        {"CMotionStreak", "GetTexture()", "MotionStreak", "getTexture"},
        {"CMotionStreak", "SetTexture(None)", "MotionStreak", "SetTexture"},
        {"CMotionStreak", "SetStroke(2)", "MotionStreak", "SetStroke"},
    });
    run("u = CParticleSystem()\n");  // not constructible: an unbound object
    EXPECT_EQ(reinterpret_cast<PY_RefBase*>(PyDict_GetItemString(m_ns, "u"))->m_pRef, nullptr);
}

TEST_F(EffectTypesTest, ManyNewKindsLeaveNoReferencesBehind) {
    // Each round hangs its nodes in the scene and then drops the script names. The first three
    // rounds come before the baseline, so that anything created once on first use is already
    // counted.
    run("def churn(n):\n"
        "    for i in range(n):\n"
        "        c = CClippingNode(); c.SetStencil(CDrawNode()); scene.AddChild(c)\n"
        "        l = CLabelTTF('x%d' % i, 'Arial', 12); c.AddChild(l); l.GetLabel(); l.GetTexture()\n"
        "        lc = CLayerColor(1, 2, 3, 4, 5, 6); c.AddChild(lc); c.GetChildren(); c.GetStencil()\n"
        "        p = CProgressTimer(); p.InitWithFile(png); scene.AddChild(p); p.RunAction(CProgressTo(1, 50)); "
        "p.GetSprite()\n"
        "        g = CNodeGrid(); scene.AddChild(g); g.RunAction(CWaves3D(1, 2, 2, 1, 1))\n"
        "        m = CMotionStreak(); m.InitWithFile(png, 0.5, 1, 4); scene.AddChild(m)\n"
        "        ps = CParticleSystemQuad(plist); scene.AddChild(ps)\n"
        "        del c, l, lc, p, g, m, ps\n"
        "churn(3)\n");
    frames(1, 0.05f);
    endPass();
    // Taken after a frame and endPass, the same state in which the final counts are read.
    int64_t engineStart = engine::Ref::liveCount();
    long wrappersStart = PyRef_LiveCount();
    // Something left behind once per round would show up as a difference of 60.
    run("churn(60)\n");
    frames(2, 0.05f);  // grids made by the effects go with their nodes
    endPass();
    EXPECT_EQ(engine::Ref::liveCount(), engineStart);
    // Wrappers are counted apart from engine objects, so a leak on either side is found even if
    // the other count is right.
    EXPECT_EQ(PyRef_LiveCount(), wrappersStart);
    // The script never removes a child, so the nodes have to leave the scene once their script
    // names are gone.
    EXPECT_EQ(evalInt("scene.GetChildrenCount()"), 0);
}

}  // namespace
