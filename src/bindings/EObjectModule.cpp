// EObjectModule: builds the EObject types in module order and creates the module.
#include "bindings/EObjectModule.h"

#include <functional>
#include <vector>

#include "bindings/BindCommon.h"
#include "script/PyRef.h"

PyTypeObject* g_eobjectTypes[T_COUNT] = {};

namespace {

const char* const s_moduleOrder[] = {
#define EOBJECT_NAME_(n) #n,
    EOBJECT_TYPE_LIST(EOBJECT_NAME_)
#undef EOBJECT_NAME_
};
const char* const s_baseOnly[] = {
#define EOBJECT_NAME_(n) #n,
    EOBJECT_BASE_ONLY_LIST(EOBJECT_NAME_)
#undef EOBJECT_NAME_
};

PyModuleDef s_moduleDef =
    PyRef_ModuleDef("EObject",
                    "The engine's types: the director, scenes and the scene-node tree, sprites, labels, "
                    "actions, textures, 3-D models, timers and the program's display nodes.");
PyObject* s_module = nullptr;

TypeId idOf(const std::string& name) {
    for (int i = 0; i < T_COUNT; ++i) {
        const char* n = i < (int)(sizeof(s_moduleOrder) / sizeof(*s_moduleOrder))
                            ? s_moduleOrder[i]
                            : s_baseOnly[i - sizeof(s_moduleOrder) / sizeof(*s_moduleOrder)];
        if (name == n) return static_cast<TypeId>(i);
    }
    return T_COUNT;
}

// The module's types: every group's table, built in base order, then added in module order.
void fillEObjectModule(PyObject* m) {
    SpecTable specs;
    AddNodeTypes(specs);
    AddTouchTypes(specs);
    AddDirectorTypes(specs);
    AddTimerTypes(specs);
    AddActionTypes(specs);
    AddSpriteTypes(specs);
    AddDrawingTypes(specs);
    AddLabelTypes(specs);
    AddEffectTypes(specs);
    Add3DTypes(specs);
    Add3DWorldTypes(specs);
    AddTextTypes(specs);
    AddDisplayNodeTypes(specs);
    AddEditTypes(specs);
    AddVideoTypes(specs);
    AddServiceTypes(specs);

    // A set base must be built before the types that use it: build the bound types in an order
    // where every base precedes its users, then add the module attributes in module order.
    std::vector<PyRefTypeSpec> buildOrder;
    std::map<std::string, bool> placed;
    std::function<void(const std::string&)> place = [&](const std::string& name) {
        if (placed[name]) return;
        auto it = specs.find(name);
        if (it == specs.end()) return;
        placed[name] = true;
        if (it->second.base) place(it->second.base);
        PyRefTypeSpec s = it->second;
        s.moduleAttr = false;
        buildOrder.push_back(s);
    };
    for (const char* n : s_moduleOrder) place(n);
    for (const char* n : s_baseOnly) place(n);
    PyRef_BuildTypes(buildOrder, "EObject", nullptr);

    std::vector<PyRefTypeSpec> moduleList;
    for (const char* n : s_moduleOrder) {
        auto it = specs.find(n);
        if (it != specs.end() && it->second.moduleAttr) moduleList.push_back(it->second);
    }
    PyRef_BuildTypes(moduleList, "EObject", m);

    for (auto& kv : specs) {
        TypeId id = idOf(kv.first);
        if (id != T_COUNT) g_eobjectTypes[id] = PyRef_FindType(kv.first.c_str());
    }
}

}  // namespace

PyObject* CreateEObjectModule() { return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, fillEObjectModule); }
