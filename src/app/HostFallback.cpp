// The host calls' failure answers, for builds without the platform layer (no Java host can be
// reached then): every query fails the way a missing host method does.
#include "platform/HostCalls.h"

bool isHostAvailableJNI() { return false; }
std::string getProjectStringJNI(int) { return ""; }
bool checkNeedCopyAssetsJNI() { return false; }
int32_t copyAssetsToDirJNI(const std::string&) { return -1; }
int32_t getCopyPercentageJNI() { return 0; }
void restartGameJNI() {}
void terminateProcessJNI() {}
