// Render commands: what nodes queue during visit and the renderer runs after it.
//
//   TrianglesCommand  vertices + indices with texture, program, blend and model-view; consecutive
//                     ones with the same material are merged into one draw call. An optional
//                     pre-draw callback runs just before its draw (it then never merges).
//   QuadCommand       a TrianglesCommand over quads (the index pattern is shared).
//   CustomCommand     a callback run in queue order.
//   GroupCommand      its render group's commands run in its place (see Renderer::pushGroup).
//   BatchCommand      draws a TextureAtlas in one call (sprite batch nodes).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "renderer/GLCommon.h"

namespace engine {

class GLProgram;
class TextureAtlas;

class RenderCommand {
public:
    enum class Type { UNKNOWN, TRIANGLES, CUSTOM, GROUP, BATCH };
    virtual ~RenderCommand() = default;
    void init(float globalZOrder, const Mat4& modelView, uint32_t flags);
    void init(float globalZOrder) {
        m_globalOrder = globalZOrder;
        m_is3D = false;
        m_depth = 0;
    }
    Type getType() const { return m_type; }
    float getGlobalOrder() const { return m_globalOrder; }
    bool is3D() const { return m_is3D; }
    void set3D(bool on) { m_is3D = on; }
    float getDepth() const { return m_depth; }
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool t) { m_transparent = t; }

protected:
    explicit RenderCommand(Type t) : m_type(t) {}
    Type m_type;
    float m_globalOrder = 0;
    bool m_is3D = false, m_transparent = true;
    float m_depth = 0;
};

class TrianglesCommand : public RenderCommand {
public:
    struct Triangles {
        V3F_C4B_T2F* verts = nullptr;
        const unsigned short* indices = nullptr;
        int vertCount = 0, indexCount = 0;
    };
    TrianglesCommand() : RenderCommand(Type::TRIANGLES) {}
    void init(float globalOrder, GLuint textureId, GLProgram* program, const BlendFunc& blend,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);
    uint32_t getMaterialID() const { return m_materialID; }
    GLuint getTextureID() const { return m_textureID; }
    GLProgram* getGLProgram() const { return m_program; }
    const BlendFunc& getBlendType() const { return m_blend; }
    const Triangles& getTriangles() const { return m_triangles; }
    const Mat4& getModelView() const { return m_mv; }
    // Runs just before this command's own draw (uniforms of effect programs); unmerged.
    void setBeforeDraw(std::function<void()> f) {
        m_beforeDraw = std::move(f);
        genMaterialID();
    }
    const std::function<void()>& getBeforeDraw() const { return m_beforeDraw; }
    // Vertices are in model space: the renderer transforms them unless the program does (MVP).
    void setSkipBatching(bool on) {
        m_skipBatching = on;
        genMaterialID();
    }
    bool isSkipBatching() const { return m_skipBatching || (bool)m_beforeDraw; }

protected:
    void genMaterialID();
    uint32_t m_materialID = 0;
    GLuint m_textureID = 0;
    GLProgram* m_program = nullptr;
    BlendFunc m_blend;
    Triangles m_triangles;
    Mat4 m_mv;
    std::function<void()> m_beforeDraw;
    bool m_skipBatching = false;
};

class QuadCommand : public TrianglesCommand {
public:
    void init(float globalOrder, GLuint textureId, GLProgram* program, const BlendFunc& blend, V3F_C4B_T2F_Quad* quads,
              int quadCount, const Mat4& modelView, uint32_t flags);
    static const unsigned short* sharedIndices(int quadCount);  // 6 per quad, up to 16,384 quads
};

class CustomCommand : public RenderCommand {
public:
    CustomCommand() : RenderCommand(Type::CUSTOM) {}
    void init(float globalZOrder, const Mat4& modelView, uint32_t flags) {
        RenderCommand::init(globalZOrder, modelView, flags);
    }
    void init(float globalZOrder) { RenderCommand::init(globalZOrder); }
    std::function<void()> func;
    void execute() {
        if (func) func();
    }
};

class GroupCommand : public RenderCommand {
public:
    GroupCommand();
    ~GroupCommand() override;
    void init(float globalOrder);
    int getRenderQueueID() const { return m_queueID; }

private:
    int m_queueID = -1;
};

class BatchCommand : public RenderCommand {
public:
    BatchCommand() : RenderCommand(Type::BATCH) {}
    void init(float globalOrder, GLProgram* program, const BlendFunc& blend, TextureAtlas* atlas, const Mat4& modelView,
              uint32_t flags);
    void execute();

private:
    GLProgram* m_program = nullptr;
    BlendFunc m_blend;
    TextureAtlas* m_atlas = nullptr;
    Mat4 m_mv;
};

}  // namespace engine
