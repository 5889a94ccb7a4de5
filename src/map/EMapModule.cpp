// EMapModule: the implementation of EMapModule.h, in sections:
//
// [SECTION] CMapObject
// [SECTION] CMapSceneManager
// [SECTION] module
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "map/EMapModule.h"

#include <tuple>

#include "map/MyMap.h"
#include "map/MyMapSceneManager.h"
#include "script/PyRef.h"
#include "script/PyRefMethods.h"
#include "script/ScriptDispatch.h"

namespace {

// Null until fillEMapModule has built the types. The method tables below are set up before that,
// which works because their functions read this pointer when they are called, not when the table
// is made.
PyTypeObject* s_mapType = nullptr;
PyTypeObject* s_managerType = nullptr;
// Has to be static: CPython keeps a pointer to the definition for as long as the module lives.
PyModuleDef s_moduleDef = PyRef_ModuleDef(
    "EMap", "The streamed tile-map world: the map scene (CMyMap), map objects and walking roles, route search.");
// The module made by the first CreateEMapModule call, kept so that later calls can give the same
// one.
PyObject* s_module = nullptr;

using engine::Node;
using pyref::Def;

// ---------------------------------------------------------------------------------------------
// [SECTION] CMapObject

namespace mapobj {
constexpr const char* KIND = "MyMap";

// Turns the map's yes or no into what the script sees: None for a refusal, else the end point.
// MyMap::walkTo takes dest by reference and rewrites it, so the tuple holds the corrected point
// and not the one asked for. With cells of 20 pixels, a flying role sent to (133, 47) is snapped
// to the centre of cell (6, 2) and the script gets (130, 50).
PyObject* walkTo(MyMap* m, Node* role, float x, float y, float speed, Node* leader, float distance, bool force,
                 int team) {
    // Answered here so that a None role does not reach MyMap::walkTo, which would log it.
    if (!role) Py_RETURN_NONE;
    engine::Vec2 dest(x, y);
    if (!m->walkTo(role, dest, speed, leader, distance, force, team)) Py_RETURN_NONE;
    return Py_BuildValue("(ii)", MyMapTrunc(dest.x), MyMapTrunc(dest.y));
}

// Builds a new list on each call, so the script may change it without touching the map's route.
// The entries are grid cells, not pixels. The list is empty before the hero's first walk, after a
// refused walk and after GoTo.
PyObject* heroRoute(MyMap* m) {
    const auto& r = m->getHeroRoute();
    // The slots of a new list are null until they are filled, so the list must not be handed out
    // before the loop has set them all.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(r.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < r.size(); ++i) {
        PyObject* t = Py_BuildValue("(ii)", r[i].x, r[i].y);
        // Releasing the list also releases the tuples already stored in it, and slots still null
        // are skipped. If the third of five tuples fails, the first two are freed here. The
        // exception set by Py_BuildValue stays set for the caller.
        if (!t) {
            Py_DECREF(list);
            return nullptr;
        }
        // Takes over the reference to t, so there is no Py_DECREF here. It does not release an old
        // entry, which is right only because the list is new and the slot is empty.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), t);
    }
    return list;
}

// clang-format off
PyMethodDef methods[] = {
    PY_M("SetMapHero", "O|i", "role: CNode | None, yOffset", "Makes role the map's hero (the camera follows it, its walks give GetHeroRoute) with the depth y offset yOffset in pixels (default 0); the old hero leaves the map; None changes nothing.", [](MyMap* m, Node* role, Def<int, 0> yOffset) {
        // MyMap::setMapHero(nullptr) would remove the current hero; returning first is what makes
        // None change nothing.
        if (!role) return;
        m->setMapHero(role);
        // The hero is read after setMapHero, because a new role gets a new controller there. The
        // offset is also set when role already is the hero: SetMapHero(role, 30) followed by
        // SetMapHero(role) leaves the offset at 0, not 30.
        if (MyRoleDelegate* h = m->getMapHero()) h->setYOffset(yOffset);
    }),
    PY_M("SetRoleYOffset", "Oi", "role: CNode | None, offset", "Sets the y offset in pixels subtracted in the depth order of a role the map moves; a role the map does not move (or None) is ignored.", [](MyMap* m, Node* role, int offset) {
        // getRoleDelegate gives null for None and for a role the map does not move, and does not
        // add the role. A script that sets an offset must therefore first have the map take the
        // role on, through WalkTo, NotifyPosChange or SetMapHero.
        if (MyRoleDelegate* d = m->getRoleDelegate(role)) d->setYOffset(offset);
    }),
    PY_M("StopWalk", "O", "role: CNode | None", "Stops the walk of a role the map moves (its \"WalkEnd\" callback gets True); None or another role is ignored.", [](MyMap* m, Node* role) { if (role) m->stopWalk(role); }),
    PY_M("AddBlock", "ii", "x, y", "Blocks the cell (x, y) of the block grid once more (a counter: RemoveBlock undoes one AddBlock).", [](MyMap* m, int x, int y) { m->addBlock(x, y); }),
    PY_M("RemoveBlock", "ii", "x, y", "Takes one block off the cell (x, y) of the block grid (the counter does not go below 0).", [](MyMap* m, int x, int y) { m->removeBlock(x, y); }),
    PY_M("GetBlock", "ii", "x, y", "The cell (x, y): 1 when blocked, else 2 when masked (drawn behind the mask), else 0.", [](MyMap* m, int x, int y) { return m->getBlock(x, y); }),
    PY_M("FindNonblock", "iii|ii", "x, y, d, radius, step", "The nearest free cell (x, y) that is neither blocked nor a jump point, searched in rings of step cells (default 3) up to radius cells (default 64) in the order of direction d (0 to 7); (-1, -1) when there is none or step is below 1.", [](MyMap* m, int x, int y, int d, Def<int, 64> radius, Def<int, 3> step) {
        // The cell comes back as a Vec2 of floats, so it is turned into whole numbers for the
        // script; the (-1, -1) for nothing found survives this unchanged.
        engine::Vec2 c = m->findNonblock(x, y, d, radius, step);
        return std::make_tuple(MyMapTrunc(c.x), MyMapTrunc(c.y));
    }),
    PY_M("GetJump", "ii", "x, y", "The id of the jump point on cell (x, y), or -1 when there is none (or the map has no jump points).", [](MyMap* m, int x, int y) { return m->getJump(x, y); }),
    PY_M("AddJump", "iiiii", "x, y, w, h, id", "Makes every cell of the w by h rectangle at cell (x, y) a jump point with that id.", [](MyMap* m, int x, int y, int w, int h, int id) { m->addJump(x, y, w, h, id); }),
    PY_M("RemoveJump", "iii", "x, y, id", "Removes the jump point on cell (x, y) when its id is id; a negative id removes whatever is there.", [](MyMap* m, int x, int y, int id) { m->removeJump(x, y, id); }),
    PY_M("RemoveJumpID", "i", "id", "Removes every jump point with that id.", [](MyMap* m, int id) { m->removeJumpID(id); }),
    PY_M("AddMask", "ii", "x, y", "Masks the cell (x, y) once more (a counter: RemoveMask undoes one AddMask).", [](MyMap* m, int x, int y) { m->addMask(x, y); }),
    PY_M("RemoveMask", "ii", "x, y", "Takes one mask off the cell (x, y) (the counter does not go below 0).", [](MyMap* m, int x, int y) { m->removeMask(x, y); }),
    PY_M("AddBuilding", "sii", "name, x, y", "Stamps the building file name + \".obk\" on the block grid and name + \".omk\" on the mask grid at cell (x, y); returns bit 0 set when the block stamp applied and bit 1 when the mask stamp did (0: neither).", [](MyMap* m, const char* name, int x, int y) { return m->addBuilding(name, x, y); }),
    PY_M("RemoveBuilding", "sii", "name, x, y", "Lifts the stamps AddBuilding put at cell (x, y); returns the same bits for the stamps removed (0: neither).", [](MyMap* m, const char* name, int x, int y) { return m->removeBuilding(name, x, y); }),
    PY_M("IsBlock", "ii|ii", "x, y, w, h", "1 when a cell of the w by h rectangle (default 1 by 1) at cell (x, y) is blocked, else 0.", [](MyMap* m, int x, int y, Def<int, 1> w, Def<int, 1> h) {
        return m->isBlockRect(x, y, w, h);
    }),
    PY_M("GetMapSize", "", "", "The map's size (width, height) in pixels, truncated.", [](MyMap* m) {
        // Gives (0, 0) when the map file could not be loaded, since loadConfig then clears the
        // size.
        return std::make_tuple(MyMapTrunc(m->getMapSize().width), MyMapTrunc(m->getMapSize().height));
    }),
    PY_M("GetHeroRoute", "", "", "The cells [(x, y), ...] of the route of the hero's last walk; GoTo clears it.", [](MyMap* m) { return heroRoute(m); }),
    PY_M("IsWalking", "O", "role: CNode | None", "1 when the map is walking the role, else 0 (also for None or a role the map does not move).", [](MyMap* m, Node* role) { return role ? m->isWalking(role) : false; }),
    PY_M("WalkTo", "OfffOfB|i", "role: CNode | None, x, y, speed, leader: CNode | None, distance, force, team", "Walks role to the map point (x, y) in pixels at speed times its normal pace, behind leader at distance when a leader is given (team is its place in the team). For a role that walks (not flies) without a leader, a blocked end point moves to a free cell within 24 cells inside the visible area, or with force within 64 cells anywhere. Returns the end point (x, y) actually used, truncated, or None when the walk is refused or role is None.", [](MyMap* m, Node* role, float x, float y, float speed, Node* leader, float distance,
                                   bool force, Def<int, 0> team) {
        return walkTo(m, role, x, y, speed, leader, distance, force, team);
    }),
    PY_M("GoTo", "ff", "x, y", "Moves the hero at once to the map point (x, y) in pixels and reloads the tiles around it; 1 on success, 0 when the map has no hero.", [](MyMap* m, float x, float y) { return m->goTo(x, y); }),
    PY_M("NotifyPosChange", "O", "role: CNode | None", "Tells the map that role was moved by the script, so its cell and depth follow (a role the map does not move yet is added); None is ignored.", [](MyMap* m, Node* role) { if (role) m->notifyPosChange(role); }),
    PY_M("SetCenterOffset", "i", "offset", "Sets how many pixels (before scaling) the hero is shown below the window centre; default 0.", [](MyMap* m, int offset) { m->setCenterOffset(offset); }),
    PY_M("CalcPosZ", "ff", "x, y", "The 3-D depth of the map point (x, y): (y * ky + x * kx) * 153.6 with the map's depth factors.", [](MyMap* m, float x, float y) { return m->CalcPosZ(x, y); }),
    PY_M("CalcPosZInvert", "ff", "x, y", "The 3-D depth roles use, with y measured from the map's top: ((map height - y) * ky + x * kx) * 153.6.", [](MyMap* m, float x, float y) { return m->CalcPosZInvert(x, y); }),
    PY_END,
};
// clang-format on
}  // namespace mapobj

