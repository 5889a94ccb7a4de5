// MyMapScene: the scene node that hosts one map inside an engine scene; the interface and its contracts:
// MyMapScene.h.
#include "map/MyMapScene.h"

#include "map/MyMap.h"
#include "map/MyMapLog.h"
#include "map/MyMapSceneManager.h"
#include "map/MyMapTile.h"
#include "script/PyRef.h"

// Holds one map as both a child and a retained pointer, so the map outlives its removal from the
// node until setGameMap or the destructor releases it. loadMapAsync swaps maps through setGameMap;
// progress then comes back through onMapLoading to the manager given at load time, while touches
// go straight to the shared manager.
MyMapScene* MyMapScene::node() {
    auto* s = new MyMapScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool MyMapScene::init() {
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

MyMapScene::~MyMapScene() {
    if (m_pGameMap) {
        m_pGameMap->unloadMap();
        m_pGameMap->setMapScene(nullptr);
        engine::safeRelease(m_pGameMap);
    }
}

void MyMapScene::setGameMap(MyMap* map) {
    if (map == m_pGameMap) return;
    if (MyMap* old = m_pGameMap) {
        // Cleared before the teardown, so anything that asks for the game map while the old one
        // unloads gets null.
        m_pGameMap = nullptr;
        old->unloadMap();
        old->setMapScene(nullptr);
        if (old->getParent() == this) removeChild(old, true);
        // A map that has left its scene is gone for the scripts too: later calls on its script
        // object warn instead of driving a map nobody sees.
        if (old->getRawScriptObject()) PyRef_Unlink(old);
        // Must stay last: it drops this scene's own reference, and the map may be deleted here.
        old->release();
    }
    if (map) {
        addChild(map, 1);
        map->retain();
        map->setMapScene(this);
        m_pGameMap = map;
    }
}

bool MyMapScene::loadMapAsync(const std::string& name, const engine::Vec2& position, MyMapSceneManager* manager) {
    m_strSceneName = name;
    m_pManager = manager;
    if (m_pGameMap) {
        setGameMap(nullptr);
        // Runs only after the old map has been let go, and not on a first load.
        MyMapLayerManager::sharedManager()->purgeLayers(true);
    }
    setGameMap(MyMap::node());
    if (m_pGameMap && m_pGameMap->loadConfig(name)) {
        m_pGameMap->loadMap(this, position);
        m_nStartTime = MyMapNowMs();
        return true;
    }
    // A failed load undoes the name, manager and map, so getSceneName does not report a scene that
    // was not loaded.
    m_strSceneName.clear();
    m_pManager = nullptr;
    setGameMap(nullptr);
    m_nStartTime = MyMapNowMs();
    return false;
}

void MyMapScene::onMapLoading(MyMap* map, int status, float progress) {
    if (progress >= 1.0f && g_nLogLevel <= 1) {
        g_nCurLogLevel = status == 2 ? 2 : 1;
        MYMAP_LOG("load time=%d(ms)\n", static_cast<int>(MyMapNowMs() - m_nStartTime));
    }
    // Status 0 reaching full progress restarts the clock, so the next logged time covers only what
    // follows.
    if (status == 0 && progress >= 1.0f) m_nStartTime = MyMapNowMs();
    (void)map;
    if (m_pManager) m_pManager->onMapLoading(status, progress);
}

bool MyMapScene::onTouchBegan(engine::Touch* t, engine::Event* e) {
    return MyMapSceneManager::sharedManager()->touchBegan(t, e);
}
void MyMapScene::onTouchMoved(engine::Touch* t, engine::Event* e) {
    MyMapSceneManager::sharedManager()->touchMoved(t, e);
}
void MyMapScene::onTouchEnded(engine::Touch* t, engine::Event* e) {
    MyMapSceneManager::sharedManager()->touchEnded(t, e);
}
void MyMapScene::onTouchCancelled(engine::Touch* t, engine::Event* e) {
    MyMapSceneManager::sharedManager()->touchCancelled(t, e);
}
