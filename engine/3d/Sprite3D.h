// Sprite3D: a node that draws a model (engine/3d/Model3D) with depth, textures, skinning,
// lights, palettes and attachments.
//
//   Sprite3D* s = Sprite3D::create("role/hero.gltf");        // null + log line when it cannot load
//   s->setPosition3D(Vec3(300, 200, 0));
//   s->runAction(RepeatForever::create(Animate3D::create(Animation3D::create("role/hero.gltf#walk"))));
//   s->getAttachNode("hand_r")->addChild(sword);              // follows the bone
//   s->asyncLoad("role/monster.gltf", {}, [](bool ok) { ... });  // loader thread, then main thread
//
// Model rules: the ui flag draws the model in the 2-D queue over what is drawn before it (its own
// depth buffer pass: UI portraits); the auto-load-texture flag loads each material's texture
// through the texture cache (off: meshes draw white until given a texture); the palette flag
// loads "<model path>.pal" and the mask "<model path>_p.png"; a second model text adds that
// model's meshes to the sprite (skinned ones against this sprite's skeleton, by joint name).
//
// Drawing: one command per visible mesh and camera. In the 3-D queue (the default) meshes are
// depth-tested against the whole 3-D world and opaque ones are drawn before transparent ones
// (back to front). setForce2DQueue(1) draws in tree order in the 2-D queue, still depth-tested
// against the other models drawn that way (map roles over 2-D ground); 2 also clears the depth
// buffer first (the ui flag). Under the default camera the world is the 2-D design space with a
// deep depth range (|z| up to DEFAULT_DEPTH_RANGE), so map depths of any size stay visible.
//
// The flying flag is kept for the map's walking rules; the same-entity flag tells effects that
// this sprite is a part of another (they skip their own sorting). Neither changes drawing.
//
// [SECTION] meshes
// [SECTION] flags
// [SECTION] skeleton and attachments
// [SECTION] palette
// [SECTION] animation (used by Animate3D)
// [SECTION] drawing
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "2d/Node.h"
#include "3d/Math3D.h"
#include "3d/Model3D.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;
class Animate3D;
class AttachNode;
class Camera;

// One drawable part of a sprite: a mesh of its model with its own texture, visibility, culling
// and blending.
class Mesh : public Ref {
public:
    static Mesh* create(std::shared_ptr<const ModelData> model, int meshIndex);
    const std::string& getName() const { return m_name; }
    const std::string& getMaterialName() const { return m_material; }
    Texture2D* getTexture() const { return m_texture; }
    void setTexture(Texture2D* t);
    bool setTexture(const std::string& file);  // false (and a log line) when it cannot load
    void setVisible(bool v) { m_visible = v; }
    bool isVisible() const { return m_visible; }
    void setCullFaceEnabled(bool on, GLenum face = GL_BACK) {
        m_cull = on;
        m_cullFace = face;
    }
    bool isCullFaceEnabled() const { return m_cull; }
    GLenum getCullFace() const { return m_cullFace; }
    void setBlendFunc(const BlendFunc& b) {
        m_blend = b;
        m_blendSet = true;
    }
    const BlendFunc& getBlendFunc() const { return m_blend; }
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool t) { m_transparent = t; }
    const Color4F& getBaseColor() const { return m_baseColor; }
    void setBaseColor(const Color4F& c) { m_baseColor = c; }
    // Texture-coordinate window (scroll / atlas cell): uv' = uv * scale + offset.
    void setUVTransform(const Vec2& scale, const Vec2& offset) {
        m_uvScale = scale;
        m_uvOffset = offset;
    }
    int getMeshIndex() const { return m_index; }
    const MeshData& data() const { return m_model->meshes[m_index]; }
    const ModelData& model() const { return *m_model; }
    ~Mesh() override;

