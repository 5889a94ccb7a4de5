// Model3D: model files read with Assimp into plain data that 3-D sprites share.
//
//   std::string err;
//   auto model = ModelCache::getInstance()->load("role/hero.gltf", &err);   // null + err on failure
//   ModelData::load(path, &err)                                           // uncached, any thread
//
// glTF 2.0 (.gltf with its .bin, or .glb) is the one format, chosen by the name; other names are
// refused, and no other reader of Assimp's ever sees a file. What the importer mishandles is
// checked first (GltfCheck.h: a skin without inverse bind matrices gets identity ones). Files are
// read through FileUtils, so models inside packs load too.
// A model is a node tree (bind pose), meshes (interleaved vertices, 16-bit indices, the node that
// holds them and, when skinned, their joints with inverse bind matrices), materials (texture path
// relative to the model, base colour, blending) and animation clips (per-node key tracks in
// seconds). Loading checks what the renderer relies on: at most MAX_BONES joints per mesh, at most
// 65,536 vertices per mesh, in-range indices; a model that breaks one is refused with a message.
//
// A loaded model never changes, so sprites, animations and threads share it freely. Its GL
// buffers are made on the main thread at first draw (gpu()) and remade after a context loss.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "3d/Math3D.h"
#include "renderer/GLCommon.h"

namespace engine {

// Vertex layout of every mesh: position 3, normal 3, uv 2, joint indices 4, joint weights 4.
struct MeshVertex {
    float pos[3];
    float normal[3];
    float uv[2];
    float joints[4];
    float weights[4];
};

struct MeshData {
    std::string name;   // the mesh's name in the file (several meshes may share one)
    int material = -1;  // index into ModelData::materials
    int node = -1;      // the node that holds the mesh (static meshes follow it)
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<int> jointNodes;    // skinned: node index of each joint
    std::vector<Mat4> inverseBind;  // skinned: inverse bind matrix of each joint
    AABB3 bounds;                   // bind pose, model space
    bool skinned() const { return !jointNodes.empty(); }
};

struct NodeData {
    std::string name;
    int parent = -1;
    Transform3D local;  // bind pose
};

struct MaterialData {
    std::string name;
    std::string texture;  // resolved against the model's folder; "" when none
    Color4F baseColor{1, 1, 1, 1};
    bool transparent = false;
};

// One node's keys in a clip (times in seconds, sorted).
struct NodeTrack {
    int node = -1;
    std::vector<float> tTimes, rTimes, sTimes;
    std::vector<Vec3> t, s;
    std::vector<Quat> r;
};

struct AnimationClip {
    std::string name;
    float duration = 0;  // seconds
    std::vector<NodeTrack> tracks;
};

class ModelData {
public:
    static constexpr int MAX_BONES = 40;  // joints one skinned mesh may use (shader palette)
    static constexpr size_t MAX_VERTICES = 65536;

    // Reads and checks a model; null and a message on failure. Safe on any thread.
    static std::shared_ptr<ModelData> load(const std::string& path, std::string* error);

    std::string path, folder;
    std::vector<NodeData> nodes;  // parents come before their children
    std::vector<MeshData> meshes;
    std::vector<MaterialData> materials;
    std::vector<AnimationClip> clips;
    AABB3 bounds;

    int findNode(const std::string& name) const;
    int findClip(const std::string& name) const;  // -1 when absent
    // Bind-pose model-space matrices of every node.
    std::vector<Mat4> bindPose() const;

    // GL buffers of mesh i (made on first use on the main thread; remade after a context loss).
    struct GpuMesh {
        GLuint vbo = 0, ibo = 0;
        unsigned epoch = 0;
    };
    const GpuMesh& gpu(size_t mesh) const;
    ~ModelData();

    // Bumped when the GL context is recreated: buffers of an older epoch are remade.
    static void contextRecreated();

private:
    mutable std::vector<GpuMesh> m_gpu;
};

// Models by path; loading the same path again gives the same data.
class ModelCache {
public:
    static ModelCache* getInstance();
    std::shared_ptr<const ModelData> load(const std::string& path, std::string* error = nullptr);
    std::shared_ptr<const ModelData> find(const std::string& path);
    void put(const std::string& path, std::shared_ptr<const ModelData> model);
    void removeUnused();  // models no sprite holds any more
    void clear();
    size_t size();

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const ModelData>> m_models;
};

}  // namespace engine
