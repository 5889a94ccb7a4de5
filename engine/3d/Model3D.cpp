// Model3D: glTF 2.0 files read with Assimp into ModelData, their GL buffers, and the model cache.
//
// [SECTION] reading through FileUtils (packs included)
// [SECTION] loading
// [SECTION] GL buffers
// [SECTION] cache
#include "3d/Model3D.h"

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <set>

#include "3d/GltfCheck.h"
#include "platform/FileUtils.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] reading through FileUtils (packs included)
// ---------------------------------------------------------------------------------------------
namespace {

// Streams of one load. The importer deletes some streams itself and, when a read throws, loses
// them (a glTF buffer shorter than it says); the registry frees those with the IO system.
class MemoryStream;
using StreamRegistry = std::set<MemoryStream*>;

// Serves a whole file held in memory. m_pos never passes the end of m_data, which Read depends on
// when it subtracts the two.
class MemoryStream : public Assimp::IOStream {
public:
    // The registry is reached through m_registry because reg has been moved from by the time the
    // body runs.
    MemoryStream(Data d, std::shared_ptr<StreamRegistry> reg) : m_data(std::move(d)), m_registry(std::move(reg)) {
        m_registry->insert(this);
    }
    // Unregistering here means a stream the importer closes itself is not deleted again by the IO
    // system.
    ~MemoryStream() override { m_registry->erase(this); }
    // Works like fread: only whole items are copied, and the count of items is returned. With 10
    // bytes left, size 4 and count 5, it copies 8 bytes, returns 2 and leaves the last 2 unread.
    size_t Read(void* buf, size_t size, size_t count) override {
        // A zero size would divide by zero below.
        if (!size || !count) return 0;
        size_t avail = (m_data.size() - m_pos) / size;
        size_t n = std::min(avail, count);
        if (n) std::memcpy(buf, m_data.data() + m_pos, n * size);
        m_pos += n * size;
        return n;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // Landing exactly on the end is allowed, and a later Read then returns 0. A refused seek
    // leaves the position as it was.
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? m_pos : m_data.size();
        if (base + offset > m_data.size()) return aiReturn_FAILURE;
        m_pos = base + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return m_pos; }
    size_t FileSize() const override { return m_data.size(); }
    void Flush() override {}

private:
    Data m_data;
    size_t m_pos = 0;
    std::shared_ptr<StreamRegistry> m_registry;
};

// Reads through FileUtils; the model file itself may be served mended (GltfCheck).
class EngineIOSystem : public Assimp::IOSystem {
public:
    // An empty mended buffer means the main file is read through FileUtils like any other.
    EngineIOSystem(std::string mainFile, Data mended) : m_mainFile(std::move(mainFile)), m_mended(std::move(mended)) {}
    // Each delete takes the stream out of the set through its destructor, so the loop asks for
    // begin() anew every time; a stored iterator would be invalidated.
    ~EngineIOSystem() override {
        while (!m_streams->empty()) delete *m_streams->begin();  // lost by the importer
    }
    bool Exists(const char* file) const override { return FileUtils::getInstance()->isFileExist(file); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Read-only: a write or append mode gets no stream.
        if (mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a'))) return nullptr;
        Data d;
        // Only the exact path given to the constructor gets the mended bytes; other files the
        // model refers to, such as its .bin, come from FileUtils. The bytes are copied, so the
        // main file can be opened more than once.
        if (!m_mended.empty() && m_mainFile == file) d = m_mended;
        else if (FileUtils::getInstance()->getContents(file, d) != FileUtils::Status::OK) return nullptr;
        // The importer owns the stream from here and normally hands it back through Close.
        return new MemoryStream(std::move(d), m_streams);
    }
    void Close(Assimp::IOStream* s) override { delete s; }

private:
    std::string m_mainFile;
    Data m_mended;
    std::shared_ptr<StreamRegistry> m_streams = std::make_shared<StreamRegistry>();
};

// The formats the game ships, by name: .gltf and .glb. Anything else is refused before the
// importer sees it.
bool isGltfName(const std::string& path) {
    // Searching for either character stops a dot in a folder name from counting as an extension:
    // in "a.gltf/hero" the last match is the slash, so the name is refused.
    size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string ext = path.substr(dot + 1);
    // The cast matters: tolower is undefined for negative char values, which bytes of non-ASCII
    // names can be.
    for (auto& ch : ext) ch = (char)std::tolower((unsigned char)ch);
    return ext == "gltf" || ext == "glb";
}

// Only the glTF 2.0 reader stays registered, so a file it refuses is not handed on to readers
// that guess the format from the content.
void keepOnlyGltf2(Assimp::Importer& importer) {
    // Collected first and removed afterwards, since unregistering while walking by index would
    // shift the list and skip readers.
    std::vector<Assimp::BaseImporter*> others;
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
        const aiImporterDesc* d = importer.GetImporterInfo(i);
        if (!d || std::strcmp(d->mName, "glTF2 Importer") != 0) others.push_back(importer.GetImporter(i));
    }
    for (Assimp::BaseImporter* imp : others) {
        importer.UnregisterLoader(imp);
        delete imp;  // unregistered readers are no longer the importer's to delete
    }
}

// Transposes into our column-major layout: the x translation, at r[3] in Assimp, ends up at m[12],
// where Transform3D::toMat4 puts t.x as well.
Mat4 toMat4(const aiMatrix4x4& a) {  // Assimp is row-major
    Mat4 m;
    const float* r = &a.a1;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m.m[col * 4 + row] = r[row * 4 + col];
    return m;
}

// Splits a node matrix into the parts that animation tracks replace one by one. The rotation is
// normalised because Transform3D::toMat4 needs a unit quaternion.
Transform3D toTRS(const aiMatrix4x4& a) {
    aiVector3D s, p;
    aiQuaternion q;
    a.Decompose(s, q, p);
    Transform3D t;
    t.t = Vec3(p.x, p.y, p.z);
    t.r = Quat(q.x, q.y, q.z, q.w).normalized();
    t.s = Vec3(s.x, s.y, s.z);
    return t;
}

// The current GL context's number. It starts at 1 while a fresh GpuMesh has epoch 0, so buffers
// that were never made cannot look current.
std::atomic<unsigned> s_epoch{1};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] loading
// ---------------------------------------------------------------------------------------------
namespace {

// Adds exactly one entry per importer material, in the same order, so a mesh's mMaterialIndex can
// be used directly as an index into model.materials.
void readMaterials(const aiScene* sc, ModelData& model) {
    for (unsigned i = 0; i < sc->mNumMaterials; ++i) {
        const aiMaterial* am = sc->mMaterials[i];
        MaterialData md;
        aiString name;
        if (am->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) md.name = name.C_Str();
        aiColor4D c;
        // The second lookup runs only when the first fails; with neither, the colour stays the
        // default white.
        if (am->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || am->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
            md.baseColor = Color4F(c.r, c.g, c.b, c.a);
        float opacity = 1;
        if (am->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && opacity < 1) md.baseColor.a *= opacity;
        aiString mode;
        if (am->Get("$mat.gltf.alphaMode", 0, 0, mode) == AI_SUCCESS && std::string(mode.C_Str()) == "BLEND")
            md.transparent = true;
        if (md.baseColor.a < 1) md.transparent = true;
        aiString tex;
        // Tries the diffuse slot first, then the base colour slot; a material with neither keeps
        // an empty texture path.
        if (am->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS ||
            am->GetTexture(aiTextureType_BASE_COLOR, 0, &tex) == AI_SUCCESS) {
            std::string t = tex.C_Str();
            for (auto& ch : t)
                if (ch == '\\') ch = '/';
            // Assimp names textures embedded in the model "*0", "*1" and so on; these have no file
            // path, so texture stays empty. A path starting with a slash is kept as it is, others
            // get the folder in front: "role/" and "hero.png" give "role/hero.png".
            if (!t.empty() && t[0] != '*') md.texture = (t[0] == '/' ? "" : model.folder) + t;
        }
        model.materials.push_back(md);
    }
}

// Nodes, parents first; index maps the importer's nodes to ours.
void readNodes(const aiNode* n, int parent, ModelData& model, std::map<const aiNode*, int>& index) {
    NodeData nd;
    nd.name = n->mName.C_Str();
    nd.parent = parent;
    nd.local = toTRS(n->mTransformation);
    // The id is the slot that the push_back below fills, so it must be taken before it.
    int id = (int)model.nodes.size();
    index[n] = id;
    model.nodes.push_back(nd);
    // Children are read only after their parent is stored, which gives every parent a lower index
    // than its children; bindPose relies on this order.
    for (unsigned i = 0; i < n->mNumChildren; ++i) readNodes(n->mChildren[i], id, model, index);
}

void readVertices(const aiMesh* am, MeshData& md) {
    md.vertices.resize(am->mNumVertices);
    for (unsigned v = 0; v < am->mNumVertices; ++v) {
        MeshVertex& mv = md.vertices[v];
        // Zeros matter beyond tidiness: readBones sums all four weights, so slots it does not fill
        // have to be 0. Missing texture coordinates also stay at (0, 0).
        std::memset(&mv, 0, sizeof(mv));
        mv.pos[0] = am->mVertices[v].x;
        mv.pos[1] = am->mVertices[v].y;
        mv.pos[2] = am->mVertices[v].z;
        if (am->mNormals) {
            mv.normal[0] = am->mNormals[v].x;
            mv.normal[1] = am->mNormals[v].y;
            mv.normal[2] = am->mNormals[v].z;
        } else {
            // Without normals the vertex faces +z, so the shader never gets a zero-length one.
            mv.normal[2] = 1;
        }
        // Only the first texture coordinate set is used.
        if (am->mTextureCoords[0]) {
            mv.uv[0] = am->mTextureCoords[0][v].x;
            mv.uv[1] = am->mTextureCoords[0][v].y;
        }
    }
}

// Appends the faces as 16-bit indices. On false, why is set and the caller abandons the whole
// model.
bool readTriangles(const aiMesh* am, MeshData& md, std::string& why) {
    for (unsigned f = 0; f < am->mNumFaces; ++f) {
        const aiFace& face = am->mFaces[f];
        // Triangulation has already split larger polygons; faces left with fewer corners are
        // points or lines and are skipped.
        if (face.mNumIndices != 3) continue;
        for (int i = 0; i < 3; ++i) {
            if (face.mIndices[i] >= am->mNumVertices) {
                why = "vertex index out of range";
                return false;
            }
            // The narrowing loses nothing: readMesh refuses more than 65536 vertices, so the
            // highest index that passes the check is 65535.
            md.indices.push_back((uint16_t)face.mIndices[i]);
        }
    }
    return true;
}

// Joints, inverse bind matrices and up to four weights a vertex (normalised).
bool readBones(const aiMesh* am, const ModelData& model, MeshData& md, std::string& why) {
    // How many of its four weight slots each vertex has used so far.
    std::vector<int> counts(am->mNumVertices, 0);
    for (unsigned b = 0; b < am->mNumBones; ++b) {
        const aiBone* bone = am->mBones[b];
        // Joints are tied to nodes by name alone; when several nodes share a name, findNode
        // returns the first.
        int jn = model.findNode(bone->mName.C_Str());
        if (jn < 0) {
            why = "bone '" + std::string(bone->mName.C_Str()) + "' has no node";
            return false;
        }
        // Both lists grow together, so entry b of each belongs to bone b, the same number written
        // into the vertices' joints.
        md.jointNodes.push_back(jn);
        md.inverseBind.push_back(toMat4(bone->mOffsetMatrix));
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            unsigned vid = bone->mWeights[w].mVertexId;
            if (vid >= am->mNumVertices) {
                why = "bone weight out of range";
                return false;
            }
            int& c = counts[vid];
            // Further influences are dropped. The importer is asked to limit them to four
            // beforehand, so this mainly keeps the array writes in bounds.
            if (c >= 4) continue;
            md.vertices[vid].joints[c] = (float)b;
            md.vertices[vid].weights[c] = bone->mWeights[w].mWeight;
            ++c;
        }
    }
    for (auto& v : md.vertices) {
        // Rescales the weights to add up to 1: 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375.
        float sum = v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3];
        if (sum > 0)
            for (float& w : v.weights) w /= sum;
        else v.weights[0] = 1;  // an unweighted vertex follows the first joint
    }
    return true;
}