private:
    friend class Sprite3D;
    std::shared_ptr<const ModelData> m_model;
    int m_index = 0;
    std::string m_name, m_material;
    Texture2D* m_texture = nullptr;
    bool m_visible = true, m_cull = false, m_transparent = false, m_blendSet = false;
    GLenum m_cullFace = GL_BACK;
    BlendFunc m_blend = BlendFunc::ALPHA_PREMULTIPLIED;
    Color4F m_baseColor;
    Vec2 m_uvScale{1, 1}, m_uvOffset;
    std::vector<int> m_jointMap;  // this mesh's joints -> the sprite's skeleton nodes (second models)
};

// How a model goes into a sprite (see the model rules above).
struct Sprite3DLoadOptions {
    int uiFlag = 0;
    bool autoLoadTexture = true;
    bool palette = false;
    std::string secondModel;
};

class Sprite3D : public Node {
public:
    static constexpr float DEFAULT_DEPTH_RANGE = 262144.f;

    using LoadOptions = Sprite3DLoadOptions;

    static Sprite3D* create();  // empty; load later
    static Sprite3D* create(const std::string& modelPath, const LoadOptions& opt = LoadOptions());
    bool initWithFile(const std::string& modelPath, const LoadOptions& opt = LoadOptions());
    // Reads the model on a loader thread; the rest (textures, meshes) and the callback happen
    // on the main thread. The callback gets whether the model loaded; it is not called when the
    // sprite has been destroyed in the meantime (the load holds the sprite until then).
    void asyncLoad(const std::string& modelPath, const LoadOptions& opt, std::function<void(bool)> done);
    bool isLoaded() const { return (bool)m_model; }
    const std::string& getModelPath() const { return m_path; }
    std::shared_ptr<const ModelData> getModel() const { return m_model; }

    // [SECTION] meshes
    size_t getMeshCount() const { return m_meshes.size(); }
    Mesh* getMeshByIndex(int i) const;
    Mesh* getMeshByName(const std::string& name) const;
    Mesh* getMeshByMaterial(const std::string& material) const;
    void setMeshTexture(const std::string& meshName, const std::string& texture);
    void setModelTexture(const std::string& texture, const std::string& meshName = "");  // "" = all meshes
    // Shows exactly the meshes named in the comma-separated list; "" shows all.
    void setModelVisible(const std::string& names);
    bool isModelVisible(const std::string& meshName) const;
    void setCullFaceEnabled(bool on);
    void setBlendFunc(const BlendFunc& b);
    const BlendFunc& getBlendFunc() const { return m_blend; }
    // Material by name from the model's materials (its texture and colour), for one mesh or all.
    bool setMaterial(const std::string& material, const std::string& meshName = "");
    void setMeshUVData(const std::string& meshName, const Vec2& scale, const Vec2& offset);

    // [SECTION] flags
    void setIsFlying(bool on) { m_flying = on; }
    bool isFlying() const { return m_flying; }
    void setIsSameEntity(bool on) { m_sameEntity = on; }
    bool isSameEntity() const { return m_sameEntity; }
    void setForce2DQueue(int mode) { m_force2D = mode < 0 ? 0 : mode > 2 ? 2 : mode; }
    int getForce2DQueue() const { return m_force2D; }
    void setForce3DQueue(bool on) {
        if (on) m_force2D = 0;
    }
    void setLightMask(unsigned int mask) { m_lightMask = mask; }
    unsigned int getLightMask() const { return m_lightMask; }
    void setCullingEnabled(bool on) { m_culling = on; }
    // Off: skinned meshes are drawn in their bind pose without the matrix palette (far roles).
    void setSkinningEnabled(bool on) { m_skinning = on; }
    bool isSkinningEnabled() const { return m_skinning; }
    const Vec3& getOrigScale() const { return m_origScale; }

    // [SECTION] skeleton and attachments
    int getBoneIndex(const std::string& name) const;         // node index in the model, -1
    const Mat4* getBoneModelMatrix(int node);                // current pose, model space
    AttachNode* getAttachNode(const std::string& boneName);  // made on first use; null: no bone
    void removeAttachNode(const std::string& boneName);
    void removeAllAttachNode();
    // Keeps a weak hold on a node that follows this sprite's position plus an offset.
    void setAttachNode1(Node* node, const Vec2& offset);
    void setAttachNode2(Node* node, const Vec2& offset);
    Node* getAttachNode1(Vec2* offset);
    Node* getAttachNode2(Vec2* offset);
    using Node::setPosition;
    void setPosition(const Vec2& p) override;
    void setPosition3D(const Vec3& p) override;
    void setPositionZ(float z) override;

