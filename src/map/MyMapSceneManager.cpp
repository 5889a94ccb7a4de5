// MyMapSceneManager: the implementation of MyMapSceneManager.h, in sections:
//
// [SECTION] instance
// [SECTION] scenes
// [SECTION] scripts
// [SECTION] conversions
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "map/MyMapSceneManager.h"

#include <cstdarg>

#include "map/EMapModule.h"
#include "map/MyMap.h"
#include "map/MyMapDefine.h"
#include "map/MyMapScene.h"
#include "map/MyMapTile.h"
#include "script/PythonEngine.h"
#include "script/ScriptDispatch.h"

namespace {
// Owns the process-wide link between the engine scene, the single reusable map scene and the
// scripts' "mapmgr" module. Entering a scene leaves the current map, loads the new one into the
// kept scene node and attaches that node to the engine scene. Progress and touches travel the
// other way: the map scene calls in here, and the matching script function is looked up by name on
// each call, a missing one being ignored. The cell conversions at the end depend only on the block
// unit.
MyMapSceneManager* s_sharedManager = nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] instance

MyMapSceneManager* MyMapSceneManager::sharedManager() {
    // Lives for the process; never released.
    if (!s_sharedManager) {
        s_sharedManager = new MyMapSceneManager();
        // Importing the module runs script code. The pointer is already set, so a nested
        // sharedManager call gets this instance instead of building a second one.
        s_sharedManager->getScriptModule();
    }
    return s_sharedManager;
}

bool MyMapSceneManager::hasInstance() { return s_sharedManager != nullptr; }

// Empties the manager but keeps the object: hasInstance stays true, and a later enter or script
// call builds the scene or imports the module again.
void MyMapSceneManager::destroyInstance() {
    MyMapSceneManager* m = s_sharedManager;
    if (!m) return;
    m->leaveScene();
    if (MyMapScene* s = m->m_pRunScene) {
        m->m_pRunScene = nullptr;
        if (s->getParent()) s->removeFromParentAndCleanup(true);
        // Balances the retain made in enter; the removal above only ends the parent's hold.
        s->release();
    }
    // The reference can only be given back while the interpreter runs, and with the GIL held.
    // After the interpreter has shut down the pointer is simply forgotten below.
    if (m->m_pScriptModule && Py_IsInitialized()) {
        PyGILState_STATE g = PyGILState_Ensure();
        Py_CLEAR(m->m_pScriptModule);
        PyGILState_Release(g);
    }
    m->m_pScriptModule = nullptr;
    MyMapLayerManager::sharedManager()->destroy();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] scenes

MyMap* MyMapSceneManager::getCurrentMap() const { return m_pRunScene ? m_pRunScene->getGameMap() : nullptr; }

bool MyMapSceneManager::enter(engine::Node* engineScene, const char* name, engine::Node* hero,
                              const engine::Vec2& position) {
    // Entering the scene already shown succeeds without touching anything: hero and position are
    // ignored. leaveScene empties the name, so a scene that was left is loaded again. name must
    // not be null here, which both callers check.
    if (m_pRunScene && m_pRunScene->getSceneName() == name) return true;
    if (!engineScene) return false;
    leaveScene();
    if (!m_pRunScene) {
        m_pRunScene = MyMapScene::node();
        // node() hands back an autoreleased object; this reference keeps it across scene changes,
        // when it has no parent.
        m_pRunScene->retain();
    }
    // On failure the map scene has cleared its name, so a retry with the same name is not taken
    // for the scene already shown.
    if (!m_pRunScene->loadMapAsync(name, position, this)) return false;
    m_pRunScene->setSceneName(name);
    if (hero) m_pRunScene->getGameMap()->setMapHero(hero);
    // A node has one parent at a time, so it is taken off a different engine scene before being
    // added to this one.
    if (m_pRunScene->getParent() != engineScene) {
        if (m_pRunScene->getParent()) m_pRunScene->removeFromParentAndCleanup(true);
        engineScene->addChild(m_pRunScene, -9);
    }
    m_pRunScene->setPosition(engine::Vec2(0, 0));
    return true;
}

bool MyMapSceneManager::enterScene(engine::Node* engineScene, const char* name, engine::Node* hero) {
    if (!name || !*name || !hero) return false;
    return enter(engineScene, name, hero, hero->getPosition());
}

bool MyMapSceneManager::enterSceneByPos(engine::Node* engineScene, const char* name, float x, float y) {
    if (!name || !*name) return false;
    return enter(engineScene, name, nullptr, engine::Vec2(x, y));
}

// Returns false when there is no map to leave. The scene node itself survives, detached and
// nameless, for the next enter.
bool MyMapSceneManager::leaveScene() {
    if (!m_pRunScene || !m_pRunScene->getGameMap()) return false;
    MyMap* map = m_pRunScene->getGameMap();
    // The scene's own reference keeps the map valid after this removal. setGameMap then finds it
    // already detached and goes on to unload and release it.
    if (map->getParent() == m_pRunScene) m_pRunScene->removeChild(map, true);
    m_pRunScene->setGameMap(nullptr);
    if (m_pRunScene->getParent()) m_pRunScene->removeFromParentAndCleanup(false);
    m_pRunScene->setSceneName("");
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] scripts

