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
    // Only the low 32 bits are kept: 5,000,000,000 becomes 705,032,704, while the failure value -1
    // stays -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total)));
}

int32_t getCopyPercentageJNI() {
    int64_t copied = JniHelper::callStaticLongMethod(HOST_CLASS_HELPER, "getCopyPercentage", "()J");
    // Cut to 32 bits in the same way as the total from copyAssetsToDirJNI, so both counts wrap at
    // the same point.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(copied)));
}

void restartGameJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "restartGame", "()V"); }

void terminateProcessJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "terminateProcess", "()V"); }

namespace {
// The host reports the size on the thread that asked, inside the call.
thread_local bool t_textSizeSet = false;
// Kept per thread so that measurements on two threads cannot overwrite each other between the
// report and the read.
thread_local int t_textWidth = 0, t_textHeight = 0;
}  // namespace

void HostCalls_StoreTextSize(int width, int height) {
    t_textSizeSet = true;
    t_textWidth = width;
    t_textHeight = height;
}

bool getTextSizeJNI(const std::string& text, const std::string& fontName, int fontSize, int& width, int& height) {
    width = height = 0;
    // Cleared before the call so that a size left by an earlier measurement on this thread cannot
    // pass for this one's.
    t_textSizeSet = false;
    // The text crosses as a byte array with its own length, matching "[B" in the signature, while
    // the font name goes as a Java string.
    bool answered = JniHelper::callStaticBooleanMethod(HOST_CLASS_BITMAP, "getTextSize", "([BLjava/lang/String;I)Z",
                                                       engine::JniBytes{text.data(), text.size()}, fontName,
                                                       static_cast<jint>(fontSize));
    // The answer alone is not enough: true without a reported size still fails, with width and
    // height left at 0.
    if (!answered || !t_textSizeSet) return false;
    width = t_textWidth;
    height = t_textHeight;
    return true;
}
