// HostNatives: the native methods the Java host calls, and the library load hook.
//
// The natives are registered by signature at load (RegisterNatives), not found by symbol name:
// a Java declaration that does not match its native here fails loudly (the host's call throws
// UnsatisfiedLinkError) instead of binding to a function that reads the wrong arguments.
//
// Threads: the renderer's natives come on the host's GL thread. Natives marked "queued" may come
// from any thread: they copy their arguments and queue their work on the scheduler's
// perform-on-main-thread queue (dropped when there is no director yet). "Direct" natives that call
// scripts are the GL thread's; called anywhere else (a host that gets it wrong), their work is
// queued instead of touching the interpreter without its lock. Before the script world has
// started, and after it has ended, nothing reaches a script. The string natives copy their texts
// before anything else; an unreadable text takes the fallback its native states.
//
// [SECTION] helpers
// [SECTION] HostHelper
// [SECTION] HostHelper: answers of the device services
// [SECTION] HostRenderer
// [SECTION] tables
// [SECTION] load hook
#include <jni.h>

#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "device/DeviceServices.h"
#include "device/HostAnswers.h"
#include "hostcalls/HostClasses.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "platform/HostInputNatives.h"
#include "platform/HostNatives.h"
#include "platform/HostPluginNatives.h"
#include "platform/HostTextNatives.h"
#include "platform/JniHelper.h"
#include "platform/VoiceNatives.h"
#include "renderer/TextureCache.h"

using engine::JniHelper;

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers

// Queues work for the main thread; false (dropped) without a director.
bool queueOnMain(std::function<void()> fn) { return engine::Director::performInMainThread(std::move(fn)); }

// Work that calls scripts: at once on the thread that holds the interpreter lock, queued from
// any other; nothing before the script world started or after it ended.
void scriptWork(std::function<void()> fn) {
    if (HostAnswer_OnScriptThread()) {
        fn();
        return;
    }
    queueOnMain([fn = std::move(fn)] {
        if (HostAnswer_ScriptWorldStarted()) fn();
    });
}

// Queued work that calls scripts.
void queuedScriptWork(std::function<void()> fn) {
    queueOnMain([fn = std::move(fn)] {
        if (HostAnswer_ScriptWorldStarted()) fn();
    });
}

std::string textOr(JNIEnv* env, jstring s, const char* fallback, bool* readable = nullptr) {
    std::string out;
    bool ok = JniHelper::jstringToString(env, s, out);
    if (readable) *readable = ok;
    return ok ? out : std::string(fallback);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] HostHelper

// Stock start-up glue: where the application package is. On the desktop the package is a folder
// whose assets/ folder is what the installer reads while reading from the package is on.
void JNICALL nativeSetApkPath(JNIEnv* env, jclass, jstring path) {
    std::string p;
    if (!JniHelper::jstringToString(env, path, p) || p.empty()) return;
    SetExePath(p);
    if (p.back() != '/') p += '/';
    engine::FileUtils::getInstance()->setAppPackageAssetsPath(p + "assets");
}

void JNICALL nativeCopyAssetsComplete(JNIEnv*, jclass) { GameApp_CopyAssetsComplete(); }

void JNICALL nativeLogToEngine(JNIEnv* env, jclass, jstring text) {
    std::string s;
    if (JniHelper::jstringToString(env, text, s)) GameApp_LogToEngine(s);
}

void JNICALL nativeExecuteBackgroundLoop(JNIEnv*, jclass) { GameApp_ExecuteBackgroundLoop(); }

// The desktop host's scheduled input counted from the script world's start (--at script+N).
jboolean JNICALL nativeIsScriptWorldStarted(JNIEnv*, jclass) {
    return HostAnswer_ScriptWorldStarted() ? JNI_TRUE : JNI_FALSE;
}

// The flag is read as a byte by the application layer (0: end the game, else notice only).
void JNICALL nativeTerminateGame(JNIEnv*, jclass, jint flag) { GameApp_TerminateGame(flag); }

