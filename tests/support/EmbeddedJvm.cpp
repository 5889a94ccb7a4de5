// A Java VM inside a test process, holding the desktop host's classes, for tests that call the host through JNI as
// the library does on a phone; the interface and its contracts: EmbeddedJvm.h.
#include "EmbeddedJvm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#ifdef LIBGAME_JVM_ASAN_OPTIONS
// Under AddressSanitizer, for every test binary that embeds a VM (it links this file): the VM
// uses SIGSEGV on purpose and keeps its memory to the end. Visible, or the runtime cannot find it
// in a binary built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return LIBGAME_JVM_ASAN_OPTIONS;
}
#endif

namespace testsupport {

JavaVM* createJavaVM(const char* libjvmPath, const std::string& classPath, JNIEnv** env) {
    void* lib = dlopen(libjvmPath, RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        ADD_FAILURE() << "cannot load " << libjvmPath << ": " << dlerror();
        return nullptr;
    }
    using CreateFn = jint (*)(JavaVM**, void**, void*);
    auto create = reinterpret_cast<CreateFn>(dlsym(lib, "JNI_CreateJavaVM"));
    if (!create) {
        ADD_FAILURE() << "no JNI_CreateJavaVM";
        return nullptr;
    }
    std::string cp = "-Djava.class.path=" + classPath;
    JavaVMOption opts[] = {{const_cast<char*>(cp.c_str()), nullptr},
                           {const_cast<char*>("-Djava.awt.headless=true"), nullptr},
                           {const_cast<char*>("-Xcheck:jni"), nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof opts / sizeof opts[0];
    args.options = opts;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    if (create(&vm, reinterpret_cast<void**>(env), &args) != JNI_OK) {
        ADD_FAILURE() << "no VM";
        return nullptr;
    }
    return vm;
}

bool prepareHostForEmbedding(JNIEnv* env, const std::string& package, const std::string& work) {
    jclass activity = env->FindClass("com/game/GameActivity");
    jmethodID prepare = env->GetStaticMethodID(activity, "prepareForEmbedding", "([Ljava/lang/String;)V");
    const char* argv[] = {"--package", package.c_str(), "--work", work.c_str()};
    jobjectArray jargs = env->NewObjectArray(4, env->FindClass("java/lang/String"), nullptr);
    for (int i = 0; i < 4; ++i) env->SetObjectArrayElement(jargs, i, env->NewStringUTF(argv[i]));
    env->CallStaticVoidMethod(activity, prepare, jargs);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return false;
    }
    return true;
}

}  // namespace testsupport
