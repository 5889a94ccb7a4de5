// The host's plug-ins and the share plug-in.
//
// PluginProtocol: one plug-in of the host: its name, its Java object (an instance of the host's
// class com/game/<name>) and the debug mode. PluginManager loads plug-ins by name, once each, and
// finds them again by name (the share result native does). PluginShare: the share plug-in; the
// scripts' listener hears every result as (code, message).
//
//   PluginShare* s = PluginShare::create("ShareDesktop");   // null when the host has no such plug-in
//   s->setResultListener(callable);
//   s->share({{"text", "..."}});        // the host answers later through ShareWrapper.nativeOnShareResult
//
// Result codes are the host's; an empty share is answered at once with 1, "Share info error".
// Log lines carry the tag "PluginShare". Main (GL) thread only.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Ref.h"
#include "script/ScriptDispatch.h"

using PluginInfo = std::vector<std::pair<std::string, std::string>>;

class PluginProtocol : public engine::Ref {
public:
    ~PluginProtocol() override;
    const std::string& getPluginName() const { return m_name; }
    void* getJavaObject() const { return m_java; }
    void setDebugMode(bool on);
    bool isDebugMode() const { return m_debug; }

protected:
    friend class PluginManager;
    std::string m_name;
    void* m_java = nullptr;  // a global reference of the host's object
    bool m_debug = false;
};

class PluginShare : public PluginProtocol {
public:
    static PluginShare* create(const std::string& name);  // through the manager; null when missing

    void setResultListener(PyObject* listener);
    void share(const PluginInfo& info);
    void configDeveloperInfo(const PluginInfo& info);
    void onShareResult(int code, const std::string& message);
    bool handleOpenURL(const std::string&) { return false; }

private:
    ScriptTarget m_listener;
};

class PluginManager {
public:
    static PluginManager* getInstance();
    static void destroyInstance();
    // The plug-in of that name, loaded on first use (kept by the manager); null when the host has
    // no such plug-in class.
    PluginProtocol* loadPlugin(const std::string& name);
    PluginProtocol* findPlugin(const std::string& name) const;

private:
    ~PluginManager();
    std::map<std::string, PluginProtocol*> m_plugins;  // retained
};
