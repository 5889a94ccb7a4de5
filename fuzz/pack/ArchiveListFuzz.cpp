// An archive opened together with its element list ("<pack>.txt" beside it), as pkgtool and the
// pack operations open them: the list is checked against the archive's count and index CRC, and
// its names, times and CRCs are read back for every element. Input: a 16-bit length and the
// archive, then the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzFile.h"
#include "base/Log.h"
#include "pack/KvPackFileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const std::string& dir = fuzzScratchDir("archivelist");
    FuzzParts parts{data, size};
    const uint8_t* archive;
    const uint8_t* list;
    size_t archiveSize, listSize;
    parts.next(archive, archiveSize, false);
    parts.next(list, listSize, true);
    std::string pack = dir + "/p.pkg";
    if (!fuzzWriteFile(pack, archive, archiveSize) || !fuzzWriteFile(pack + ".txt", list, listSize)) return 0;

    KvPackFileManager* m = new KvPackFileManager();
    int slot = m->CreatePack(pack.c_str(), 1, 0);
    if (slot >= 0) {
        int scanned = 0;
        m->ScanAllPack(
            [](ELEM_FILE_INFO& info, void*) { return std::strlen(info.szName) < sizeof info.szName ? 1 : 0; }, nullptr,
            scanned);
        ELEM_FILE_INFO info;
        for (const char* name : {"ui/a.png", "a.txt", "\\b.txt"}) m->GetElemInfo(name, info);
        for (int i = 0; i < m->GetElemCountInPkg(slot) && i < 32; ++i) {
            unsigned sz = 0;
            std::free(m->AllocBufferAndReadElemFile(slot, i, sz));
        }
        m->ClosePack(slot);
    }
    m->Release();
    return 0;
}
