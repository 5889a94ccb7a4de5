// The interpreter's script-archive reader: open, then read every element in pieces and whole.
#include "FuzzFile.h"
#include "pack/ScriptPack.h"

// Opens the input as a script archive, reads up to 64 elements in 100-byte pieces, then fetches
// each whole through its ops table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzWriteInput(data, size);
    if (scriptpack::OpenArchive(path.c_str())) {
        unsigned n = scriptpack::GetElemCount();
        for (unsigned i = 0; i < n && i < 64; ++i) {
            scriptpack::ScriptFile* f = scriptpack::OpenById(scriptpack::GetElemId(i));
            if (!f) continue;
            char buf[100];
            while (scriptpack::pfread(buf, 1, sizeof buf, f) > 0) {}
            scriptpack::pfseek(f, 0, 0);
            f->ops->GetBuffer(f);
            scriptpack::pfclose(f);
        }
        scriptpack::pfexists("init.o");
    }
    // OpenArchive hands back no handle, so this call also ends a run whose open failed.
    PF_ClearScriptFiles();
    return 0;
}
