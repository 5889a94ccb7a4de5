// HostPluginNatives: the natives of ShareWrapper (nativeOnShareResult: a share plug-in's result, by plug-in name);
// the interface and its contracts: HostPluginNatives.h.
#include "platform/HostPluginNatives.h"

#include <string>

#include "base/Log.h"
#include "platform/JniHelper.h"
#include "services/PluginShare.h"

using engine::JniHelper;

namespace {

// Carries a share plug-in's result from Java to the C++ plug-in object registered under the given
// name. The strings are copied first, the plug-in manager looks up the name, and the object found
// receives code and message. An unknown name ends the call with only a log line.
void JNICALL nativeOnShareResult(JNIEnv* env, jclass, jstring plugin, jint code, jstring message) {
    std::string name, msg;
    if (plugin) JniHelper::jstringToString(env, plugin, name);
    if (message) JniHelper::jstringToString(env, message, msg);
    PluginProtocol* p = PluginManager::getInstance()->findPlugin(name);
    engine::log("PluginShare: nativeOnShareResult(), Get plugin ptr : %p", static_cast<void*>(p));
    if (!p) return;
    engine::log("PluginShare: nativeOnShareResult(), Get plugin name : %s", p->getPluginName().c_str());
    // A plug-in of another type found under this name fails the cast, so its result is dropped
    // without a call.
    if (auto* share = dynamic_cast<PluginShare*>(p)) share->onShareResult(code, msg);
}

const JNINativeMethod kShareMethods[] = {
    {const_cast<char*>("nativeOnShareResult"), const_cast<char*>("(Ljava/lang/String;ILjava/lang/String;)V"),
     reinterpret_cast<void*>(nativeOnShareResult)},
};

}  // namespace

const JNINativeMethod* HostPluginNatives_ShareMethods(int& count) {
    count = static_cast<int>(sizeof kShareMethods / sizeof kShareMethods[0]);
    return kShareMethods;
}
