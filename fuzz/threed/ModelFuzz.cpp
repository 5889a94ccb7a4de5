// 3-D model files (ModelData::load): the input is a .glb when it starts with the GLB magic, else a
// .gltf (JSON, buffers as data URIs), written to a scratch file because the loader reads by path.
// Any input loads or is refused with a message; a loaded model keeps the limits the renderer
// relies on. The scratch folder is made and removed for each input: libFuzzer ends without running
// exit handlers, so nothing may wait for the process to end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "3d/Model3D.h"
#include "base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_model_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    const std::string dir = tmpl;
    bool glb = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    std::string path = dir + (glb ? "/m.glb" : "/m.gltf");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string err;
    auto m = engine::ModelData::load(path, &err);
    std::remove(path.c_str());
    rmdir(dir.c_str());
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