// One mesh of a node; false (and why) when it breaks what the renderer relies on.
bool readMesh(const aiMesh* am, int nodeId, const Mat4& nodeBind, ModelData& model, std::string& why) {
    // Returning true skips the mesh without failing the model. SortByPType has split mixed meshes
    // by primitive type, so triangles are not lost with the lines beside them.
    if (!(am->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) return true;  // points and lines: not drawn
    // Indices are stored in 16 bits, which can address 65536 vertices and no more.
    if (am->mNumVertices > ModelData::MAX_VERTICES) {
        why = "mesh '" + std::string(am->mName.C_Str()) + "' has more than 65536 vertices";
        return false;
    }
    if (am->mNumBones > (unsigned)ModelData::MAX_BONES) {
        why = "mesh '" + std::string(am->mName.C_Str()) + "' has " + std::to_string(am->mNumBones) +
              " bones, more than the " + std::to_string(ModelData::MAX_BONES) + " the skinning shader takes";
        return false;
    }
    MeshData md;
    md.name = am->mName.C_Str();
    // An index outside the material list becomes -1, so readMaterials must have run before this.
    md.material = am->mMaterialIndex < model.materials.size() ? (int)am->mMaterialIndex : -1;
    md.node = nodeId;
    readVertices(am, md);
    if (!readTriangles(am, md, why)) return false;
    // Must follow readVertices: the joints and weights are written into the vertices it created.
    if (am->mNumBones && !readBones(am, model, md, why)) return false;
    // Bind-pose bounds in model space.
    for (auto& v : md.vertices) {
        Vec3 p(v.pos[0], v.pos[1], v.pos[2]);
        // Skinned vertices are taken as already being in model space, while static ones go through
        // their node's bind matrix: (1, 0, 0) under a node moved by (0, 5, 0) counts as (1, 5, 0).
        // skinned() is only right once readBones has filled jointNodes.
        md.bounds.add(md.skinned() ? p : nodeBind.transformPoint(p));
    }
    model.bounds.add(md.bounds);
    // A mesh left without triangles is dropped quietly; load refuses the model only if no mesh
    // remains.
    if (!md.indices.empty()) model.meshes.push_back(std::move(md));
    return true;
}

// Meshes in node order.
bool readMeshes(const aiScene* sc, const aiNode* n, const std::map<const aiNode*, int>& index,
                const std::vector<Mat4>& bind, ModelData& model, std::string& why) {
    // Cannot miss, because readNodes walked this same tree and recorded every node.
    int nodeId = index.at(n);
    for (unsigned k = 0; k < n->mNumMeshes; ++k) {
        if (n->mMeshes[k] >= sc->mNumMeshes) {
            why = "mesh index out of range";
            return false;
        }
        // A mesh used by two nodes is read once for each, giving two MeshData entries that differ
        // in node and bounds.
        if (!readMesh(sc->mMeshes[n->mMeshes[k]], nodeId, bind[nodeId], model, why)) return false;
    }
    for (unsigned i = 0; i < n->mNumChildren; ++i)
        if (!readMeshes(sc, n->mChildren[i], index, bind, model, why)) return false;
    return true;
}

// One node's keys in seconds; false when the keys are out of order (the track is dropped).
bool readTrack(const aiNodeAnim* ch, double tps, NodeTrack& tr) {
    // The three key lists are independent and may differ in length. Key times come in ticks: at
    // 1000 ticks a second, a key at 1500 is stored as 1.5.
    for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
        tr.tTimes.push_back((float)(ch->mPositionKeys[k].mTime / tps));
        auto& v = ch->mPositionKeys[k].mValue;
        tr.t.emplace_back(v.x, v.y, v.z);
    }
    for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
        tr.rTimes.push_back((float)(ch->mRotationKeys[k].mTime / tps));
        auto& q = ch->mRotationKeys[k].mValue;
        tr.r.push_back(Quat(q.x, q.y, q.z, q.w).normalized());
    }
    for (unsigned k = 0; k < ch->mNumScalingKeys; ++k) {
        tr.sTimes.push_back((float)(ch->mScalingKeys[k].mTime / tps));
        auto& v = ch->mScalingKeys[k].mValue;
        tr.s.emplace_back(v.x, v.y, v.z);
    }
    // Equal neighbouring times pass, and so does an empty list; only a step backwards rejects the
    // track.
    auto sorted = [](const std::vector<float>& t) { return std::is_sorted(t.begin(), t.end()); };
    return sorted(tr.tTimes) && sorted(tr.rTimes) && sorted(tr.sTimes);
}

