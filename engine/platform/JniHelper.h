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
// class (a setting: setActivityClassName) is always found directly by its full name on the
// calling thread, as the host expects; a missing one logs "Failed to find class of %s". The
// method ids of cached classes are kept after their first lookup, so a call costs one map look-up
// and the JNI call itself.
//
// Arguments: jint/jlong/jfloat/jdouble/jboolean/jobject pass as they are; const char* and
// std::string become new Java strings (UTF-8 turned into modified UTF-8), a vector of strings a
// String[] ("[Ljava/lang/String;"), JniBytes a byte[] ("[B"). Every local reference
// made for a call is deleted after it. A missing class or method, a Java exception (cleared and
// logged) or no Java VM at all makes the call answer its failure value: nothing, false, 0, 0.0
// or "". So the library runs the same with no host, only without the host's services.
//
// Threads: any. A native thread that calls in is attached to the VM and detached when it ends.
//
// [SECTION] the activity class
// [SECTION] the VM
// [SECTION] classes
// [SECTION] method lookup
// [SECTION] strings
// [SECTION] calls
// [SECTION] result kinds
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
    jclass classID = nullptr;  // a local reference when found directly, else the cached global
    jmethodID methodID = nullptr;
    bool ownsClassRef = false;  // classID must be deleted after the call
};

class JniHelper {
public:
    static constexpr const char* LOG_TAG = "JniHelper";

    // [SECTION] the activity class
    // The host's activity class (JNI name, e.g. "com/game/GameActivity") is always found directly
    // by its full name on the calling thread, never through the cache. Set by the host layer at
    // load; "" (the start) means no class is treated so.
    static void setActivityClassName(const std::string& className);
    static std::string getActivityClassName();

    // [SECTION] the VM
    static void setJavaVM(JavaVM* vm);  // null forgets the VM and the class cache
    static JavaVM* getJavaVM();
    static JNIEnv* getEnv();  // null without a VM or when attaching fails

    // [SECTION] classes
    // Looks the class up now (on the loading thread) and keeps it for every thread. False when
    // the class is missing (the exception is cleared).
    static bool cacheClass(const char* className);
    static jclass getCachedClass(const char* className);  // global ref or null; never deleted by callers

    // [SECTION] method lookup
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);
    // The activity's lookup: FindClass of the calling thread by the full name.
    static bool getStaticMethodInfoDirect(JniMethodInfo& info, const char* className, const char* methodName,
                                          const char* signature);
    static void releaseMethodInfo(JniMethodInfo& info);

    // [SECTION] strings
    // Java string -> UTF-8. False (and "") when the string is null or its characters cannot be read.
    static bool jstringToString(JNIEnv* env, jstring s, std::string& out);
    static std::string jstring2string(jstring s);  // "" on any failure
    // UTF-8 -> new Java string (local reference); invalid bytes become U+FFFD. Null on failure.
    static jstring newStringUTF(JNIEnv* env, const std::string& utf8);
    static std::string utf8ToModifiedUtf8(const std::string& utf8);
    static std::string modifiedUtf8ToUtf8(const char* mutf8, size_t length);

    // True when an exception was pending; it is described on stderr, logged and cleared.
    static bool checkException(JNIEnv* env, const char* className, const char* methodName);

    // [SECTION] calls
    // One body serves every result kind: JniResult<R> names the JNI call and the failure value.
    template <typename... Ts>
    static void callStaticVoidMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        callStatic<void>(cls, name, sig, xs...);
    }
    template <typename... Ts>
    static bool callStaticBooleanMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStatic<jboolean>(cls, name, sig, xs...) == JNI_TRUE;
    }
    template <typename... Ts>
    static int32_t callStaticIntMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStatic<jint>(cls, name, sig, xs...);
    }
    // `failure` is answered when the method cannot be called (most callers want 0).
    template <typename... Ts>
    static int32_t callStaticIntMethodOr(int32_t failure, const char* cls, const char* name, const char* sig,
                                         const Ts&... xs) {
        return callStaticOr<jint>(static_cast<jint>(failure), cls, name, sig, xs...);
    }
    template <typename... Ts>
    static int64_t callStaticLongMethodOr(int64_t failure, const char* cls, const char* name, const char* sig,
                                          const Ts&... xs) {
        return callStaticOr<jlong>(static_cast<jlong>(failure), cls, name, sig, xs...);
    }
    template <typename... Ts>
    static float callStaticFloatMethodOr(float failure, const char* cls, const char* name, const char* sig,
                                         const Ts&... xs) {
        return callStaticOr<jfloat>(static_cast<jfloat>(failure), cls, name, sig, xs...);
    }
    template <typename... Ts>
    static int64_t callStaticLongMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStatic<jlong>(cls, name, sig, xs...);
    }
    template <typename... Ts>
    static float callStaticFloatMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStatic<jfloat>(cls, name, sig, xs...);
    }
    template <typename... Ts>
    static double callStaticDoubleMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStatic<jdouble>(cls, name, sig, xs...);
    }
    // A null Java string result is "".
    template <typename... Ts>
    static std::string callStaticStringMethod(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        return callStatic<std::string>(cls, name, sig, xs...);
    }

    // Number of calls that failed for want of a VM, class, method or because of an exception
    // (for tests and diagnostics).
    static unsigned failedCallCount();

