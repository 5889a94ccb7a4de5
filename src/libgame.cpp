// libgame.so is assembled from the subsystem libraries; this unit only gives it a version mark.
extern "C" const char* libgame_version() { return "libgame 0.1"; }
