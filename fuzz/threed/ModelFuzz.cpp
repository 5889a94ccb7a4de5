// 3-D model files (ModelData::load): the input is a .glb when it starts with the GLB magic, else a
// .gltf (JSON, buffers as data URIs), written to a scratch file because the loader reads by path.
// Any input loads or is refused with a message; a loaded model keeps the limits the renderer
// relies on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "3d/Model3D.h"
#include "base/Log.h"

namespace {
std::string s_dir;
void removeScratch() {
    for (const char* n : {"/m.gltf", "/m.glb"}) std::remove((s_dir + n).c_str());
    rmdir(s_dir.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (s_dir.empty()) {
        engine::setLogToStderr(false);
        char tmpl[] = "/tmp/fuzz_model_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        s_dir = tmpl;
        std::atexit(removeScratch);
    }
    bool glb = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    std::string path = s_dir + (glb ? "/m.glb" : "/m.gltf");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string err;
    auto m = engine::ModelData::load(path, &err);
    if (!m && err.empty()) std::abort();
    if (m) {
        if (m->meshes.empty()) std::abort();
        for (const auto& mesh : m->meshes) {
            if (mesh.vertices.size() > engine::ModelData::MAX_VERTICES) std::abort();
            if (mesh.jointNodes.size() > (size_t)engine::ModelData::MAX_BONES) std::abort();
            if (mesh.inverseBind.size() != mesh.jointNodes.size()) std::abort();
            for (uint16_t i : mesh.indices)
                if (i >= mesh.vertices.size()) std::abort();
        }
    }
    return 0;
}
