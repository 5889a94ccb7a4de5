// JniHelper: VM, class cache, static-method lookup, string conversion. See JniHelper.h.
//
// [SECTION] the VM
// [SECTION] the activity class
// [SECTION] classes
// [SECTION] method lookup
// [SECTION] strings
// [SECTION] calls
#include "platform/JniHelper.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "base/Log.h"

namespace engine {

namespace {

// Finds and prepares static Java calls for native code on whichever thread makes them. Each call
// builds a Call object, which gets the thread's JNIEnv, resolves class and method into a
// JniMethodInfo, and later clears exceptions and argument references. The convert overloads turn
// C++ arguments into Java objects and note them in a list that finish empties. The VM pointer and
// failure counter are atomics, while the class and method maps share one mutex. setJavaVM has to
// come first, since without a VM getEnv yields null and every lookup fails.
std::atomic<JavaVM*> s_vm{nullptr};
std::atomic<unsigned> s_failedCalls{0};

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, jclass>& classCache() {
    static std::map<std::string, jclass> c;
    return c;
}
std::map<std::string, jmethodID>& methodCache() {
    static std::map<std::string, jmethodID> c;
    return c;
}
std::string& activityClass() {
    static std::string name;
    return name;
}
jobject s_classLoader = nullptr;        // global ref: loader of the first cached class
jmethodID s_loadClassMethod = nullptr;  // ClassLoader.loadClass(String)

pthread_key_t s_detachKey;
pthread_once_t s_detachOnce = PTHREAD_ONCE_INIT;

// Threads the helper attached detach themselves when they end, so the VM does not keep them.
void detachCurrentThread(void*) {
    JavaVM* vm = s_vm.load();
    if (vm) vm->DetachCurrentThread();
}
// pthreads runs a key's destructor only on threads that stored a non-null value under it, which
// ties detaching to the threads getEnv attached.
void makeDetachKey() { pthread_key_create(&s_detachKey, detachCurrentThread); }

// Writes one to four bytes by the size of cp: U+20AC becomes E2 82 AC. Surrogate values are not
// rejected, because utf8ToModifiedUtf8 relies on getting them out as three bytes each.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input gives U+FFFD and skips one byte.
uint32_t decodeUtf8(const unsigned char* s, size_t n, size_t& i) {
    unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > n) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

jclass loadThroughClassLoader(JNIEnv* env, const char* className) {
    if (!s_classLoader || !s_loadClassMethod) return nullptr;
    std::string dotted(className);
    for (char& ch : dotted)
        if (ch == '/') ch = '.';
    jstring name = env->NewStringUTF(dotted.c_str());
    if (!name) {
        env->ExceptionClear();
        return nullptr;
    }
    jobject cls = env->CallObjectMethod(s_classLoader, s_loadClassMethod, name);
    env->DeleteLocalRef(name);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        if (cls) env->DeleteLocalRef(cls);
        return nullptr;
    }
    return static_cast<jclass>(cls);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] the VM

void JniHelper::setJavaVM(JavaVM* vm) {
    // Setting the same VM again keeps the caches; only a change from one non-null VM to another
    // value, null included, empties them.
    JavaVM* old = s_vm.exchange(vm);
    if (old && old != vm) {
        // A VM going away takes its references with it; only forget them.
        std::lock_guard<std::mutex> lock(cacheMutex());
        classCache().clear();
        methodCache().clear();
        s_classLoader = nullptr;
        s_loadClassMethod = nullptr;
    }
    // getEnv stores into this key when it attaches a thread, so the key must exist by then. Once
    // per process is enough, as detachCurrentThread reads the current VM each time.
    pthread_once(&s_detachOnce, makeDetachKey);
}

JavaVM* JniHelper::getJavaVM() { return s_vm.load(); }

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = s_vm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    // A thread that is already attached, such as a Java thread, returns here and never gets the
    // detach key, so its attachment is left to whoever made it.
    jint r = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (r == JNI_OK) return env;
    if (r != JNI_EDETACHED) {
        log("%s: failed to get the JNI environment (%d)", LOG_TAG, static_cast<int>(r));
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        log("%s: failed to attach the current thread", LOG_TAG);
        return nullptr;
    }
    // The value only has to be non-null for detachCurrentThread to run at thread end.
    pthread_setspecific(s_detachKey, env);
    return env;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the activity class

void JniHelper::setActivityClassName(const std::string& className) {
    std::lock_guard<std::mutex> lock(cacheMutex());
    activityClass() = className;
}

std::string JniHelper::getActivityClassName() {
    std::lock_guard<std::mutex> lock(cacheMutex());
    return activityClass();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] classes

bool JniHelper::cacheClass(const char* className) {
    JNIEnv* env = getEnv();
    if (!env || !className) return false;
    jclass local = env->FindClass(className);
    if (!local || env->ExceptionCheck()) {
        env->ExceptionClear();
        if (local) env->DeleteLocalRef(local);
        return false;
    }
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto& cache = classCache();
    auto it = cache.find(className);
    if (it != cache.end()) {
        env->DeleteGlobalRef(it->second);
        methodCache().clear();  // ids of the class that was replaced
    }
    cache[className] = global;
    if (!s_classLoader) {
        // Keep the host's class loader: threads the helper attaches itself only see the system one.
        jclass classClass = env->FindClass("java/lang/Class");
        jmethodID getLoader =
            classClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
        jobject loader = getLoader ? env->CallObjectMethod(local, getLoader) : nullptr;
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (loader) {
            jclass loaderClass = env->FindClass("java/lang/ClassLoader");
            s_loadClassMethod =
                loaderClass ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;")
                            : nullptr;
            if (env->ExceptionCheck()) env->ExceptionClear();
            if (s_loadClassMethod) s_classLoader = env->NewGlobalRef(loader);
            if (loaderClass) env->DeleteLocalRef(loaderClass);
            env->DeleteLocalRef(loader);
        }
        if (classClass) env->DeleteLocalRef(classClass);
    }
    env->DeleteLocalRef(local);
    return true;
}

jclass JniHelper::getCachedClass(const char* className) {
    if (!className) return nullptr;
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto it = classCache().find(className);
    return it == classCache().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] method lookup

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature) {
    info = JniMethodInfo();
    if (!className || !methodName || !signature) return false;
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass cls = getCachedClass(className);
    bool owns = false;
    if (!cls) {
        cls = loadThroughClassLoader(env, className);
        if (!cls) {
            cls = env->FindClass(className);
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
                if (cls) env->DeleteLocalRef(cls);
                cls = nullptr;
            }
        }
        if (!cls) {
            log("%s: Failed to find class %s", LOG_TAG, className);
            return false;
        }
        owns = true;
    }
    // A cached class stays loaded (the cache holds it), so its method ids stay valid.
    std::string key;
    jmethodID mid = nullptr;
    if (!owns) {
        key.append(className).append(1, '.').append(methodName).append(signature);
        std::lock_guard<std::mutex> lock(cacheMutex());
        auto it = methodCache().find(key);
        if (it != methodCache().end()) mid = it->second;
    }
    if (!mid) {
        mid = env->GetStaticMethodID(cls, methodName, signature);
        if (!mid || env->ExceptionCheck()) {
            env->ExceptionClear();
            log("%s: Failed to find static method id of %s.%s %s", LOG_TAG, className, methodName, signature);
            if (owns) env->DeleteLocalRef(cls);
            return false;
        }
        if (!owns) {
            std::lock_guard<std::mutex> lock(cacheMutex());
            methodCache()[key] = mid;
        }
    }
    info.env = env;
    info.classID = cls;
    info.methodID = mid;
    info.ownsClassRef = owns;
    return true;
}

