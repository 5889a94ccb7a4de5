// HostCalls: the library's calls into the Java host. See HostCalls.h for each call's contract.
#include "platform/HostCalls.h"

#include "platform/HostClasses.h"
#include "platform/JniHelper.h"

using engine::JniHelper;

bool isHostAvailableJNI() { return JniHelper::getJavaVM() != nullptr; }

std::string getProjectStringJNI(int index) {
    return JniHelper::callStaticStringMethod(HOST_CLASS_ACTIVITY, "getProjectString", "(I)Ljava/lang/String;",
                                             static_cast<jint>(index));
}

bool checkNeedCopyAssetsJNI() {
    return JniHelper::callStaticBooleanMethod(HOST_CLASS_ACTIVITY, "checkNeedCopyAssets", "()Z");
}

int32_t copyAssetsToDirJNI(const std::string& workPath) {
    int64_t total = JniHelper::callStaticLongMethodOr(-1, HOST_CLASS_ACTIVITY, "copyAssetsToDir",
                                                      "(Ljava/lang/String;)J", workPath);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total)));
}

int32_t getCopyPercentageJNI() {
    int64_t copied = JniHelper::callStaticLongMethod(HOST_CLASS_HELPER, "getCopyPercentage", "()J");
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(copied)));
}

void restartGameJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "restartGame", "()V"); }

void terminateProcessJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "terminateProcess", "()V"); }