    // [SECTION] palette
    // The three region matrices (row-major 3 x 3) and the mask texture; null mask: no palette.
    void setPaletteMatrices(Texture2D* mask, const float m1[9], const float m2[9], const float m3[9]);
    void clearPalette();
    bool hasPalette() const { return m_paletteMask != nullptr; }
    const float* getPaletteMatrix(int region) const { return m_pal[region < 0 ? 0 : region > 2 ? 2 : region]; }

    // [SECTION] animation (used by Animate3D)
    void addAnimate(Animate3D* a);
    void removeAnimate(Animate3D* a);
    const std::vector<Animate3D*>& getAnimates() const { return m_animates; }
    void markPoseDirty() { m_poseDirty = true; }
    // Brings the pose up to date (what the next draw shows).
    void updatePose();

    // [SECTION] drawing
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    Rect getBoundingBox() const override;
    AABB3 getAABB() const;  // model bounds in world space
    void onExit() override;
    void cleanup() override;

    Sprite3D();
    ~Sprite3D() override;

    // Frame counters for benchmarks and tests.
    static int drawCallsThisFrame();

private:
    struct DrawItem {
        CustomCommand cmd;
        Sprite3D* owner = nullptr;
        int mesh = 0;
        Mat4 world, viewProj;
        unsigned lightKey = 0;
    };
    struct WeakAttach {
        Node* node = nullptr;
        Vec2 offset;
    };
    bool applyModel(std::shared_ptr<const ModelData> model, const std::string& path, const LoadOptions& opt);
    void addMeshesOf(std::shared_ptr<const ModelData> model, bool autoTexture, bool asSecond);
    void drawItem(DrawItem& item);
    void queueMesh(Renderer* renderer, int mesh, const Mat4& world, const Mat4& viewProj, const Mat4& view,
                   uint32_t flags);
    void placeAttached();
    Node* liveAttached(WeakAttach& a);

    std::shared_ptr<const ModelData> m_model;
    std::string m_path;
    std::vector<Mesh*> m_meshes;
    std::vector<Transform3D> m_localPose;
    std::vector<Mat4> m_nodeModel;     // model-space matrix of each node, current pose
    std::vector<float> m_paletteRows;  // per mesh draw, filled in drawItem
    bool m_poseDirty = true;
    std::vector<Animate3D*> m_animates;  // running, weak (the action manager owns them)
    std::vector<std::pair<int, AttachNode*>> m_attachNodes;
    WeakAttach m_attach1, m_attach2;

    bool m_flying = false, m_sameEntity = false, m_culling = true, m_skinning = true;
    int m_force2D = 0;
    unsigned int m_lightMask = 0xFFFFFFFFu;
    BlendFunc m_blend = BlendFunc::ALPHA_PREMULTIPLIED;
    bool m_blendSet = false;
    Vec3 m_origScale{1, 1, 1};

    Texture2D* m_paletteMask = nullptr;
    float m_pal[3][9];

    std::vector<std::unique_ptr<DrawItem>> m_items;
    size_t m_itemsUsed = 0;
    unsigned m_itemsFrame = 0;
};

// A node that follows one bone of its parent 3-D sprite; children added to it move with the bone.
class AttachNode : public Node {
public:
    static AttachNode* create(Sprite3D* owner, int boneNode);
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    const Mat4& getNodeToParentTransform() const override;
    int getBoneNode() const { return m_bone; }
    // As the sprite's: a weakly held node placed at this node's world position plus an offset.
    void setAttachNode1(Node* node, const Vec2& offset);
    Node* getAttachNode1(Vec2* offset);

private:
    Sprite3D* m_owner = nullptr;  // the parent; not retained
    int m_bone = -1;
    mutable Mat4 m_boneTransform;
    Node* m_follower = nullptr;
    Vec2 m_followerOffset;
};

}  // namespace engine
