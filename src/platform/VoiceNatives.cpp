// VoiceNatives: Java arguments in, voice engine calls out.
//
// [SECTION] SpeechEngineJava
// [SECTION] SpeechHttpEngineJava
// [SECTION] VoiceRecognitionCallback
#include "platform/VoiceNatives.h"

#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/JniHelper.h"
#include "voice/AmrClip.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/SimpleVoiceRecognitionEngine.h"

using engine::JniHelper;

namespace {

// Connects the Java voice classes to the C++ voice code for recording, playback, clip conversion,
// transfers and recognition. Strings and arrays from Java are copied into C++ storage before they
// are passed on, and a required path that cannot be read ends the call with a log line or an error
// code. At load time the method tables near the end are bound to their classes one entry at a
// time, and the failures are added up for the caller.
constexpr const char* SPEECH = "com/game/SpeechEngineJava";
constexpr const char* SPEECH_HTTP = "com/game/SpeechHttpEngineJava";
constexpr const char* RECOGNITION = "com/game/VoiceRecognitionCallback";

// The bytes of a Java array, at most `count` of them (a count beyond the array is cut to it; a
// negative count is no data).
std::vector<unsigned char> bytesOf(JNIEnv* env, jbyteArray a, jint count) {
    std::vector<unsigned char> out;
    if (!a || count <= 0) return out;
    jsize len = env->GetArrayLength(a);
    // With count 4000 and an array of 3200 bytes, 3200 are copied; asking for more than the array
    // holds would throw in Java.
    if (count > len) count = len;
    out.resize(static_cast<size_t>(count));
    if (count > 0) env->GetByteArrayRegion(a, 0, count, reinterpret_cast<jbyte*>(out.data()));
    // A pending Java exception must be cleared before further JNI calls. The bytes are dropped
    // with it, so a failed copy looks like no data.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        out.clear();
    }
    return out;
}

bool text(JNIEnv* env, jstring s, std::string& out) { return JniHelper::jstringToString(env, s, out); }

// ---------------------------------------------------------------------------------------------
// [SECTION] SpeechEngineJava

void onPlayEnd(JNIEnv*, jclass) { SimpleSpeechEngine::sharedEngine()->onPlayCallback(-1); }

void onRecordData(JNIEnv* env, jclass, jbyteArray data, jint count, jbyteArray format) {
    std::vector<unsigned char> pcm = bytesOf(env, data, count);
    // GetArrayLength must not be given a null array, so a missing format gets length 0 here and
    // reaches the engine as nullptr.
    std::vector<unsigned char> fmt = bytesOf(env, format, format ? env->GetArrayLength(format) : 0);
    SimpleSpeechEngine::sharedEngine()->onRecordCallback(pcm.data(), static_cast<int>(pcm.size()),
                                                         format ? fmt.data() : nullptr, static_cast<int>(fmt.size()));
}

void onRecordSave(JNIEnv* env, jclass, jstring path) {
    std::string p;
    if (!text(env, path, p)) {
        engine::log("end SpeechEngineJava_onRecordSave Error");
        return;
    }
    SimpleSpeechEngine::sharedEngine()->onRecordSave(p);
    engine::log("OnRecordSave=%s", p.c_str());
    engine::log("end SpeechEngineJava_onRecordSave");
}

void onRequestRecordPermission(JNIEnv*, jclass, jint answer) {
    SimpleSpeechEngine::sharedEngine()->onRequestRecordPermission(answer);
    engine::log("OnRequestRecordPermission=%d", answer);
}

jint changePcmDataToEncAmrAndSave(JNIEnv* env, jclass, jbyteArray pcm, jint count, jstring clipPath) {
    std::string clip;
    // A clip path that cannot be read ends the call with -22 before any audio is copied or
    // converted.
    if (!text(env, clipPath, clip)) {
        engine::log("end SpeechEngineJava_changePcmDataToEncAmrAndSave Error");
        return -22;
    }
    std::vector<unsigned char> bytes = bytesOf(env, pcm, count);
    // Empty input is passed as nullptr with size 0, since data() of an empty vector may or may not
    // be null.
    int rc = platform_changePcmDataToEncAmrAndSave(bytes.empty() ? nullptr : bytes.data(),
                                                   static_cast<int>(bytes.size()), clip.c_str());
    engine::log("end SpeechEngineJava_changePcmDataToEncAmrAndSave");
    return rc;
}

