// ESysDevice: the ESys functions that forward to the device services: device and application
// information, UI helpers, notifications, the game centre, the publishing platform's SDK and
// downloads. Each converts its script arguments, stores a callback in its slot where the request
// is answered later (HostSlots), and calls the service (DeviceServices). Argument errors
// raise the interpreter's errors; what the host cannot do comes back as the service's failure
// value. Added to ESys by AddDeviceSysMethods before the module is created.
//
// [SECTION] conversions
// [SECTION] information
// [SECTION] files
// [SECTION] user interface
// [SECTION] notifications
// [SECTION] game centre (not on this platform: fixed answers, callbacks told at once)
// [SECTION] SDK
// [SECTION] downloads
// [SECTION] table
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "device/ESysDevice.h"

#include <string>
#include <vector>

#include "device/DeviceServices.h"
#include "device/HostSlots.h"
#include "script/PyRefDoc.h"
#include "script/ScriptModules.h"

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] conversions

// Host texts need not be valid UTF-8; a broken sequence becomes U+FFFD rather than an error.
PyObject* text(const std::string& s) {
    return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}
PyObject* flag(bool b) { return Py_BuildValue("B", b ? 1 : 0); }

// The items of a list or tuple as texts; false (TypeError set) for anything else.
bool textItems(PyObject* seq, std::vector<std::string>& out, const char* what) {
    // PySequence_Fast hands back a list or tuple itself with a new reference, and copies another
    // iterable into a new list, so a plain text "ab" arrives as the two items "a" and "b". For an
    // object that can't be iterated it raises TypeError with `what` as the message. The new
    // reference has to be released on both ways out below.
    PyObject* fast = PySequence_Fast(seq, what);
    if (!fast) return false;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n; ++i) {
        // This is a borrowed reference, kept alive by `fast`, so it isn't released here.
        PyObject* item = PySequence_Fast_GET_ITEM(fast, i);
        Py_ssize_t len = 0;
        // There are two ways to get null here: the item isn't a text, which sets no error, or it
        // is a text that can't be encoded as UTF-8 (a lone surrogate), which sets one.
        const char* s = PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, &len) : nullptr;
        if (!s) {
            // An encoding error that is already set is kept; the TypeError is made just for items
            // of the wrong type. The index counts from 0, so for ["a", "b", 3] the message ends in
            // "item 2 is not a text".
            if (!PyErr_Occurred()) PyErr_Format(PyExc_TypeError, "%s: item %zd is not a text", what, i);
            Py_DECREF(fast);
            return false;
        }
        // The bytes belong to the Python text, so they are copied before `fast` is released.
        // Passing the length keeps null bytes inside a text. Items added before a failing one stay
        // in `out`, so callers must not use it after false.
        out.emplace_back(s, static_cast<size_t>(len));
    }
    Py_DECREF(fast);
    return true;
}

const char* const kNoGameCenter = "Platform not support GameCenter";

// One-liners: a function with no arguments and a text or flag result; one argument of a type
// and its parse format (a text: ESYS_TEXT_ARG).
#define ESYS_NOARG_TEXT(Name, Expr) \
    PyObject* Sys_##Name(PyObject*, PyObject*) { return text(Expr); }
#define ESYS_NOARG_FLAG(Name, Expr) \
    PyObject* Sys_##Name(PyObject*, PyObject*) { return flag(Expr); }
#define ESYS_NOARG_NONE(Name, Stmt)              \
    PyObject* Sys_##Name(PyObject*, PyObject*) { \
        Stmt;                                    \
        Py_RETURN_NONE;                          \
    }
