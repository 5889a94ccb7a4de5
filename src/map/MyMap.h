// MyMap: the map node of one scene (the game calls a map a scene).
//
// Children: the role holder (undrawn, z -9), the tile layer (MyMapMap, z -8), the mask grid
// (MyMapBlock, z -7), the block grid (MyMapBlock, z -6) and the jump points (MyMapJump, z -5);
// the map retains each besides holding it as a child. Roles (the scripts' 3-D sprites) are
// added as children too; each moving role has a controller (MyRoleDelegate) in the holder.
//
// Loading: loadConfig reads the scene's four files; loadMap centres the map on the hero and picks
// the first screenful of tiles, which visit requests on the next frame and whose arrival is
// reported as progress (a map that is still loading after 10 s reports completion anyway).
// Every real position change runs a streaming pass of the tile layer.
//
// [SECTION] life and loading
// [SECTION] tile streaming and load states
// [SECTION] position, scale and children
// [SECTION] roles and walking
// [SECTION] grids and buildings (forwarded to the block and mask grids)
// [SECTION] jump points
// [SECTION] routes and reachable cells
// [SECTION] conversions and depth
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "2d/Node.h"
#include "map/MyMapBlock.h"
#include "map/MyMapJump.h"
#include "map/MyMapMap.h"
#include "map/MyMapPathFinder.h"
#include "map/MyRoleWalk.h"

class MyMapLayerManager;
class MyMapScene;

class MyMap : public engine::Node {
public:
    // Holder of the role controllers; neither it nor its children are drawn.
    class MyRoleDelegatePanel : public engine::Node {
    public:
        static MyRoleDelegatePanel* create();
        void visit(engine::Renderer*, const engine::Mat4&, uint32_t) override {}
    };
    enum RES_LOAD_STATUS { RES_LOAD_IDLE = 0, RES_LOAD_CONFIGURED = 1, RES_LOAD_REQUESTED = 2, RES_LOAD_DONE = 3 };

    // [SECTION] life and loading
    static MyMap* node();  // created, initialised, autoreleased
    bool init() override;
    ~MyMap() override;

    // Loads "<map folder><scene>.map/.mbk/.mmk/.mjp". False at once (nothing changed) when the
    // .map file does not resolve; otherwise every file is tried and the result is true only
    // when the .map, .mbk and .mmk files all loaded (.mjp is optional).
    bool loadConfig(const std::string& sceneName);

    const std::string& getSceneName() const { return m_strSceneName; }
    const engine::Size& getMapSize() const { return m_MapSize; }
    float getDepthFactorX() const { return m_fDepthKx; }  // kDepthSpanX (200) / map width once loaded
    float getDepthFactorY() const { return m_fDepthKy; }  // kDepthSpanY (800) / map height once loaded
    int getMapId() const { return m_nMapId; }

    MyMapMap* getMapLayer() const { return m_pMapLayer; }
    MyMapBlock* getMapBlock() const { return m_pMapBlock; }
    MyMapBlock* getMapMask() const { return m_pMapMask; }
    MyMapJump* getMapJump() const { return m_pMapJump; }
    MyRoleDelegatePanel* getRolePanel() const { return m_pRolePanel; }
    MyMapScene* getMapScene() const { return m_pMapScene; }
    void setMapScene(MyMapScene* scene) { m_pMapScene = scene; }  // not retained

    // [SECTION] tile streaming and load states
    // Positions the map on the hero and picks the first screenful (load state 1).
    int loadMap(MyMapScene* scene, const engine::Vec2& heroPosition);
    // After a jump to a far place: a new first screenful around position; other tiles go.
    void reloadMap(const engine::Vec2& position);
    void unloadMap();
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    // Load steps of one frame (also run by visit): request the first screenful, the timeout.
    void stepLoading();
    void onLayerLoading(MyMapLayerManager* manager, uint32_t id, float progress, SMapTile* record);
    void onLayerLoading(MyMapLayerManager* manager, const std::string& name, float progress, SMapTile* record);
    std::string getLayerNameById(uint32_t id) const;
    uint32_t createNewId(int index) const {
        return (static_cast<uint32_t>(m_nMapId) << 8) + static_cast<uint32_t>(index);
    }
    uint32_t createNewId(const std::string& name) const;
    static void _parseId(uint32_t id, int& mapId, int& index) {
        mapId = static_cast<int>(id >> 8);
        index = static_cast<int>(id & 0xFF);
    }
    int getResLoadStatus() const { return m_nResLoadStatus; }
    void setResLoadStatus(int s) { m_nResLoadStatus = s; }
    const std::map<std::string, int>& getFirstScreenful() const { return m_FirstTiles; }
    int getArrivedCount() const { return m_nArrived; }
    // The part of the map the window shows, in map pixels.
    engine::Rect getMapVisibleRect() const;

