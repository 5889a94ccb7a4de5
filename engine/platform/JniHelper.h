// JniHelper: the engine's door to the Java host.
//
// How to use:
//   JNI_OnLoad:  JniHelper::setJavaVM(vm); JniHelper::cacheClass("com/game/HostHelper"); ...
//   a call:      std::string s = JniHelper::callStaticStringMethod("com/game/HostHelper",
//                                    "getDeviceModel", "()Ljava/lang/String;");
//
// Static methods are found by class, method name and JNI signature at each call. Classes come
// from the cache filled at load (global references, so any thread can use them), then from the
// class loader of the first cached class, then from the calling thread's FindClass. The activity
// class ACTIVITY_CLASS is always found directly by its full name on the calling thread, as the
// host expects; a missing one logs "Failed to find class of %s".
//
// Arguments: jint/jlong/jfloat/jdouble/jboolean/jobject pass as they are; const char* and
// std::string become new Java strings (UTF-8 turned into modified UTF-8), a vector of strings a
// String[] ("[Ljava/lang/String;"), JniBytes a byte[] ("[B"). Every local reference
// made for a call is deleted after it. A missing class or method, a Java exception (cleared and
// logged) or no Java VM at all makes the call answer its failure value: nothing, false, 0, 0.0
// or "". So the library runs the same with no host, only without the host's services.
//
// Threads: any. A native thread that calls in is attached to the VM and detached when it ends.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <jni.h>

namespace engine {

// A byte-array argument ("[B"): the bytes are copied into a new Java byte array for the call.
struct JniBytes {
    const void* data = nullptr;
    size_t size = 0;
};

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;     // a local reference when found directly, else the cached global
    jmethodID methodID = nullptr;
    bool ownsClassRef = false;    // classID must be deleted after the call
};

class JniHelper {
public:
    static constexpr const char* LOG_TAG = "JniHelper";
    static constexpr const char* ACTIVITY_CLASS = "com/game/GameActivity";

    // ---- the VM ----
    static void setJavaVM(JavaVM* vm);             // null forgets the VM and the class cache
    static JavaVM* getJavaVM();
    static JNIEnv* getEnv();                       // null without a VM or when attaching fails

    // ---- classes ----
    // Looks the class up now (on the loading thread) and keeps it for every thread. False when
    // the class is missing (the exception is cleared).
    static bool cacheClass(const char* className);
    static jclass getCachedClass(const char* className);   // global ref or null; never deleted by callers

    // ---- method lookup ----
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);
    // The activity's lookup: FindClass of the calling thread by the full name.
    static bool getStaticMethodInfoDirect(JniMethodInfo& info, const char* className, const char* methodName,
                                          const char* signature);
    static void releaseMethodInfo(JniMethodInfo& info);

    // ---- strings ----
    // Java string -> UTF-8. False (and "") when the string is null or its characters cannot be read.
    static bool jstringToString(JNIEnv* env, jstring s, std::string& out);
    static std::string jstring2string(jstring s);           // "" on any failure
    // UTF-8 -> new Java string (local reference); invalid bytes become U+FFFD. Null on failure.
    static jstring newStringUTF(JNIEnv* env, const std::string& utf8);
    static std::string utf8ToModifiedUtf8(const std::string& utf8);
    static std::string modifiedUtf8ToUtf8(const char* mutf8, size_t length);

    // True when an exception was pending; it is described on stderr, logged and cleared.
    static bool checkException(JNIEnv* env, const char* className, const char* methodName);

    // ---- calls ----
    template <typename... Ts>
    static void callStaticVoidMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return;
        std::vector<jobject> locals;
        c.info.env->CallStaticVoidMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        c.finish(locals);
    }
    template <typename... Ts>
    static bool callStaticBooleanMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return false;
        std::vector<jobject> locals;
        jboolean r = c.info.env->CallStaticBooleanMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        return c.finish(locals) ? r == JNI_TRUE : false;
    }
    template <typename... Ts>
    static int32_t callStaticIntMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return 0;
        std::vector<jobject> locals;
        jint r = c.info.env->CallStaticIntMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        return c.finish(locals) ? r : 0;
    }
    // `failure` is answered when the method cannot be called (most callers want 0).
    template <typename... Ts>
    static int64_t callStaticLongMethodOr(int64_t failure, const char* cls, const char* name, const char* sig,
                                          const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return failure;
        std::vector<jobject> locals;
        jlong r = c.info.env->CallStaticLongMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        return c.finish(locals) ? static_cast<int64_t>(r) : failure;
    }
    template <typename... Ts>
    static int64_t callStaticLongMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStaticLongMethodOr(0, cls, name, sig, xs...);
    }
    template <typename... Ts>
    static float callStaticFloatMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return 0.0f;
        std::vector<jobject> locals;
        jfloat r = c.info.env->CallStaticFloatMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        return c.finish(locals) ? r : 0.0f;
    }
    template <typename... Ts>
    static double callStaticDoubleMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return 0.0;
        std::vector<jobject> locals;
        jdouble r = c.info.env->CallStaticDoubleMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        return c.finish(locals) ? r : 0.0;
    }
    template <typename... Ts>
    static std::string callStaticStringMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return std::string();
        std::vector<jobject> locals;
        jobject r = c.info.env->CallStaticObjectMethod(c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
        if (r) locals.push_back(r);
        if (!c.finish(locals, /*keepLocals=*/true)) { deleteLocals(c.info.env, locals); return std::string(); }
        std::string out;
        if (r) jstringToString(c.info.env, static_cast<jstring>(r), out);
        deleteLocals(c.info.env, locals);
        return out;
    }

    // Number of calls that failed for want of a VM, class, method or because of an exception
    // (for tests and diagnostics).
    static unsigned failedCallCount();

private:
    // One call's lookup and clean-up; the activity class is looked up directly.
    struct Call {
        JniMethodInfo info;
        bool found = false;
        const char* cls;
        const char* name;
        Call(const char* c, const char* n, const char* sig);
        ~Call();
        bool ok() const { return found; }
        // Deletes the argument locals (unless kept), checks for an exception; false on exception.
        bool finish(std::vector<jobject>& locals, bool keepLocals = false);
    };
    static void deleteLocals(JNIEnv* env, std::vector<jobject>& locals);
    static void countFailure();

    static jstring convert(JNIEnv* env, std::vector<jobject>& locals, const std::string& s);
    static jobjectArray convert(JNIEnv* env, std::vector<jobject>& locals, const std::vector<std::string>& v);
    static jbyteArray convert(JNIEnv* env, std::vector<jobject>& locals, const JniBytes& b);
    static jstring convert(JNIEnv* env, std::vector<jobject>& locals, const char* s);
    static jstring convert(JNIEnv* env, std::vector<jobject>& locals, char* s) {
        return convert(env, locals, static_cast<const char*>(s));
    }
    template <size_t N>
    static jstring convert(JNIEnv* env, std::vector<jobject>& locals, const char (&s)[N]) {
        return convert(env, locals, static_cast<const char*>(s));
    }
    // Primitive and object arguments pass through; bool and small integers widen as varargs do.
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value || std::is_pointer<T>::value>>
    static T convert(JNIEnv*, std::vector<jobject>&, const T& x) {
        return x;
    }
};

}  // namespace engine