#define ESYS_ARG(Name, Type, Format, Result)                               \
    PyObject* Sys_##Name(PyObject*, PyObject* args) {                      \
        Type a{};                                                          \
        if (!PyArg_ParseTuple(args, Format ":" #Name, &a)) return nullptr; \
        Result;                                                            \
    }
#define ESYS_TEXT_ARG(Name, Result) ESYS_ARG(Name, const char*, "s", Result)

// ---------------------------------------------------------------------------------------------
// [SECTION] information

ESYS_NOARG_TEXT(GetPlatform, GetPlatform())
ESYS_NOARG_TEXT(GetSysVersion, GetSysVersion())
ESYS_NOARG_TEXT(GetSysLanguage, GetSysLanguage())
ESYS_NOARG_TEXT(GetAppName, GetAppName())
ESYS_NOARG_TEXT(GetAppVersion, GetAppVersion())
ESYS_NOARG_TEXT(GetBundleIdentifier, GetBundleIdentifier())
ESYS_NOARG_FLAG(GetIsIpad, GetIsIpad())
ESYS_NOARG_FLAG(GetIsIphone5, GetIsIphone5())
ESYS_NOARG_FLAG(AndroidIsTablet, AndroidIsTablet())
ESYS_NOARG_TEXT(GetAndroidID, GetAndroidID())
ESYS_NOARG_TEXT(GetDeviceID, GetDeviceID())
ESYS_NOARG_TEXT(GetIMSI, GetIMSI())
ESYS_NOARG_TEXT(GetIDFV, GetIdentifierForVendor())
ESYS_NOARG_TEXT(GetIDFA, GetIDFA())
ESYS_NOARG_TEXT(GetMAC, GetMAC())
ESYS_NOARG_TEXT(GetLocalIP, GetLocalIP())
ESYS_TEXT_ARG(GetHostByName, return text(GetHostByName(a)))
ESYS_NOARG_FLAG(IsEnableWIFI, IsEnableWIFI())
ESYS_NOARG_FLAG(IsEnableInternet, IsEnableInternet())
PyObject* Sys_GetNetworkType(PyObject*, PyObject*) { return Py_BuildValue("i", GetNetworkType()); }
// "I" takes an unsigned int from the variable arguments, and nothing converts the value to fit. If
// the service's return type changes, for example to 64 bits, the format letter has to change with
// it.
PyObject* Sys_GetUsedMemory(PyObject*, PyObject*) { return Py_BuildValue("I", GetUsedMemory()); }
PyObject* Sys_GetAvailableMemory(PyObject*, PyObject*) { return Py_BuildValue("I", GetAvailableMemory()); }
ESYS_NOARG_TEXT(GetProcessNames, GetProcessNames())
ESYS_TEXT_ARG(IsAppRunning, return flag(IsAppRunning(a)))
ESYS_TEXT_ARG(IsAppInstalled, return flag(IsAppInstalled(a)))
PyObject* Sys_GetElapsedTime(PyObject*, PyObject*) { return Py_BuildValue("I", GetElapsedTime()); }

// The result doesn't come back from this call: it returns None, and HostAnswer_SDKAccount later
// calls the stored callback with (flag, text) and empties the slot. There is one slot, so a second
// request made before the answer replaces the first callback.
PyObject* Sys_GetUniqueIdentifier(PyObject*, PyObject* args) {
    PyObject* callback = nullptr;
    const char* first = nullptr;
    const char* second = nullptr;
    if (!PyArg_ParseTuple(args, "Oss:GetUniqueIdentifier", &callback, &first, &second)) return nullptr;
    // The callback is stored before the service is called, so that an answer finds it however
    // early it comes. `callback` is borrowed from args; the slot takes a reference of its own.
    HostSlot_Store(HostSlot::ReqSDKAccount, callback);
    GetUniqueIdentifier(first, second);
    Py_RETURN_NONE;
}
ESYS_NOARG_NONE(ClearUniqueIdentifier, ClearUniqueIdentifier())

// ---------------------------------------------------------------------------------------------
// [SECTION] files

ESYS_NOARG_TEXT(GetExePath, GetExePath())
ESYS_TEXT_ARG(GetFilesInPath, char buffer[1024]; GetFilesInPath(a, buffer, sizeof buffer); return text(buffer))
ESYS_TEXT_ARG(SetFileNotBackup, return flag(SetFileNotBackup(a)))
ESYS_TEXT_ARG(SetHeroResPath, SetHeroResPath(a); Py_RETURN_NONE)

PyObject* Sys_UnzipFile(PyObject*, PyObject* args) {
    const char* archive = nullptr;
    const char* destination = nullptr;
    unsigned char f = 0;
    // "z" lets None through as a null pointer, where "s" would raise. "B" keeps the low byte
    // without a range check, so True gives 1, and 256 gives 0 and counts as false.
    if (!PyArg_ParseTuple(args, "zzB:UnzipFile", &archive, &destination, &f)) return nullptr;
    return flag(UnzipFile(archive, destination, f != 0));
}

// Script order: archive, destination, flag, progress callback, completion callback.
PyObject* Sys_UnzipFileAsync(PyObject*, PyObject* args) {
    const char* archive = nullptr;
    const char* destination = nullptr;
    unsigned char f = 0;
    PyObject* progress = nullptr;
    PyObject* finish = nullptr;
    if (!PyArg_ParseTuple(args, "zzBOO:UnzipFileAsync", &archive, &destination, &f, &progress, &finish)) return nullptr;
    HostSlot_Store(HostSlot::Unzip, finish);
    HostSlot_Store(HostSlot::UnzipProgress, progress);
    UnzipFileAsync(archive, destination, f != 0);
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] user interface

ESYS_TEXT_ARG(ShowAlert, ShowAlert(a); Py_RETURN_NONE)

PyObject* Sys_ShowAlertView(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"", "", "", "", "cancelOutside", nullptr};
    const char* title = nullptr;
    const char* message = nullptr;
    PyObject* buttons = nullptr;
    PyObject* callback = nullptr;
    unsigned char cancelOutside = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ssOO|B:ShowAlertView", const_cast<char**>(kwlist), &title, &message,
                                     &buttons, &callback, &cancelOutside))
        return nullptr;
    // The callback waits in its slot even when nothing can be shown.
    HostSlot_Store(HostSlot::AlertView, callback);
    std::vector<std::string> texts;
    if (!textItems(buttons, texts, "ShowAlertView: the buttons must be a tuple of texts")) return nullptr;
    ShowAlertView(title, message, texts, cancelOutside != 0);
    Py_RETURN_NONE;
}

