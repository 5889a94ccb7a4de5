// HostInputNatives: input from the host that the engine's stock Java glue delivers; the interface and its
// contracts: HostInputNatives.h.
#include "platform/HostInputNatives.h"

#include <string>

#include "base/Director.h"
#include "base/Log.h"
#include "nodes/EditText.h"
#include "platform/GLViewImpl.h"
#include "platform/JniHelper.h"

using engine::JniHelper;

namespace {

// Reads the host's text; false (and the log line) when it cannot be read.
bool readText(JNIEnv* env, jstring text, std::string& out, const char* what) {
    if (text && JniHelper::jstringToString(env, text, out)) return true;
    // A Java exception left pending would make further JNI calls invalid and be thrown in the host
    // once the native returns.
    if (env->ExceptionCheck()) env->ExceptionClear();
    engine::log("%s error", what);
    return false;
}

void JNICALL nativeOnAttachWithIME(JNIEnv*, jclass) { EditText::hostAttach(); }

void JNICALL nativeOnDetachWithIME(JNIEnv*, jclass, jint reason) { EditText::hostDetach(reason); }

// The text is copied into a std::string before EditText sees it, so no JNI reference goes further;
// a and b pass through unchanged.
jint JNICALL nativeOnInsertText(JNIEnv* env, jclass, jstring text, jint a, jint b) {
    std::string t;
    if (!readText(env, text, t, "OnInsertText")) return 1;
    return EditText::hostInsert(t, a, b) ? 1 : 0;
}

jint JNICALL nativeOnRemoveText(JNIEnv* env, jclass, jstring text, jint a, jint b) {
    std::string t;
    if (!readText(env, text, t, "OnRemoveText")) return 1;
    return EditText::hostRemove(t, a, b) ? 1 : 0;
}

jint JNICALL nativeOnModifyText(JNIEnv* env, jclass, jstring text, jint a, jint b, jint c) {
    std::string t;
    if (!readText(env, text, t, "OnModifyText")) return 1;
    return EditText::hostModify(t, a, b, c) ? 1 : 0;
}

// The finger: one touch through the GL view, as the desktop's mouse is.
void touch(int type, jfloat x, jfloat y) {
    if (!engine::Director::hasInstance()) return;
    // Without a view, or with one of another type, the cast gives null and the touch is dropped.
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::Director::getInstance()->getOpenGLView());
    if (view) view->handleMouse(type, x, y, 0);
}
// The three natives differ only in the type passed on: 0 begin, 1 move, 2 end. The pointer id is
// ignored, so every finger drives the same touch.
void JNICALL nativeTouchesBegin(JNIEnv*, jclass, jint, jfloat x, jfloat y) { touch(0, x, y); }
void JNICALL nativeTouchesMove(JNIEnv*, jclass, jint, jfloat x, jfloat y) { touch(1, x, y); }
void JNICALL nativeTouchesEnd(JNIEnv*, jclass, jint, jfloat x, jfloat y) { touch(2, x, y); }

// The function's own name becomes the Java method name, so renaming one breaks its binding. The
// cast to void* hides the parameter types from the compiler: keep each signature in step by hand,
// as "(Ljava/lang/String;III)I" is a jstring and three jints returning jint.
#define NATIVE_(name, sig) \
    { const_cast<char*>(#name), const_cast<char*>(sig), reinterpret_cast<void*>(name) }
const JNINativeMethod kMethods[] = {
    NATIVE_(nativeOnAttachWithIME, "()V"),
    NATIVE_(nativeOnDetachWithIME, "(I)V"),
    NATIVE_(nativeOnInsertText, "(Ljava/lang/String;II)I"),
    NATIVE_(nativeOnRemoveText, "(Ljava/lang/String;II)I"),
    NATIVE_(nativeOnModifyText, "(Ljava/lang/String;III)I"),
};
// Kept apart from kMethods because these bind to a different host class.
const JNINativeMethod kTouchMethods[] = {
    NATIVE_(nativeTouchesBegin, "(IFF)V"),
    NATIVE_(nativeTouchesMove, "(IFF)V"),
    NATIVE_(nativeTouchesEnd, "(IFF)V"),
};
#undef NATIVE_

}  // namespace

// The table has static storage, so the pointer stays valid; the count follows the array when an
// entry is added.
const JNINativeMethod* HostInputNatives_Methods(int& count) {
    count = static_cast<int>(sizeof kMethods / sizeof kMethods[0]);
    return kMethods;
}

const JNINativeMethod* HostInputNatives_TouchMethods(int& count) {
    count = static_cast<int>(sizeof kTouchMethods / sizeof kTouchMethods[0]);
    return kTouchMethods;
}
