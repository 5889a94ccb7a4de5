// VoiceHostCalls: the library's calls into the host's voice classes (static Java methods, looked
// up by class, method name and signature at each call, as HostCalls.h describes). A call that
// cannot be made (no VM, class or method missing, Java exception) answers -1, or -1.0 for the
// float getter, and does nothing for the void ones.
//
// [SECTION] SpeechEngineJava
// [SECTION] SpeechHttpEngineJava: "(Ljava/lang/String;Ljava/lang/String;I)I", negative = not started
#pragma once
#include <string>

// ---------------------------------------------------------------------------------------------
// [SECTION] SpeechEngineJava
int speechStartRecordJNI(const std::string& clipPath);  // static_startRecord "(Ljava/lang/String;)I"
int speechEndRecordJNI(int save);                       // static_endRecord "(I)I"
int speechStartPlayJNI(const std::string& clipPath);    // static_startPlay "(Ljava/lang/String;)I"
int speechEndPlayJNI();                                 // static_endPlay "()I"
int speechRequestRecordPermissionJNI();                 // static_requestRecordPermission "()I"
void speechSetPlayVolumeJNI(float volume);              // static_setPlayVolume "(F)V"
float speechGetPlayVolumeJNI();                         // static_getPlayVolume "()F"
int speechGetRecordTimeLimitJNI();                      // static_getRecordTimeLimit "()I"
void speechSetRecordTimeLimitJNI(int limit);            // static_setRecordTimeLimit "(I)V"

// ---------------------------------------------------------------------------------------------
// [SECTION] SpeechHttpEngineJava: "(Ljava/lang/String;Ljava/lang/String;I)I", negative = not started
int speechUploadJNI(const std::string& path, const std::string& url, int timeoutMs);    // static_upload
int speechDownloadJNI(const std::string& path, const std::string& url, int timeoutMs);  // static_download
