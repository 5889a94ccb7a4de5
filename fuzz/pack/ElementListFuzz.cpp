// Element-list parsing.
#include <cstddef>
#include <cstdint>

#include "pack/KvPackFileElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KvPackFileElement list;  // keeps its 30 MB block between runs (each load reuses it)
    list.LoadFromMemory(reinterpret_cast<const char*>(data), size);
    unsigned pos;
    for (int i = 0; i < list.GetCount() && i < 16; ++i) list.FindElem(list.GetRecord(i)->nHashId, pos);
    return 0;
}
