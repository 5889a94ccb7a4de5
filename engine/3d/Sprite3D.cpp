// Sprite3D: a node that draws a model (engine/3d/Model3D) with depth, textures, skinning, lights, palettes and
// attachments; the interface and its contracts: Sprite3D.h.
//
// [SECTION] Mesh
// [SECTION] creation and loading
// [SECTION] meshes and materials
// [SECTION] palette
// [SECTION] pose, bones, attachments
// [SECTION] drawing
#include "3d/Sprite3D.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "3d/Animate3D.h"
#include "3d/Camera.h"
#include "3d/Light3D.h"
#include "3d/Shader3D.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] Mesh
// ---------------------------------------------------------------------------------------------
Mesh* Mesh::create(std::shared_ptr<const ModelData> model, int meshIndex) {
    // A missing model or an index out of range gives null, which addMeshesOf skips.
    if (!model || meshIndex < 0 || meshIndex >= (int)model->meshes.size()) return nullptr;
    auto* m = new Mesh();
    // The mesh shares ownership of the model, so its vertex data outlives a change of model on the
    // sprite. After the move the parameter is empty, which is why the lines below read through
    // m->m_model.
    m->m_model = std::move(model);
    m->m_index = meshIndex;
    const MeshData& md = m->m_model->meshes[meshIndex];
    m->m_name = md.name;
    // A negative material index means the mesh has none; name, base colour and transparency then
    // keep their defaults.
    if (md.material >= 0) {
        const MaterialData& mat = m->m_model->materials[md.material];
        m->m_material = mat.name;
        m->m_baseColor = mat.baseColor;
        m->m_transparent = mat.transparent;
    }
    m->autorelease();
    return m;
}

Mesh::~Mesh() { safeRelease(m_texture); }