ESYS_NOARG_TEXT(GetClipboardString, GetClipboardString())
ESYS_TEXT_ARG(SetClipboardString, SetClipboardString(a); Py_RETURN_NONE)
ESYS_TEXT_ARG(OpenUrl, OpenUrl(a); Py_RETURN_NONE)
ESYS_TEXT_ARG(CanOpenUrl, return flag(CanOpenURL(a)))
ESYS_TEXT_ARG(OpenApk, OpenApk(a); Py_RETURN_NONE)

PyObject* Sys_OpenUrlInApp(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"",           "width",           "height",        "useNavBar",
                                   "useToolBar", "backgroundFPS",   "closeCallback", "useProgress",
                                   "portrait",   "hideCloseButton", nullptr};
    const char* url = nullptr;
    float width = 0, height = 0;
    unsigned char nav = 1, tool = 1, useProgress = 0, portrait = 0, hideClose = 0;
    int fps = 10;
    PyObject* close = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|ffBBiOBBB:OpenUrlInApp", const_cast<char**>(kwlist), &url, &width,
                                     &height, &nav, &tool, &fps, &close, &useProgress, &portrait, &hideClose))
        return nullptr;
    HostSlot_Store(HostSlot::URLClose, close);
    OpenUrlInApp(url, width, height, nav != 0, tool != 0, fps, portrait != 0, hideClose != 0);
    Py_RETURN_NONE;
}

PyObject* Sys_JumpToApp(PyObject*, PyObject* args) {
    const char* first = nullptr;
    const char* second = nullptr;
    if (!PyArg_ParseTuple(args, "ss:JumpToApp", &first, &second)) return nullptr;
    JumpToApp(first, second);
    Py_RETURN_NONE;
}

ESYS_ARG(OpenDeviceSetting, unsigned int, "I", OpenDeviceSetting(a); Py_RETURN_NONE)
ESYS_ARG(SetScreenBrightness, float, "f", SetScreenBrightness(a); Py_RETURN_NONE)
PyObject* Sys_GetScreenBrightness(PyObject*, PyObject*) { return Py_BuildValue("f", GetScreenBrightness()); }

ESYS_ARG(EnableIdleSleep, unsigned char, "B", EnableIdleSleep(a != 0); Py_RETURN_NONE)

PyObject* Sys_GetDeviceVolume(PyObject*, PyObject*) { return Py_BuildValue("f", GetDeviceVolume()); }
ESYS_ARG(SetDeviceVolume, float, "f", SetDeviceVolume(a); Py_RETURN_NONE)

PyObject* Sys_GetPhoto(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"", "", "", "width", "height", "format", nullptr};
    PyObject* callback = nullptr;
    int kind = 0;
    const char* t = nullptr;
    float width = 0, height = 0;
    // The default points at a literal, while a format given by the script points into its
    // argument. Neither is owned here, so neither may be freed.
    const char* format = "PNG";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "Ois|ffs:GetPhoto", const_cast<char**>(kwlist), &callback, &kind, &t,
                                     &width, &height, &format))
        return nullptr;
    // A request made while another is waiting replaces the waiting callback, because both share
    // this slot.
    HostSlot_Store(HostSlot::GetPhoto, callback);
    GetPhoto(kind, t, width, height, format);
    Py_RETURN_NONE;
}

PyObject* Sys_GetTextSize(PyObject*, PyObject* args) {
    const char* t = nullptr;
    const char* font = nullptr;
    int size = 0;
    if (!PyArg_ParseTuple(args, "ssi:GetTextSize", &t, &font, &size)) return nullptr;
    // The service fills these two through references. Starting from 0 gives the script (0.0, 0.0)
    // if the service leaves them untouched.
    float w = 0, h = 0;
    GetTextSize(t, font, size, w, h);
    return Py_BuildValue("ff", w, h);
}

