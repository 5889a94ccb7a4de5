// MyMap: the implementation of MyMap.h, in sections:
//
// [SECTION] tile streaming and load states
// [SECTION] position, scale and children
// [SECTION] roles and walking

#include "map/MyMap.h"

#include <cmath>

#include "base/Director.h"
#include "map/MyMapLog.h"
#include "map/MyMapScene.h"
#include "map/MyMapSceneManager.h"
#include "map/MyMapScript.h"
#include "map/MyMapTile.h"
#include "map/MyRoleSprite.h"
#include "platform/FileUtils.h"

namespace {
// The spans of a role's depth factor (CalcPosZ) across the map's width and height: a step in y
// weighs four times a step in x.
constexpr float kDepthSpanX = 200.0f;
constexpr float kDepthSpanY = 800.0f;
// The first screenful is counted in tiles of this many pixels, whatever the map's tiles are.
constexpr float kFirstScreenTile = 256.0f;
}  // namespace

// Counts the maps made, to give each new one its id.
int MyMap::s_nId = 0;

MyMap::MyMap() {
    // The id is the low 24 bits of the counter, so it starts again at 0 after 16,777,216 maps. It
    // goes into the tile ids, where getLayerNameById uses it to refuse a tile that was requested
    // for another map.
    m_nMapId = s_nId & 0xFFFFFF;
    ++s_nId;
}