// Null is allowed and takes the texture away; drawItem then binds the white one. The new texture
// is retained before the old one is released.
void Mesh::setTexture(Texture2D* t) {
    if (t == m_texture) return;
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

// An empty name counts as a failed load. On failure the texture already set stays in place.
bool Mesh::setTexture(const std::string& file) {
    Texture2D* t = file.empty() ? nullptr : TextureCache::getInstance()->addImage(file);
    if (!t) {
        log("Sprite3D: mesh %s: cannot load texture %s", m_name.c_str(), file.c_str());
        return false;
    }
    setTexture(t);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] creation and loading
// ---------------------------------------------------------------------------------------------
Sprite3D::Sprite3D() {
    // Identity matrices leave colours as they are, so each region is neutral until
    // setPaletteMatrices is called.
    static const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (auto& m : m_pal) std::memcpy(m, I, sizeof I);
}

Sprite3D::~Sprite3D() {
    for (Mesh* m : m_meshes) m->release();
    safeRelease(m_paletteMask);
    safeRelease(m_attach1.node);
    safeRelease(m_attach2.node);
    // The loop runs over a copy because stop() may take the action out of m_animates through
    // removeAnimate, which would upset iteration over the member itself.
    auto running = m_animates;  // they must not reach back into a dead sprite
    for (Animate3D* a : running) a->stop();
}

// Gives a sprite without a model. It draws nothing until initWithFile or asyncLoad has brought one
// in.
Sprite3D* Sprite3D::create() {
    auto* s = new Sprite3D();
    s->autorelease();
    return s;
}

Sprite3D* Sprite3D::create(const std::string& modelPath, const LoadOptions& opt) {
    auto* s = new Sprite3D();
    if (!s->initWithFile(modelPath, opt)) {
        // Deleted directly because it has not been given to the autorelease pool yet; doing both
        // would free it twice.
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Sprite3D::initWithFile(const std::string& modelPath, const LoadOptions& opt) {
    std::string err;
    auto model = ModelCache::getInstance()->load(modelPath, &err);
    if (!model) {
        log("Sprite3D: cannot load %s: %s", modelPath.c_str(), err.c_str());
        return false;
    }
    return applyModel(model, modelPath, opt);
}

// Replaces whatever model the sprite had, on the main thread, for both the direct and the
// asynchronous load. Old meshes and attach nodes go first, since their node indices belong to the
// old model. m_model has to be set before addMeshesOf, which looks up the second model's joints in
// it. A second model, texture or mask that fails to load is logged, and the call still returns
// true.
bool Sprite3D::applyModel(std::shared_ptr<const ModelData> model, const std::string& path, const LoadOptions& opt) {
    for (Mesh* m : m_meshes) m->release();
    m_meshes.clear();
    for (auto& a : m_attachNodes) a.second->removeFromParent();
    m_attachNodes.clear();
    m_model = model;
    m_path = path;
    m_localPose.resize(model->nodes.size());
    for (size_t i = 0; i < model->nodes.size(); ++i) m_localPose[i] = model->nodes[i].local;
    // Gives m_nodeModel its full size and usable matrices at once; updatePose writes into it by
    // index and does not resize it.
    m_nodeModel = model->bindPose();
    m_poseDirty = true;
    addMeshesOf(model, opt.autoLoadTexture, false);
    if (!opt.secondModel.empty()) {
        std::string err;
        auto second = ModelCache::getInstance()->load(opt.secondModel, &err);
        if (second) addMeshesOf(second, opt.autoLoadTexture, true);
        else log("Sprite3D: cannot load %s: %s", opt.secondModel.c_str(), err.c_str());
    }
    // The value 2 takes the meshes out of the 3-D queue and makes the first one drawn clear the
    // depth buffer.
    if (opt.uiFlag) m_force2D = 2;
    if (opt.palette) {
        // The mask's name is the whole model path with a suffix, extension included: "hero.mdl"
        // looks for "hero.mdl_p.png".
        Texture2D* mask = TextureCache::getInstance()->addImage(path + "_p.png");
        if (mask) {
            static const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            // Identity matrices switch the palette program on without changing a colour; the real
            // matrices can follow through setPaletteMatrices.
            setPaletteMatrices(mask, I, I, I);
        } else {
            log("Sprite3D: %s has no palette mask %s_p.png", path.c_str(), path.c_str());
        }
    }
    m_origScale = Vec3(m_scaleX, m_scaleY, m_scaleZ);
    return true;
}

// Appends the meshes of one model to the sprite. It is called once for the main model and, with
// asSecond, once for an optional second one whose skinned meshes are to move with the main
// skeleton.
void Sprite3D::addMeshesOf(std::shared_ptr<const ModelData> model, bool autoTexture, bool asSecond) {
    for (size_t i = 0; i < model->meshes.size(); ++i) {
        Mesh* m = Mesh::create(model, (int)i);
        if (!m) continue;
        const MeshData& md = model->meshes[i];
        if (asSecond && md.skinned()) {
            // Entry j holds the main model's node with the same name as the mesh's joint j, so
            // drawItem need not compare names per frame. A negative entry means no such bone, and
            // drawItem falls back to the second model's bind pose for it.
            for (int jn : md.jointNodes) m->m_jointMap.push_back(m_model->findNode(model->nodes[jn].name));
        }
        if (autoTexture && md.material >= 0) {
            const std::string& tex = model->materials[md.material].texture;
            if (!tex.empty()) {
                if (Texture2D* t = TextureCache::getInstance()->addImage(tex)) m->setTexture(t);
                else log("Sprite3D: %s: missing texture %s", model->path.c_str(), tex.c_str());
            }
        }
        // A blend function set before loading, as can happen with asyncLoad, is carried over to
        // the new meshes.
        if (m_blendSet) m->setBlendFunc(m_blend);
        // Mesh::create returns an autoreleased object, so this is the sprite's own hold;
        // applyModel and the destructor give it back.
        m->retain();
        m_meshes.push_back(m);
    }
}

namespace {
// One loader thread for models: requests wait in order; results go to the main thread through
// the scheduler's perform-on-main-thread queue.
class ModelLoader {
public:
    static ModelLoader& instance() {
        static ModelLoader* s = new ModelLoader();  // lives for the process, as the thread does
        return *s;
    }
    // Callable from any thread. The worker starts with the first request, and m_started is tested
    // under the mutex so that two callers cannot start two threads.
    void add(std::string path, std::function<void(std::shared_ptr<const ModelData>, std::string)> done) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.emplace_back(std::move(path), std::move(done));
            if (!m_started) {
                m_started = true;
                std::thread([this] { run(); }).detach();
            }
        }
        // Notified after the lock is gone, so the woken thread can take the mutex at once. A
        // request added before the worker waits is not lost, because wait() tests the queue first.
        m_cv.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::pair<std::string, std::function<void(std::shared_ptr<const ModelData>, std::string)>> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The predicate also covers spurious wake-ups: front() is not reached with an
                // empty queue.
                m_cv.wait(lock, [this] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            std::string err;
            // Loaded outside the lock, so add() does not block the main thread while a large file
            // is being parsed. The callback runs on this thread too; asyncLoad's moves on to the
            // main thread from there.
            auto model = ModelCache::getInstance()->load(job.first, &err);
            job.second(std::move(model), std::move(err));
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::pair<std::string, std::function<void(std::shared_ptr<const ModelData>, std::string)>>> m_queue;
    bool m_started = false;
};
}  // namespace

void Sprite3D::asyncLoad(const std::string& modelPath, const LoadOptions& opt, std::function<void(bool)> done) {
    // The model file is parsed on the loader thread; textures and meshes are made on the main
    // thread, where GL and the caches live. The sprite stays retained until the main-thread part
    // has run; the callback is skipped when nothing but the load holds the sprite any more, or
    // when it has been detached.
    retain();
    // The lambda is mutable so that the callback can be moved out of it and on to the main-thread
    // block. Path and options are held by value, as the caller's references may be gone by then.
    ModelLoader::instance().add(modelPath, [this, modelPath, opt, done = std::move(done)](
                                               std::shared_ptr<const ModelData> model, std::string err) mutable {
        // Dropped once the director has ended (never a new director from this thread).
        Director::performInMainThread([this, model, modelPath, opt, done = std::move(done), err]() {
            bool ok = false;
            if (model) ok = applyModel(model, modelPath, opt);
            else log("Sprite3D: cannot load %s: %s", modelPath.c_str(), err.c_str());
            // One count is this load's own. With a parent or another owner the count is 2 or more
            // and the callback runs; at 1 the release below gives up the last hold. The test comes
            // after applyModel, so it reflects the state when the callback is due.
            bool heldElsewhere = getReferenceCount() > 1 && !isDetached();
            if (done && heldElsewhere) done(ok);
            release();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// [SECTION] meshes and materials
// ---------------------------------------------------------------------------------------------
Mesh* Sprite3D::getMeshByIndex(int i) const { return i >= 0 && i < (int)m_meshes.size() ? m_meshes[i] : nullptr; }

Mesh* Sprite3D::getMeshByName(const std::string& name) const {
    for (Mesh* m : m_meshes)
        if (m->getName() == name) return m;
    return nullptr;
}

Mesh* Sprite3D::getMeshByMaterial(const std::string& material) const {
    for (Mesh* m : m_meshes)
        if (m->getMaterialName() == material) return m;
    return nullptr;
}

void Sprite3D::setMeshTexture(const std::string& meshName, const std::string& texture) {
    for (Mesh* m : m_meshes)
        if (m->getName() == meshName) m->setTexture(texture);
}

// Loads the texture once and shares it among the matching meshes; an empty mesh name matches them
// all. A failed load changes nothing.
void Sprite3D::setModelTexture(const std::string& texture, const std::string& meshName) {
    Texture2D* t = TextureCache::getInstance()->addImage(texture);
    if (!t) {
        log("Sprite3D: cannot load texture %s", texture.c_str());
        return;
    }
    for (Mesh* m : m_meshes)
        if (meshName.empty() || m->getName() == meshName) m->setTexture(t);
}

// Shows exactly the listed meshes and hides the others: "body,head" leaves two names visible. An
// empty list shows everything. Names are compared as written, so a blank after a comma becomes
// part of the name.
void Sprite3D::setModelVisible(const std::string& names) {
    std::vector<std::string> list;
    std::stringstream ss(names);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) list.push_back(item);
    for (Mesh* m : m_meshes)
        m->setVisible(list.empty() || std::find(list.begin(), list.end(), m->getName()) != list.end());
}

bool Sprite3D::isModelVisible(const std::string& meshName) const {
    for (Mesh* m : m_meshes)
        if (m->getName() == meshName && m->isVisible()) return true;
    return false;
}

void Sprite3D::setCullFaceEnabled(bool on) {
    for (Mesh* m : m_meshes) m->setCullFaceEnabled(on);
}

// Kept as well as applied, so that meshes added later by addMeshesOf get the same function.
void Sprite3D::setBlendFunc(const BlendFunc& b) {
    m_blend = b;
    m_blendSet = true;
    for (Mesh* m : m_meshes) m->setBlendFunc(b);
}

// Looks the material up in the main model, but applies it to matching meshes of either model. The
// result is true when at least one mesh took it, and false for an unknown material or mesh name.
bool Sprite3D::setMaterial(const std::string& material, const std::string& meshName) {
    if (!m_model) return false;
    const MaterialData* mat = nullptr;
    for (auto& md : m_model->materials)
        if (md.name == material) mat = &md;
    if (!mat) return false;
    Texture2D* t = mat->texture.empty() ? nullptr : TextureCache::getInstance()->addImage(mat->texture);
    bool any = false;
    for (Mesh* m : m_meshes) {
        if (!meshName.empty() && m->getName() != meshName) continue;
        m->m_material = mat->name;
        m->setBaseColor(mat->baseColor);
        m->setTransparent(mat->transparent);
        // A material without a texture passes null here, so the previous material's texture does
        // not linger.
        m->setTexture(t);
        any = true;
    }
    return any;
}

void Sprite3D::setMeshUVData(const std::string& meshName, const Vec2& scale, const Vec2& offset) {
    for (Mesh* m : m_meshes)
        if (meshName.empty() || m->getName() == meshName) m->setUVTransform(scale, offset);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] palette
// ---------------------------------------------------------------------------------------------
void Sprite3D::setPaletteMatrices(Texture2D* mask, const float m1[9], const float m2[9], const float m3[9]) {
    // A non-null mask is what switches drawItem to the palette program. Calling again with the
    // same mask skips the reference counting and just replaces the matrices, which makes animating
    // them cheap.
    if (mask != m_paletteMask) {
        safeRetain(mask);
        safeRelease(m_paletteMask);
        m_paletteMask = mask;
    }
    std::memcpy(m_pal[0], m1, sizeof m_pal[0]);
    std::memcpy(m_pal[1], m2, sizeof m_pal[1]);
    std::memcpy(m_pal[2], m3, sizeof m_pal[2]);
}

// Drops the mask but leaves the matrices in m_pal.
void Sprite3D::clearPalette() { safeRelease(m_paletteMask); }

// ---------------------------------------------------------------------------------------------
// [SECTION] pose, bones, attachments
// ---------------------------------------------------------------------------------------------
void Sprite3D::addAnimate(Animate3D* a) {
    // An action is listed once however often it is added; a second entry would count its weight
    // twice. The order of the list is the order of blending in updatePose.
    if (std::find(m_animates.begin(), m_animates.end(), a) == m_animates.end()) m_animates.push_back(a);
    m_poseDirty = true;
}

void Sprite3D::removeAnimate(Animate3D* a) {
    m_animates.erase(std::remove(m_animates.begin(), m_animates.end(), a), m_animates.end());
    m_poseDirty = true;
}

// Rebuilds the pose in three steps: local transforms start at the bind pose, the running actions
// are blended over them, and the results are chained from parent to child into m_nodeModel. It is
// cheap to call often, because without m_poseDirty it returns at once; visit() and
// getBoneModelMatrix both rely on that.
void Sprite3D::updatePose() {
    if (!m_model || !m_poseDirty) return;
    m_poseDirty = false;
    const size_t n = m_model->nodes.size();
    for (size_t i = 0; i < n; ++i) m_localPose[i] = m_model->nodes[i].local;
    if (!m_animates.empty()) {
        // Blend by weight: each action's pose is folded into the running mean of those before it;
        // when the weights add up to less than one the bind pose makes up the rest.
        std::vector<Transform3D> acc(n), sample(n);
        std::vector<float> wsum(n, 0.f);
        std::vector<uint8_t> touched(n);
        for (Animate3D* a : m_animates) {
            // Actions faded out to zero are skipped before sampling, which also keeps the total
            // used as a divisor below above zero.
            float w = a->getEffectiveWeight();
            if (w <= 0) continue;
            // The flags are cleared per action, since sample still holds the previous action's
            // values. Nodes that an action does not touch keep their sum of weights, so an
            // upper-body action does not dilute the legs.
            std::fill(touched.begin(), touched.end(), 0);
            a->samplePose(*m_model, sample, touched);
            for (size_t i = 0; i < n; ++i) {
                if (!touched[i]) continue;
                float total = wsum[i] + w;
                // Running weighted mean: with weights 1 and then 3, the second pose gets t = 3 /
                // 4, leaving 1 / 4 for the first. The first action on a node is copied instead, as
                // there is nothing yet to mix it with.
                float t = w / total;
                if (wsum[i] == 0) acc[i] = sample[i];
                else {
                    acc[i].t = lerp3(acc[i].t, sample[i].t, t);
                    acc[i].r = Quat::nlerp(acc[i].r, sample[i].r, t);
                    acc[i].s = lerp3(acc[i].s, sample[i].s, t);
                }
                wsum[i] = total;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (wsum[i] <= 0) continue;
            // Sums of 1 or more need no bind pose, since acc is already divided by the total. A
            // single action at weight 0.3 takes the other branch and moves the node 30% of the way
            // from bind pose to sample.
            if (wsum[i] >= 1) m_localPose[i] = acc[i];
            else {
                Transform3D& b = m_localPose[i];
                b.t = lerp3(b.t, acc[i].t, wsum[i]);
                b.r = Quat::nlerp(b.r, acc[i].r, wsum[i]);
                b.s = lerp3(b.s, acc[i].s, wsum[i]);
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        Mat4 local = m_localPose[i].toMat4();
        int p = m_model->nodes[i].parent;
        // Needs parents to come before their children in the node list, because m_nodeModel[p]
        // must already hold this pose's matrix. A negative parent marks a root.
        m_nodeModel[i] = p >= 0 ? m_nodeModel[p] * local : local;
    }
}

int Sprite3D::getBoneIndex(const std::string& name) const { return m_model ? m_model->findNode(name) : -1; }

// Brings the pose up to date first, so callers get the current matrix even outside a visit. The
// pointer goes into m_nodeModel: a later pose update changes what it shows, and loading another
// model may invalidate it.
const Mat4* Sprite3D::getBoneModelMatrix(int node) {
    if (!m_model || node < 0 || node >= (int)m_nodeModel.size()) return nullptr;
    updatePose();
    return &m_nodeModel[node];
}

// One attach node exists per bone, so asking twice returns the same one. It becomes a child of the
// sprite, and m_attachNodes keeps a plain pointer beside it; take it away through removeAttachNode
// so that both go together. An unknown bone gives null.
AttachNode* Sprite3D::getAttachNode(const std::string& boneName) {
    int bone = getBoneIndex(boneName);
    if (bone < 0) return nullptr;
    for (auto& a : m_attachNodes)
        if (a.first == bone) return a.second;
    AttachNode* a = AttachNode::create(this, bone);
    addChild(a);
    m_attachNodes.emplace_back(bone, a);
    return a;
}

void Sprite3D::removeAttachNode(const std::string& boneName) {
    int bone = getBoneIndex(boneName);
    for (auto it = m_attachNodes.begin(); it != m_attachNodes.end(); ++it)
        if (it->first == bone) {
            AttachNode* a = it->second;
            // The entry goes before the node does, so the list does not hold a pointer to a node
            // that its removal may have freed. The erase invalidates the iterator, hence the
            // return.
            m_attachNodes.erase(it);
            a->removeFromParent();
            return;
        }
}

void Sprite3D::removeAllAttachNode() {
    // The list is emptied before any node is removed, so code running during the removal does not
    // see half-removed entries.
    auto all = std::move(m_attachNodes);
    m_attachNodes.clear();
    for (auto& a : all) a.second->removeFromParent();
}

Node* Sprite3D::liveAttached(WeakAttach& a) {
    // A weak hold: once nothing but this sprite keeps the node, it is let go.
    if (a.node && (a.node->getReferenceCount() <= 1 || a.node->isDetached())) safeRelease(a.node);
    return a.node;
}

void Sprite3D::setAttachNode1(Node* node, const Vec2& offset) {
    if (!node || node == this) return;
    // Retaining first matters when the same node is set again with a new offset: releasing first
    // could free it if this were the last hold.
    safeRetain(node);
    safeRelease(m_attach1.node);
    m_attach1 = {node, offset};
    placeAttached();
}

void Sprite3D::setAttachNode2(Node* node, const Vec2& offset) {
    if (!node || node == this) return;
    safeRetain(node);
    safeRelease(m_attach2.node);
    m_attach2 = {node, offset};
    placeAttached();
}

// May return null although a node was set earlier, because liveAttached drops one that nobody else
// keeps. The offset is then zero.
Node* Sprite3D::getAttachNode1(Vec2* offset) {
    Node* n = liveAttached(m_attach1);
    if (offset) *offset = n ? m_attach1.offset : Vec2();
    return n;
}

Node* Sprite3D::getAttachNode2(Vec2* offset) {
    Node* n = liveAttached(m_attach2);
    if (offset) *offset = n ? m_attach2.offset : Vec2();
    return n;
}

// Sets the sum of sprite position and offset directly, with no conversion between coordinate
// spaces. At (100, 50) with an offset of (0, 20) the node goes to (100, 70) in its own parent's
// space.
void Sprite3D::placeAttached() {
    if (Node* n = liveAttached(m_attach1)) n->setPosition(m_position + m_attach1.offset);
    if (Node* n = liveAttached(m_attach2)) n->setPosition(m_position + m_attach2.offset);
}

void Sprite3D::setPosition(const Vec2& p) {
    Node::setPosition(p);
    // The test spares sprites without attached nodes the extra call on every move.
    if (m_attach1.node || m_attach2.node) placeAttached();
}

void Sprite3D::setPosition3D(const Vec3& p) {
    Node::setPosition3D(p);
    if (m_attach1.node || m_attach2.node) placeAttached();
}

// Attached nodes are not moved here, because placeAttached deals in x and y.
void Sprite3D::setPositionZ(float z) { Node::setPositionZ(z); }

void Sprite3D::onExit() { Node::onExit(); }

void Sprite3D::cleanup() {
    Node::cleanup();
    // Ends the holds here rather than waiting for the destructor: two sprites attached to each
    // other would otherwise keep each other's reference count up.
    safeRelease(m_attach1.node);
    safeRelease(m_attach2.node);
}

AttachNode* AttachNode::create(Sprite3D* owner, int boneNode) {
    auto* a = new AttachNode();
    a->m_owner = owner;
    a->m_bone = boneNode;
    a->autorelease();
    return a;
}

// Puts the bone between this node and the sprite. In bone * own the node's own transform applies
// first, so its position and rotation are relative to the bone. The sprite is found through
// getParent(), so under any other parent, or without one, the node behaves like a plain Node. The
// result lives in m_boneTransform because a reference is returned.
const Mat4& AttachNode::getNodeToParentTransform() const {
    const Mat4& own = Node::getNodeToParentTransform();
    Sprite3D* s = dynamic_cast<Sprite3D*>(getParent());
    const Mat4* bone = s ? s->getBoneModelMatrix(m_bone) : nullptr;
    m_boneTransform = bone ? *bone * own : own;
    return m_boneTransform;
}

void AttachNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    m_transformUpdated = true;  // the bone moves every frame
    Node::visit(renderer, parentTransform, parentFlags);
    if (m_follower) {
        if (m_follower->getReferenceCount() <= 1 || m_follower->isDetached()) safeRelease(m_follower);
        else {
            // Runs after Node::visit. Elements 12 and 13 are the x and y translation of the
            // column-major world matrix; depth is dropped, since the follower is placed in 2-D.
            // Its parent's space is used when it has one: world (120, 80) with a parent at (100,
            // 0), unscaled and unrotated, and an offset of (0, 10) gives (20, 90).
            Mat4 w = getNodeToWorldTransform();
            Vec2 p(w.m[12], w.m[13]);
            if (Node* fp = m_follower->getParent()) p = fp->convertToNodeSpace(p);
            m_follower->setPosition(p + m_followerOffset);
        }
    }
}

// Unlike the sprite's version, this does not place the node at once; it moves there on the next
// visit.
void AttachNode::setAttachNode1(Node* node, const Vec2& offset) {
    if (!node || node == this) return;
    safeRetain(node);
    safeRelease(m_follower);
    m_follower = node;
    m_followerOffset = offset;
}

Node* AttachNode::getAttachNode1(Vec2* offset) {
    if (m_follower && (m_follower->getReferenceCount() <= 1 || m_follower->isDetached())) safeRelease(m_follower);
    if (offset) *offset = m_follower ? m_followerOffset : Vec2();
    return m_follower;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing
// ---------------------------------------------------------------------------------------------
namespace {
bool outsideClip(const AABB3& box, const Mat4& mvp) {
    // Every corner beyond the same clip plane: the box cannot be seen.
    int out[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: 5 is binary 101, so hi.x, lo.y, hi.z. Comparing against
        // w before any division also handles corners behind the camera, where w is negative.
        Vec4 c = mvp.transformVector(
            Vec4(i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y, i & 4 ? box.hi.z : box.lo.z, 1));
        out[0] += c.x < -c.w;
        out[1] += c.x > c.w;
        out[2] += c.y < -c.w;
        out[3] += c.y > c.w;
        out[4] += c.z < -c.w;
        out[5] += c.z > c.w;
    }
    for (int k : out)
        if (k == 8) return true;
    return false;
}
}  // namespace

void Sprite3D::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden sprite skips the pose work too; m_poseDirty stays set, so the pose catches up when
    // the sprite is shown or a bone is asked for.
    if (!m_visible) return;
    updatePose();  // attach nodes read the pose while the children are visited
    Node::visit(renderer, parentTransform, parentFlags);
}

// World-space box around the eight transformed corners of the model's bounds. Two corners would
// not do, since a rotation can make any of them the extreme one. Without a model the box comes
// back empty.
AABB3 Sprite3D::getAABB() const {
    AABB3 out;
    if (!m_model || m_model->bounds.empty()) return out;
    Mat4 w = getNodeToWorldTransform();
    const AABB3& b = m_model->bounds;
    for (int i = 0; i < 8; ++i)
        out.add(w.transformPoint(Vec3(i & 1 ? b.hi.x : b.lo.x, i & 2 ? b.hi.y : b.lo.y, i & 4 ? b.hi.z : b.lo.z)));
    return out;
}

// The same corner walk in the parent's space, flattened to x and y. Sprites without a model use
// the ordinary node rectangle.
Rect Sprite3D::getBoundingBox() const {
    if (!m_model || m_model->bounds.empty()) return Node::getBoundingBox();
    const Mat4& t = getNodeToParentTransform();
    const AABB3& b = m_model->bounds;
    AABB3 out;
    for (int i = 0; i < 8; ++i)
        out.add(t.transformPoint(Vec3(i & 1 ? b.hi.x : b.lo.x, i & 2 ? b.hi.y : b.lo.y, i & 4 ? b.hi.z : b.lo.z)));
    return Rect(out.lo.x, out.lo.y, out.hi.x - out.lo.x, out.hi.y - out.lo.y);
}

// Queues one command per visible mesh and camera view; the GL work happens later in drawItem, when
// the renderer runs them.
void Sprite3D::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!m_model || !renderer || m_meshes.empty()) return;
    // The pool restarts when the render serial changes rather than on each draw, because the
    // sprite may be drawn more than once in a render and the earlier commands are still waiting.
    if (m_itemsFrame != renderer->getRenderSerial()) {  // last render's items have all run
        m_itemsUsed = 0;
        m_itemsFrame = renderer->getRenderSerial();
    }
    static thread_local std::vector<CameraView> views;
    Camera::viewsFor(getCameraMask(), views);
    bool first = true;
    for (const CameraView& v : views) {
        // The main model's bounds decide for all meshes at once, and per view: a sprite out of
        // sight of one camera is still queued for the others.
        if (m_culling && outsideClip(m_model->bounds, v.viewProj * transform)) continue;
        for (size_t i = 0; i < m_meshes.size(); ++i) {
            if (!m_meshes[i]->isVisible()) continue;
            queueMesh(renderer, (int)i, transform, v.viewProj, v.view, flags);
            // Marks the item queueMesh has just taken. Later meshes and views go without the bit,
            // as another clear would wipe the depth already written by this sprite.
            if (first && m_force2D == 2) m_items[m_itemsUsed - 1]->lightKey |= 0x80000000u;  // clears depth
            first = false;
        }
    }
}

void Sprite3D::queueMesh(Renderer* renderer, int mesh, const Mat4& world, const Mat4& viewProj, const Mat4& view,
                         uint32_t flags) {
    // Items are held by pointer, so growing the vector does not move the ones whose address the
    // renderer and the lambda below already have.
    if (m_itemsUsed == m_items.size()) m_items.push_back(std::make_unique<DrawItem>());
    DrawItem& it = *m_items[m_itemsUsed++];
    it.owner = this;
    it.mesh = mesh;
    it.world = world;
    it.viewProj = viewProj;
    // Items are reused between renders, so a depth-clear bit left from last time has to be wiped;
    // draw() sets it after this call.
    it.lightKey = 0;
    Mesh* m = m_meshes[mesh];
    // A sprite faded below full opacity is treated as transparent even when its material is not;
    // otherwise it would be drawn without blending.
    bool transparent = m->isTransparent() || getDisplayedOpacity() < 255;
    // The view-space depth of the sprite orders transparent meshes back to front.
    it.cmd.init(m_globalZOrder, view * world, flags | FLAGS_RENDER_AS_3D);
    it.cmd.set3D(m_force2D == 0);
    it.cmd.setTransparent(transparent);
    DrawItem* p = &it;
    // Released objects live until the end of the main-loop pass, so the sprite outlives the frame.
    it.cmd.func = [p]() { p->owner->drawItem(*p); };
    renderer->addCommand(&it.cmd);
}

// Runs when the renderer reaches the command. The world and camera matrices are those stored at
// queue time, whereas pose, colour, textures and palette are read from the sprite as they are now.
// The steps are: choose the program from the features in use, set its uniforms, set blend, depth
// and cull state, draw, then undo the state changed here.
void Sprite3D::drawItem(DrawItem& item) {
    Mesh* mesh = m_meshes[item.mesh];
    const MeshData& md = mesh->data();
    const ModelData& model = mesh->model();

    LightSet lights;
    unsigned features = 0;
    const bool skin = md.skinned() && m_skinning;
    if (skin) features |= Shader3D::SKIN;
    // The count is tested first, so scenes without lights skip the gathering. If no light reaches
    // this sprite's mask, the mesh is drawn unlit at full brightness.
    if (BaseLight::runningCount() && BaseLight::gather(m_lightMask, lights)) features |= Shader3D::LIGHT;
    if (m_paletteMask) features |= Shader3D::PALETTE;
    const Program3D* p = Shader3D::get(features);
    // This feature mix does not build on the device, so the mesh is left out. No state has been
    // changed yet.
    if (!p) return;
    p->program->use();

    glUniformMatrix4fv(p->uModel, 1, GL_FALSE, item.world.m);
    glUniformMatrix4fv(p->uViewProj, 1, GL_FALSE, item.viewProj.m);
    float nm[9];
    normalMatrix(item.world, nm);
    glUniformMatrix3fv(p->uNormalMatrix, 1, GL_FALSE, nm);
    // Asked for by name here because Program3D has no field for it.
    GLint uUV = p->program->getUniformLocation("u_uv");
    glUniform4f(uUV, mesh->m_uvScale.x, mesh->m_uvScale.y, mesh->m_uvOffset.x, mesh->m_uvOffset.y);

    bool foreign = &model != m_model.get();
    if (skin) {
        size_t n = md.jointNodes.size();
        // Twelve floats per joint, three rows of four: 20 joints take 240 floats, sent as 60
        // vec4s. The joint count has to stay within ModelData::MAX_BONES, which sizes the shader's
        // array.
        m_paletteRows.resize(n * 12);
        std::vector<Mat4> foreignBind;
        if (foreign) foreignBind = model.bindPose();
        for (size_t j = 0; j < n; ++j) {
            // A second model's joint goes through the name map to the main skeleton, and the
            // mesh's own node index is used otherwise. The bounds check on j covers a mesh with no
            // map.
            int node = foreign ? (j < mesh->m_jointMap.size() ? mesh->m_jointMap[j] : -1) : md.jointNodes[j];
            const Mat4& joint = node >= 0 && node < (int)m_nodeModel.size() ? m_nodeModel[node]
                                : foreign                                   ? foreignBind[md.jointNodes[j]]
                                                                            : Mat4::IDENTITY;
            // The inverse bind matrix takes a vertex from the bind pose into the joint's space,
            // and the joint matrix takes it on to the current pose. In the bind pose the two
            // cancel out.
            Mat4 m = joint * md.inverseBind[j];
            float* rows = &m_paletteRows[j * 12];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) rows[r * 4 + c] = m.m[c * 4 + r];
        }
        glUniform4fv(p->uPalette, (GLsizei)(n * 3), m_paletteRows.data());
    } else if (md.skinned()) {
        glUniformMatrix4fv(p->uNode, 1, GL_FALSE, Mat4::IDENTITY.m);  // skinned vertices are in model space
    } else {
        // A rigid mesh of the second model has no counterpart node in the main one, so it stays at
        // its own bind pose; the main model's meshes follow the animated node.
        Mat4 node = foreign ? model.bindPose()[md.node] : m_nodeModel[md.node];
        glUniformMatrix4fv(p->uNode, 1, GL_FALSE, node.m);
    }

    const Color3B& c = getDisplayedColor();
    const Color4F& base = mesh->getBaseColor();
    float a = getDisplayedOpacity() / 255.f * base.a;
    // Colour is multiplied by alpha, as for premultiplied textures. White at opacity 51 with an
    // opaque base gives a = 0.2 and sends (0.2, 0.2, 0.2, 0.2).
    glUniform4f(p->uColor, c.r / 255.f * base.r * a, c.g / 255.f * base.g * a, c.b / 255.f * base.b * a, a);

    if (features & Shader3D::LIGHT) {
        glUniform3f(p->uAmbient, lights.ambient.x, lights.ambient.y, lights.ambient.z);
        // The shader loops over two lights of each kind regardless of how many there are, so
        // unused slots are sent as black and add nothing. The arrays have room for two, the limit
        // on dirCount and pointCount.
        float dd[6] = {0}, dc[6] = {0}, pp[6] = {0}, pc[6] = {0}, pr[2] = {1, 1};
        for (int i = 0; i < lights.dirCount; ++i) {
            dd[i * 3] = lights.dirDir[i].x;
            dd[i * 3 + 1] = lights.dirDir[i].y;
            dd[i * 3 + 2] = lights.dirDir[i].z;
            dc[i * 3] = lights.dirColor[i].x;
            dc[i * 3 + 1] = lights.dirColor[i].y;
            dc[i * 3 + 2] = lights.dirColor[i].z;
        }
        for (int i = 0; i < lights.pointCount; ++i) {
            pp[i * 3] = lights.pointPos[i].x;
            pp[i * 3 + 1] = lights.pointPos[i].y;
            pp[i * 3 + 2] = lights.pointPos[i].z;
            pc[i * 3] = lights.pointColor[i].x;
            pc[i * 3 + 1] = lights.pointColor[i].y;
            pc[i * 3 + 2] = lights.pointColor[i].z;
            pr[i] = lights.pointRange[i];
        }
        glUniform3fv(p->uDirDir, 2, dd);
        glUniform3fv(p->uDirColor, 2, dc);
        glUniform3fv(p->uPointPos, 2, pp);
        glUniform3fv(p->uPointColor, 2, pc);
        glUniform1fv(p->uPointRange, 2, pr);
        // Without a spot light the colour goes out as black, which cancels the term whatever the
        // other spot values are.
        Vec3 sc = lights.spot ? lights.spotColor : Vec3();
        glUniform3f(p->uSpotPos, lights.spotPos.x, lights.spotPos.y, lights.spotPos.z);
        glUniform3f(p->uSpotDir, lights.spotDir.x, lights.spotDir.y, lights.spotDir.z);
        glUniform3f(p->uSpotColor, sc.x, sc.y, sc.z);
        glUniform1f(p->uSpotRange, lights.spot ? lights.spotRange : 1);
        glUniform1f(p->uSpotInner, lights.spotInnerCos);
        glUniform1f(p->uSpotOuter, lights.spotOuterCos);
    }
    if (features & Shader3D::PALETTE) {
        // The file's matrices are row-major; GL takes columns.
        float cols[27];
        // Swaps rows and columns by hand, since OpenGL ES 2.0 does not accept a transpose flag of
        // GL_TRUE. Row 0, column 1 of the first matrix, m_pal[0][1], goes to cols[3].
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) cols[r * 9 + j * 3 + i] = m_pal[r][i * 3 + j];
        glUniformMatrix3fv(p->uPal, 3, GL_FALSE, cols);
        gl::bindTexture2DN(1, m_paletteMask->getName());
    }
    gl::bindTexture2DN(0, mesh->getTexture() ? mesh->getTexture()->getName() : Shader3D::whiteTexture());

    // Taken from the command rather than worked out again, so blending matches the queue the mesh
    // was sorted into even if the opacity has changed since.
    bool transparent = item.cmd.isTransparent();
    if (transparent) gl::blendFunc(mesh->getBlendFunc().src, mesh->getBlendFunc().dst);
    else gl::blendFunc(GL_ONE, GL_ZERO);
    // Outside the 3-D queue this mesh looks after the depth test itself: it is switched on here
    // and off again after the draw, so flat nodes drawn next are not tested against the model.
    if (m_force2D) {
        if (item.lightKey & 0x80000000u) {
            // glClear obeys the depth mask, so writing has to be on or the clear would do nothing.
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        glEnable(GL_DEPTH_TEST);
        // Transparent meshes are tested against depth but do not write it, so they do not hide
        // what is drawn behind them later.
        glDepthMask(transparent ? GL_FALSE : GL_TRUE);
    }
    if (mesh->isCullFaceEnabled()) {
        glEnable(GL_CULL_FACE);
        glCullFace(mesh->getCullFace());
    }

    const ModelData::GpuMesh& g = model.gpu(mesh->getMeshIndex());
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POSITION | gl::VERTEX_ATTRIB_FLAG_TEX_COORD);
    const GLsizei stride = sizeof(MeshVertex);
    glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, pos));
    glVertexAttribPointer(VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, uv));
    // Normals go in when the program has kept them, which an unlit one need not do; joints and
    // weights are for skinned drawing. A location of -1 is skipped, because cast to GLuint it
    // would be an invalid index.
    GLint extra[3] = {p->aNormal, skin ? p->aBlendIndex : -1, skin ? p->aBlendWeight : -1};
    size_t offs[3] = {offsetof(MeshVertex, normal), offsetof(MeshVertex, joints), offsetof(MeshVertex, weights)};
    int sizes[3] = {3, 4, 4};
    for (int i = 0; i < 3; ++i) {
        if (extra[i] < 0) continue;
        glEnableVertexAttribArray((GLuint)extra[i]);
        glVertexAttribPointer((GLuint)extra[i], sizes[i], GL_FLOAT, GL_FALSE, stride, (void*)offs[i]);
    }
    // The null pointer is an offset of zero into the bound index buffer. Indices are 16 bits wide,
    // so a mesh can address at most 65536 vertices.
    glDrawElements(GL_TRIANGLES, (GLsizei)md.indices.size(), GL_UNSIGNED_SHORT, nullptr);
    for (int i = 0; i < 3; ++i)
        if (extra[i] > 2) glDisableVertexAttribArray((GLuint)extra[i]);
    // Unbound so that later code passing client-memory pointers does not have them read as offsets
    // into these buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (mesh->isCullFaceEnabled()) glDisable(GL_CULL_FACE);
    if (m_force2D) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    // Unit 1 is used for the mask alone here, so it is emptied rather than left bound for the next
    // draw.
    if (features & Shader3D::PALETTE) gl::bindTexture2DN(1, 0);
    Renderer::getInstance()->countDraw((int)md.indices.size());
}

}  // namespace engine
