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

PyTypeObject* s_mapType = nullptr;
PyTypeObject* s_managerType = nullptr;
PyModuleDef s_moduleDef = PyRef_ModuleDef(
    "EMap", "The streamed tile-map world: the map scene (CMyMap), map objects and walking roles, route search.");
PyObject* s_module = nullptr;

using engine::Node;
using pyref::Def;

// ---------------------------------------------------------------------------------------------
// [SECTION] CMapObject

namespace mapobj {
constexpr const char* KIND = "MyMap";

PyObject* walkTo(MyMap* m, Node* role, float x, float y, float speed, Node* leader, float distance, bool force,
                 int team) {
    if (!role) Py_RETURN_NONE;
    engine::Vec2 dest(x, y);
    if (!m->walkTo(role, dest, speed, leader, distance, force, team)) Py_RETURN_NONE;
    return Py_BuildValue("(ii)", MyMapTrunc(dest.x), MyMapTrunc(dest.y));
}

PyObject* heroRoute(MyMap* m) {
    const auto& r = m->getHeroRoute();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(r.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < r.size(); ++i) {
        PyObject* t = Py_BuildValue("(ii)", r[i].x, r[i].y);
        if (!t) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), t);
    }
    return list;
}

// clang-format off
PyMethodDef methods[] = {
    PY_M("SetMapHero", "O|i", "role: CNode | None, yOffset", "Sets the map hero.", [](MyMap* m, Node* role, Def<int, 0> yOffset) {
        if (!role) return;
        m->setMapHero(role);
        if (MyRoleDelegate* h = m->getMapHero()) h->setYOffset(yOffset);
    }),
    PY_M("SetRoleYOffset", "Oi", "role: CNode | None, offset", "Sets the role y offset.", [](MyMap* m, Node* role, int offset) {
        if (MyRoleDelegate* d = m->getRoleDelegate(role)) d->setYOffset(offset);
    }),
    PY_M("StopWalk", "O", "role: CNode | None", "Stop walk.", [](MyMap* m, Node* role) { if (role) m->stopWalk(role); }),
    PY_M("AddBlock", "ii", "x, y", "Adds block.", [](MyMap* m, int x, int y) { m->addBlock(x, y); }),
    PY_M("RemoveBlock", "ii", "x, y", "Removes block.", [](MyMap* m, int x, int y) { m->removeBlock(x, y); }),
    PY_M("GetBlock", "ii", "x, y", "The block.", [](MyMap* m, int x, int y) { return m->getBlock(x, y); }),
    PY_M("FindNonblock", "iii|ii", "x, y, d, radius, step", "Find nonblock.", [](MyMap* m, int x, int y, int d, Def<int, 64> radius, Def<int, 3> step) {
        engine::Vec2 c = m->findNonblock(x, y, d, radius, step);
        return std::make_tuple(MyMapTrunc(c.x), MyMapTrunc(c.y));
    }),
    PY_M("GetJump", "ii", "x, y", "The jump.", [](MyMap* m, int x, int y) { return m->getJump(x, y); }),
    PY_M("AddJump", "iiiii", "x, y, w, h, id", "Adds jump.", [](MyMap* m, int x, int y, int w, int h, int id) { m->addJump(x, y, w, h, id); }),
    PY_M("RemoveJump", "iii", "x, y, id", "Removes jump.", [](MyMap* m, int x, int y, int id) { m->removeJump(x, y, id); }),
    PY_M("RemoveJumpID", "i", "id", "Removes jump ID.", [](MyMap* m, int id) { m->removeJumpID(id); }),
    PY_M("AddMask", "ii", "x, y", "Adds mask.", [](MyMap* m, int x, int y) { m->addMask(x, y); }),
    PY_M("RemoveMask", "ii", "x, y", "Removes mask.", [](MyMap* m, int x, int y) { m->removeMask(x, y); }),
    PY_M("AddBuilding", "sii", "name, x, y", "Adds building.", [](MyMap* m, const char* name, int x, int y) { return m->addBuilding(name, x, y); }),
    PY_M("RemoveBuilding", "sii", "name, x, y", "Removes building.", [](MyMap* m, const char* name, int x, int y) { return m->removeBuilding(name, x, y); }),
    PY_M("IsBlock", "ii|ii", "x, y, w, h", "1 when block, else 0.", [](MyMap* m, int x, int y, Def<int, 1> w, Def<int, 1> h) {
        return m->isBlockRect(x, y, w, h);
    }),
    PY_M("GetMapSize", "", "", "The map size.", [](MyMap* m) {
        return std::make_tuple(MyMapTrunc(m->getMapSize().width), MyMapTrunc(m->getMapSize().height));
    }),
    PY_M("GetHeroRoute", "", "", "The hero route.", [](MyMap* m) { return heroRoute(m); }),
    PY_M("IsWalking", "O", "role: CNode | None", "1 when walking, else 0.", [](MyMap* m, Node* role) { return role ? m->isWalking(role) : false; }),
    PY_M("WalkTo", "OfffOfB|i", "role: CNode | None, x, y, speed, leader: CNode | None, distance, force, team", "Walk to.", [](MyMap* m, Node* role, float x, float y, float speed, Node* leader, float distance,
                                   bool force, Def<int, 0> team) {
        return walkTo(m, role, x, y, speed, leader, distance, force, team);
    }),
    PY_M("GoTo", "ff", "x, y", "Go to.", [](MyMap* m, float x, float y) { return m->goTo(x, y); }),
    PY_M("NotifyPosChange", "O", "role: CNode | None", "Notify pos change.", [](MyMap* m, Node* role) { if (role) m->notifyPosChange(role); }),
    PY_M("SetCenterOffset", "i", "offset", "Sets the center offset.", [](MyMap* m, int offset) { m->setCenterOffset(offset); }),
    PY_M("CalcPosZ", "ff", "x, y", "Calc pos Z.", [](MyMap* m, float x, float y) { return m->CalcPosZ(x, y); }),
    PY_M("CalcPosZInvert", "ff", "x, y", "Calc pos Z invert.", [](MyMap* m, float x, float y) { return m->CalcPosZInvert(x, y); }),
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
    PY_S("GetInstance", "", "", "The instance.", []() { return pyref::ret(M::sharedManager(), s_managerType); }),
    PY_S("Destroy", "", "", "Destroy.", []() { if (M::hasInstance()) M::destroyInstance(); }),
    PY_M("GetCurrentMap", "", "", "The current map.", [](M* m) { return pyref::ret(m->getCurrentMap(), s_mapType); }),
    PY_M("SetMapResPath", "ss", "mapFolder, tileFolder", "Sets the map res path.", [](M* m, const char* mapFolder, const char* tileFolder) {
        m->setMapResPath(mapFolder, tileFolder);
    }),
    PY_M("LeaveScene", "", "", "Leave scene.", [](M* m) { return m->leaveScene(); }),
    PY_M("EnterScene", "OsO", "scene: CNode | None, name, hero: CNode | None", "Enter scene.", [](M* m, Node* scene, const char* name, Node* hero) {
        return m->enterScene(scene, name, hero);
    }),
    PY_M("EnterSceneByPos", "Osff", "scene: CNode | None, name, x, y", "Enter scene by pos.", [](M* m, Node* scene, const char* name, float x, float y) {
        return m->enterSceneByPos(scene, name, x, y);
    }),
    PY_M("PixelPos2GridPos", "ii", "x, y", "Pixel pos 2 grid pos.", [](M* m, int x, int y) {
        int gx = 0, gy = 0;
        m->pixelPos2GridPos(engine::Vec2(static_cast<float>(x), static_cast<float>(y)), gx, gy);
        return std::make_tuple(gx, gy);
    }),
    PY_M("GridPos2PixelPos", "ii", "x, y", "Grid pos 2 pixel pos.", [](M* m, int x, int y) {
        engine::Vec2 p = m->gridPos2PixelPos(x, y);
        return std::make_tuple(MyMapTrunc(p.x), MyMapTrunc(p.y));
    }),
    PY_M("SetDisplayScope", "ii", "load, unload", "Sets the display scope.", [](M* m, int load, int unload) { m->setDisplayScope(load, unload); }),
    PY_M("GetIsBlkDisplay", "", "", "The is blk display.", [](M* m) { return m->getIsBlkDisplay(); }),
    PY_M("SetIsBlkDisplay", "B", "on", "Sets the is blk display.", [](M* m, bool on) { m->setIsBlkDisplay(on); }),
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
    map.init = PY_CTOR("MyMap", "", "",
                       "Raises Exception(\"MyMap\") when the arguments do not parse or the object cannot be made.",
                       []() { return MyMap::node(); });

    PyRefTypeSpec mgr;
    mgr.scriptName = "CMapSceneManager";
    mgr.typeName = "CMyMapSceneManager";
    mgr.methods = manager::methods;

    std::vector<PyTypeObject*> types = PyRef_BuildTypes({map, mgr}, "EMap", m);
    s_mapType = types.size() > 0 ? types[0] : nullptr;
    s_managerType = types.size() > 1 ? types[1] : nullptr;
    if (!s_mapType || !s_managerType) Python::ReportScriptError();
}
}  // namespace

PyObject* CreateEMapModule() { return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, fillEMapModule); }

PyObject* EMap_WrapMap(MyMap* map) {
    if (!s_mapType) return nullptr;
    return PyRef_Wrap(map, s_mapType);
}