void readClips(const aiScene* sc, ModelData& model) {
    for (unsigned a = 0; a < sc->mNumAnimations; ++a) {
        const aiAnimation* an = sc->mAnimations[a];
        // A file without a tick rate is read at 25 a second, so a duration of 50 ticks becomes 2
        // seconds.
        double tps = an->mTicksPerSecond > 0 ? an->mTicksPerSecond : 25.0;
        AnimationClip clip;
        clip.name = an->mName.C_Str();
        // Unnamed clips get their position as a name, "clip0" for the first, so findClip can still
        // reach them.
        if (clip.name.empty()) clip.name = "clip" + std::to_string(a);
        clip.duration = (float)(an->mDuration / tps);
        for (unsigned c = 0; c < an->mNumChannels; ++c) {
            const aiNodeAnim* ch = an->mChannels[c];
            NodeTrack tr;
            tr.node = model.findNode(ch->mNodeName.C_Str());
            // Only this track is lost when its node is unknown or its keys are unordered; the rest
            // of the clip still loads.
            if (tr.node < 0 || !readTrack(ch, tps, tr)) continue;
            for (float t : tr.tTimes) clip.duration = std::max(clip.duration, t);
            for (float t : tr.rTimes) clip.duration = std::max(clip.duration, t);
            clip.tracks.push_back(std::move(tr));
        }
        model.clips.push_back(std::move(clip));
    }
}

}  // namespace

