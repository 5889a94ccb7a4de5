// HostSlots: the script-callback slots of the host's asynchronous answers. A device
// service's script function stores the callback (releasing what the slot held); the native that
// carries the host's answer calls it and, where its request is over, releases it and empties
// the slot. One pending request per kind: a new one replaces the old callback.
//
//   slot                      filled by (ESys)     emptied by (native)
//   g_AlertViewFunc           ShowAlertView        nativeAlertViewOnClick
//   g_GetPhotoCallback        GetPhoto             nativeGetPhotoCallback
//   g_ReqSDKAccountCallback   GetUniqueIdentifier  nativeReqSDKAccountCallback
//   g_URLCloseCallback        OpenUrlInApp         nativeWebBrowserCloseClick (when it called it)
//   g_DL*Callback (four)      DownloadByQueue      nativeAllDownloadQueueFinished
//   g_Unzip*Callback (two)    UnzipFileAsync       nativeUnzipFinishCallback
//
// The alert, photo, identifier and browser slots call plain script functions only; the download
// and unzip slots also call bound methods (looked up by name on their object). Anything else in
// a slot is not called, but is released when the slot is emptied. Script errors are printed by
// the standard error printer and never reach the caller.
//
// Limits: main thread, interpreter lock held (the natives see to that). Dependencies: CPython,
// the script layer's dispatch and error printer. The natives reach the slots through the
// interpreter-free HostAnswers.h.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

enum class HostSlot {
    AlertView,
    GetPhoto,
    ReqSDKAccount,
    URLClose,
    DLFinish,
    DLFailed,
    DLProgress,
    DLAllFinish,
    Unzip,
    UnzipProgress,
};

// Stores o (a new reference; None or null stores null) and releases what the slot held.
void HostSlot_Store(HostSlot slot, PyObject* o);
// The slot's object (borrowed) or null.
PyObject* HostSlot_Peek(HostSlot slot);
// Empties the slot; the caller owns what it held (may be null).
PyObject* HostSlot_Take(HostSlot slot);

// Calls o with the value-builder arguments when it is a plain script function ("" or null
// argFormat: no arguments). False when o was not called.
bool HostSlot_CallFunction(PyObject* o, const char* argFormat, ...);
// As above, and a bound method is called by its name on its object.
bool HostSlot_CallFunctionOrMethod(PyObject* o, const char* argFormat, ...);
