// Renderer: the render queue of one frame and the code that turns it into GL draw calls; the interface and its
// contracts: Renderer.h.
//
// [SECTION] render queue
// [SECTION] matrices
// [SECTION] renderer
#include "renderer/Renderer.h"

#include <algorithm>

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] render queue
// ---------------------------------------------------------------------------------------------
void RenderQueue::push_back(RenderCommand* cmd) {
    // Global z is tested before the 3-D flag, so a 3-D command with z = 1 goes to GLOBALZ_POS and
    // runs outside the depth-tested section of visitRenderQueue().
    float z = cmd->getGlobalOrder();
    if (z < 0) m_commands[GLOBALZ_NEG].push_back(cmd);
    else if (z > 0) m_commands[GLOBALZ_POS].push_back(cmd);
    else if (cmd->is3D()) m_commands[cmd->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(cmd);
    else m_commands[GLOBALZ_ZERO].push_back(cmd);
}

void RenderQueue::sort() {
    // Commands of equal z keep the order they were pushed in. OPAQUE_3D and GLOBALZ_ZERO are not
    // sorted: they run in push order.
    auto byZ = [](RenderCommand* a, RenderCommand* b) { return a->getGlobalOrder() < b->getGlobalOrder(); };
    std::stable_sort(m_commands[GLOBALZ_NEG].begin(), m_commands[GLOBALZ_NEG].end(), byZ);
    std::stable_sort(m_commands[GLOBALZ_POS].begin(), m_commands[GLOBALZ_POS].end(), byZ);
    // Transparent 3-D: back to front.
    std::stable_sort(m_commands[TRANSPARENT_3D].begin(), m_commands[TRANSPARENT_3D].end(),
                     [](RenderCommand* a, RenderCommand* b) { return a->getDepth() < b->getDepth(); });
}

void RenderQueue::clear() {
    // Drops the pointers only; the commands belong to whoever queued them.
    for (auto& v : m_commands) v.clear();
}

size_t RenderQueue::size() const {
    size_t n = 0;
    for (auto& v : m_commands) n += v.size();
    return n;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] matrices
// ---------------------------------------------------------------------------------------------
namespace {
std::vector<Mat4>& projectionStack() {
    // Starts with one element, and the pop functions keep the last one, so back() is valid at any
    // time.
    static std::vector<Mat4> s(1);
    return s;
}
std::vector<Mat4>& modelViewStack() {
    static std::vector<Mat4> s(1);
    return s;
}
Renderer* s_renderer = nullptr;
}  // namespace

const Mat4& Renderer::getProjection() { return projectionStack().back(); }
void Renderer::loadProjection(const Mat4& m) { projectionStack().back() = m; }
// Copies the top, so a loadProjection() after the push replaces the copy and popProjection()
// brings the earlier matrix back.
void Renderer::pushProjection() { projectionStack().push_back(projectionStack().back()); }
void Renderer::popProjection() {
    if (projectionStack().size() > 1) projectionStack().pop_back();
}
// The matrix is stored as given, not multiplied with the one below it. A reference from
// topMatrix() may dangle after the next push, because the vector can move.
void Renderer::pushMatrix(const Mat4& m) { modelViewStack().push_back(m); }
void Renderer::popMatrix() {
    if (modelViewStack().size() > 1) modelViewStack().pop_back();
}
const Mat4& Renderer::topMatrix() { return modelViewStack().back(); }

// ---------------------------------------------------------------------------------------------
// [SECTION] renderer
// ---------------------------------------------------------------------------------------------
Renderer* Renderer::getInstance() {
    if (!s_renderer) s_renderer = new Renderer();
    return s_renderer;
}

bool Renderer::hasInstance() { return s_renderer != nullptr; }

void Renderer::destroyInstance() {
    // The global is cleared first, so hasInstance() is already false while the destructor's
    // clean() releases the owners of extra commands.
    Renderer* r = s_renderer;
    s_renderer = nullptr;
    delete r;
}

Renderer::Renderer() {
    m_renderGroups.emplace_back();  // queue 0: the frame's main queue
    m_groupStack.push_back(0);
    // Room for a full batch up front: drawTriangles() never goes past these sizes, so appending
    // does not reallocate.
    m_verts.reserve(VBO_SIZE);
    m_indices.reserve(INDEX_VBO_SIZE);
}

Renderer::~Renderer() {
    clean();
    if (m_glReady) {
        glDeleteBuffers(kStreamBuffers, m_vbo);
        glDeleteBuffers(kStreamBuffers, m_ibo);
    }
}

void Renderer::initGLView() {
    // After a context loss the old names are gone with the context: new ones, nothing deleted.
    glGenBuffers(kStreamBuffers, m_vbo);
    glGenBuffers(kStreamBuffers, m_ibo);
    for (int i = 0; i < kStreamBuffers; ++i) {
        // A null data pointer only allocates. Each pair holds 65,536 vertices and 65,536 * 6 / 4 =
        // 98,304 indices, and flushTriangles() overwrites them from offset 0.
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo[i]);
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo[i]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * INDEX_VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
    }
    m_nextStream = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_glReady = true;
}

