// Render commands: what nodes queue during visit and the renderer runs after it; the interface and its contracts:
// RenderCommand.h.
#include "renderer/RenderCommand.h"

#include <vector>

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/TextureAtlas.h"

namespace engine {

// m[14] is the z translation of a column-major matrix, so a 3D command's depth comes from its
// model-view; for the others it is 0.
void RenderCommand::init(float globalZOrder, const Mat4& modelView, uint32_t flags) {
    m_globalOrder = globalZOrder;
    m_is3D = (flags & 8) != 0;  // FLAGS_RENDER_AS_3D
    m_depth = m_is3D ? modelView.m[14] : 0;
}

void TrianglesCommand::init(float globalOrder, GLuint textureId, GLProgram* program, const BlendFunc& blend,
                            const Triangles& triangles, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    m_triangles = triangles;
    // Drops a trailing incomplete triangle: 8 indices become 6.
    if (m_triangles.indexCount % 3 != 0) m_triangles.indexCount -= m_triangles.indexCount % 3;
    m_mv = modelView;
    // A repeated init() with the same material keeps its id and skips the hash. An id of 0 stands
    // for none yet; genMaterialID() never produces it.
    if (m_textureID != textureId || m_program != program || m_blend != blend || !m_materialID) {
        m_textureID = textureId;
        m_program = program;
        m_blend = blend;
        genMaterialID();
    }
}

void TrianglesCommand::genMaterialID() {
    if (isSkipBatching()) {
        m_materialID = 0xFFFFFFFFu;  // never equal to a neighbour's id
        return;
    }
    // FNV-1a over what decides whether two draws can merge.
    uint32_t h = 2166136261u;
    // Values are widened to 64 bits, enough for a pointer, and fed in byte by byte from the
    // lowest.
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (uint8_t)(v >> (i * 8));
            h *= 16777619u;
        }
    };
    mix(m_textureID);
    mix((uint64_t)(uintptr_t)m_program);
    mix(m_blend.src);
    mix(m_blend.dst);
    // 0xFFFFFFFF is kept for commands that skip batching and 0 for no id yet, so a hash that lands
    // on either becomes 1.
    if (h == 0xFFFFFFFFu || h == 0) h = 1;
    m_materialID = h;
}

const unsigned short* QuadCommand::sharedIndices(int quadCount) {
    // Made once for the most quads a command may hold: commands keep this pointer until drawn.
    static const std::vector<unsigned short> s_indices = [] {
        const size_t maxQuads = Renderer::VBO_SIZE / 4;
        std::vector<unsigned short> v(maxQuads * 6);
        for (size_t q = 0; q < maxQuads; ++q) {
            // Indices are 16 bits wide, so VBO_SIZE may not exceed 65536. For q = 2 the base is 8
            // and the triangles are 8, 9, 10 and 11, 10, 9: tl-bl-tr and br-tr-bl, wound the same
            // way.
            unsigned short b = (unsigned short)(q * 4);
            unsigned short* p = &v[q * 6];
            p[0] = b;
            p[1] = b + 1;
            p[2] = b + 2;
            p[3] = b + 3;
            p[4] = b + 2;
            p[5] = b + 1;
        }
        return v;
    }();
    (void)quadCount;
    return s_indices.data();
}

void QuadCommand::init(float globalOrder, GLuint textureId, GLProgram* program, const BlendFunc& blend,
                       V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView, uint32_t flags) {
    // The shared table ends at this count; more quads would read indices past it.
    if (quadCount > Renderer::VBO_SIZE / 4) quadCount = Renderer::VBO_SIZE / 4;
    Triangles t;
    // Works because a quad is four vertices in a row. The vertices are not copied, so quads must
    // stay alive until the command is drawn.
    t.verts = reinterpret_cast<V3F_C4B_T2F*>(quads);
    t.vertCount = quadCount * 4;
    t.indices = sharedIndices(quadCount);
    t.indexCount = quadCount * 6;
    TrianglesCommand::init(globalOrder, textureId, program, blend, t, modelView, flags);
}

GroupCommand::GroupCommand() : RenderCommand(Type::GROUP) { m_queueID = Renderer::getInstance()->createRenderQueue(); }

GroupCommand::~GroupCommand() {
    // With no renderer left there is no queue to give back.
    if (Renderer::hasInstance()) Renderer::getInstance()->releaseRenderQueue(m_queueID);
}

void GroupCommand::init(float globalOrder) { RenderCommand::init(globalOrder); }

void BatchCommand::init(float globalOrder, GLProgram* program, const BlendFunc& blend, TextureAtlas* atlas,
                        const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    m_program = program;
    m_blend = blend;
    m_atlas = atlas;
    m_mv = modelView;
}

// The program has to be in use before its uniforms are set, because glUniform calls write to the
// current one.
void BatchCommand::execute() {
    if (!m_atlas || !m_program) return;
    m_program->use();
    m_program->setUniformsForBuiltins(m_mv);
    gl::blendFunc(m_blend.src, m_blend.dst);
    m_atlas->drawQuads();
}

}  // namespace engine