// Bypasses both caches and the saved loader, so each call pays for a full lookup and always owns
// its class reference.
bool JniHelper::getStaticMethodInfoDirect(JniMethodInfo& info, const char* className, const char* methodName,
                                          const char* signature) {
    info = JniMethodInfo();
    if (!className || !methodName || !signature) return false;
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass cls = env->FindClass(className);
    if (!cls || env->ExceptionCheck()) {
        env->ExceptionClear();
        if (cls) env->DeleteLocalRef(cls);
        log("%s: Failed to find class of %s", LOG_TAG, className);
        return false;
    }
    jmethodID mid = env->GetStaticMethodID(cls, methodName, signature);
    if (!mid || env->ExceptionCheck()) {
        env->ExceptionClear();
        log("%s: Failed to find static method id of %s.%s %s", LOG_TAG, className, methodName, signature);
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = mid;
    info.ownsClassRef = true;
    return true;
}

// Must run on the thread that did the lookup, as env and a local classID belong to it. The reset
// makes a second release harmless.
void JniHelper::releaseMethodInfo(JniMethodInfo& info) {
    if (info.env && info.classID && info.ownsClassRef) info.env->DeleteLocalRef(info.classID);
    info = JniMethodInfo();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] strings

std::string JniHelper::utf8ToModifiedUtf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size(), i = 0;
    while (i < n) {
        uint32_t cp = decodeUtf8(s, n, i);
        if (cp == 0) {
            out += '\xC0';
            out += '\x80';
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            appendUtf8(out, 0xD800 + (cp >> 10));  // surrogates as three bytes each
            appendUtf8(out, 0xDC00 + (cp & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::string JniHelper::modifiedUtf8ToUtf8(const char* mutf8, size_t length) {
    std::string out;
    if (!mutf8) return out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(mutf8);
    size_t i = 0;
    while (i < length) {
        unsigned char c = s[i];
        uint32_t cp;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < length && (s[i + 1] & 0xC0) == 0x80) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < length && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            i += 3;
        } else {
            cp = 0xFFFD;
            i += 1;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate joins the low one that follows; alone it is not a character.
            if (i + 2 < length && s[i] == 0xED && (s[i + 1] & 0xF0) == 0xB0 && (s[i + 2] & 0xC0) == 0x80) {
                uint32_t lo = 0xD000 | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 3;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

bool JniHelper::jstringToString(JNIEnv* env, jstring s, std::string& out) {
    out.clear();
    if (!env || !s) return false;
    // The length in modified UTF-8 bytes, matching the buffer from GetStringUTFChars, not the
    // number of characters.
    jsize bytes = env->GetStringUTFLength(s);
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (!chars || env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    // Converted into out before the release, after which chars may no longer be read.
    out = modifiedUtf8ToUtf8(chars, static_cast<size_t>(bytes));
    env->ReleaseStringUTFChars(s, chars);
    return true;
}

std::string JniHelper::jstring2string(jstring s) {
    std::string out;
    // With no VM, getEnv gives null and jstringToString leaves out empty, so the failure shows
    // only as "".
    jstringToString(getEnv(), s, out);
    return out;
}

jstring JniHelper::newStringUTF(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    // NewStringUTF expects modified UTF-8; plain UTF-8 would go wrong for NUL and for characters
    // above U+FFFF.
    jstring s = env->NewStringUTF(utf8ToModifiedUtf8(utf8).c_str());
    if (!s || env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return s;
}

bool JniHelper::checkException(JNIEnv* env, const char* className, const char* methodName) {
    if (!env || !env->ExceptionCheck()) return false;
    env->ExceptionDescribe();  // the host's stack trace on stderr; also clears it
    env->ExceptionClear();
    log("%s: exception in %s.%s", LOG_TAG, className ? className : "?", methodName ? methodName : "?");
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] calls

JniHelper::Call::Call(const char* c, const char* n, const char* sig) : cls(c), name(n) {
    bool direct = false;
    if (c) {
        // The lock covers only the comparison. It has to be released before the lookup, because
        // getStaticMethodInfo takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(cacheMutex());
        direct = !activityClass().empty() && activityClass() == c;
    }
    if (direct) found = getStaticMethodInfoDirect(info, c, n, sig);
    else found = getStaticMethodInfo(info, c, n, sig);
    // Counts failed lookups, while finish counts exceptions. Callers return early when ok() is
    // false, so one call adds at most one.
    if (!found) countFailure();
}

JniHelper::Call::~Call() { releaseMethodInfo(info); }

bool JniHelper::Call::finish(std::vector<jobject>& locals) {
    // The exception is cleared first so that the caller may afterwards use JNI to read or drop the
    // result.
    bool threw = checkException(info.env, cls, name);
    deleteLocals(info.env, locals);
    if (threw) countFailure();
    return !threw;
}

void JniHelper::deleteLocals(JNIEnv* env, std::vector<jobject>& locals) {
    for (jobject o : locals)
        if (o) env->DeleteLocalRef(o);
    locals.clear();
}

jstring JniHelper::convert(JNIEnv* env, std::vector<jobject>& locals, const std::string& s) {
    // May be null after a failure; it is still listed, since deleteLocals skips nulls, and the
    // method then receives a null string.
    jstring j = newStringUTF(env, s);
    locals.push_back(j);
    return j;
}

jobjectArray JniHelper::convert(JNIEnv* env, std::vector<jobject>& locals, const std::vector<std::string>& v) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        env->ExceptionClear();
        return nullptr;
    }
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(v.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!array) {
        env->ExceptionClear();
        return nullptr;
    }
    locals.push_back(array);
    for (size_t i = 0; i < v.size(); ++i) {
        jstring s = newStringUTF(env, v[i]);
        env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
        if (s) env->DeleteLocalRef(s);  // the array holds it now
    }
    return array;
}

jbyteArray JniHelper::convert(JNIEnv* env, std::vector<jobject>& locals, const JniBytes& b) {
    jbyteArray array = env->NewByteArray(static_cast<jsize>(b.size));
    if (!array) {
        env->ExceptionClear();
        return nullptr;
    }
    locals.push_back(array);
    if (b.size) env->SetByteArrayRegion(array, 0, static_cast<jsize>(b.size), static_cast<const jbyte*>(b.data));
    return array;
}

jstring JniHelper::convert(JNIEnv* env, std::vector<jobject>& locals, const char* s) {
    if (!s) return nullptr;  // a missing text is a null Java string
    return convert(env, locals, std::string(s));
}

void JniHelper::countFailure() { ++s_failedCalls; }
unsigned JniHelper::failedCallCount() { return s_failedCalls.load(); }

}  // namespace engine
