// The scene manager's "mapmgr" door with an embedded interpreter: single touches on the map
// scene reach MapTouchBegan/Moved/Ended/Cancelled (the began answer claims the touch), a map
// without tiles in view completes its loading at once, and a missing "mapmgr" claims nothing and
// is looked for again later.
#include "../bindings/BindingsFixture.h"

#include <cstdio>

#include "2d/Scene.h"
#include "TestFiles.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Touch.h"
#include "map/EMapModule.h"
#include "map/MyMap.h"
#include "map/MyMapLog.h"
#include "map/MyMapSceneManager.h"

namespace {

// EMap joins the interpreter's built-in modules before the fixture starts it.
const bool s_emap = PyImport_AppendInittab("EMap", CreateEMapModule) == 0;

std::string folder() {
    static testsupport::ScratchDir scratch("mapscript.");
    static std::string dir;
    if (dir.empty()) {
        dir = scratch.path + "/";
        // One 256-pixel tile far from where the map is entered, no tile images, a free grid.
        FILE* f = std::fopen((dir + "touch.map").c_str(), "wb");
        std::fputs("4096 4096\n128 3968 0 tuch0000.png\n", f);
        std::fclose(f);
        std::string grid("\x05\x00\x05\x00", 4);
        grid.append(25, '\0');
        for (const char* ext : {".mbk", ".mmk"}) {
            f = std::fopen((dir + "touch" + ext).c_str(), "wb");
            std::fwrite(grid.data(), 1, grid.size(), f);
            std::fclose(f);
        }
    }
    return dir;
}

class MapScript : public ScriptTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_emap);
        ScriptTest::SetUp();
        run("import sys, types, EMap\n"
            "calls = []\n"
            "def install(claim):\n"
            "    m = types.ModuleType('mapmgr')\n"
            "    def rec(name):\n"
            "        def f(*a):\n"
            "            calls.append((name,) + tuple(type(x).__name__ if name.startswith('MapTouch') else x for x in "
            "a))\n"
            "            return claim\n"
            "        return f\n"
            "    for n in ('OnMapLoading', 'MapTouchBegan', 'MapTouchMoved', 'MapTouchEnded', 'MapTouchCancelled'):\n"
            "        setattr(m, n, rec(n))\n"
            "    sys.modules['mapmgr'] = m\n");
        mgr = MyMapSceneManager::sharedManager();
        mgr->setMapResPath(folder(), folder());
    }
    void TearDown() override {
        MyMapSceneManager::destroyInstance();
        run("sys.modules.pop('mapmgr', None)\n");
        ScriptTest::TearDown();
    }
    // One touch through the engine's dispatcher; true when a listener claimed it.
    void touch(engine::EventTouch::EventCode code) {
        t.setTouchInfo(0, engine::Vec2(50, 40), engine::Vec2(50, 600));
        m_director->getEventDispatcher()->dispatchTouches(code, {&t});
    }
    engine::Touch t;
    MyMapSceneManager* mgr = nullptr;
};

TEST_F(MapScript, TouchesReachMapmgrAndTheBeganAnswerClaims) {
    run("install(True)\n");
    ASSERT_TRUE(mgr->enterSceneByPos(m_scene, "touch", 600, 600));
    EXPECT_TRUE(mgr->touchBegan(&t, nullptr));  // claimed
    run("del calls[:]\n");
    using C = engine::EventTouch::EventCode;
    for (C c : {C::BEGAN, C::MOVED, C::ENDED, C::BEGAN, C::CANCELLED}) touch(c);
    EXPECT_EQ(evalStr("repr(calls)"),
              "[('MapTouchBegan', 'CTouch', 'CEventTouch'), ('MapTouchMoved', 'CTouch', 'CEventTouch'), "
              "('MapTouchEnded', 'CTouch', 'CEventTouch'), ('MapTouchBegan', 'CTouch', 'CEventTouch'), "
              "('MapTouchCancelled', 'CTouch', 'CEventTouch')]");
    // Not claimed: the rest of that touch goes elsewhere.
    run("install(False)\ndel calls[:]\n");
    MyMapSceneManager::destroyInstance();  // the module is looked up again
    ASSERT_TRUE(mgr->enterSceneByPos(m_scene, "touch", 600, 600));
    EXPECT_FALSE(mgr->touchBegan(&t, nullptr));
    touch(C::BEGAN);
    touch(C::ENDED);
    EXPECT_EQ(evalStr("repr([c[0] for c in calls])"), "['MapTouchBegan', 'MapTouchBegan']");
}