// ---------------------------------------------------------------------------------------------
// [SECTION] CMapSceneManager

namespace manager {
constexpr const char* KIND = "MyMapSceneManager";
using M = MyMapSceneManager;

// clang-format off
PyMethodDef methods[] = {
    PY_S("GetInstance", "", "", "The map scene manager (the same object while it lives), or None.", []() { return pyref::ret(M::sharedManager(), s_managerType); }),
    PY_S("Destroy", "", "", "Destroys the map scene manager when it exists (GetInstance makes a new one).", []() { if (M::hasInstance()) M::destroyInstance(); }),
    PY_M("GetCurrentMap", "", "", "The map of the current map scene, or None when no map is entered.", [](M* m) { return pyref::ret(m->getCurrentMap(), s_mapType); }),
    PY_M("SetMapResPath", "ss", "mapFolder, tileFolder", "Sets the folders the next map loads read the map files (default \"Assets/map/\") and the tiles (default \"Assets/map/tiles/\") from.", [](M* m, const char* mapFolder, const char* tileFolder) {
        // Loaded maps are not touched. MyMap::loadConfig joins folder and name without adding a
        // separator, so \"Assets/map/\" and \"town\" give \"Assets/map/town.map\".
        m->setMapResPath(mapFolder, tileFolder);
    }),
    PY_M("LeaveScene", "", "", "Leaves the current map: removes the map and the map scene from the engine scene; 0 when no map is entered.", [](M* m) { return m->leaveScene(); }),
    PY_M("EnterScene", "OsO", "scene: CNode | None, name, hero: CNode | None", "Starts loading the map name into a map scene added under the engine scene at the hero's position and makes hero the map's hero; 1 when it started (or name is already entered), 0 for an empty name, a None scene or hero, or a map that cannot be read.", [](M* m, Node* scene, const char* name, Node* hero) {
        // Unlike the role methods of CMapObject, this does not filter None: null pointers go on to
        // enterScene, whose result tells the script about the refusal.
        return m->enterScene(scene, name, hero);
    }),
    PY_M("EnterSceneByPos", "Osff", "scene: CNode | None, name, x, y", "Starts loading the map name into a map scene under the engine scene, shown at the map point (x, y) in pixels, with no hero; 1 when it started (or name is already entered), 0 for an empty name, a None scene or a map that cannot be read.", [](M* m, Node* scene, const char* name, float x, float y) {
        return m->enterSceneByPos(scene, name, x, y);
    }),
    PY_M("PixelPos2GridPos", "ii", "x, y", "The cell (x, y) holding the map point (x, y) in pixels (cells of 20 pixels by default).", [](M* m, int x, int y) {
        int gx = 0, gy = 0;
        // With cells of 20 pixels, the point (45, 19) lies in cell (2, 0).
        m->pixelPos2GridPos(engine::Vec2(static_cast<float>(x), static_cast<float>(y)), gx, gy);
        return std::make_tuple(gx, gy);
    }),
    PY_M("GridPos2PixelPos", "ii", "x, y", "The centre in pixels (x, y), truncated, of the cell (x, y).", [](M* m, int x, int y) {
        // Not an exact inverse of PixelPos2GridPos: the point (45, 19) gives cell (2, 0), and that
        // cell gives its centre (50, 10). Truncation matters only when the cell size is odd: a
        // 25-pixel cell has its centre at 12.5, which becomes 12.
        engine::Vec2 p = m->gridPos2PixelPos(x, y);
        return std::make_tuple(MyMapTrunc(p.x), MyMapTrunc(p.y));
    }),
    PY_M("SetDisplayScope", "ii", "load, unload", "Sets the tile-streaming thresholds on a tile's visibility code: it loads when both axes reach load (default 200) and is dropped when either falls below unload (default 100).", [](M* m, int load, int unload) { m->setDisplayScope(load, unload); }),
    PY_M("GetIsBlkDisplay", "", "", "The block display flag set by SetIsBlkDisplay (0 by default); the library only stores it.", [](M* m) { return m->getIsBlkDisplay(); }),
    PY_M("SetIsBlkDisplay", "B", "on", "Sets the block display flag (stored for the scripts; the library draws nothing for it).", [](M* m, bool on) { m->setIsBlkDisplay(on); }),
    PY_END,
};
// clang-format on
}  // namespace manager

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] module