void Renderer::clear() {
    // glClear obeys the depth mask, so depth writes must be on here or the depth buffer would keep
    // its old values.
    glDepthMask(GL_TRUE);
    glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    glClearDepthf(1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
}

int Renderer::createRenderQueue() {
    // Released ids are reused first. New ids start at 1, since the constructor took 0 for the main
    // queue.
    if (!m_freeQueues.empty()) {
        int id = m_freeQueues.back();
        m_freeQueues.pop_back();
        return id;
    }
    m_renderGroups.emplace_back();
    return (int)m_renderGroups.size() - 1;
}

void Renderer::releaseRenderQueue(int id) {
    // The main queue cannot be released. A caller gives back an id once, as it goes straight onto
    // the free list.
    if (id <= 0 || id >= (int)m_renderGroups.size()) return;
    m_renderGroups[id].clear();
    m_freeQueues.push_back(id);
}

void Renderer::addCommand(RenderCommand* cmd) { addCommand(cmd, m_groupStack.back()); }

void Renderer::addCommand(RenderCommand* cmd, int renderQueueID) {
    if (!cmd || renderQueueID < 0 || renderQueueID >= (int)m_renderGroups.size()) return;
    m_renderGroups[renderQueueID].push_back(cmd);
}

void Renderer::pushGroup(int renderQueueID) { m_groupStack.push_back(renderQueueID); }

void Renderer::popGroup() {
    if (m_groupStack.size() > 1) m_groupStack.pop_back();
}

void Renderer::addExtraRenderCommand(RenderCommand* cmd, Ref* owner) {
    if (!cmd) return;
    // The owner, which may be null, stays alive until clean(). This does not queue the command:
    // the caller still has to pass it to addCommand().
    safeRetain(owner);
    m_extraCommands.emplace_back(cmd, owner);
}

void Renderer::render() {
    if (!m_glReady) initGLView();
    m_rendering = true;
    // All groups are sorted before any runs, because visitRenderQueue() enters nested groups
    // without sorting them.
    for (auto& q : m_renderGroups) q.sort();
    visitRenderQueue(m_renderGroups[0]);
    // The last batch has no later command to push it out, so it is drawn here, before clean()
    // would discard it.
    flush();
    m_rendering = false;
    clean();
    ++m_renderSerial;
}

void Renderer::clean() {
    for (auto& q : m_renderGroups) q.clear();
    m_verts.clear();
    m_indices.clear();
    m_batchFirst = nullptr;
    // Extra commands go after the frame; a command's owner may itself hold group queues.
    auto extras = std::move(m_extraCommands);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Working on the
    // local list lets an owner's destructor call back into the renderer without disturbing the
    // loop.
    m_extraCommands.clear();
    for (auto& e : extras) {
        // The command goes before its owner is released, so it does not outlive the object
        // retained for it.
        delete e.first;
        if (e.second) e.second->release();
    }
    // Drops groups left pushed; the remaining entry is the main queue, 0.
    m_groupStack.resize(1);
}

void Renderer::visitRenderQueue(RenderQueue& q) {
    for (auto* c : q.sub(RenderQueue::GLOBALZ_NEG)) processCommand(c);
    auto& opaque = q.sub(RenderQueue::OPAQUE_3D);
    auto& transparent = q.sub(RenderQueue::TRANSPARENT_3D);
    if (!opaque.empty() || !transparent.empty()) {
        // Triangles still waiting from the negative-z commands must be drawn before the depth
        // state changes, or they would be depth-tested too.
        flush();
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        for (auto* c : opaque) processCommand(c);
        // Opaque batches have to be drawn while depth writes are on. Transparent ones are then
        // tested against that depth but leave none of their own.
        flush();
        glDepthMask(GL_FALSE);
        for (auto* c : transparent) processCommand(c);
        flush();
        glDisable(GL_DEPTH_TEST);
    }
    for (auto* c : q.sub(RenderQueue::GLOBALZ_ZERO)) processCommand(c);
    for (auto* c : q.sub(RenderQueue::GLOBALZ_POS)) processCommand(c);
}

void Renderer::processCommand(RenderCommand* cmd) {
    switch (cmd->getType()) {
        case RenderCommand::Type::TRIANGLES:
            drawTriangles(static_cast<TrianglesCommand*>(cmd));
            break;
        case RenderCommand::Type::CUSTOM:
            // Merged triangles queued earlier are drawn first, so that the callback's drawing
            // lands on top of them; GROUP and BATCH flush for the same reason.
            flush();
            static_cast<CustomCommand*>(cmd)->execute();
            break;
        case RenderCommand::Type::GROUP: {
            flush();
            int id = static_cast<GroupCommand*>(cmd)->getRenderQueueID();
            // Id 0 is refused because the main queue would then run inside itself; -1, a group
            // without a queue, is skipped as well.
            if (id > 0 && id < (int)m_renderGroups.size()) visitRenderQueue(m_renderGroups[id]);
            break;
        }
        case RenderCommand::Type::BATCH:
            flush();
            static_cast<BatchCommand*>(cmd)->execute();
            break;
        default:
            break;
    }
}

void Renderer::drawTriangles(TrianglesCommand* cmd) {
    const auto& t = cmd->getTriangles();
    // A command with nothing to draw returns before the batch is touched, so its neighbours can
    // still merge.
    if (!t.verts || t.vertCount <= 0 || t.indexCount <= 0 || !cmd->getGLProgram()) return;
    // A command larger than the buffers is skipped whole, not split.
    if (t.vertCount > VBO_SIZE || t.indexCount > INDEX_VBO_SIZE) return;
    // A flush comes first when the material differs, the command must stand alone or the sum would
    // not fit: 65,000 waiting vertices plus 600 make 65,600, over 65,536. The limit also keeps
    // each rebased index within 16 bits.
    if (m_batchFirst &&
        (m_batchFirst->getMaterialID() != cmd->getMaterialID() || cmd->isSkipBatching() ||
         m_verts.size() + t.vertCount > (size_t)VBO_SIZE || m_indices.size() + t.indexCount > (size_t)INDEX_VBO_SIZE))
        flushTriangles();
    if (!m_batchFirst) m_batchFirst = cmd;
    // Into world space on the CPU so that any number of nodes share one draw.
    unsigned short base = (unsigned short)m_verts.size();
    const Mat4& mv = cmd->getModelView();
    // The matrix is column-major with the translation in m[12] to m[14]: with no rotation or scale
    // and a translation of (10, 20, 0), point (1, 2, 0) becomes (11, 22, 0).
    const float* m = mv.m;
    for (int i = 0; i < t.vertCount; ++i) {
        V3F_C4B_T2F v = t.verts[i];
        const Vec3& p = t.verts[i].vertices;
        v.vertices.x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        v.vertices.y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        v.vertices.z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        m_verts.push_back(v);
    }
    // Indices count from the command's own first vertex, so they are shifted by the vertices
    // already waiting: behind a 4-vertex quad, 0..3 become 4..7.
    for (int i = 0; i < t.indexCount; ++i) m_indices.push_back((unsigned short)(t.indices[i] + base));
    // Drawn at once so that the next command cannot join it.
    if (cmd->isSkipBatching()) flushTriangles();
}

void Renderer::flushTriangles() {
    if (!m_batchFirst || m_indices.empty()) {
        m_batchFirst = nullptr;
        m_verts.clear();
        m_indices.clear();
        return;
    }
    TrianglesCommand* c = m_batchFirst;
    GLProgram* prog = c->getGLProgram();
    prog->use();
    // The vertices are already in world space, so the model-view passed is the identity; the
    // command's own would be applied twice.
    prog->setUniformsForBuiltins(Mat4::IDENTITY);
    // Runs once the program is in use, so uniforms it sets reach this program; the batch's texture
    // and blend function follow it.
    if (c->getBeforeDraw()) c->getBeforeDraw()();
    gl::bindTexture2D(c->getTextureID());
    gl::blendFunc(c->getBlendType().src, c->getBlendType().dst);

    // The batch never exceeds the buffers' size (drawTriangles flushes before it would).
    int slot = m_nextStream;
    // The slots go 0, 1, 2, 3, 0, so each upload goes to the pair drawn from longest ago, the
    // least likely to be still in use by the GPU.
    m_nextStream = (m_nextStream + 1) % kStreamBuffers;
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo[slot]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(V3F_C4B_T2F) * m_verts.size(), m_verts.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo[slot]);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof(unsigned short) * m_indices.size(), m_indices.data());
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    // With a buffer bound, the last argument is a byte offset into it, so the vertex buffer must
    // be bound before these calls.
    glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          (void*)offsetof(V3F_C4B_T2F, vertices));
    // GL_TRUE scales the colour bytes from 0..255 to 0..1.
    glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          (void*)offsetof(V3F_C4B_T2F, colors));
    glVertexAttribPointer(VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          (void*)offsetof(V3F_C4B_T2F, texCoords));
    glDrawElements(GL_TRIANGLES, (GLsizei)m_indices.size(), GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Counts indices, not distinct vertices: a quad adds 6.
    countDraw((int)m_indices.size());
    m_batchFirst = nullptr;
    m_verts.clear();
    m_indices.clear();
}

void Renderer::flush() { flushTriangles(); }

}  // namespace engine
