// NodeGrid and grid effects; the interface and its contracts: NodeGrid.h.
//
// [SECTION] grid
// [SECTION] node
// [SECTION] effects
#include "2d/NodeGrid.h"

#include <algorithm>
#include <cmath>

#include "base/Director.h"
#include "base/Log.h"
#include "platform/GLView.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] grid
// ---------------------------------------------------------------------------------------------
Grid3D* Grid3D::create(const Size& gridSize) {
    auto* g = new Grid3D();
    // A refused grid is deleted at once; the destructor copes with a half-built one, as when the
    // texture was made but its init failed.
    if (!g->initWithSize(gridSize)) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

// Owns the reference from `new Texture2D` and the framebuffer name, so it has to run where the GL
// context is usable.
Grid3D::~Grid3D() {
    safeRelease(m_texture);
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
}

// Sizes the grid in whole cells, dropping fractions, makes a capture texture as large as the
// window in pixels, then builds vertices and indices. A false return leaves the object unusable,
// and create() discards it.
bool Grid3D::initWithSize(const Size& gridSize) {
    int cols = (int)gridSize.width, rows = (int)gridSize.height;
    // A grid of cols by rows cells has one more vertex than cells each way, and the indices are
    // 16-bit, so the vertex count must fit: 254 x 254 cells give 65025 vertices and pass, 255 x
    // 256 give 65792 and are refused.
    if (cols < 1 || rows < 1 || (cols + 1) * (rows + 1) > 65535) {
        log("Grid3D: bad grid size %gx%g", gridSize.width, gridSize.height);
        return false;
    }
    m_gridSize = Size((float)cols, (float)rows);
    m_winSize = Director::getInstance()->getWinSize();
    Size px = Director::getInstance()->getWinSizeInPixels();
    m_texture = new Texture2D();
    if (!m_texture->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, (int)px.width, (int)px.height, px,
                                 Texture2D::PixelFormat::RGBA8888))
        return false;
    m_texture->setPremultipliedAlpha(true);
    layOut();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Corners of one cell: a and b on its lower row, c and d right above them, split into
            // triangles a-b-d and a-d-c. With 2 columns, cell (1, 0) has a = 1, b = 2, c = 4, d =
            // 5. The order must match the row-by-row layout made in layOut().
            unsigned short a = (unsigned short)(y * (cols + 1) + x), b = (unsigned short)(a + 1);
            unsigned short c = (unsigned short)(a + cols + 1), d = (unsigned short)(c + 1);
            m_indices.insert(m_indices.end(), {a, b, d, a, d, c});
        }
    return true;
}

// Rebuilds the rest positions and texture coordinates, row by row from the bottom, and copies the
// rest positions over the current ones, so a deformation in progress is lost. A grid rectangle
// without positive width and height means the whole window.
void Grid3D::layOut() {
    int cols = (int)m_gridSize.width, rows = (int)m_gridSize.height;
    Rect r = m_gridRect.size.width > 0 && m_gridRect.size.height > 0 ? m_gridRect : Rect(Vec2::ZERO, m_winSize);
    m_original.clear();
    m_texCoords.clear();
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x) {
            // Texture coordinates divide by the window, not by the rectangle, because the texture
            // holds the whole window. In a window 480 wide with 4 columns and no rectangle, x = 1
            // gives px = 120 and u = 0.25.
            float px = r.origin.x + r.size.width * x / cols, py = r.origin.y + r.size.height * y / rows;
            m_original.emplace_back(px, py, 0);
            m_texCoords.emplace_back(px / m_winSize.width, py / m_winSize.height);  // frame-buffer rows run bottom up
        }
    m_vertices = m_original;
}

void Grid3D::setGridRect(const Rect& r) {
    m_gridRect = r;
    // Before initWithSize() there are no vertices to move; the stored rectangle is then picked up
    // by its layOut() call.
    if (!m_original.empty()) layOut();
}

// Rest position of a vertex, untouched by setVertex(). Both bounds are inclusive, 0 to cols and 0
// to rows; outside them the result is a default Vec3.
Vec3 Grid3D::getOriginalVertex(int x, int y) const {
    int cols = (int)m_gridSize.width;
    if (x < 0 || y < 0 || x > cols || y > (int)m_gridSize.height) return Vec3();
    return m_original[(size_t)y * (cols + 1) + x];
}