// Runs the cheap checks first, then the glTF check, then the importer, and finally copies the
// scene into a new ModelData. Any failure returns null with its reason in error, if given; on
// success error is left untouched. No GL call is made, which is what lets loader threads use it.
std::shared_ptr<ModelData> ModelData::load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<ModelData> {
        if (error) *error = why;
        return nullptr;
    };
    if (path.empty()) return fail("empty model path");
    if (!FileUtils::getInstance()->isFileExist(path)) return fail("file not found");
    if (!isGltfName(path)) return fail("not a glTF 2.0 model (.gltf or .glb)");
    Data file, mended;
    if (FileUtils::getInstance()->getContents(path, file) != FileUtils::Status::OK) return fail("cannot read the file");
    std::string why;
    // The check sees the raw bytes before Assimp does and may fill mended, which the IO system
    // then serves in place of the file.
    if (!gltf::check(file, mended, &why)) return fail(why);

    // The importer owns the scene and frees it on return, so the readers below copy everything
    // they keep.
    Assimp::Importer importer;
    keepOnlyGltf2(importer);
    importer.SetIOHandler(new EngineIOSystem(path, std::move(mended)));  // the importer owns and deletes it
    // Matches the four joint and weight slots of MeshVertex; LimitBoneWeights reads this setting.
    importer.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, 4);
    const aiScene* sc =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_LimitBoneWeights | aiProcess_GenNormals |
                                    aiProcess_ValidateDataStructure | aiProcess_FlipUVs | aiProcess_SortByPType);
    // A scene can come back non-null yet incomplete, so the flag is tested too. The fallback text
    // covers a failure for which the importer gives no message.
    if (!sc || !sc->mRootNode || (sc->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
        return fail(importer.GetErrorString()[0] ? importer.GetErrorString() : "not a model");

    auto model = std::make_shared<ModelData>();
    model->path = path;
    size_t slash = path.find_last_of('/');
    // The folder keeps its trailing slash, so names can be appended directly: "role/hero.gltf"
    // gives "role/", and a bare file name gives "".
    model->folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // The order of these steps is fixed: meshes check their material index against the finished
    // list, and both meshes and clips look nodes up by name. readMaterials in turn needs
    // model->folder, set above.
    readMaterials(sc, *model);
    std::map<const aiNode*, int> index;
    readNodes(sc->mRootNode, -1, *model, index);
    if (!readMeshes(sc, sc->mRootNode, index, model->bindPose(), *model, why)) return fail(why);
    if (model->meshes.empty()) return fail("the model has no triangles");
    readClips(sc, *model);
    return model;
}

// Linear search; the first node with the name wins, and -1 means there is none.
int ModelData::findNode(const std::string& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return (int)i;
    return -1;
}

int ModelData::findClip(const std::string& name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return (int)i;
    return -1;
}

std::vector<Mat4> ModelData::bindPose() const {
    std::vector<Mat4> m(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        Mat4 local = nodes[i].local.toMat4();
        // One pass is enough because a parent's matrix is already final when its child is reached.
        // A parent at (0, 5, 0) and a child at local (1, 0, 0) put the child at (1, 5, 0).
        m[i] = nodes[i].parent >= 0 ? m[nodes[i].parent] * local : local;
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] GL buffers
// ---------------------------------------------------------------------------------------------
void ModelData::contextRecreated() { ++s_epoch; }

// Needs the GL context current on the calling thread, and takes no lock around m_gpu. It is const
// because the buffers are only a cache of the unchanging mesh data.
const ModelData::GpuMesh& ModelData::gpu(size_t i) const {
    // Sized once for all meshes, so references returned earlier stay valid when other meshes get
    // their buffers.
    if (m_gpu.size() != meshes.size()) m_gpu.resize(meshes.size());
    GpuMesh& g = m_gpu[i];
    if (g.vbo && g.epoch == s_epoch) return g;
    const MeshData& md = meshes[i];
    // Old names are overwritten, not deleted: they belong to a lost context, and the new one may
    // have given the same numbers to other buffers.
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(md.vertices.size() * sizeof(MeshVertex)), md.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(md.indices.size() * sizeof(uint16_t)), md.indices.data(),
                 GL_STATIC_DRAW);
    // Unbinding keeps later buffer calls elsewhere from touching this mesh by accident.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Marks the buffers as belonging to this context; until the epoch is bumped, later calls
    // return them at once.
    g.epoch = s_epoch;
    return g;
}

// Runs when the last holder lets go. If buffers were made, that has to happen with the GL context
// current, since they are deleted here.
ModelData::~ModelData() {
    for (auto& g : m_gpu) {
        if (!g.vbo || g.epoch != s_epoch) continue;  // names of a lost context are gone already
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] cache
// ---------------------------------------------------------------------------------------------
ModelCache* ModelCache::getInstance() {
    static ModelCache* s = new ModelCache();  // lives for the process: loader threads may use it late
    return s;
}

// The returned pointer shares ownership, so the model outlives a later clear() for as long as the
// caller holds it.
std::shared_ptr<const ModelData> ModelCache::find(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_models.find(path);
    return it == m_models.end() ? nullptr : it->second;
}

void ModelCache::put(const std::string& path, std::shared_ptr<const ModelData> model) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // emplace does nothing when the path is taken: the model already cached stays and the new one
    // is let go.
    m_models.emplace(path, std::move(model));
}

// The file is read without the lock, so a slow load does not block other threads; the price is
// that two of them may read the same path at once. Failures are not remembered, so the next call
// tries again.
std::shared_ptr<const ModelData> ModelCache::load(const std::string& path, std::string* error) {
    if (auto m = find(path)) return m;
    std::shared_ptr<const ModelData> m = ModelData::load(path, error);
    if (!m) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_models.emplace(path, m).first;  // another thread may have won: keep the first
    // May differ from the model read here; returning the cached one makes all callers share the
    // same data.
    return it->second;
}

void ModelCache::removeUnused() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A use count of 1 means the cache is the sole owner. Holding the lock stops find() from
    // handing out a new reference between the test and the erase, and erase returns the next valid
    // iterator.
    for (auto it = m_models.begin(); it != m_models.end();)
        it = it->second.use_count() == 1 ? m_models.erase(it) : std::next(it);
}

void ModelCache::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sprites that hold a model keep it; loading its path afterwards reads the file again and
    // gives a separate copy.
    m_models.clear();
}

size_t ModelCache::size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_models.size();
}

}  // namespace engine