// The map comes back autoreleased: a caller that wants to keep it must retain it or add it to a
// parent. When init fails the object is deleted directly, as it is not in the autorelease pool
// yet.
MyMap* MyMap::node() {
    MyMap* m = new MyMap();
    if (!m->init()) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

MyMap::MyRoleDelegatePanel* MyMap::MyRoleDelegatePanel::create() {
    auto* p = new MyRoleDelegatePanel();
    p->autorelease();
    return p;
}

// A second call finds the map layer and returns at once, so the layers are not made twice. Their
// negative z values put them below children added at z 0 or higher, such as roles.
bool MyMap::init() {
    if (m_pMapLayer) return true;
    // new: the count of 1 is the map's own reference; addChild adds the child's.
    m_pRolePanel = new MyRoleDelegatePanel();
    addChild(m_pRolePanel, -9);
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

    // The path finder gets a plain pointer to the block grid, and the jump query holds one to the
    // jump grid. The destructor therefore clears both before it releases the grids.
    m_PathFinder.setGrid(m_pMapBlock);
    m_PathFinder.setRemoveLoops(MyMapSceneManager::sharedManager()->getOptimizeRoute());
    MyMapJump* jumps = m_pMapJump;
    m_PathFinder.setJumpQuery([jumps](int x, int y) { return jumps->getJump(x, y); });
    // Set last, so that the addChild calls above skip the mask check, which is meant for roles.
    m_bInitDone = true;
    return true;
}

MyMap::~MyMap() {
    // Done first, while the map layer still exists to drop its tiles. It also sets the load state
    // to idle, in which arriving tiles are refused.
    unloadMap();
    // The layer manager is cleared only if it still points at this map; another map may have taken
    // its place through loadMap, and that one must stay.
    if (MyMapLayerManager::hasInstance() && MyMapLayerManager::sharedManager()->getGameMap() == this)
        MyMapLayerManager::sharedManager()->setGameMap(nullptr);
    // The controllers and layers below may be kept alive by other references, so their pointers
    // back to the map are cleared before the map goes.
    for (auto& kv : m_Roles) {
        kv.second->detachDelegate();
        kv.second->setGameMap(nullptr);
    }
    m_Roles.clear();
    if (m_pHero) {
        m_pHero->detachDelegate();
        m_pHero->setGameMap(nullptr);
        m_pHero = nullptr;
    }
    engine::safeRelease(m_pRolePanel);
    m_PathFinder.setGrid(nullptr);
    m_PathFinder.setJumpQuery(nullptr);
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
    // Checked before anything is changed, so a missing map file leaves the map's name, size and
    // grids as they were.
    if (fu->fullPathForFilename(base + ".map").empty()) return false;

    m_strSceneName = sceneName;
    // The flag belongs to the shared FileUtils object, so its old value is put back after the
    // loads, whether they succeed or not.
    const bool notify = fu->isPopupNotify();
    fu->setPopupNotify(true);

    engine::Size size;
    const bool mapOk = m_pMapLayer->initWithMapFile((base + ".map").c_str(), size);
    if (mapOk) {
        m_MapSize = size;
        m_strSceneName = m_pMapLayer->getMapLayName();
        // These factors make the depth sum run over the same span on any map size. A map of 4000
        // by 2000 pixels gets 200 / 4000 = 0.05 and 800 / 2000 = 0.4, so its far corner adds up to
        // 200 + 800 = 1000.
        m_fDepthKx = kDepthSpanX / size.width;
        m_fDepthKy = kDepthSpanY / size.height;
    } else {
        m_MapSize = engine::Size(0, 0);
    }
    const int u = mgr->getBlkUnit();
    m_PathFinder.setCellUnit(u);  // the route search's cells are the grids' cells
    const bool blockOk = m_pMapBlock->initWithFile((base + ".mbk").c_str(), u, u);
    const bool maskOk = m_pMapMask->initWithFile((base + ".mmk").c_str(), u, u);
    // The result is not looked at: a map without jump points still counts as loaded, while the
    // map, block and mask files are required.
    m_pMapJump->initWithFile((base + ".mjp").c_str(), u, u);

    fu->setPopupNotify(notify);
    return mapOk && blockOk && maskOk;
}

// Both grids hold counters, so above 0 means set. Block is tested first: a cell that is both
// blocked and masked gives 1.
int MyMap::getBlock(int x, int y) const {
    if (m_pMapBlock->getBlock(x, y) > 0) return 1;
    if (m_pMapMask->getBlock(x, y) > 0) return 2;
    return 0;
}

// Both stamps are tried whatever the first one gives, so a building may have just one of the two
// files. 3 means both applied, 2 only the mask.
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

// The cell size is kept in the scene manager, and going through it keeps the map's cells the same
// as those the scripts compute.
void MyMap::pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const {
    MyMapSceneManager::sharedManager()->pixelPos2GridPos(pixel, gx, gy);
}

engine::Vec2 MyMap::gridPos2PixelPos(int gx, int gy) const {
    return MyMapSceneManager::sharedManager()->gridPos2PixelPos(gx, gy);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tile streaming and load states

engine::Rect MyMap::getMapVisibleRect() const {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float s = getScaleX();
    const engine::Vec2& p = getPosition();
    return engine::Rect(-p.x / s, -p.y / s, win.width / s, win.height / s);
}

// Centres the window on the hero, then limits the result so that no space beyond the map's edges
// shows. With a 1280 window, scale 1 and a map 4000 wide, a hero at x 3000 gives 640 - 3000 =
// -2360, inside the limits -2720 and 0. A hero at x 100 would give 540 and is held at 0.
engine::Vec2 MyMap::calcMapPosByHeroPos(const engine::Vec2& h) const {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float s = getScaleX();
    float x = win.width * 0.5f - s * h.x;
    // Adding the offset to the hero's y moves the map down, so the hero appears scale * offset
    // pixels below the window centre unless the edge limits apply.
    float y = win.height * 0.5f - s * (static_cast<float>(m_nCenterOffset) + h.y);
    if (x > 0) x = 0;
    else if (x < win.width - s * m_MapSize.width) x = win.width - s * m_MapSize.width;
    if (y > 0) y = 0;
    else if (y < win.height - s * m_MapSize.height) y = win.height - s * m_MapSize.height;
    return engine::Vec2(x, y);
}

int MyMap::loadMap(MyMapScene* scene, const engine::Vec2& heroPosition) {
    m_pMapScene = scene;
    // Calls Node's version directly, so the tile update, grid notices and script call of
    // MyMap::setPosition do not run here; the first tiles are chosen below instead.
    engine::Node::setPosition(calcMapPosByHeroPos(heroPosition));
    MyMapLayerManager::sharedManager()->setGameMap(this);

    const engine::Rect v = getMapVisibleRect();
    const float mh = m_MapSize.height;
    const float k = 1.0f / kFirstScreenTile;
    // The -1 keeps out a column that the view's right edge only touches. For a view from x 2360
    // that is 1280 wide, the columns run from 2360 / 256 = 9 to 3639 / 256 = 14.
    const int c0 = MyMapTrunc(v.origin.x * k), c1 = MyMapTrunc((v.origin.x + v.size.width - 1) * k);
    // Rows count from the map's top while y grows upwards, so y is turned round. With a map height
    // of 2000 and a view from y 500 that is 720 high, the rows run from 780 / 256 = 3 to 1499 /
    // 256 = 5.
    const int r0 = MyMapTrunc((mh - v.origin.y - v.size.height) * k), r1 = MyMapTrunc((mh - 1 - v.origin.y) * k);
    for (auto& rec : m_pMapLayer->getMapFile().m_vTiles) {
        if (rec->m_nCol < c0 || rec->m_nCol > c1 || rec->m_nRow < r0 || rec->m_nRow > r1) continue;
        // 0 means still awaited; onLayerLoading changes it to 1 when the tile arrives.
        m_FirstTiles[rec->m_strName] = 0;
        rec->m_nLoadState = 3;
    }
    m_pMapLayer->calcLayerVisibleDefault();
    m_nArrived = 0;
    // Nothing is requested yet: stepLoading does that at the next visit. The timeout, however,
    // counts from here.
    m_nResLoadStatus = RES_LOAD_CONFIGURED;
    m_nStartTime = MyMapNowMs();
    return 1;
}

void MyMap::reloadMap(const engine::Vec2& position) {
    m_nResLoadStatus = RES_LOAD_IDLE;
    m_nArrived = 0;
    m_FirstTiles.clear();
    loadMap(m_pMapScene, position);
    // Comes after loadMap, which has just filled m_FirstTiles for the new position; tiles in that
    // set are kept.
    m_pMapLayer->unloadLayersBut(m_FirstTiles);
}

void MyMap::unloadMap() {
    m_nStartTime = 0;
    m_nResLoadStatus = RES_LOAD_IDLE;
    m_nArrived = 0;
    m_FirstTiles.clear();
    if (m_pMapLayer) m_pMapLayer->unloadLayers();
}

// Run from visit, so loading advances only while the map is being visited. It moves from
// configured to requested, and to done if the tiles take too long; the normal end is reached in
// onLayerLoading.
void MyMap::stepLoading() {
    if (m_nResLoadStatus == RES_LOAD_CONFIGURED) {
        if (!m_FirstTiles.empty()) {
            m_nResLoadStatus = RES_LOAD_REQUESTED;
            MyMapLayerManager* layers = MyMapLayerManager::sharedManager();
            // Names copied first: a completion cannot run here, but keep the walk independent.
            std::vector<std::string> names;
            for (auto& kv : m_FirstTiles) names.push_back(kv.first);
            for (auto& n : names) layers->loadLayer(n, createNewId(n));
        } else {
            MYMAP_LOGL(2, "not exist map %s", m_strSceneName.c_str());
            m_nResLoadStatus = RES_LOAD_DONE;
            // With no first tile to wait for, the scene is told at once that loading is complete,
            // as no tile arrival would do so.
            if (m_pMapScene) m_pMapScene->onMapLoading(this, 0, 1.0f);
        }
    } else if (m_nResLoadStatus == RES_LOAD_REQUESTED && m_nStartTime != 0) {
        const uint32_t now = MyMapNowMs();
        // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
        // 0x100 is 512 ms. After more than 9999 ms the scene is told 1.0 although tiles are
        // absent, so it does not wait for ever; late tiles are still added, as only the idle state
        // refuses them.
        if (now - m_nStartTime > 9999) {
            MYMAP_LOGL(2, "map %s load timeout %lu", m_strSceneName.c_str(),
                       static_cast<unsigned long>(now - m_nStartTime));
            m_nStartTime = now;
            m_nResLoadStatus = RES_LOAD_DONE;
            if (m_pMapScene) m_pMapScene->onMapLoading(this, 0, 1.0f);
        }
    }
}

void MyMap::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    stepLoading();
    engine::Node::visit(renderer, parentTransform, parentFlags);
}

uint32_t MyMap::createNewId(const std::string& name) const {
    const auto& index = m_pMapLayer->getMapFile().m_NameIndex;
    auto it = index.find(name);
    return createNewId(it == index.end() ? 0 : it->second);
}

std::string MyMap::getLayerNameById(uint32_t id) const {
    int mapId = 0, index = 0;
    _parseId(id, mapId, index);
    const auto& tiles = m_pMapLayer->getMapFile().m_vTiles;
    // An empty name means the id belongs to another map or its index is outside the tile list.
    if (mapId != m_nMapId || index < 0 || index >= static_cast<int>(tiles.size())) return std::string();
    return tiles[static_cast<size_t>(index)]->m_strName;
}

void MyMap::onLayerLoading(MyMapLayerManager* manager, uint32_t id, float progress, SMapTile* record) {
    const std::string name = getLayerNameById(id);
    if (name.empty()) {
        int mapId = 0, index = 0;
        _parseId(id, mapId, index);
        MYMAP_LOGL(2, "id=%d, mapid=%d, mapname=%s", m_nMapId, mapId, m_strSceneName.c_str());
        return;
    }
    onLayerLoading(manager, name, progress, record);
}

void MyMap::onLayerLoading(MyMapLayerManager*, const std::string& name, float, SMapTile* record) {
    if (m_nResLoadStatus == RES_LOAD_IDLE) {
        size_t p = name.find_last_of("/\\");
        MYMAP_LOGL(2, "OnLayerLoading %s unexpected stop",
                   (p == std::string::npos ? name : name.substr(p + 1)).c_str());
        return;
    }
    // Done before the first-tile check, so tiles streamed in later while the player moves are
    // added too, without counting as progress.
    m_pMapLayer->addTile(engine::Vec2(), name, record);
    auto it = m_FirstTiles.find(name);
    // A tile that arrives twice is counted once, otherwise loading could end before the rest is
    // there. With four first tiles the scene hears 0.25, 0.5, 0.75 and then 1.0.
    if (it == m_FirstTiles.end() || it->second != 0) return;
    it->second = 1;
    ++m_nArrived;
    const size_t n = m_FirstTiles.size();
    if (static_cast<size_t>(m_nArrived) < n) {
        if (m_pMapScene)
            m_pMapScene->onMapLoading(this, 0,
                                      static_cast<float>(static_cast<double>(m_nArrived) / static_cast<double>(n)));
    } else {
        m_nResLoadStatus = RES_LOAD_DONE;
        if (m_pMapScene) m_pMapScene->onMapLoading(this, 0, 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] position, scale and children

void MyMap::setPosition(const engine::Vec2& p) {
    // m_bPosDirty forces the update when the position is the same but the scale is not, since the
    // visible area has changed all the same.
    if (p == getPosition() && !m_bPosDirty) return;
    m_bPosDirty = false;
    engine::Node::setPosition(p);
    if (m_pMapLayer && m_nResLoadStatus != RES_LOAD_IDLE) m_pMapLayer->calcTileVisible(p);
    if (m_pMapBlock) m_pMapBlock->onMapMove();
    if (m_pMapMask) m_pMapMask->onMapMove();
    // Scripts hear of map movement only while the hero flies.
    if (m_pHero && MyRoleIsFlying(m_pHero->getObj()))
        MyMapSceneManager::sharedManager()->callModule("MapUpdatePos", "(ff)", static_cast<double>(p.x),
                                                       static_cast<double>(p.y));
}

void MyMap::setScale(float sx, float sy) {
    // Without a hero there is nothing to centre on, so the map keeps its position.
    if (!m_pHero || !m_pHero->getObj()) {
        engine::Node::setScale(sx, sy);
        return;
    }
    if (sx == getScaleX() && sy == getScaleY()) return;
    engine::Node::setScale(sx, sy);
    m_bPosDirty = true;
    setPosition(calcMapPosByHeroPos(m_pHero->getObj()->getPosition()));
}

float MyMap::getTotalScale() const {
    float s = 1.0f;
    for (const engine::Node* n = this; n; n = n->getParent()) s *= n->getScaleX();
    return s;
}

engine::Vec2 MyMap::scenePosToMapPos(const engine::Vec2& p) const {
    const float s = getTotalScale();
    return engine::Vec2(p.x / s - getPositionX(), p.y / s - getPositionY());
}

engine::Vec2 MyMap::mapPosToScenePos(const engine::Vec2& p) const {
    const float s = getTotalScale();
    return engine::Vec2(getPositionX() + s * p.x, getPositionY() + s * p.y);
}

namespace {
// A role added on a masked cell shows see-through at once.
void maskCheck(MyMap* map, engine::Node* child) {
    // Flying roles are above the mask, so they are left as they are.
    if (!MyRoleIsRole(child) || MyRoleIsFlying(child)) return;
    const MyMapBlock* mask = map->getMapMask();
    if (!mask || !mask->hasCells()) return;
    const engine::Vec2& p = child->getPosition();
    if (mask->getBlock(MyMapTrunc(p.x / static_cast<float>(mask->getBlockXUnit())),
                       MyMapTrunc(p.y / static_cast<float>(mask->getBlockYUnit()))) > 0)
        MyMapScript::CallObject(child, "SetOpacity", "(i)", 128);
}
}  // namespace

// The one- and two-argument forms end in the (child, z, name) form below, which checks the mask.
void MyMap::addChild(engine::Node* child) { engine::Node::addChild(child); }
void MyMap::addChild(engine::Node* child, int z) { engine::Node::addChild(child, z); }
void MyMap::addChild(engine::Node* child, int z, int tag) {
    engine::Node::addChild(child, z, tag);
    if (m_bInitDone && child) maskCheck(this, child);
}
void MyMap::addChild(engine::Node* child, int z, const std::string& name) {
    engine::Node::addChild(child, z, name);
    if (m_bInitDone && child) maskCheck(this, child);
}

void MyMap::removeChild(engine::Node* child, bool cleanup) {
    if (!child) {
        MYMAP_LOGL(2, "%s(%d)\t%s\tremoveChild must not be null\n", "map/MyMap", __LINE__, "removeChild");
        return;
    }
    // The controller goes before the child does, so that the map keeps none for a role that has
    // left it.
    if (m_Roles.count(child)) removeMoveObjEx(child);
    engine::Node::removeChild(child, cleanup);
}

void MyMap::detachChildWithCleanup(engine::Node* child) {
    if (!child) {
        MYMAP_LOGL(2, "%s(%d)\t%s\tdetachChildWithCleanup must not be null\n", "map/MyMap", __LINE__,
                   "detachChildWithCleanup");
        return;
    }
    if (m_Roles.count(child)) removeMoveObjEx(child);
    engine::Node::detachChildWithCleanup(child);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] roles and walking

engine::Vec2 MyMap::getTeamEndPoint(engine::Node* role, const engine::Vec2& pos, int direction, int teamIndex) const {
    return m_PathFinder.getTeamEndPoint(MyRoleIsFlying(role), pos, direction, teamIndex);
}

engine::Vec2 MyMap::getTeamEndPoint(engine::Node* role, const engine::Vec2& leader, const engine::Vec2& own,
                                    float distance) const {
    return m_PathFinder.getTeamEndPoint(MyRoleIsFlying(role), leader, own, distance);
}

MyRoleDelegate* MyMap::getRoleDelegate(engine::Node* sprite) const {
    if (!sprite) return nullptr;
    // The hero is looked up on its own because it is not kept in m_Roles.
    if (m_pHero && m_pHero->getObj() == sprite) return m_pHero;
    auto it = m_Roles.find(sprite);
    return it == m_Roles.end() ? nullptr : it->second;
}

// Gives the existing controller when there is one, so a role does not get two. The panel holds the
// reference to the controller; m_Roles stores just the pointer.
MyRoleDelegate* MyMap::addMoveObjEx(engine::Node* sprite) {
    if (MyRoleDelegate* d = getRoleDelegate(sprite)) return d;
    MyRoleDelegate* d = MyRoleDelegate::create(sprite);
    if (!d) return nullptr;
    m_pRolePanel->addChild(d);
    d->setGameMap(this);
    d->setObjPositionEx(sprite->getPosition());
    m_Roles[sprite] = d;
    return d;
}

void MyMap::removeMoveObjEx(engine::Node* sprite) {
    auto it = m_Roles.find(sprite);
    if (it == m_Roles.end()) return;
    MyRoleDelegate* d = it->second;
    // Erased first, so lookups made during the steps below no longer find it. Removal from the
    // panel comes last because it may free the controller.
    m_Roles.erase(it);
    d->detachDelegate();
    d->setGameMap(nullptr);
    m_pRolePanel->removeChild(d, true);
}

void MyMap::setMapHero(engine::Node* sprite) {
    stopAllActions();
    // Choosing the same hero again keeps its controller and walk, but the map's running actions
    // have been stopped by then.
    if (m_pHero && m_pHero->getObj() == sprite && sprite) return;
    if (!m_pHero && !sprite) return;
    if (MyRoleDelegate* old = m_pHero) {
        // Cleared before the old controller is taken down, so nothing called meanwhile finds it as
        // the hero.
        m_pHero = nullptr;
        old->setGameMap(nullptr);
        old->detachDelegate();
        m_pRolePanel->removeChild(old, true);
    }
    if (!sprite) return;
    removeMoveObjEx(sprite);  // the hero's controller is never among the others
    MyRoleDelegate* d = MyRoleDelegate::create(sprite);
    d->setIsHero(true);
    m_pRolePanel->addChild(d);
    d->setGameMap(this);
    m_pHero = d;
    d->setObjPositionEx(sprite->getPosition());
}

bool MyMap::walkTo(engine::Node* sprite, engine::Vec2& dest, float speed, engine::Node* leader, float distance,
                   bool force, int teamIndex) {
    if (!sprite) {
        MYMAP_LOGL(2, "WalkTo node is null\n");
        return false;
    }
    const bool fly = MyRoleIsFlying(sprite);
    // A leader the map does not move has no controller and counts as no leader.
    MyRoleDelegate* lc = leader ? getRoleDelegate(leader) : nullptr;
    if (lc) {
        // The end point is searched for only when the leader has no route; otherwise dest stays as
        // given.
        if (!fly && lc->getRoutes().empty() && !getWalkEndPoint(dest, sprite->getPosition())) return false;
    } else if (!fly) {
        const engine::Rect v = getMapVisibleRect();
        int ax = 0, ay = 0, aw = 0, ah = 0;
        pixelPos2GridPos(v.origin, ax, ay);
        pixelPos2GridPos(engine::Vec2(v.size.width, v.size.height), aw, ah);
        const engine::Rect area(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(aw),
                                static_cast<float>(ah));
        // Without force the search stays within the visible cells; a null area lifts that limit.
        if (!getWalkEndPoint(dest, force ? 64 : 24, force ? nullptr : &area, sprite->getPosition())) return false;
    }
    // Flying roles skip the search for a free cell, but their end point is still moved to the
    // centre of its cell.
    if (fly) {
        int gx = 0, gy = 0;
        pixelPos2GridPos(dest, gx, gy);
        dest = gridPos2PixelPos(gx, gy);
    }
    if (m_pHero && m_pHero->getObj() == sprite) {
        // Cleared before the attempt and filled only on success, so a refused walk leaves an empty
        // route, not the previous one.
        m_vHeroRoute.clear();
        std::vector<SIntPos> route;
        const bool ok = m_pHero->walkTo(dest.x, dest.y, speed, lc, distance, force, &route, teamIndex);
        if (ok) m_vHeroRoute = route;
        return ok;
    }
    MyRoleDelegate* d = getRoleDelegate(sprite);
    // A role's first walk is enough to put it under the map's control.
    if (!d) d = addMoveObjEx(sprite);
    return d && d->walkTo(dest.x, dest.y, speed, lc, distance, force, nullptr, teamIndex);
}

void MyMap::stopWalk(engine::Node* sprite) {
    if (MyRoleDelegate* d = getRoleDelegate(sprite)) d->stopWalk(true);
}

bool MyMap::isWalking(engine::Node* sprite) const {
    MyRoleDelegate* d = getRoleDelegate(sprite);
    return d && d->isWalking();
}

bool MyMap::goTo(float x, float y) {
    // The route goes even when there is no hero and the call fails.
    m_vHeroRoute.clear();
    return m_pHero && m_pHero->goTo(x, y);
}

bool MyMap::notifyPosChange(engine::Node* sprite) {
    if (!sprite) return false;
    MyRoleDelegate* d = getRoleDelegate(sprite);
    // addMoveObjEx already takes over the sprite's position, so a new role needs no further
    // update.
    if (!d) return addMoveObjEx(sprite) != nullptr;
    d->setObjPositionEx(sprite->getPosition());
    return true;
}
