// VoiceHostCalls: SpeechEngineJava and SpeechHttpEngineJava through the JNI helper.
#include "hostcalls/VoiceHostCalls.h"

#include "platform/JniHelper.h"

using engine::JniHelper;

namespace {
// Class names are in JNI form, with slashes instead of dots, as a JNI class lookup expects them.
constexpr const char* SPEECH = "com/game/SpeechEngineJava";
constexpr const char* SPEECH_HTTP = "com/game/SpeechHttpEngineJava";
// Shared by upload and download: two strings and an int in, an int out.
constexpr const char* TRANSFER = "(Ljava/lang/String;Ljava/lang/String;I)I";
}  // namespace

// The leading -1 is the answer when the Java call cannot be made. If the Java method itself
// returns -1, the caller gets the same value and cannot tell the two cases apart.
int speechStartRecordJNI(const std::string& clipPath) {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH, "static_startRecord", "(Ljava/lang/String;)I", clipPath);
}
int speechEndRecordJNI(int save) {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH, "static_endRecord", "(I)I", static_cast<jint>(save));
}
int speechStartPlayJNI(const std::string& clipPath) {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH, "static_startPlay", "(Ljava/lang/String;)I", clipPath);
}
int speechEndPlayJNI() { return JniHelper::callStaticIntMethodOr(-1, SPEECH, "static_endPlay", "()I"); }
int speechRequestRecordPermissionJNI() {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH, "static_requestRecordPermission", "()I");
}
void speechSetPlayVolumeJNI(float volume) {
    JniHelper::callStaticVoidMethod(SPEECH, "static_setPlayVolume", "(F)V", static_cast<jfloat>(volume));
}
float speechGetPlayVolumeJNI() {
    return JniHelper::callStaticFloatMethodOr(-1.0f, SPEECH, "static_getPlayVolume", "()F");
}
int speechGetRecordTimeLimitJNI() {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH, "static_getRecordTimeLimit", "()I");
}
void speechSetRecordTimeLimitJNI(int limit) {
    JniHelper::callStaticVoidMethod(SPEECH, "static_setRecordTimeLimit", "(I)V", static_cast<jint>(limit));
}

// path and url have the same Java type, so swapping them would still match TRANSFER and go
// unnoticed here; keep the order path, url, timeout.
int speechUploadJNI(const std::string& path, const std::string& url, int timeoutMs) {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH_HTTP, "static_upload", TRANSFER, path, url,
                                            static_cast<jint>(timeoutMs));
}
int speechDownloadJNI(const std::string& path, const std::string& url, int timeoutMs) {
    return JniHelper::callStaticIntMethodOr(-1, SPEECH_HTTP, "static_download", TRANSFER, path, url,
                                            static_cast<jint>(timeoutMs));
}
