// Archive open and element reads, through the engine reader and the pack manager.
#include <cstdlib>
#include <cstring>

#include "FuzzFile.h"
#include "base/Log.h"
#include "pack/KvPackFileManager.h"
#include "pack/XPackFile.h"

// Puts the input in a memory file and reads it twice by path: first with XPackFile, elements in
// 64-byte pieces and then whole, then with KvPackFileManager, by slot and element index. An input
// that does not open skips the reads but still reaches the Terminate and Release calls. Both
// passes stop after 64 elements, so a huge count in the archive cannot stall a run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::setLogToStderr(false);
    const std::string& path = fuzzWriteInput(data, size);
    XPackFile::Initialize();
    {
        // The enclosing block destroys pack before XPackFile::Terminate runs.
        XPackFile pack;
        if (pack.Open(path.c_str(), 0)) {
            uint32_t n = pack.GetElemCount();
            for (uint32_t i = 0; i < n && i < 64; ++i) {
                XPackFile::XPackElemFileRef ref;
                if (!pack.FindElemFile(pack.GetIndex()[i].nHashId, ref)) continue;
                char buf[64];
                while (pack.ElemFileRead(ref, buf, sizeof buf) > 0) {}
                XPackFile::XPackElemFileRef again;
                if (pack.FindElemFile(ref.nHashId, again)) std::free(pack.GetElemFileBuffer(again));
            }
        }
    }
    XPackFile::Terminate();

    KvPackFileManager* m = new KvPackFileManager();
    int slot = m->CreatePack(path.c_str(), 1, 0);
    if (slot >= 0) {
        int scanned = 0;
        m->ScanAllPack(nullptr, nullptr, scanned);
        for (int i = 0; i < m->GetElemCountInPkg(slot) && i < 64; ++i) {
            unsigned sz = 0;
            std::free(m->AllocBufferAndReadElemFile(slot, i, sz));
            char buf[256];
            m->GetElemStoreDataInPkg(slot, i, buf, sizeof buf);
        }
        m->ClosePack(slot);
    }
    m->Release();
    return 0;
}
