// MyMapSceneManager: the one map-world manager, created on first use.
//
// It enters and leaves maps (one MyMapScene, kept between maps, hosts the current map inside
// the running engine scene), holds the settings every map shares (the block unit with the
// pixel <-> cell conversions, the map and tile folders, the display scope of tile streaming,
// the route-optimising switch, the scripts' block-display flag), and is the map world's door to
// the scripts' module "mapmgr": loading progress, single touches and the hero's reports go there.
//
// "mapmgr" is imported when the manager is made (once the interpreter runs) and again whenever
// it is missing or another module has taken its name (a restart re-imports the scripts); while
// it cannot be imported, touches are not claimed and no call is made.
// Each module function is called only when the module defines it and it is callable.
// Main thread only.
//
// [SECTION] scenes
// [SECTION] scripts
// [SECTION] grid
// [SECTION] folders
// [SECTION] switches
#pragma once
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ref.h"

typedef struct _object PyObject;

namespace engine {
class Event;
class Node;
class Touch;
}  // namespace engine
class MyMap;
class MyMapScene;

class MyMapSceneManager : public engine::Ref {
public:
    static MyMapSceneManager* sharedManager();
    static bool hasInstance();
    // Leaves the map, drops the scene node and the module, and empties the tile cache; the
    // manager and its settings stay.
    static void destroyInstance();

    // [SECTION] scenes
    // Loads the map "name" into the map scene, makes hero its hero and puts the map scene into
    // engineScene. True at once when that map is already shown; false for an empty name, a
    // null hero or scene, or a map whose files are missing (the old map has been left then).
    bool enterScene(engine::Node* engineScene, const char* name, engine::Node* hero);
    bool enterSceneByPos(engine::Node* engineScene, const char* name, float x, float y);
    bool leaveScene();
    MyMap* getCurrentMap() const;
    MyMapScene* getRunScene() const { return m_pRunScene; }

    // [SECTION] scripts
    void onMapLoading(int status, float progress);
    bool touchBegan(engine::Touch* touch, engine::Event* event);
    void touchMoved(engine::Touch* touch, engine::Event* event);
    void touchEnded(engine::Touch* touch, engine::Event* event);
    void touchCancelled(engine::Touch* touch, engine::Event* event);
    // Calls a "mapmgr" function with a value-builder format; nothing when absent.
    void callModule(const char* function, const char* format, ...);
    // "HeroWalkTo"(x, y, [ints]).
    void callHeroWalkTo(int x, int y, const std::vector<int>& moves);
    // The module, imported when missing; null when that fails. Borrowed.
    PyObject* getScriptModule();

    // [SECTION] grid
    int getBlkUnit() const { return m_nBlkUnit; }
    void setBlkUnit(int unit) {
        if (unit > 0) m_nBlkUnit = unit;
    }  // 0 would divide by zero
    // Cell of a pixel: each axis pixel / unit in floating point, truncated toward zero.
    void pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const;
    // Centre of a cell: (g + 0.5) * unit for g >= 0, (g - 0.5) * unit below.
    engine::Vec2 gridPos2PixelPos(int gx, int gy) const;

    // [SECTION] folders
    const std::string& getMapResPath() const { return m_strMapResPath; }
    const std::string& getMapTilePath() const { return m_strMapTilePath; }
    void setMapResPath(const std::string& mapFolder, const std::string& tileFolder) {
        m_strMapResPath = mapFolder;
        m_strMapTilePath = tileFolder;
    }

    // [SECTION] switches
    bool getOptimizeRoute() const { return m_bOptimizeRoute; }
    void setOptimizeRoute(bool on) { m_bOptimizeRoute = on; }
    void setDisplayScope(int load, int unload) {
        m_nLoadScope = load;
        m_nUnloadScope = unload;
    }
    int getLoadScope() const { return m_nLoadScope; }
    int getUnloadScope() const { return m_nUnloadScope; }
    bool getIsBlkDisplay() const { return m_bBlkDisplay; }
    void setIsBlkDisplay(bool on) { m_bBlkDisplay = on; }

protected:
    MyMapSceneManager() = default;

private:
    bool touch(const char* function, engine::Touch* touch, engine::Event* event);
    bool enter(engine::Node* engineScene, const char* name, engine::Node* hero, const engine::Vec2& position);

    PyObject* m_pScriptModule = nullptr;  // "mapmgr", owned
    MyMapScene* m_pRunScene = nullptr;    // retained
    int m_nBlkUnit = 20;
    std::string m_strMapResPath = "Assets/map/";
    std::string m_strMapTilePath = "Assets/map/tiles/";
    bool m_bOptimizeRoute = true;
    int m_nLoadScope = 200;
    int m_nUnloadScope = 100;
    bool m_bBlkDisplay = false;
};