// The game's loop in small: a touch on the map sends the hero there.
TEST_F(MapScript, ATouchSendsTheHeroWhereItPoints) {
    run("mm = types.ModuleType('mapmgr')\n"
        "def began(touch, event):\n"
        "    m = EMap.CMapSceneManager.GetInstance().GetCurrentMap()\n"
        "    x, y = touch.GetLocation()\n"
        "    mx, my = m.GetPos()\n"
        "    calls.append(m.WalkTo(hero, x - mx, y - my, 1.0, None, 0, False))\n"
        "    return True\n"
        "mm.MapTouchBegan = began\n"
        "sys.modules['mapmgr'] = mm\n"
        "hero = CNode()\n"
        "hero.SetPos(10, 10)\n"
        "mgr = EMap.CMapSceneManager.GetInstance()\n"
        "entered = mgr.EnterScene(scene, 'touch', hero)\n"
        "mgr.GetCurrentMap().AddChild(hero)\n");
    EXPECT_EQ(evalInt("entered"), 1);
    t.setTouchInfo(0, engine::Vec2(90, 30), engine::Vec2(90, 610));
    m_director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::BEGAN, {&t});
    EXPECT_EQ(evalStr("repr(calls)"), "[(90, 30)]");
    EXPECT_EQ(evalInt("mgr.GetCurrentMap().IsWalking(hero)"), 1);
}

// The map world's log goes through the interpreter's streams, one line per message, at its level.
TEST_F(MapScript, MapLogWritesThroughTheInterpreterByLevel) {
    run("import io\nout, err = io.StringIO(), io.StringIO()\nsaved = sys.stdout, sys.stderr\n"
        "sys.stdout, sys.stderr = out, err\n");
    const int saved = g_nLogLevel;
    MYMAP_LOGL(1, "quiet %d", 1);  // below the threshold of 3: nothing
    g_nLogLevel = 1;
    MYMAP_LOGL(1, "tile %s\r\nloaded %d%%", "a.png", 50);
    MYMAP_LOGL(2, "map %s load timeout %lu", "town", 10001UL);
    MYMAP_LOGL(3, "level three is silent");
    g_nLogLevel = saved;
    run("sys.stdout, sys.stderr = saved\n");
    EXPECT_EQ(evalStr("out.getvalue()"), "[DEBUG]:tile a.png  loaded 50%\n");
    EXPECT_EQ(evalStr("err.getvalue()"), "[ERROR]:map town load timeout 10001\n");
}

TEST_F(MapScript, NothingToLoadCompletesAtOnce) {
    run("install(None)\n");
    ASSERT_TRUE(mgr->enterSceneByPos(m_scene, "touch", 600, 600));
    m_director->mainLoop();  // one frame: the map finds no tile in view
    EXPECT_EQ(mgr->getCurrentMap()->getResLoadStatus(), MyMap::RES_LOAD_DONE);
    EXPECT_EQ(evalStr("repr([(c[0], type(c[1]).__name__, c[2]) for c in calls])"), "[('OnMapLoading', 'CMyMap', 1.0)]");
    run("m = EMap.CMapSceneManager.GetInstance().GetCurrentMap()\n");
    EXPECT_EQ(evalInt("calls[0][1] is m"), 1);
}

TEST_F(MapScript, WithoutMapmgrNothingIsClaimedAndItIsLookedForAgain) {
    ASSERT_TRUE(mgr->enterSceneByPos(m_scene, "touch", 600, 600));
    EXPECT_EQ(mgr->getScriptModule(), nullptr);
    EXPECT_FALSE(mgr->touchBegan(&t, nullptr));
    m_director->mainLoop();  // the loading report finds no module: nothing happens
    run("install(True)\n");
    EXPECT_TRUE(mgr->touchBegan(&t, nullptr));
    EXPECT_EQ(evalStr("calls[0][0]"), "MapTouchBegan");
    // A restart imports the scripts anew: the calls follow the module now named "mapmgr".
    run("old = sys.modules['mapmgr']\ninstall(False)\n");
    EXPECT_FALSE(mgr->touchBegan(&t, nullptr));
}

}  // namespace
