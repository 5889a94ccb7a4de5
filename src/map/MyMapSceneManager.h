// MyMapSceneManager: the one map-world manager, created on first use.
//
// This part holds the settings every map shares: the block unit (pixels per grid cell) with the
// pixel <-> cell conversions, the map and tile folders, the display scope of tile streaming, the
// route-optimising switch and the scripts' block-display flag. The scene handling (entering and
// leaving maps, touches, the "mapmgr" script module) joins this class; keep the settings here.
#pragma once
#include <string>

#include "base/Geometry.h"
#include "base/Ref.h"

class MyMapSceneManager : public engine::Ref {
public:
    static MyMapSceneManager* sharedManager();
    static bool hasInstance();

    // ---- grid ----
    int getBlkUnit() const { return m_nBlkUnit; }
    void setBlkUnit(int unit) { if (unit > 0) m_nBlkUnit = unit; }   // 0 would divide by zero
    // Cell of a pixel: each axis pixel / unit in floating point, truncated toward zero.
    void pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const;
    // Centre of a cell: (g + 0.5) * unit for g >= 0, (g - 0.5) * unit below.
    engine::Vec2 gridPos2PixelPos(int gx, int gy) const;

    // ---- folders ----
    const std::string& getMapResPath() const { return m_strMapResPath; }
    const std::string& getMapTilePath() const { return m_strMapTilePath; }
    void setMapResPath(const std::string& mapFolder, const std::string& tileFolder) {
        m_strMapResPath = mapFolder;
        m_strMapTilePath = tileFolder;
    }

    // ---- switches ----
    bool getOptimizeRoute() const { return m_bOptimizeRoute; }
    void setOptimizeRoute(bool on) { m_bOptimizeRoute = on; }
    void setDisplayScope(int load, int unload) { m_nLoadScope = load; m_nUnloadScope = unload; }
    int getLoadScope() const { return m_nLoadScope; }
    int getUnloadScope() const { return m_nUnloadScope; }
    bool getIsBlkDisplay() const { return m_bBlkDisplay; }
    void setIsBlkDisplay(bool on) { m_bBlkDisplay = on; }

protected:
    MyMapSceneManager() = default;

private:
    int m_nBlkUnit = 20;
    std::string m_strMapResPath = "Assets/map/";
    std::string m_strMapTilePath = "Assets/map/tiles/";
    bool m_bOptimizeRoute = true;
    int m_nLoadScope = 200;
    int m_nUnloadScope = 100;
    bool m_bBlkDisplay = false;
};