void JNICALL nativeAppMemoryWarning(JNIEnv*, jclass) { GameApp_MemoryWarning(); }

void JNICALL nativeSetResourcePaths(JNIEnv* env, jclass, jstring resourceRoot, jstring homeDir) {
    std::string root, home;
    if (JniHelper::jstringToString(env, resourceRoot, root)) GameApp_SetResourceRoot(root);
    if (JniHelper::jstringToString(env, homeDir, home)) GameApp_SetHomeDirectory(home);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] HostHelper: answers of the device services

// The unique identifier (direct). Unreadable text: (0, "JNIError").
void JNICALL nativeReqSDKAccountCallback(JNIEnv* env, jclass, jint flag, jstring text) {
    bool readable = false;
    std::string t = textOr(env, text, "JNIError", &readable);
    unsigned char f = readable ? static_cast<unsigned char>(flag) : 0;
    scriptWork([f, t] { HostAnswer_SDKAccount(f, t); });
}

// The photo picker (queued). Unreadable path: ("", 0).
void JNICALL nativeGetPhotoCallback(JNIEnv* env, jclass, jint flag, jstring path) {
    bool readable = false;
    std::string p = textOr(env, path, "", &readable);
    unsigned char f = readable ? static_cast<unsigned char>(flag) : 0;
    queuedScriptWork([f, p] { HostAnswer_Photo(f, p); });
}

// An alert was closed by a button (direct).
void JNICALL nativeAlertViewOnClick(JNIEnv*, jclass, jint index) {
    int i = index;
    scriptWork([i] { HostAnswer_AlertClick(i); });
}

// The in-app browser was closed (queued, director required): the game's frame rate comes back.
void JNICALL nativeWebBrowserCloseClick(JNIEnv*, jclass, jint fps) {
    int rate = fps;
    queueOnMain([rate] {
        // A rate of 0 or less would stop the game (an infinite interval): keep the current one.
        if (rate > 0) engine::Director::getInstance()->setAnimationInterval(1.0 / rate);
        if (HostAnswer_ScriptWorldStarted()) HostAnswer_BrowserClosed();
    });
}

void JNICALL nativeSetBatteryStatusAndLevel(JNIEnv*, jclass, jint state, jfloat level) {
    if (engine::Director::hasInstance()) engine::Director::getInstance()->setBatteryStatus(state, level);
}

// One file of a queue is done or failed, and the progress (direct); the slots are kept.
void JNICALL nativeDownloadSuccessOne(JNIEnv* env, jclass, jstring name) {
    std::string n = textOr(env, name, "");
    scriptWork([n] { HostAnswer_DownloadOne(true, n); });
}
void JNICALL nativeDownloadFailedOne(JNIEnv* env, jclass, jstring name) {
    std::string n = textOr(env, name, "");
    scriptWork([n] { HostAnswer_DownloadOne(false, n); });
}
void JNICALL nativeDownloadOnProgress(JNIEnv*, jclass, jfloat progress) {
    float p = progress;
    scriptWork([p] { HostAnswer_DownloadProgress(p); });
}

// The whole queue is over (queued, director required): all four slots are emptied.
void JNICALL nativeAllDownloadQueueFinished(JNIEnv*, jclass) {
    queuedScriptWork([] { HostAnswer_DownloadQueueFinished(); });
}

// The real file of a placeholder image is in place (queued, director required).
void JNICALL nativeDownloadAImage(JNIEnv* env, jclass, jstring path) {
    std::string p = textOr(env, path, "");
    queueOnMain([p] {
        if (!p.empty()) engine::TextureCache::getInstance()->invalidateTextureForKey(p);
    });
}

