// The pack operations on damaged inputs: diff, update and merge of two archives taken from the
// input (a 16-bit length and the first archive, then the second). Outputs go to a scratch folder.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "base/Log.h"
#include "pack/PackOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const std::string& dir = fuzzScratchDir("packops");
    FuzzParts parts{data, size};
    const uint8_t* a;
    const uint8_t* b;
    size_t aSize, bSize;
    parts.next(a, aSize, false);
    parts.next(b, bSize, true);
    const std::string oldPack = dir + "/old.pkg", newPack = dir + "/new.pkg", merged = dir + "/merged.pkg";
    if (!fuzzWriteFile(oldPack, a, aSize) || !fuzzWriteFile(newPack, b, bSize) || !fuzzWriteFile(merged, a, aSize))
        return 0;
    PackInitialize();
    DiffPkg((dir + "/diff.pkg").c_str(), oldPack.c_str(), newPack.c_str());
    UpdatePkg((dir + "/update.pkg").c_str(), oldPack.c_str(), newPack.c_str());
    MergePkg(merged.c_str(), newPack.c_str());
    PackUnitialize();
    return 0;
}
