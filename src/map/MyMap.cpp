#include "map/MyMap.h"

#include "map/MyMapSceneManager.h"
#include "platform/FileUtils.h"

int MyMap::s_nId = 0;

MyMap::MyMap() {
    m_nMapId = s_nId & 0xFFFFFF;
    ++s_nId;
}

MyMap* MyMap::node() {
    MyMap* m = new MyMap();
    if (!m->init()) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool MyMap::init() {
    if (m_pMapLayer) return true;
    // new: the count of 1 is the map's own reference; addChild adds the child's.
    m_pMapLayer = new MyMapMap();
    m_pMapLayer->setGameMap(this);
    m_pMapLayer->setGlobalZOrder(-8);
    addChild(m_pMapLayer, -8);
    m_pMapMask = new MyMapBlock();
    m_pMapMask->setGameMap(this);
    addChild(m_pMapMask, -7);
    m_pMapBlock = new MyMapBlock();
    m_pMapBlock->setGameMap(this);
    addChild(m_pMapBlock, -6);
    m_pMapJump = new MyMapJump();
    addChild(m_pMapJump, -5);

    m_finder.setGrid(m_pMapBlock);
    MyMapJump* jumps = m_pMapJump;
    m_finder.setJumpQuery([jumps](int x, int y) { return jumps->getJump(x, y); });
    return true;
}

MyMap::~MyMap() {
    m_finder.setGrid(nullptr);
    m_finder.setJumpQuery(nullptr);
    if (m_pMapLayer) m_pMapLayer->setGameMap(nullptr);
    if (m_pMapMask) m_pMapMask->setGameMap(nullptr);
    if (m_pMapBlock) m_pMapBlock->setGameMap(nullptr);
    engine::safeRelease(m_pMapLayer);
    engine::safeRelease(m_pMapMask);
    engine::safeRelease(m_pMapBlock);
    engine::safeRelease(m_pMapJump);
}

bool MyMap::loadConfig(const std::string& sceneName) {
    MyMapSceneManager* mgr = MyMapSceneManager::sharedManager();
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    const std::string base = mgr->getMapResPath() + sceneName;
    if (fu->fullPathForFilename(base + ".map").empty()) return false;

    m_strSceneName = sceneName;
    const bool notify = fu->isPopupNotify();
    fu->setPopupNotify(true);

    engine::Size size;
    const bool mapOk = m_pMapLayer->initWithMapFile((base + ".map").c_str(), size);
    if (mapOk) {
        m_mapSize = size;
        m_strSceneName = m_pMapLayer->getMapLayName();
        m_fDepthKx = 200.0f / size.width;
        m_fDepthKy = 800.0f / size.height;
    } else {
        m_mapSize = engine::Size(0, 0);
    }
    const int u = mgr->getBlkUnit();
    const bool blockOk = m_pMapBlock->initWithFile((base + ".mbk").c_str(), u, u);
    const bool maskOk = m_pMapMask->initWithFile((base + ".mmk").c_str(), u, u);
    m_pMapJump->initWithFile((base + ".mjp").c_str(), u, u);

    fu->setPopupNotify(notify);
    return mapOk && blockOk && maskOk;
}

int MyMap::getBlock(int x, int y) const {
    if (m_pMapBlock->getBlock(x, y) > 0) return 1;
    if (m_pMapMask->getBlock(x, y) > 0) return 2;
    return 0;
}

int MyMap::addBuilding(const std::string& name, int x, int y) {
    int r = 0;
    if (m_pMapBlock->addBuilding(name + ".obk", x, y)) r |= 1;
    if (m_pMapMask->addBuilding(name + ".omk", x, y)) r |= 2;
    return r;
}

int MyMap::removeBuilding(const std::string& name, int x, int y) {
    int r = 0;
    if (m_pMapBlock->removeBuilding(name + ".obk", x, y)) r |= 1;
    if (m_pMapMask->removeBuilding(name + ".omk", x, y)) r |= 2;
    return r;
}

void MyMap::pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const {
    MyMapSceneManager::sharedManager()->pixelPos2GridPos(pixel, gx, gy);
}

engine::Vec2 MyMap::gridPos2PixelPos(int gx, int gy) const {
    return MyMapSceneManager::sharedManager()->gridPos2PixelPos(gx, gy);
}
