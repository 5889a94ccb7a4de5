// EMapModule: the scripts' map module EMap, with two types: CMapObject (type name "CMyMap", the
// map node, with the CNode methods after its own) and CMapSceneManager (type name
// "CMyMapSceneManager", the scene manager singleton through GetInstance).
//
// Role arguments are the scripts' role sprites; None (or an unbound object) is ignored by the
// methods that take one. Methods on a map that is gone print the inexistence warning and
// answer None. Main thread, interpreter lock held.
#pragma once

typedef struct _object PyObject;
class MyMap;

// Creates the module (once; later calls give the same module). New reference.
PyObject* CreateEMapModule();
// Wrap for return of a map: its script object, or a new entrusted CMapObject. New reference;
// null when the module has not been created.
PyObject* EMap_WrapMap(MyMap* map);