    // [SECTION] position, scale and children
    void setPosition(const engine::Vec2& position) override;
    void setScale(float s) override { setScale(s, s); }
    void setScale(float sx, float sy) override;
    float getTotalScale() const;
    engine::Vec2 scenePosToMapPos(const engine::Vec2& p) const;
    engine::Vec2 mapPosToScenePos(const engine::Vec2& p) const;
    // The map position that shows the hero at the camera's place, clamped to the map's edges.
    engine::Vec2 calcMapPosByHeroPos(const engine::Vec2& heroPosition) const;
    void setCenterOffset(int offset) { m_nCenterOffset = offset; }
    int getCenterOffset() const { return m_nCenterOffset; }
    void addChild(engine::Node* child) override;
    void addChild(engine::Node* child, int localZOrder) override;
    void addChild(engine::Node* child, int localZOrder, int tag) override;
    void addChild(engine::Node* child, int localZOrder, const std::string& name) override;
    void removeChild(engine::Node* child, bool cleanup = true) override;
    void detachChildWithCleanup(engine::Node* child);

    // [SECTION] roles and walking
    // Walks a role to destination (moved onto the cell actually used). False when refused.
    bool walkTo(engine::Node* sprite, engine::Vec2& destination, float speed, engine::Node* leader, float distance,
                bool force, int teamIndex);
    void stopWalk(engine::Node* sprite);
    bool isWalking(engine::Node* sprite) const;
    bool goTo(float x, float y);
    bool notifyPosChange(engine::Node* sprite);
    void setMapHero(engine::Node* sprite);
    void removeMapHero() { setMapHero(nullptr); }
    MyRoleDelegate* getMapHero() const { return m_pHero; }
    MyRoleDelegate* getRoleDelegate(engine::Node* sprite) const;
    MyRoleDelegate* addMoveObjEx(engine::Node* sprite);
    void removeMoveObjEx(engine::Node* sprite);
    const std::vector<SIntPos>& getHeroRoute() const { return m_vHeroRoute; }
    size_t getMoveObjCount() const { return m_Roles.size(); }

    // [SECTION] grids and buildings
    void addBlock(int x, int y) { m_pMapBlock->addBlock(x, y); }
    void removeBlock(int x, int y) { m_pMapBlock->removeBlock(x, y); }
    void addMask(int x, int y) { m_pMapMask->addBlock(x, y); }
    void removeMask(int x, int y) { m_pMapMask->removeBlock(x, y); }
    bool isBlockRect(int x, int y, int w, int h) const { return m_pMapBlock->isBlockRect(x, y, w, h); }
    // 1 blocked, else 2 masked, else 0.
    int getBlock(int x, int y) const;
    // (2n)^2 for n blocked neighbours: the wall penalty of the route search.
    float getBlockWeight(int x, int y) const { return m_PathFinder.getBlockWeight(x, y); }
    // name + ".obk" on the block grid (bit 0), name + ".omk" on the mask grid (bit 1).
    int addBuilding(const std::string& name, int x, int y);
    int removeBuilding(const std::string& name, int x, int y);

    // [SECTION] jump points
    int getJump(int x, int y) const { return m_pMapJump ? m_pMapJump->getJump(x, y) : -1; }
    void addJump(int x, int y, int w, int h, int id) {
        if (m_pMapJump) m_pMapJump->addJump(x, y, w, h, id);
    }
    void removeJump(int x, int y, int id) {
        if (m_pMapJump) m_pMapJump->removeJump(x, y, id);
    }
    void removeJumpID(int id) {
        if (m_pMapJump) m_pMapJump->removeJumpID(id);
    }

