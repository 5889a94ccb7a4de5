// TextureAtlas: a growable array of quads over one texture, drawn with one glDrawElements; the interface and its
// contracts: TextureAtlas.h.
#include "renderer/TextureAtlas.h"

#include <algorithm>

#include "renderer/GLStateCache.h"
#include "renderer/RenderCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace engine {

TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, size_t capacity) {
    // The new atlas is autoreleased, so a caller that wants to hold it must retain it.
    auto* a = new TextureAtlas();
    a->initWithTexture(texture, capacity);
    a->autorelease();
    return a;
}

TextureAtlas::~TextureAtlas() {
    safeRelease(m_texture);
    if (m_vbo) glDeleteBuffers(1, &m_vbo);
}

bool TextureAtlas::initWithTexture(Texture2D* texture, size_t capacity) {
    setTexture(texture);
    // Only the reservation is capped; the vector still grows past it as quads are added.
    m_quads.reserve(std::min<size_t>(capacity, 16384));  // a hint; scripts may pass anything
    return true;
}

void TextureAtlas::setTexture(Texture2D* t) {
    // Retaining first keeps the texture alive when t is already the current one and the atlas
    // holds its last reference.
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad& quad, size_t index) {
    // Replaces or appends; an index past the end is ignored, so the array has no gaps.
    if (index > m_quads.size()) return;
    if (index == m_quads.size()) m_quads.push_back(quad);
    else m_quads[index] = quad;
    m_dirty = true;
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad& quad, size_t index) {
    // An index past the end appends. Otherwise the quads from index on move up by one, and indices
    // held elsewhere must follow.
    index = std::min(index, m_quads.size());
    m_quads.insert(m_quads.begin() + (long)index, quad);
    m_dirty = true;
}

void TextureAtlas::removeQuadAtIndex(size_t index) {
    if (index >= m_quads.size()) return;
    // Later quads move down by one, which keeps the drawing order.
    m_quads.erase(m_quads.begin() + (long)index);
    m_dirty = true;
}

void TextureAtlas::drawQuads() { drawNumberOfQuads(m_quads.size(), 0); }

void TextureAtlas::drawNumberOfQuads(size_t n, size_t start) {
    if (start >= m_quads.size()) return;
    // Cuts the range to what exists: with 12 quads, start 10 and n 5 draw 2.
    n = std::min(n, m_quads.size() - start);
    if (!n || !m_texture) return;
    if (!m_vbo) glGenBuffers(1, &m_vbo);
    gl::bindTexture2D(m_texture->getName());
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    // Uploads the whole array, not just the requested range, so a later call for another range can
    // reuse the buffer. Code that writes through getQuads() must call setDirty(true), or the old
    // vertices are drawn.
    if (m_dirty) {
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F_Quad) * m_quads.size(), m_quads.data(), GL_DYNAMIC_DRAW);
        m_dirty = false;
    }
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    // 16-bit indices reach 65,536 vertices: draw in chunks of 16,384 quads.
    const size_t chunk = 16384;
    // 20,000 quads take two draws, of 16,384 and 3,616.
    for (size_t done = 0; done < n; done += chunk) {
        size_t cnt = std::min(chunk, n - done);
        size_t first = start + done;
        // With a buffer bound, attribute pointers are byte offsets into it. Moving the base lets
        // each chunk use the same indices, starting from 0.
        char* base = (char*)(first * sizeof(V3F_C4B_T2F_Quad));
        glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                              base + offsetof(V3F_C4B_T2F, vertices));
        glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              base + offsetof(V3F_C4B_T2F, colors));
        glVertexAttribPointer(VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                              base + offsetof(V3F_C4B_T2F, texCoords));
        glDrawElements(GL_TRIANGLES, (GLsizei)(cnt * 6), GL_UNSIGNED_SHORT, QuadCommand::sharedIndices((int)cnt));
        if (Renderer::hasInstance()) { Renderer::getInstance()->countDraw((int)(cnt * 6)); }
    }
    // Unbound so that later code passing client-memory vertex pointers does not have them read as
    // offsets into this buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace engine
