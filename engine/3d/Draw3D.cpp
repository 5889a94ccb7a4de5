// Draw3D: world-space textured triangles seen through a camera view, for the 3-D effect nodes (billboards'
// neighbours: motion streaks and particles); the interface and its contracts: Draw3D.h.
#include "3d/Draw3D.h"

#include <cmath>
#include <vector>

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace engine {
namespace draw3d {

// Draws at once from the caller's memory, so the arrays need not outlive the call. The vertices
// are already in world space, which is why viewProj is the whole matrix.
void texturedTriangles(const Mat4& viewProj, GLuint texture, const BlendFunc& blend, const V3F_C4B_T2F* verts,
                       int vertCount, const unsigned short* indices, int indexCount) {
    if (!verts || vertCount <= 0 || indexCount <= 0) return;
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    if (!p) return;
    // The program must be current before the uniform is set, since glUniform calls write to the
    // program in use.
    p->use();
    glUniformMatrix4fv(p->getUniformLocation("u_MVPMatrix"), 1, GL_FALSE, viewProj.m);
    gl::bindTexture2D(texture);
    gl::blendFunc(blend.src, blend.dst);
    // With a buffer bound, GL would read the pointers below as offsets into it, so both bindings
    // are cleared first.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(verts);
    glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, vertices));
    // GL_TRUE scales the colour bytes from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(V3F_C4B_T2F, colors));
    glVertexAttribPointer(VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, texCoords));
    // Indices are 16 bits wide, so one call can address at most 65536 vertices.
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    Renderer::getInstance()->countDraw(indexCount);
}

Texture2D* softDot() {
    static Texture2D* s_dot = nullptr;
    // The dot is built once and shared. If its texture name has become 0, the pixels are uploaded
    // again into the same object, so pointers held by callers stay valid.
    if (s_dot && s_dot->getName()) return s_dot;
    const int n = 32;
    std::vector<unsigned char> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples at pixel centres: column 0 maps to -0.96875 and column 31 to 0.96875, which
            // keeps the dot symmetric.
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            float a = std::fmax(0.f, 1 - std::sqrt(dx * dx + dy * dy));
            // Squaring makes the edge fall off softly. Pixel (16, 16) is 0.044 from the centre, so
            // a is 0.956 and the value 232; corners lie beyond 1 and become 0.
            unsigned char v = (unsigned char)(a * a * 255);
            unsigned char* p = &px[(y * n + x) * 4];
            // Equal colour and alpha make this white with premultiplied alpha, which matters for
            // the choice of blend function.
            p[0] = p[1] = p[2] = p[3] = v;
        }
    if (!s_dot) { s_dot = new Texture2D(); }
    s_dot->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, n, n, Size(n, n));
    return s_dot;
}

}  // namespace draw3d
}  // namespace engine