private:
    // What each result kind calls and answers when the call cannot be made.
    template <typename R>
    struct JniResult;

    template <typename R, typename... Ts>
    static R callStatic(const char* cls, const char* name, const char* sig, const Ts&... xs) {
        if constexpr (std::is_void<R>::value) {
            Call c(cls, name, sig);
            if (!c.ok()) return;
            std::vector<jobject> locals;
            JniResult<R>::call(c.info.env, c.info.classID, c.info.methodID, convert(c.info.env, locals, xs)...);
            c.finish(locals);
        } else {
            return callStaticOr<R>(JniResult<R>::failure(), cls, name, sig, xs...);
        }
    }
    // The argument locals are deleted before the result is read; a result that came with an
    // exception is dropped and `failure` answered.
    template <typename R, typename... Ts>
    static R callStaticOr(R failure, const char* cls, const char* name, const char* sig, const Ts&... xs) {
        Call c(cls, name, sig);
        if (!c.ok()) return failure;
        std::vector<jobject> locals;
        JNIEnv* env = c.info.env;
        auto r = JniResult<R>::call(env, c.info.classID, c.info.methodID, convert(env, locals, xs)...);
        if (!c.finish(locals)) {
            JniResult<R>::drop(env, r);
            return failure;
        }
        return JniResult<R>::take(env, r);
    }

    // One call's lookup and clean-up; the activity class is looked up directly.
    struct Call {
        JniMethodInfo info;
        bool found = false;
        const char* cls;
        const char* name;
        Call(const char* c, const char* n, const char* sig);
        ~Call();
        bool ok() const { return found; }
        // Deletes the argument locals, checks for an exception; false on exception.
        bool finish(std::vector<jobject>& locals);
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

// ---------------------------------------------------------------------------------------------
// [SECTION] result kinds
template <>
struct JniHelper::JniResult<void> {
    template <typename... A>
    static void call(JNIEnv* e, jclass c, jmethodID m, A... a) {
        e->CallStaticVoidMethod(c, m, a...);
    }
};
#define LIBGAME_JNI_PRIMITIVE_RESULT(T, Name, Zero)               \
    template <>                                                   \
    struct JniHelper::JniResult<T> {                              \
        static T failure() { return Zero; }                       \
        template <typename... A>                                  \
        static T call(JNIEnv* e, jclass c, jmethodID m, A... a) { \
            return e->CallStatic##Name##Method(c, m, a...);       \
        }                                                         \
        static T take(JNIEnv*, T r) { return r; }                 \
        static void drop(JNIEnv*, T) {}                           \
    };
LIBGAME_JNI_PRIMITIVE_RESULT(jboolean, Boolean, JNI_FALSE)
LIBGAME_JNI_PRIMITIVE_RESULT(jint, Int, 0)
LIBGAME_JNI_PRIMITIVE_RESULT(jlong, Long, 0)
LIBGAME_JNI_PRIMITIVE_RESULT(jfloat, Float, 0.0f)
LIBGAME_JNI_PRIMITIVE_RESULT(jdouble, Double, 0.0)
#undef LIBGAME_JNI_PRIMITIVE_RESULT
template <>
struct JniHelper::JniResult<std::string> {
    static std::string failure() { return std::string(); }
    template <typename... A>
    static jobject call(JNIEnv* e, jclass c, jmethodID m, A... a) {
        return e->CallStaticObjectMethod(c, m, a...);
    }
    static std::string take(JNIEnv* e, jobject r) {
        std::string out;
        if (r) jstringToString(e, static_cast<jstring>(r), out);
        drop(e, r);
        return out;
    }
    static void drop(JNIEnv* e, jobject r) {
        if (r) e->DeleteLocalRef(r);
    }
};

}  // namespace engine
