// libgame.so is assembled from the subsystem libraries; this unit only gives it a version mark.
// Everything is built with hidden visibility: the interface is what is marked for export here
// and JNI_OnLoad (JNIEXPORT) in src/platform.
extern "C" __attribute__((visibility("default"))) const char* libgame_version() { return "libgame 0.1"; }