ESYS_NOARG_NONE(DumpTextureMemInfo, DumpTextureMemInfo())

// ---------------------------------------------------------------------------------------------
// [SECTION] notifications

PyObject* Sys_RegisterPushNotification(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"callback", nullptr};
    PyObject* callback = nullptr;  // push is not offered here: the callback is not kept
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:RegisterPushNotification", const_cast<char**>(kwlist),
                                     &callback))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject* Sys_AddLocalNotification(PyObject*, PyObject* args, PyObject* kwargs) {
    // The first three are positional only and the rest can be named in free order. For instance,
    // AddLocalNotification(1, 5, "hi", tag="a") passes 1, 5 and "hi" on, with useSound true and
    // soundPath "default".
    static const char* kwlist[] = {"", "", "", "useSound", "soundPath", "tag", "title", nullptr};
    int first = 0, second = 0;
    const char* t = nullptr;
    unsigned char useSound = 1;
    const char* soundPath = "default";
    const char* tag = "";
    const char* title = "";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iis|Bsss:AddLocalNotification", const_cast<char**>(kwlist), &first,
                                     &second, &t, &useSound, &soundPath, &tag, &title))
        return nullptr;
    AddLocalNotification(first, second, t, useSound != 0, soundPath, tag, title);
    Py_RETURN_NONE;
}

ESYS_TEXT_ARG(RemoveLocalNotification, RemoveLocalNotification(a); Py_RETURN_NONE)
ESYS_NOARG_NONE(RemoveAllLocalNotifications, RemoveAllLocalNotifications())

// ---------------------------------------------------------------------------------------------
// [SECTION] game centre (not on this platform: fixed answers, callbacks told at once)

ESYS_NOARG_FLAG(IsSupportGameCenter, false)
ESYS_NOARG_FLAG(IsGameCenterAuthenticated, false)
ESYS_NOARG_NONE(InitGameCenter, (void)0)
ESYS_NOARG_NONE(ShowAchievement, (void)0)
ESYS_TEXT_ARG(ShowLeaderboard, Py_RETURN_NONE)
PyObject* Sys_GetGameCenterLocalPlayerId(PyObject*, PyObject*) { Py_RETURN_NONE; }
PyObject* Sys_GetGameCenterLocalPlayerName(PyObject*, PyObject*) { Py_RETURN_NONE; }

// No slot is used: the callback runs inside this call, before the script gets None back. A script
// must have its own state ready before it calls.
PyObject* Sys_AuthenticateLocalUser(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"", "canLogin", nullptr};
    PyObject* callback = nullptr;
    unsigned char canLogin = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|B:AuthenticateLocalUser", const_cast<char**>(kwlist), &callback,
                                     &canLogin))
        return nullptr;
    // HostSlot_CallFunction calls plain Python functions only; for a bound method or None it
    // returns false and nothing happens. The callback is borrowed, and the caller's argument tuple
    // keeps it alive during the call.
    HostSlot_CallFunction(callback, "(Bs)", 0, kNoGameCenter);
    Py_RETURN_NONE;
}

ESYS_ARG(RegisterAuthenticateChangeNotification, PyObject*, "O", HostSlot_CallFunction(a, "()"); Py_RETURN_NONE)

PyObject* Sys_SubmitAchievement(PyObject*, PyObject* args) {
    const char* id = nullptr;
    float percent = 0;
    PyObject* callback = nullptr;
    if (!PyArg_ParseTuple(args, "sfO:SubmitAchievement", &id, &percent, &callback)) return nullptr;
    // The achievement's id is handed back in the middle, so a function shared by several
    // submissions can tell them apart: submitting "a1" calls it with (0, "a1", reason).
    HostSlot_CallFunction(callback, "(Bss)", 0, id, kNoGameCenter);
    Py_RETURN_NONE;
}

PyObject* Sys_SubmitScore(PyObject*, PyObject* args) {
    const char* board = nullptr;
    int score = 0;
    PyObject* callback = nullptr;
    // Unlike "B" and "I", "i" checks the range: a score above 2147483647 raises OverflowError, and
    // the callback isn't called.
    if (!PyArg_ParseTuple(args, "siO:SubmitScore", &board, &score, &callback)) return nullptr;
    HostSlot_CallFunction(callback, "(Bs)", 0, kNoGameCenter);
    Py_RETURN_NONE;
}