namespace {
// The module's two types: the map node and the scene manager.
void fillEMapModule(PyObject* m) {
    PyRefTypeSpec map;
    map.scriptName = "CMapObject";
    map.typeName = "CMyMap";
    map.base = "CNode";
    map.methods = mapobj::methods;
    // A map made by a script has its layers and grids but no map data, as node() does not call
    // loadConfig. The object comes autoreleased, and null from a failed init ends in the exception
    // named here.
    map.init = PY_CTOR("MyMap", "", "",
                       "Raises Exception(\"MyMap\") when the arguments do not parse or the object cannot be made.",
                       []() { return MyMap::node(); });

    // No constructor is set for the manager; scripts reach it through GetInstance.
    PyRefTypeSpec mgr;
    mgr.scriptName = "CMapSceneManager";
    mgr.typeName = "CMyMapSceneManager";
    mgr.methods = manager::methods;

    // The order of this list decides the indexes read below: 0 is the map type, 1 the manager
    // type.
    std::vector<PyTypeObject*> types = PyRef_BuildTypes({map, mgr}, "EMap", m);
    // The size checks turn a short result into null pointers instead of reading past the end.
    s_mapType = types.size() > 0 ? types[0] : nullptr;
    s_managerType = types.size() > 1 ? types[1] : nullptr;
    // This function has no result to pass a failure on with, so a missing type is reported here
    // and its pointer stays null.
    if (!s_mapType || !s_managerType) Python::ReportScriptError();
}
}  // namespace

// Filling the module is what sets s_mapType, so this must have run before EMap_WrapMap can give an
// object.
PyObject* CreateEMapModule() { return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, fillEMapModule); }

PyObject* EMap_WrapMap(MyMap* map) {
    // No Python exception is set on this path; a caller that hands the null on to the interpreter
    // has to set one itself.
    if (!s_mapType) return nullptr;
    return PyRef_Wrap(map, s_mapType);
}