jint changeEncAmrToPcmAndSave(JNIEnv* env, jclass, jstring clipPath, jstring wavPath) {
    std::string clip, wav;
    // Both paths must be readable; either failure gives -21, a different code from the -22 of the
    // opposite conversion.
    if (!text(env, clipPath, clip) || !text(env, wavPath, wav)) {
        engine::log("end SpeechEngineJava_changeEncAmrToPcmAndSave Error");
        return -21;
    }
    int rc = platform_changeEncAmrToPcmAndSave(clip.c_str(), wav.c_str());
    engine::log("end SpeechEngineJava_changeEncAmrToPcmAndSave");
    return rc;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] SpeechHttpEngineJava

void onUpload(JNIEnv* env, jclass, jstring path, jint status, jstring result) {
    std::string p, t;
    if (!text(env, path, p)) {
        engine::log("end SpeechHttpEngineJava_onUpload Error");
        return;
    }
    // The result text is optional: if it is null or cannot be converted, nullptr goes on in its
    // place and the status is still delivered.
    bool haveText = result && text(env, result, t);
    platform_onUpload(p.c_str(), status, haveText ? t.c_str() : nullptr);
}

void onDownload(JNIEnv* env, jclass, jstring path, jint status) {
    std::string p;
    if (!text(env, path, p)) {
        engine::log("end SpeechHttpEngineJava_onDownload Error");
        return;
    }
    platform_onDownload(p.c_str(), status);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] VoiceRecognitionCallback

void nativeOnRecognition(JNIEnv* env, jclass, jstring path, jint code, jstring result) {
    std::string p, t;
    if (!text(env, path, p)) {
        engine::log("end VoiceRecognitionCallback_nativeOnRecognition Error");
        return;
    }
    // As in onUpload, a missing text does not stop the call: the code is still delivered, with
    // nullptr for the text.
    bool haveText = result && text(env, result, t);
    platform_onVRCallback(p.c_str(), code, haveText ? t.c_str() : nullptr);
}

// The C++ function name doubles as the Java method name, so renaming a function here breaks its
// binding unless the Java method is renamed too.
#define NATIVE(name, sig) \
    { const_cast<char*>(#name), const_cast<char*>(sig), reinterpret_cast<void*>(name) }

const JNINativeMethod kSpeech[] = {
    NATIVE(onPlayEnd, "()V"),
    NATIVE(onRecordData, "([BI[B)V"),
    NATIVE(onRecordSave, "(Ljava/lang/String;)V"),
    NATIVE(onRequestRecordPermission, "(I)V"),
    NATIVE(changePcmDataToEncAmrAndSave, "([BILjava/lang/String;)I"),
    NATIVE(changeEncAmrToPcmAndSave, "(Ljava/lang/String;Ljava/lang/String;)I"),
};
const JNINativeMethod kSpeechHttp[] = {
    NATIVE(onUpload, "(Ljava/lang/String;ILjava/lang/String;)V"),
    NATIVE(onDownload, "(Ljava/lang/String;I)V"),
};
const JNINativeMethod kRecognition[] = {
    NATIVE(nativeOnRecognition, "(Ljava/lang/String;ILjava/lang/String;)V"),
};

int registerAll(JNIEnv* env, const char* cls, const JNINativeMethod* methods, int count) {
    JniHelper::cacheClass(cls);
    jclass c = JniHelper::getCachedClass(cls);
    if (!c) {
        engine::log("%s: host class %s is missing; its natives are not registered", JniHelper::LOG_TAG, cls);
        // With the class missing, every entry counts as failed: 6 for SpeechEngineJava.
        return count;
    }
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // Binding one entry per call lets the others succeed when one has a wrong name or
        // signature, and lets the log name the one that failed.
        if (env->RegisterNatives(c, &methods[i], 1) != JNI_OK || env->ExceptionCheck()) {
            // RegisterNatives throws NoSuchMethodError on a mismatch; it has to be cleared before
            // the next JNI call.
            env->ExceptionClear();
            engine::log("%s: cannot register native %s.%s %s", JniHelper::LOG_TAG, cls, methods[i].name,
                        methods[i].signature);
            ++failed;
        }
    }
    return failed;
}

}  // namespace

int VoiceNatives_Register(JNIEnv* env) {
    // The three results are summed, not chained by a condition, so a missing class does not keep
    // the others from being bound.
    return registerAll(env, SPEECH, kSpeech, sizeof kSpeech / sizeof kSpeech[0]) +
           registerAll(env, SPEECH_HTTP, kSpeechHttp, sizeof kSpeechHttp / sizeof kSpeechHttp[0]) +
           registerAll(env, RECOGNITION, kRecognition, sizeof kRecognition / sizeof kRecognition[0]);
}
