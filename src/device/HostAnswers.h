// HostAnswers: what the natives do with the host's answers to the asynchronous device services,
// without touching the interpreter themselves (the slots and their calls are HostSlots').
//
//   HostAnswer_AlertClick(1);     // g_AlertViewFunc emptied, then called with (1)
//
// Each HostAnswer_* call runs on the main thread with the interpreter lock held and the script
// world started (HostAnswer_OnScriptThread); the natives queue their work there otherwise.
#pragma once
#include <string>

bool HostAnswer_ScriptWorldStarted();
bool HostAnswer_OnScriptThread();  // started, and this thread holds the interpreter lock

void HostAnswer_SDKAccount(unsigned char flag, const std::string& text);  // "(Bs)", slot emptied
void HostAnswer_Photo(unsigned char flag, const std::string& path);       // "(BsO)", slot emptied
void HostAnswer_AlertClick(int index);                                    // "(i)", emptied first
void HostAnswer_BrowserClosed();                                          // "()" for a plain function, then emptied
void HostAnswer_DownloadOne(bool ok, const std::string& name);            // "(s)", slot kept
void HostAnswer_DownloadProgress(float progress);                         // "(f)", slot kept
void HostAnswer_DownloadQueueFinished();                                  // all four emptied, the all-done one called
void HostAnswer_UnzipFinished(unsigned char flag, const std::string& text);  // "(Bs)"
void HostAnswer_UnzipProgress(float progress);                               // "(f)", slot kept
void HostAnswer_SDK(const char* function, const std::string& text);          // main.<function>(text)

// Empties every slot (the script world is going away). Main thread.
void HostSlot_ClearAll();