// Another app opened this one with a URL (direct): the director's open-URL hook answers.
jint JNICALL nativeAppOpenUrlBySourceApp(JNIEnv* env, jclass, jstring url, jstring sourceApp) {
    std::string u, a;
    if (!JniHelper::jstringToString(env, url, u) || !JniHelper::jstringToString(env, sourceApp, a)) return 0;
    if (!engine::Director::hasInstance() || (HostAnswer_ScriptWorldStarted() && !HostAnswer_OnScriptThread())) return 0;
    return engine::Director::getInstance()->applicationOpenURL(u, a);
}

// Unzipping is over, and its progress (queued).
void JNICALL nativeUnzipFinishCallback(JNIEnv* env, jclass, jint flag, jstring text) {
    unsigned char f = static_cast<unsigned char>(flag);
    std::string t = textOr(env, text, "");
    queuedScriptWork([f, t] { HostAnswer_UnzipFinished(f, t); });
}
void JNICALL nativeUnzipProgressCallback(JNIEnv*, jclass, jfloat progress) {
    float p = progress;
    queuedScriptWork([p] { HostAnswer_UnzipProgress(p); });
}

// The publishing platform's asynchronous answers (queued, director required): main's functions.
void sdkAnswer(const char* function, JNIEnv* env, jstring text) {
    std::string t = textOr(env, text, "");
    queuedScriptWork([function, t] { HostAnswer_SDK(function, t); });
}
void JNICALL nativeSDKSwitchUser(JNIEnv* env, jclass, jstring text) { sdkAnswer("SDKSwitchUser", env, text); }
void JNICALL nativeSDKResultCallback(JNIEnv* env, jclass, jstring text) { sdkAnswer("SDKResultCallback", env, text); }

// ---------------------------------------------------------------------------------------------
// [SECTION] HostRenderer

void JNICALL nativeInit(JNIEnv*, jclass, jint width, jint height) { GameApp_RendererInit(width, height); }
// One main-loop pass. On the desktop the SDL window's close button is the user finishing the
// activity: the game gets its will-terminate notice and ends, once.
void JNICALL nativeRender(JNIEnv*, jclass) {
    GameApp_Render();
    static bool s_closeHandled = false;
    if (s_closeHandled || !engine::Director::hasInstance()) return;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (view && view->windowShouldClose()) {
        s_closeHandled = true;
        GameApp_TerminateGame(0);
    }
}
void JNICALL nativeOnPause(JNIEnv*, jclass) { GameApp_OnPause(); }
void JNICALL nativeOnResume(JNIEnv*, jclass) { GameApp_OnResume(); }
void JNICALL nativeRestartGame(JNIEnv*, jclass) { GameApp_Restart(); }

// The surface has a (new) size: the GL view takes it, and the design resolution scales to it.
// GL thread. Sizes out of range are the view's to refuse.
void JNICALL nativeOnSurfaceChanged(JNIEnv*, jclass, jint width, jint height) {
    if (!engine::Director::hasInstance()) return;
    if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView())
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

// An Android key: the engine's keyboard event, and for a press the director's key hook. An
// unknown key does nothing and answers false. Listeners and the hook may run scripts: off the
// script thread the key is queued for it.
jboolean JNICALL nativeKeyEvent(JNIEnv*, jclass, jint keyCode, jboolean pressed) {
    int code = engine::EventKeyboard::fromAndroidKeyCode(keyCode);
    if (code == static_cast<int>(engine::EventKeyboard::KeyCode::KEY_NONE) || !engine::Director::hasInstance())
        return JNI_FALSE;
    bool down = pressed != JNI_FALSE;
    auto dispatch = [code, down] {
        engine::Director* d = engine::Director::getInstance();
        engine::EventKeyboard event(code, down);
        if (d->getEventDispatcher()) d->getEventDispatcher()->dispatchEvent(&event);
        if (down) d->applicationKeyPressed(code, engine::KEY_MOD_NONE);
    };
    if (HostAnswer_ScriptWorldStarted() && !HostAnswer_OnScriptThread()) queueOnMain(dispatch);
    else dispatch();
    return JNI_TRUE;
}