ESYS_ARG(RetrieveGameCenterFriends, PyObject*, "O", HostSlot_CallFunction(a, "(OsO)", Py_False, kNoGameCenter, Py_None);
         Py_RETURN_NONE)

PyObject* Sys_LoadGameCenterPlayerData(PyObject*, PyObject* args) {
    PyObject* ids = nullptr;
    PyObject* callback = nullptr;
    if (!PyArg_ParseTuple(args, "OO:LoadGameCenterPlayerData", &ids, &callback)) return nullptr;
    HostSlot_CallFunction(callback, "(OsO)", Py_False, kNoGameCenter, Py_None);
    Py_RETURN_NONE;
}

PyObject* Sys_LoadGameCenterPlayerImage(PyObject*, PyObject* args) {
    const char* id = nullptr;
    PyObject* callback = nullptr;
    const char* size = nullptr;
    if (!PyArg_ParseTuple(args, "sOs:LoadGameCenterPlayerImage", &id, &callback, &size)) return nullptr;
    // In this answer None comes first, in the place where the other callbacks have their flag,
    // then the id and the reason.
    HostSlot_CallFunction(callback, "(Oss)", Py_None, id, kNoGameCenter);
    Py_RETURN_NONE;
}

PyObject* Sys_RetrieveTopRangePlayerScores(PyObject*, PyObject* args) {
    int a = 0, b = 0, c = 0, d = 0;
    const char* board = nullptr;
    PyObject* callback = nullptr;
    if (!PyArg_ParseTuple(args, "iisiiO:RetrieveTopRangePlayerScores", &a, &b, &board, &c, &d, &callback))
        return nullptr;
    HostSlot_CallFunction(callback, "(OOO)", Py_False, Py_None, Py_None);
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] SDK

ESYS_TEXT_ARG(SDKInit, return flag(SDKInit(a)))
ESYS_NOARG_NONE(SDKExit, SDKExit())
ESYS_NOARG_NONE(SDKLogout, SDKLogout())
ESYS_NOARG_TEXT(SDKLoginResult, SDKLoginResult())
PyObject* Sys_SDKIsInvalid(PyObject*, PyObject*) { return Py_BuildValue("i", SDKIsInvalid()); }
ESYS_TEXT_ARG(SDKPay, return flag(SDKPay(a)))
ESYS_TEXT_ARG(SDKPostInfo, return text(SDKPostInfo(a)))
PyObject* Sys_SDKCallCommonFunc(PyObject*, PyObject* args) {
    const char* method = nullptr;
    const char* t = nullptr;
    if (!PyArg_ParseTuple(args, "ss:SDKCallCommonFunc", &method, &t)) return nullptr;
    // The service's answer goes back to the script as a text in the same call, with broken UTF-8
    // replaced, so no callback is needed.
    return text(SDKCallCommonFunc(method, t));
}
ESYS_TEXT_ARG(SDKLogCreateRole, SDKLogCreateRole(a); Py_RETURN_NONE)
ESYS_TEXT_ARG(SDKLogLevelUp, SDKLogLevelUp(a); Py_RETURN_NONE)
ESYS_TEXT_ARG(SDKLogChargeStatus, SDKLogChargeStatus(a); Py_RETURN_NONE)

// ---------------------------------------------------------------------------------------------
// [SECTION] downloads

// names, one-done, all-done, failed, progress callbacks, text, optional flag. A new queue takes
// the slots over: later reports of an earlier queue reach the new callbacks.
PyObject* Sys_DownloadByQueue(PyObject*, PyObject* args) {
    PyObject* names = nullptr;
    PyObject* oneDone = nullptr;
    PyObject* allDone = nullptr;
    PyObject* failed = nullptr;
    PyObject* progress = nullptr;
    const char* t = nullptr;
    unsigned char f = 0;
    if (!PyArg_ParseTuple(args, "OOOOOs|B:DownloadByQueue", &names, &oneDone, &allDone, &failed, &progress, &t, &f))
        return nullptr;
    std::vector<std::string> list;
    // The names are converted before a slot is touched, so a wrong list raises and leaves the
    // callbacks of a running queue as they were. Keep this ahead of the stores.
    if (!textItems(names, list, "DownloadByQueue: the names must be a list of texts")) return nullptr;
    // The four callbacks may be plain functions or bound methods, and None empties the slot. They
    // are stored before the queue starts, so its first report already finds them.
    HostSlot_Store(HostSlot::DLFinish, oneDone);
    HostSlot_Store(HostSlot::DLAllFinish, allDone);
    HostSlot_Store(HostSlot::DLFailed, failed);
    HostSlot_Store(HostSlot::DLProgress, progress);
    DownloadByQueue(list, t, f != 0);
    Py_RETURN_NONE;
}