Vec3 Grid3D::getVertex(int x, int y) const {
    int cols = (int)m_gridSize.width;
    if (x < 0 || y < 0 || x > cols || y > (int)m_gridSize.height) return Vec3();
    return m_vertices[(size_t)y * (cols + 1) + x];
}

// Ignores positions outside the grid. The effects loop over their own grid size, so this check
// matters if the node's grid is swapped for a smaller one while an action runs.
void Grid3D::setVertex(int x, int y, const Vec3& v) {
    int cols = (int)m_gridSize.width;
    if (x < 0 || y < 0 || x > cols || y > (int)m_gridSize.height) return;
    m_vertices[(size_t)y * (cols + 1) + x] = v;
}

void Grid3D::reset() { m_vertices = m_original; }

// Redirects drawing into the grid's texture until afterDraw(), which relies on the framebuffer
// binding saved here.
void Grid3D::beforeDraw() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFbo);
    if (!m_texture->getName()) m_texture->rebuild();
    // The framebuffer is set up again when its name is no longer valid in the current context, or
    // when the texture has a new name, as a rebuild can give it; otherwise the existing attachment
    // is reused.
    if (!m_fbo || !glIsFramebuffer(m_fbo) || m_attached != m_texture->getName()) {
        if (!m_fbo || !glIsFramebuffer(m_fbo)) glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getName(), 0);
        m_attached = m_texture->getName();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(0, 0, m_texture->getPixelsWide(), m_texture->getPixelsHigh());
    // Cleared to transparent, so parts the content doesn't cover let the scene behind show through
    // when the grid is drawn.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Goes back to the saved framebuffer and the view's viewport, then draws the captured texture over
// the deformed vertices.
void Grid3D::afterDraw() {
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)m_oldFbo);
    if (GLView* v = Director::getInstance()->getOpenGLView()) {
        const Rect& vp = v->getViewPortRect();
        glViewport((GLint)vp.origin.x, (GLint)vp.origin.y, (GLsizei)vp.size.width, (GLsizei)vp.size.height);
    }
    // A camera that shows z = 0 exactly as the orthographic projection does.
    float w = m_winSize.width, h = m_winSize.height;
    // At a 60 degree field of view, a plane at distance h / (2 tan 30°), about h / 1.155, fills
    // the height. For h = 640 the eye stands near z = 553 and the far plane lies at z = -320, so
    // effects that push vertices further back than half the window height get clipped.
    float zEye = h / 1.1566f;
    Mat4 proj = Mat4::createPerspective(60, w / h, 10, zEye + h / 2) *
                Mat4::createLookAt(Vec3(w / 2, h / 2, zEye), Vec3(w / 2, h / 2, 0), Vec3(0, 1, 0));
    std::vector<V3F_C4B_T2F> verts(m_vertices.size());
    for (size_t i = 0; i < verts.size(); ++i) verts[i] = {m_vertices[i], Color4B::WHITE, m_texCoords[i]};
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    // The projection is on the stack just while the uniforms are set. Vertices are already in
    // window coordinates, hence the identity transform.
    Renderer::pushProjection();
    Renderer::loadProjection(proj);
    p->use();
    p->setUniformsForBuiltins(Mat4::IDENTITY);
    Renderer::popProjection();
    gl::bindTexture2D(m_texture->getName());
    // The captured texture is premultiplied, so its colour must not be multiplied by alpha again.
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    // With no buffers bound, GL takes the pointers below as client memory. `verts` has to live
    // until glDrawElements has read it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, &verts[0].vertices);
    glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &verts[0].colors);
    glVertexAttribPointer(VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, &verts[0].texCoords);
    glDrawElements(GL_TRIANGLES, (GLsizei)m_indices.size(), GL_UNSIGNED_SHORT, m_indices.data());
    Renderer::getInstance()->countDraw((int)m_indices.size());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] node
// ---------------------------------------------------------------------------------------------
NodeGrid* NodeGrid::create() {
    auto* n = new NodeGrid();
    n->init();
    n->autorelease();
    return n;
}

NodeGrid::~NodeGrid() {
    safeRelease(m_grid);
    safeRelease(m_target);
}