// Desktop only: the last drawn frame as {width, height, ARGB pixels top row first}, or null when
// nothing can be read. The launcher keeps it for its screenshot.
jintArray JNICALL nativeGrabFrame(JNIEnv* env, jclass) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (!HostNatives_ReadFrame(argb, w, h)) return nullptr;
    jintArray out = env->NewIntArray(static_cast<jsize>(2 + argb.size()));
    if (!out) {
        env->ExceptionClear();
        return nullptr;
    }
    jint dims[2] = {w, h};
    env->SetIntArrayRegion(out, 0, 2, dims);
    env->SetIntArrayRegion(out, 2, static_cast<jsize>(argb.size()), reinterpret_cast<const jint*>(argb.data()));
    return out;
}

#define NATIVE(name, sig) \
    { const_cast<char*>(#name), const_cast<char*>(sig), reinterpret_cast<void*>(name) }

// ---------------------------------------------------------------------------------------------
// [SECTION] tables

const JNINativeMethod kHelperNatives[] = {
    {const_cast<char*>("nativeSetApkPath"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(nativeSetApkPath)},
    {const_cast<char*>("nativeCopyAssetsComplete"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(nativeCopyAssetsComplete)},
    {const_cast<char*>("nativeLogToEngine"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(nativeLogToEngine)},
    {const_cast<char*>("nativeExecuteBackgroundLoop"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(nativeExecuteBackgroundLoop)},
    {const_cast<char*>("nativeIsScriptWorldStarted"), const_cast<char*>("()Z"),
     reinterpret_cast<void*>(nativeIsScriptWorldStarted)},
    {const_cast<char*>("nativeTerminateGame"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(nativeTerminateGame)},
    {const_cast<char*>("nativeAppMemoryWarning"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(nativeAppMemoryWarning)},
    {const_cast<char*>("nativeSetResourcePaths"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)V"),
     reinterpret_cast<void*>(nativeSetResourcePaths)},
    NATIVE(nativeReqSDKAccountCallback, "(ILjava/lang/String;)V"),
    NATIVE(nativeGetPhotoCallback, "(ILjava/lang/String;)V"),
    NATIVE(nativeAlertViewOnClick, "(I)V"),
    NATIVE(nativeWebBrowserCloseClick, "(I)V"),
    NATIVE(nativeSetBatteryStatusAndLevel, "(IF)V"),
    NATIVE(nativeDownloadSuccessOne, "(Ljava/lang/String;)V"),
    NATIVE(nativeDownloadFailedOne, "(Ljava/lang/String;)V"),
    NATIVE(nativeDownloadOnProgress, "(F)V"),
    NATIVE(nativeAllDownloadQueueFinished, "()V"),
    NATIVE(nativeDownloadAImage, "(Ljava/lang/String;)V"),
    NATIVE(nativeAppOpenUrlBySourceApp, "(Ljava/lang/String;Ljava/lang/String;)I"),
    NATIVE(nativeUnzipFinishCallback, "(ILjava/lang/String;)V"),
    NATIVE(nativeUnzipProgressCallback, "(F)V"),
    NATIVE(nativeSDKSwitchUser, "(Ljava/lang/String;)V"),
    NATIVE(nativeSDKResultCallback, "(Ljava/lang/String;)V"),
};

const JNINativeMethod kRendererNatives[] = {
    {const_cast<char*>("nativeInit"), const_cast<char*>("(II)V"), reinterpret_cast<void*>(nativeInit)},
    {const_cast<char*>("nativeRender"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeRender)},
    {const_cast<char*>("nativeOnPause"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeOnPause)},
    {const_cast<char*>("nativeOnResume"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeOnResume)},
    {const_cast<char*>("nativeRestartGame"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeRestartGame)},
    {const_cast<char*>("nativeGrabFrame"), const_cast<char*>("()[I"), reinterpret_cast<void*>(nativeGrabFrame)},
    NATIVE(nativeKeyEvent, "(IZ)Z"),
    NATIVE(nativeOnSurfaceChanged, "(II)V"),
};

struct NativeTable {
    const char* className;
    const JNINativeMethod* methods;
    int count;
};

const NativeTable kTables[] = {
    {HOST_CLASS_HELPER, kHelperNatives, static_cast<int>(sizeof kHelperNatives / sizeof kHelperNatives[0])},
    {HOST_CLASS_RENDERER, kRendererNatives, static_cast<int>(sizeof kRendererNatives / sizeof kRendererNatives[0])},
};

// One by one, so that one missing or mismatched native names itself and the rest still bind.
int registerTable(JNIEnv* env, const NativeTable& t) {
    jclass cls = JniHelper::getCachedClass(t.className);
    if (!cls) {
        engine::log("%s: host class %s is missing; its natives are not registered", JniHelper::LOG_TAG, t.className);
        return t.count;
    }
    int failed = 0;
    for (int i = 0; i < t.count; ++i) {
        if (env->RegisterNatives(cls, &t.methods[i], 1) != JNI_OK || env->ExceptionCheck()) {
            env->ExceptionClear();
            engine::log("%s: cannot register native %s.%s %s", JniHelper::LOG_TAG, t.className, t.methods[i].name,
                        t.methods[i].signature);
            ++failed;
        }
    }
    return failed;
}

}  // namespace

bool HostNatives_ReadFrame(std::vector<uint32_t>& argb, int& width, int& height) {
    if (!engine::Director::hasInstance()) return false;
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::Director::getInstance()->getOpenGLView());
    if (!view || !view->isOpenGLReady()) return false;
    width = view->getFramebufferWidth();
    height = view->getFramebufferHeight();
    std::vector<unsigned char> rgba;
    if (width <= 0 || height <= 0 || !view->readPixels(0, 0, width, height, rgba)) return false;
    if (rgba.size() < static_cast<size_t>(width) * height * 4) return false;
    argb.resize(static_cast<size_t>(width) * height);
    const unsigned char* src = rgba.data();
    for (uint32_t& px : argb) {  // the screen is opaque
        px = 0xFF000000u | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[2]);
        src += 4;
    }
    return true;
}

// The natives other files and layers define, one line per host class: its table comes from the
// function named. A layer that adds natives (voice, say) adds its line here.
struct NativeSource {
    const char* className;
    const JNINativeMethod* (*methods)(int& count);
};
const NativeSource kSources[] = {
    {HOST_CLASS_HELPER, HostTextNatives_Methods},
    {HOST_CLASS_BITMAP, HostTextNatives_BitmapMethods},
    {HOST_CLASS_SURFACE_VIEW, HostInputNatives_Methods},
    {HOST_CLASS_RENDERER, HostInputNatives_TouchMethods},
    {HOST_CLASS_SHARE_WRAPPER, HostPluginNatives_ShareMethods},
};

int HostNatives_Register(JNIEnv* env) {
    int failed = 0;
    for (const NativeTable& t : kTables) failed += registerTable(env, t);
    for (const NativeSource& src : kSources) {
        int n = 0;
        const JNINativeMethod* methods = src.methods(n);
        failed += registerTable(env, NativeTable{src.className, methods, n});
    }
    return failed;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] load hook

// The library load hook: the VM to the JNI helper, the host classes into its cache (this thread
// sees the host's class loader), the natives bound, then the application object.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JniHelper::setJavaVM(vm);
    JniHelper::setActivityClassName(HOST_CLASS_ACTIVITY);  // found by its full name, never cached
    JNIEnv* env = JniHelper::getEnv();
    if (!env) return JNI_ERR;
    for (const char* name :
         {HOST_CLASS_HELPER, HOST_CLASS_RENDERER, HOST_CLASS_SURFACE_VIEW, HOST_CLASS_BITMAP, HOST_CLASS_SHARE_WRAPPER})
        JniHelper::cacheClass(name);
    HostNatives_Register(env);
    VoiceNatives_Register(env);
    GameApp_Create();
    return JNI_VERSION_1_6;
}
