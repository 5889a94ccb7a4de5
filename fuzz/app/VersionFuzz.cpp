// The installer's readers of "Config/update.ini": the packaged version text and the installed
// file (a 16-bit length and the packaged text, then the installed file), their version numbers
// and the rule that compares them.
#include <cstdint>
#include <string>

#include "../pack/FuzzFile.h"
#include "app/CopyResLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzParts parts{data, size};
    const uint8_t* packaged;
    const uint8_t* installed;
    size_t packagedSize, installedSize;
    parts.next(packaged, packagedSize, false);
    parts.next(installed, installedSize, true);
    std::string p = VersionFromPackageData(std::string(reinterpret_cast<const char*>(packaged), packagedSize));
    std::string i = VersionFromInstalledFile(fuzzMemFile(0, installed, installedSize));
    IsVersionNewer(ParseVersionText(p), ParseVersionText(i));
    IsVersionNewer(ParseVersionText(i), ParseVersionText(p));
    return 0;
}
