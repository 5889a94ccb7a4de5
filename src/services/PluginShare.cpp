// The host's plug-ins and the share plug-in; the interface and its contracts: PluginShare.h.
//
// [SECTION] the manager
// [SECTION] sharing
#include "services/PluginShare.h"

#include "base/Log.h"
#include "hostcalls/HostCalls.h"

namespace {
// Keeps one wrapper per host plug-in name, sends share requests to its Java object and brings
// results back to a script listener. PluginShare::create goes through the manager, made on first
// use, which asks the host for a Java object when the name is not yet in its map. A share table
// then goes out through JNI, and the answer comes back through onShareResult. The manager pointer
// has no lock, so calls must stay on one thread.
PluginManager* s_manager = nullptr;
constexpr const char* TAG = "PluginShare";
}  // namespace

PluginProtocol::~PluginProtocol() { releasePluginObjectJNI(m_java); }

void PluginProtocol::setDebugMode(bool on) {
    m_debug = on;
    callPluginBoolMethodJNI(m_java, "setDebugMode", on);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the manager

PluginManager* PluginManager::getInstance() {
    if (!s_manager) s_manager = new PluginManager();
    return s_manager;
}

void PluginManager::destroyInstance() {
    delete s_manager;
    s_manager = nullptr;
}

// Drops just the manager's own reference; a plug-in retained elsewhere outlives the manager.
PluginManager::~PluginManager() {
    for (auto& kv : m_plugins) kv.second->release();
}

PluginProtocol* PluginManager::findPlugin(const std::string& name) const {
    auto it = m_plugins.find(name);
    return it == m_plugins.end() ? nullptr : it->second;
}

PluginProtocol* PluginManager::loadPlugin(const std::string& name) {
    if (PluginProtocol* p = findPlugin(name)) return p;
    void* java = createPluginObjectJNI(name);
    // A failed load stores nothing, so the next call with this name asks the host again.
    if (!java) {
        engine::log("%s: plugin %s is not found", TAG, name.c_str());
        return nullptr;
    }
    // Every plug-in the game loads is a share plug-in today.
    auto* p = new PluginShare();
    p->m_name = name;
    p->m_java = java;
    // The reference that comes with new passes to the map without a retain, and the destructor
    // gives it back.
    m_plugins[name] = p;
    return p;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sharing

PluginShare* PluginShare::create(const std::string& name) {
    return dynamic_cast<PluginShare*>(PluginManager::getInstance()->loadPlugin(name));
}

void PluginShare::setResultListener(PyObject* listener) {
    // Clearing first means that a listener which set refuses leaves none at all, not the previous
    // one.
    m_listener.clear();
    if (listener && !m_listener.set(listener, ScriptTarget::kDirectorHook)) PyErr_Clear();
}

void PluginShare::share(const PluginInfo& info) {
    if (info.empty()) {
        if (!m_listener.empty()) onShareResult(1, "Share info error");
        engine::log("%s: The Share info is empty!", TAG);
        return;
    }
    if (!callPluginTableMethodJNI(m_java, "share", info)) engine::log("%s: %s cannot share", TAG, m_name.c_str());
}

void PluginShare::configDeveloperInfo(const PluginInfo& info) {
    if (info.empty()) {
        engine::log("%s: The developer info is empty!", TAG);
        return;
    }
    callPluginTableMethodJNI(m_java, "configDeveloperInfo", info);
}

void PluginShare::onShareResult(int code, const std::string& message) {
    if (m_listener.resolve()) {
        retain();  // the listener may drop the script's last reference
        m_listener.call(nullptr, nullptr, "(is)", code, message.c_str());
        release();
    } else {
        engine::log("%s: Result listener is null!", TAG);
    }
    engine::log("%s: Share result is : %d(%s)", TAG, code, message.c_str());
}