    // [SECTION] routes and reachable cells
    bool getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                      const engine::Rect* limit = nullptr) {
        return m_PathFinder.getRoutePath(start, end, route, limit);
    }
    bool _getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                       const engine::Rect* limit = nullptr) {
        return m_PathFinder._getRoutePath(start, end, route, limit);
    }
    bool _canOptimizePath(const engine::Vec2& from, const engine::Vec2& to) const {
        return m_PathFinder._canOptimizePath(from, to);
    }
    engine::Vec2 findNonblock(int x, int y, int direction, int radius = 64, int step = 3) const {
        return m_PathFinder.findNonblock(x, y, direction, radius, step);
    }
    bool getWalkEndPoint(engine::Vec2& end, const engine::Vec2& from) const {
        return m_PathFinder.getWalkEndPoint(end, from);
    }
    bool getWalkEndPoint(engine::Vec2& end, int radius, const engine::Rect* area, const engine::Vec2& from) const {
        return m_PathFinder.getWalkEndPoint(end, radius, area, from);
    }
    // The role's flying flag decides whether blocks count; the sprite forms read it from the role.
    engine::Vec2 getTeamEndPoint(bool flying, const engine::Vec2& pos, int direction, int teamIndex) const {
        return m_PathFinder.getTeamEndPoint(flying, pos, direction, teamIndex);
    }
    engine::Vec2 getTeamEndPoint(bool flying, const engine::Vec2& leader, const engine::Vec2& own,
                                 float distance) const {
        return m_PathFinder.getTeamEndPoint(flying, leader, own, distance);
    }
    engine::Vec2 getTeamEndPoint(engine::Node* role, const engine::Vec2& pos, int direction, int teamIndex) const;
    engine::Vec2 getTeamEndPoint(engine::Node* role, const engine::Vec2& leader, const engine::Vec2& own,
                                 float distance) const;
    MyMapPathFinder& getPathFinder() { return m_PathFinder; }

    // [SECTION] conversions and depth
    void pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const;
    engine::Vec2 gridPos2PixelPos(int gx, int gy) const;
    // 3-D depth of a point, and the depth rule of roles (y measured from the top).
    float CalcPosZ(float x, float y) const { return (y * m_fDepthKy + x * m_fDepthKx) * 153.6f; }
    float CalcPosZInvert(float x, float y) const {
        return ((static_cast<float>(MyMapTrunc(m_MapSize.height)) - y) * m_fDepthKy + x * m_fDepthKx) * 153.6f;
    }

    static int s_nId;  // next map id (low 24 bits are used)

protected:
    MyMap();

    MyMapMap* m_pMapLayer = nullptr;              // retained, child at z -8
    MyMapBlock* m_pMapMask = nullptr;             // retained, child at z -7
    MyMapBlock* m_pMapBlock = nullptr;            // retained, child at z -6
    MyMapJump* m_pMapJump = nullptr;              // retained, child at z -5
    MyRoleDelegatePanel* m_pRolePanel = nullptr;  // retained, child at z -9
    MyMapPathFinder m_PathFinder;
    MyMapScene* m_pMapScene = nullptr;
    bool m_bInitDone = false;
    bool m_bPosDirty = false;  // the next setPosition runs a pass even when unchanged

    int m_nResLoadStatus = RES_LOAD_IDLE;
    std::map<std::string, int> m_FirstTiles;  // first screenful: name -> arrived (0/1)
    int m_nArrived = 0;
    uint32_t m_nStartTime = 0;
    int m_nCenterOffset = 0;

    MyRoleDelegate* m_pHero = nullptr;                           // child of the holder
    std::unordered_map<engine::Node*, MyRoleDelegate*> m_Roles;  // controllers, children of the holder
    std::vector<SIntPos> m_vHeroRoute;

    std::string m_strSceneName;
    engine::Size m_MapSize;  // pixels; 0 x 0 until loaded
    float m_fDepthKx = 0.03125f;
    float m_fDepthKy = 0.125f;
    int m_nMapId = 0;
};