PyObject* Sys_StartMiniDownload(PyObject*, PyObject* args) {
    int first = 0, second = 0;
    const char* a = nullptr;
    const char* b = nullptr;
    const char* c = nullptr;
    if (!PyArg_ParseTuple(args, "isssi:StartMiniDownload", &first, &a, &b, &c, &second)) return nullptr;
    return flag(StartMiniDownload(first, a, b, c, second));
}
ESYS_NOARG_FLAG(StopMiniDownload, StopMiniDownload())

// ---------------------------------------------------------------------------------------------
// [SECTION] table

// Entries: the parse format each function uses, its argument names and text (script/PyRefDoc.h).
#define NOARGS(Name, NAMES, TEXT) \
    { #Name, Sys_##Name, METH_NOARGS, PY_DOC("", NAMES, TEXT) }
#define VARARGS(Name, FMT, NAMES, TEXT) \
    { #Name, Sys_##Name, METH_VARARGS, PY_DOC(FMT, NAMES, TEXT) }
#define KWARGS(Name, FMT, NAMES, TEXT)                                                         \
    {                                                                                          \
#Name, reinterpret_cast < PyCFunction>(reinterpret_cast <void (*)(void)>(Sys_##Name)), \
            METH_VARARGS | METH_KEYWORDS, PY_DOC(FMT, NAMES, TEXT)                             \
    }

// clang-format off
PyMethodDef s_deviceMethods[] = {
    NOARGS(GetPlatform, "-> str", "The device model as the host names it; \"Android Device\" when it gives none."),
    NOARGS(GetSysVersion, "-> str", "The operating system version text the host reports (\"\" without a host)."),
    NOARGS(GetSysLanguage, "-> str", "The system language: \"zh-Hans\" or \"zh-Hant\" whole, any other its first two letters (\"en\") (\"\" without a host)."),
    NOARGS(GetAppName, "-> str", "The application's name as the host reports it (\"\" without a host)."),
    NOARGS(GetAppVersion, "-> str", "The application's version text (\"\" without a host)."),
    NOARGS(GetBundleIdentifier, "-> str", "The application's package name (\"\" without a host)."),
    NOARGS(GetIsIpad, "-> int", "Always 0 on this platform (kept for the iOS build's scripts)."),
    NOARGS(GetIsIphone5, "-> int", "Always 0 on this platform (kept for the iOS build's scripts)."),
    NOARGS(AndroidIsTablet, "-> int", "1 when the host reports a tablet, else 0 (also without a host)."),
    NOARGS(GetAndroidID, "-> str", "The device's Android ID (\"\" without a host)."),
    NOARGS(GetDeviceID, "-> str", "The device ID the host reports (\"\" without a host)."),
    NOARGS(GetIMSI, "-> str", "The SIM's subscriber identity (IMSI) (\"\" without a host)."),
    NOARGS(GetIDFV, "-> str", "The identifier for vendor the host reports (\"\" without a host)."),
    NOARGS(GetIDFA, "-> str", "Always \"\": there is no advertising identifier on this platform."),
    NOARGS(GetMAC, "-> str", "The hardware address of the first Ethernet-type interface as 12 lower-case hex digits, \"\" when none is found."),
    NOARGS(GetLocalIP, "-> str", "The device's local address (the host's Wi-Fi address when it has one); \"\" when unknown (asked again on the next call)."),
    VARARGS(GetHostByName, "s", "host -> str", "The first IPv4 address host resolves to (else the first IPv6 one) as text; \"\" when it does not resolve."),
    NOARGS(IsEnableWIFI, "-> int", "1 when the host reports Wi-Fi connected, else 0 (also without a host)."),
    NOARGS(IsEnableInternet, "-> int", "1 when the host reports a network connection, else 0 (also without a host)."),
    NOARGS(GetNetworkType, "-> object", "The host's network-kind code as it gives it; 0 without a host."),
    NOARGS(GetUsedMemory, "-> object", "The memory in use the host reports (low 32 bits of its value); 0 without a host."),
    NOARGS(GetAvailableMemory, "-> object", "The free memory the host reports (low 32 bits of its value); 0 without a host."),
    NOARGS(GetProcessNames, "-> str", "The host's list of running processes as one text (\"\" without a host)."),
    VARARGS(IsAppRunning, "s", "package -> int", "1 when the app with that package name is running, else 0 (also without a host)."),
    VARARGS(IsAppInstalled, "s", "package -> int", "1 when the app with that package name is installed, else 0 (also without a host)."),
    VARARGS(GetUniqueIdentifier, "Oss", "callback, first, second -> None", "Callback object and two texts; the identifier is delivered to the callback."),
    NOARGS(ClearUniqueIdentifier, "", "Asks the host to forget the identifier GetUniqueIdentifier delivers."),
    NOARGS(GetElapsedTime, "-> object", "Milliseconds from the host's elapsed-time service."),
    NOARGS(GetExePath, "-> str", "The path of the application package the host named at start-up (\"\" without a host)."),
    VARARGS(GetFilesInPath, "s", "path -> str", "Always \"\" (listing is not offered on this platform)."),
    VARARGS(SetFileNotBackup, "s", "path -> int", "Always 0: there is no backup flag on this platform; the file is unchanged."),
    VARARGS(SetHeroResPath, "s", "path -> None", "Sets the folder of the hero images: a placeholder texture whose path contains it is asked of the host as a hero image download."),
    VARARGS(UnzipFile, "zzB", "archive, destination, f -> int", "Unpacks the zip archive into the destination folder through the host (flag is passed on as given); 1 on success, 0 when either path is None or there is no host."),
    VARARGS(UnzipFileAsync, "zzBOO", "archive, destination, f, progress, finish -> None", "As `UnzipFile` with a progress callback and a completion callback."),
    VARARGS(ShowAlert, "s", "message -> None", "Shows message in the host's message box with an empty title (nothing without a host)."),
    KWARGS(ShowAlertView, "ssOO|B", "title, message, buttons, callback, /, cancelOutside=0 -> None", "Shows a dialog with the title, message and a button per text of buttons; callback is stored for the host's answer; cancelOutside 1 lets a touch outside close it. Nothing is shown without buttons; buttons that are not texts raise TypeError."),
    NOARGS(GetClipboardString, "-> str", "The clipboard's text (\"\" without a host)."),
    VARARGS(SetClipboardString, "s", "text -> None", "Puts text on the clipboard; an empty text does nothing."),
    VARARGS(OpenUrl, "s", "url -> None", "Asks the host to open url in the browser."),
    KWARGS(OpenUrlInApp, "s|ffBBiOBBB", "url, /, width=0, height=0, nav=1, tool=1, fps=10, close=None, useProgress=0, portrait=0, hideClose=0 -> None", "Opens url in an in-app web view of width by height pixels (0: the whole window), the game running at fps meanwhile; close, when given, is called when the view closes."),
    VARARGS(CanOpenUrl, "s", "url -> int", "Always 0 on this platform."),
    VARARGS(JumpToApp, "ss", "first, second -> None", "Asks the host to switch to another app, passing the two texts in order."),
    VARARGS(OpenApk, "s", "path -> None", "Asks the host to open the APK file at path (its installer)."),
    VARARGS(OpenDeviceSetting, "I", "n -> None", "Asks the host to open its settings page number n."),
    VARARGS(SetScreenBrightness, "f", "v -> None", "Does nothing on this platform."),
    NOARGS(GetScreenBrightness, "-> object", "Always 1.0 on this platform."),
    VARARGS(EnableIdleSleep, "B", "on -> None", "With 0 the screen is kept on; 1 lets the device sleep when idle again."),
    NOARGS(GetDeviceVolume, "-> object", "The device's media volume the host reports; 0 without a host."),
    VARARGS(SetDeviceVolume, "f", "v -> None", "Asks the host to set the device's media volume to v."),
    KWARGS(GetPhoto, "Ois|ffs", "callback, kind, t, /, width=0, height=0, format='PNG' -> None", "Picks a photo and delivers it to the callback."),
    VARARGS(GetTextSize, "ssi", "t, font, size -> object", "Width and height of a text in a font and size, measured by the host (the engine device's text measurement)."),
    NOARGS(DumpTextureMemInfo, "", "Writes the texture cache's memory report to the log."),
    KWARGS(RegisterPushNotification, "|O", "/, callback=None -> None", "Does nothing: push notifications are not offered on this platform (callback is not kept)."),
    KWARGS(AddLocalNotification, "iis|Bsss", "first, second, t, /, useSound=1, soundPath='default', tag='', title='' -> None", "Asks the host to schedule a local notification with the text and title; the two numbers are passed on as given and tag names it for RemoveLocalNotification."),
    VARARGS(RemoveLocalNotification, "s", "key -> None", "Cancels the local notification added with that tag."),
    NOARGS(RemoveAllLocalNotifications, "", "Asks the host to cancel every local notification."),
    NOARGS(IsSupportGameCenter, "-> int", "Always 0: there is no game centre on this platform."),
    NOARGS(InitGameCenter, "", "Does nothing: there is no game centre on this platform."),
    KWARGS(AuthenticateLocalUser, "O|B", "callback, /, canLogin=0 -> None", "Calls callback(0, \"Platform not support GameCenter\") at once: there is no game centre on this platform."),
    NOARGS(IsGameCenterAuthenticated, "-> int", "Always 0: there is no game centre on this platform."),
    VARARGS(RegisterAuthenticateChangeNotification, "O", "callback -> None", "Calls callback() once at once; no change ever follows on this platform."),
    NOARGS(ShowAchievement, "", "Does nothing: there is no game centre on this platform."),
    VARARGS(ShowLeaderboard, "s", "category -> None", "Does nothing: there is no game centre on this platform."),
    VARARGS(SubmitAchievement, "sfO", "id, percent, callback -> None", "Calls callback(0, id, \"Platform not support GameCenter\") at once: nothing is submitted."),
    VARARGS(SubmitScore, "siO", "board, score, callback -> None", "Calls callback(0, \"Platform not support GameCenter\") at once: nothing is submitted."),
    NOARGS(GetGameCenterLocalPlayerId, "-> None", "Always None: there is no game centre on this platform."),
    NOARGS(GetGameCenterLocalPlayerName, "-> None", "Always None: there is no game centre on this platform."),
    VARARGS(RetrieveGameCenterFriends, "O", "callback -> None", "Calls callback(False, \"Platform not support GameCenter\", None) at once."),
    VARARGS(LoadGameCenterPlayerData, "OO", "ids, callback -> None", "Calls callback(False, \"Platform not support GameCenter\", None) at once."),
    VARARGS(LoadGameCenterPlayerImage, "sOs", "id, callback, size -> None", "Calls callback(None, id, \"Platform not support GameCenter\") at once."),
    VARARGS(RetrieveTopRangePlayerScores, "iisiiO", "a, b, board, c, d, callback -> None", "Calls callback(False, None, None) at once: there is no game centre on this platform."),
    VARARGS(SDKInit, "s", "info -> int", "Initialises the publishing platform's SDK with the info text; 1 on success, 0 on failure or without a host."),
    NOARGS(SDKExit, "", "Calls the publishing platform's SDK exit through the host."),
    NOARGS(SDKLogout, "", "Logs the player out of the publishing platform's SDK."),
    NOARGS(SDKLoginResult, "-> str", "The SDK's last login result text (\"\" without a host)."),
    NOARGS(SDKIsInvalid, "-> object", "The SDK's validity code as the host gives it; 0 without a host."),
    VARARGS(SDKPay, "s", "info -> int", "Starts an SDK payment described by the info text; 1 when it started, 0 on failure or without a host."),
    VARARGS(SDKPostInfo, "s", "info -> str", "Hands the info text to the SDK and returns its answer (\"\" without a host)."),
    VARARGS(SDKCallCommonFunc, "ss", "method, t -> str", "Calls the host's SDK method named method with the text and returns its answer (\"\" without a host)."),
    VARARGS(SDKLogCreateRole, "s", "info -> None", "Reports a role creation (described by info) to the SDK's statistics."),
    VARARGS(SDKLogLevelUp, "s", "info -> None", "Reports a level-up (described by info) to the SDK's statistics."),
    VARARGS(SDKLogChargeStatus, "s", "info -> None", "Reports a charge status (described by info) to the SDK's statistics."),
    VARARGS(DownloadByQueue, "OOOOOs|B", "names, oneDone, allDone, failed, progress, t, f=0 -> None", "Five objects (lists of names and the callbacks) and a text; the list items are read as texts."),
    VARARGS(StartMiniDownload, "isssi", "first, a, b, c, second -> int", "Asks the host to start the mini-version resource download with the arguments in order; the host's answer, 1 or 0 (0 without a host)."),
    NOARGS(StopMiniDownload, "-> int", "Asks the host to stop the mini-version resource download; the host's answer, 1 or 0 (0 without a host)."),
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

}  // namespace

void AddDeviceSysMethods() {
    static bool s_added = false;
    if (s_added) return;
    // This is set before the work, so a call made from within the installation returns at once.
    // The flag is a plain bool without a lock, so calls must not come from two threads at the same
    // time.
    s_added = true;
    DeviceServices_Install();
    // The table is passed as a pointer. It has static storage and ends with an entry of nulls;
    // both matter, because Python's function objects refer to their PyMethodDef entries for as
    // long as they live.
    Python::AddSysMethods(s_deviceMethods);
}
