// MyMap: the map node of one scene (the game calls a map a scene).
//
// Children: the tile layer (MyMapMap, z -8), the mask grid (MyMapBlock, z -7), the block grid
// (MyMapBlock, z -6) and the jump points (MyMapJump, z -5); the map retains each besides holding
// it as a child. loadConfig reads the four files of a scene into them. Route search and the
// reachable-cell helpers run on the block grid through the map's MyMapPathFinder.
//
// [SECTION] life and loading
// [SECTION] grids and buildings (forwarded to the block and mask grids)
// [SECTION] jump points
// [SECTION] routes and reachable cells
// [SECTION] conversions and depth
//
// Tile streaming, role walking and the scene/script side extend this class; the members they
// need (map id, load state, scene) sit with the others below.
#pragma once
#include <string>
#include <vector>

#include "2d/Node.h"
#include "map/MyMapBlock.h"
#include "map/MyMapJump.h"
#include "map/MyMapMap.h"
#include "map/MyMapPathFinder.h"

class MyMap : public engine::Node {
public:
    // ---- [SECTION] life and loading ----
    static MyMap* node();   // created, initialised, autoreleased
    bool init() override;
    ~MyMap() override;

    // Loads "<map folder><scene>.map/.mbk/.mmk/.mjp". False at once (nothing changed) when the
    // .map file does not resolve; otherwise every file is tried and the result is true only
    // when the .map, .mbk and .mmk files all loaded (.mjp is optional).
    bool loadConfig(const std::string& sceneName);

    const std::string& getSceneName() const { return m_strSceneName; }
    const engine::Size& getMapSize() const { return m_mapSize; }
    float getDepthFactorX() const { return m_fDepthKx; }   // 200 / map width once loaded
    float getDepthFactorY() const { return m_fDepthKy; }   // 800 / map height once loaded
    int getMapId() const { return m_nMapId; }

    MyMapMap* getMapLayer() const { return m_pMapLayer; }
    MyMapBlock* getMapBlock() const { return m_pMapBlock; }
    MyMapBlock* getMapMask() const { return m_pMapMask; }
    MyMapJump* getMapJump() const { return m_pMapJump; }

    // ---- [SECTION] grids and buildings ----
    void addBlock(int x, int y) { m_pMapBlock->addBlock(x, y); }
    void removeBlock(int x, int y) { m_pMapBlock->removeBlock(x, y); }
    void addMask(int x, int y) { m_pMapMask->addBlock(x, y); }
    void removeMask(int x, int y) { m_pMapMask->removeBlock(x, y); }
    bool isBlockRect(int x, int y, int w, int h) const { return m_pMapBlock->isBlockRect(x, y, w, h); }
    // 1 blocked, else 2 masked, else 0.
    int getBlock(int x, int y) const;
    // (2n)^2 for n blocked neighbours: the wall penalty of the route search.
    float getBlockWeight(int x, int y) const { return m_finder.getBlockWeight(x, y); }
    // name + ".obk" on the block grid (bit 0), name + ".omk" on the mask grid (bit 1).
    int addBuilding(const std::string& name, int x, int y);
    int removeBuilding(const std::string& name, int x, int y);

    // ---- [SECTION] jump points ----
    int getJump(int x, int y) const { return m_pMapJump ? m_pMapJump->getJump(x, y) : -1; }
    void addJump(int x, int y, int w, int h, int id) { if (m_pMapJump) m_pMapJump->addJump(x, y, w, h, id); }
    void removeJump(int x, int y, int id) { if (m_pMapJump) m_pMapJump->removeJump(x, y, id); }
    void removeJumpID(int id) { if (m_pMapJump) m_pMapJump->removeJumpID(id); }

    // ---- [SECTION] routes and reachable cells ----
    bool getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                      const engine::Rect* limit = nullptr) {
        return m_finder.getRoutePath(start, end, route, limit);
    }
    bool _getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                       const engine::Rect* limit = nullptr) {
        return m_finder._getRoutePath(start, end, route, limit);
    }
    bool _canOptimizePath(const engine::Vec2& from, const engine::Vec2& to) const {
        return m_finder._canOptimizePath(from, to);
    }
    engine::Vec2 findNonblock(int x, int y, int direction, int radius = 64, int step = 3) const {
        return m_finder.findNonblock(x, y, direction, radius, step);
    }
    bool getWalkEndPoint(engine::Vec2& end, const engine::Vec2& from) const { return m_finder.getWalkEndPoint(end, from); }
    bool getWalkEndPoint(engine::Vec2& end, int radius, const engine::Rect* area, const engine::Vec2& from) const {
        return m_finder.getWalkEndPoint(end, radius, area, from);
    }
    // The role's flying flag decides whether blocks count; the sprite forms read it from the role.
    engine::Vec2 getTeamEndPoint(bool flying, const engine::Vec2& pos, int direction, int teamIndex) const {
        return m_finder.getTeamEndPoint(flying, pos, direction, teamIndex);
    }
    engine::Vec2 getTeamEndPoint(bool flying, const engine::Vec2& leader, const engine::Vec2& own, float distance) const {
        return m_finder.getTeamEndPoint(flying, leader, own, distance);
    }
    MyMapPathFinder& getPathFinder() { return m_finder; }

    // ---- [SECTION] conversions and depth ----
    void pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const;
    engine::Vec2 gridPos2PixelPos(int gx, int gy) const;

    static int s_nId;   // next map id (low 24 bits are used)

protected:
    MyMap();

    MyMapMap* m_pMapLayer = nullptr;     // retained, child at z -8
    MyMapBlock* m_pMapMask = nullptr;    // retained, child at z -7
    MyMapBlock* m_pMapBlock = nullptr;   // retained, child at z -6
    MyMapJump* m_pMapJump = nullptr;     // retained, child at z -5
    MyMapPathFinder m_finder;

    std::string m_strSceneName;
    engine::Size m_mapSize;              // pixels; 0 x 0 until loaded
    float m_fDepthKx = 0.03125f;
    float m_fDepthKy = 0.125f;
    int m_nMapId = 0;
};