PyObject* MyMapSceneManager::getScriptModule() {
    if (!Py_IsInitialized()) return nullptr;
    if (m_pScriptModule) {
        // A restart strips the scripts' modules and imports them anew: follow the module that
        // "mapmgr" names now rather than calling the old one.
        PyObject* current = PyDict_GetItemString(PyImport_GetModuleDict(), "mapmgr");  // borrowed
        // Compares identity, not name: a module that was re-imported, or is gone from the module
        // table, fails the test and leads to a fresh import.
        if (current == m_pScriptModule) return m_pScriptModule;
        Py_CLEAR(m_pScriptModule);
    }
    PyObject* m = PyImport_ImportModule("mapmgr");
    if (!m) {
        // A game without the module is quiet; an error inside it is the scripter's to see.
        if (PyErr_ExceptionMatches(PyExc_ModuleNotFoundError)) PyErr_Clear();
        else Python::ReportScriptError();
        return nullptr;
    }
    // The import's new reference is kept here, so callers get a borrowed pointer and must not
    // release it.
    m_pScriptModule = m;
    return m;
}

void MyMapSceneManager::callModule(const char* function, const char* format, ...) {
    PyObject* m = getScriptModule();
    if (!m) return;
    PyObject* fn = PyObject_GetAttrString(m, function);
    if (!fn) {
        // A failed lookup leaves a Python exception set; it has to be cleared before other Python
        // code runs. To the scripts the function is optional.
        PyErr_Clear();
        return;
    }
    if (PyCallable_Check(fn)) {
        va_list va;
        va_start(va, format);
        Python::RunCallableV(fn, nullptr, nullptr, format, va);
        va_end(va);
    }
    Py_DECREF(fn);
}

void MyMapSceneManager::callHeroWalkTo(int x, int y, const std::vector<int>& moves) {
    PyObject* m = getScriptModule();
    if (!m) return;
    PyObject* fn = PyObject_GetAttrString(m, "HeroWalkTo");
    if (!fn) {
        PyErr_Clear();
        return;
    }
    if (PyCallable_Check(fn)) {
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(moves.size()));
        if (list) {
            // PyList_SET_ITEM takes over the reference of each new integer, so only the list
            // itself is released afterwards.
            for (size_t i = 0; i < moves.size(); ++i)
                PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyLong_FromLong(moves[i]));
            Python::RunMethod(fn, nullptr, nullptr, "(iiO)", x, y, list);
            Py_DECREF(list);
        } else {
            Python::ReportScriptError();
        }
    }
    Py_DECREF(fn);
}

void MyMapSceneManager::onMapLoading(int, float progress) {
    PyObject* m = getScriptModule();
    if (!m) return;
    // Without a current map there is nothing to wrap, so the report is dropped. The status is not
    // passed on; scripts see only the map and the progress.
    MyMap* map = getCurrentMap();
    if (!map) return;
    PyObject* fn = PyObject_GetAttrString(m, "OnMapLoading");
    if (!fn) {
        PyErr_Clear();
        return;
    }
    if (PyCallable_Check(fn)) {
        PyObject* obj = EMap_WrapMap(map);
        if (obj) {
            Python::RunMethod(fn, nullptr, nullptr, "(Of)", obj, static_cast<double>(progress));
            Py_DECREF(obj);
        }
    }
    Py_DECREF(fn);
}

bool MyMapSceneManager::touch(const char* function, engine::Touch* t, engine::Event* e) {
    PyObject* m = getScriptModule();
    if (!m || !getCurrentMap()) return false;
    PyObject* fn = PyObject_GetAttrString(m, function);
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    // Stays 0 when the function is missing, not callable or fails, so a touch counts as claimed
    // only after a call that succeeded with a non-zero result.
    unsigned char claimed = 0;
    if (PyCallable_Check(fn)) {
        PyObject* ta = PythonEngine::touchArg(t);
        PyObject* ea = PythonEngine::eventArg(e);
        if (ta && ea) {
            // A failed call resets the flag, whatever was stored in it before the failure.
            if (Python::RunMethod(fn, "B", &claimed, "(OO)", ta, ea) != 0) claimed = 0;
        } else {
            Python::ReportScriptError();
        }
        // Either argument may be null here if its wrapper could not be made, hence the
        // null-tolerant release.
        Py_XDECREF(ta);
        Py_XDECREF(ea);
    }
    Py_DECREF(fn);
    return claimed != 0;
}

bool MyMapSceneManager::touchBegan(engine::Touch* t, engine::Event* e) { return touch("MapTouchBegan", t, e); }
// Only the began call reports whether the touch was claimed; for the later phases the script's
// answer is dropped.
void MyMapSceneManager::touchMoved(engine::Touch* t, engine::Event* e) { touch("MapTouchMoved", t, e); }
void MyMapSceneManager::touchEnded(engine::Touch* t, engine::Event* e) { touch("MapTouchEnded", t, e); }
void MyMapSceneManager::touchCancelled(engine::Touch* t, engine::Event* e) { touch("MapTouchCancelled", t, e); }

// ---------------------------------------------------------------------------------------------
// [SECTION] conversions

void MyMapSceneManager::pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const {
    float u = static_cast<float>(m_nBlkUnit);
    gx = MyMapTrunc(pixel.x / u);
    gy = MyMapTrunc(pixel.y / u);
}

engine::Vec2 MyMapSceneManager::gridPos2PixelPos(int gx, int gy) const {
    float u = static_cast<float>(m_nBlkUnit);
    // Gives the cell's centre, with the half cell added away from zero on both sides. With a unit
    // of 20, cell 3 gives 70, cell 0 gives 10 and cell -1 gives -30. This fits division that
    // truncates toward zero: -30 / 20 is -1.5, which becomes -1 again, whereas -10 would fall into
    // cell 0.
    float x = gx >= 0 ? (static_cast<float>(gx) + 0.5f) * u : (static_cast<float>(gx) - 0.5f) * u;
    float y = gy >= 0 ? (static_cast<float>(gy) + 0.5f) * u : (static_cast<float>(gy) - 0.5f) * u;
    return engine::Vec2(x, y);
}