// Retains the new grid before releasing the old, so passing the current grid again can't free it.
// Null removes the grid.
void NodeGrid::setGrid(Grid3D* g) {
    safeRetain(g);
    safeRelease(m_grid);
    m_grid = g;
    // The node's rectangle wins over the grid's own. It is set only when different, since
    // setGridRect() lays the grid out again and discards its deformation.
    if (g && !g->getGridRect().equals(m_gridRect)) g->setGridRect(m_gridRect);
}

void NodeGrid::setGridRect(const Rect& r) {
    m_gridRect = r;
    if (m_grid) m_grid->setGridRect(r);
}

void NodeGrid::setTarget(Node* target) {
    safeRetain(target);
    safeRelease(m_target);
    m_target = target;
}

// Node::visit with the target drawn first (it is not a child: its transform is redone each frame).
void NodeGrid::visitContent(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_target) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    m_target->visit(renderer, m_modelViewTransform, flags | FLAGS_TRANSFORM_DIRTY);
    // Sorting must come before the two passes: the first stops at the first child that isn't below
    // zero, and the second resumes from that position.
    sortAllChildren();
    size_t i = visitChildren(renderer, flags, 0, true);
    draw(renderer, m_modelViewTransform, flags);
    visitChildren(renderer, flags, i, false);
}

// Brackets the content between two commands, one that starts the capture and one that draws the
// grid. Without a renderer or an active grid the content is visited plainly, which still updates
// transforms.
void NodeGrid::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible) return;
    if (!renderer || !m_grid || !m_grid->isActive()) {
        visitContent(renderer, parentTransform, parentFlags);
        return;
    }
    CustomCommand* before = renderer->commandFor(&m_beforeCmd, this);
    before->init(m_globalZOrder);
    // Both commands hold the same plain pointer, even if the node's grid changes during the visit.
    // The grid must stay alive until the renderer has run them.
    Grid3D* g = m_grid;
    before->func = [g] { g->beforeDraw(); };
    renderer->addCommand(before);
    renderer->setCapturing(true);
    visitContent(renderer, parentTransform, parentFlags);
    renderer->setCapturing(false);
    CustomCommand* after = renderer->commandFor(&m_afterCmd, this);
    after->init(m_globalZOrder);
    after->func = [g] { g->afterDraw(); };
    renderer->addCommand(after);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] effects
// ---------------------------------------------------------------------------------------------
bool GridAction::initWithDuration(float d, const Size& gridSize) {
    ActionInterval::initWithDuration(d);
    m_gridSize = gridSize;
    return true;
}

// Readies the target's grid: one of the right size is reset to its rest shape and kept, any other
// is replaced. If the size is refused, the node ends up with no grid and the effects' updates do
// nothing.
void GridAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    auto* ng = dynamic_cast<NodeGrid*>(target);
    if (!ng) {
        log("GridAction: the target must be a NodeGrid");
        return;
    }
    Grid3D* g = ng->getGrid();
    if (!g || g->getGridSize() != m_gridSize) {
        g = Grid3D::create(m_gridSize);
        ng->setGrid(g);
    } else {
        g->reset();
    }
    if (g) g->setActive(true);
}

// Looked up on each call, so a grid replaced mid-action is noticed. Null when there is no target,
// it isn't a NodeGrid, or it has no grid.
Grid3D* GridAction::getGrid() const {
    auto* ng = dynamic_cast<NodeGrid*>(m_target);
    return ng ? ng->getGrid() : nullptr;
}

Waves3D* Waves3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    auto* a = new Waves3D();
    a->initWithDuration(duration, gridSize);
    a->m_waves = waves;
    a->m_amplitude = amplitude;
    a->autorelease();
    return a;
}

Waves3D* Waves3D::clone() const {
    Waves3D* a = create(m_duration, m_gridSize, m_waves, m_amplitude);
    // The rate isn't a parameter of create(), so it is carried over separately.
    a->setAmplitudeRate(m_amplitudeRate);
    return a;
}

void Waves3D::update(float t) {
    Grid3D* g = getGrid();
    if (!g) return;
    const float pi = 3.14159265f;
    for (int y = 0; y <= (int)m_gridSize.height; ++y)
        for (int x = 0; x <= (int)m_gridSize.width; ++x) {
            Vec3 v = g->getOriginalVertex(x, y);
            // Runs m_waves full cycles as t goes from 0 to 1, with the phase shifted along x + y
            // so that the wave travels diagonally. Starting from the rest position keeps offsets
            // from adding up between frames. With 2 waves, amplitude 40 and rate 1, vertex (0, 0)
            // at t = 0.125 has sin(pi / 2) = 1 and z = 40.
            v.z += std::sin(pi * t * m_waves * 2 + (v.x + v.y) * 0.01f) * m_amplitude * m_amplitudeRate;
            g->setVertex(x, y, v);
        }
}

Shaky3D* Shaky3D::create(float duration, const Size& gridSize, int range, bool shakeZ) {
    auto* a = new Shaky3D();
    a->initWithDuration(duration, gridSize);
    a->m_range = range;
    a->m_shakeZ = shakeZ;
    a->autorelease();
    return a;
}

Shaky3D* Shaky3D::clone() const { return create(m_duration, m_gridSize, m_range, m_shakeZ); }

// One xorshift step, then a whole number from -m_range to m_range: range 5 takes the remainder by
// 11, 0 to 10, and subtracts 5. The state must not be 0, which xorshift can't leave.
float Shaky3D::rnd() {
    m_rng ^= m_rng << 13;
    m_rng ^= m_rng >> 17;
    m_rng ^= m_rng << 5;
    return (float)(m_rng % (unsigned)(m_range * 2 + 1)) - m_range;
}

// Time is ignored: each call shakes at full strength around the rest position, the last one
// included. A negative range is turned away here because rnd() needs zero or more.
void Shaky3D::update(float) {
    Grid3D* g = getGrid();
    if (!g || m_range < 0) return;
    for (int y = 0; y <= (int)m_gridSize.height; ++y)
        for (int x = 0; x <= (int)m_gridSize.width; ++x) {
            Vec3 v = g->getOriginalVertex(x, y);
            v.x += rnd();
            v.y += rnd();
            if (m_shakeZ) v.z += rnd();
            g->setVertex(x, y, v);
        }
}

PageTurn3D* PageTurn3D::create(float duration, const Size& gridSize) {
    auto* a = new PageTurn3D();
    a->initWithDuration(duration, gridSize);
    a->autorelease();
    return a;
}

PageTurn3D* PageTurn3D::clone() const { return create(m_duration, m_gridSize); }

// The page curls over a cylinder whose axis sweeps from the right edge to past the left one,
// leaning so that the bottom-right corner lifts first.
void PageTurn3D::update(float t) {
    Grid3D* g = getGrid();
    if (!g) return;
    Size win = Director::getInstance()->getWinSize();
    const float pi = 3.14159265f;
    float radius = win.width / 10;
    for (int y = 0; y <= (int)m_gridSize.height; ++y)
        for (int x = 0; x <= (int)m_gridSize.width; ++x) {
            Vec3 v = g->getOriginalVertex(x, y);
            // Higher rows have their axis further right, by up to a quarter of the width at t = 1.
            // At t = 0 the axis is at the right edge for every row and nothing is lifted.
            float lean = (v.y / win.height) * win.width * 0.25f * t;
            float axis = win.width * (1 - t * 1.3f) + lean;
            float d = v.x - axis;
            if (d > 0) {
                // Wraps the distance past the axis around the cylinder; half a turn is pi * radius
                // long. With width 1000, t = 0.5 and y = 0, the axis is at 350 and the radius is
                // 100: x = 450 gives an angle of 1, moving to x = 434, z = 46.
                float ang = d / radius;
                if (ang < pi) {
                    v.x = axis + radius * std::sin(ang);
                    v.z = radius * (1 - std::cos(ang));
                } else {
                    // Past half a turn the page lies flat, face over, heading back left at the
                    // cylinder's top. In the same example x = 850 has d = 500 and lands at x =
                    // 164, z = 200. Both branches meet at x = axis, z = 2 * radius, so the sheet
                    // doesn't tear.
                    v.x = axis - (d - pi * radius);
                    v.z = 2 * radius;
                }
            }
            g->setVertex(x, y, v);
        }
}

}  // namespace engine
